/*
 * Checks that a save keeps what the app does not understand: foreign files in the package, damaged
 * copies of its own files, and unknown keys in the settings. Foreign files travel from a package
 * tree into a flat map of path to bytes, and from there into nodes that can be hung into a new
 * tree. Damaged copies are added straight to a tree under names that are still free, while
 * settings are merged as JSON bytes. Most checks describe the resulting tree as a map and compare
 * it whole, so an extra entry fails as surely as a missing one.
 */
#include "document/PreservedItems.h"

#include "document/PackageTreeReader.h"
#include "model/PaperSettings.h"
#include "platform/Json.h"

#include "PackageFixtures.h"
#include "testing/JsonTesting.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::describeTree;
using lumivarka::testing::fileNode;
using lumivarka::testing::writeFixtureFile;

namespace {

// Builds the folder in memory only, so a case can start from a tree that was never on disk.
PackageNodePtr folderWith(const QString& name, std::initializer_list<PackageNodePtr> children)
{
    PackageNodePtr node = PackageNode::makeDirectory(name);
    for (const PackageNodePtr& child : children)
        node->addChild(child);
    return node;
}

} // namespace

TEST(PreservedItemsTest, UnknownItemsOnDiskComeBackByteIdentical)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and hold nothing.
    const QByteArray binary("\0\1\2\xff\xfe", 5);
    writeFixtureFile(package, u"manuscript.md"_s, "text");
    writeFixtureFile(package, u"media/a.png"_s, "png");
    writeFixtureFile(package, u"QuickLook/Preview.pdf"_s, "%PDF");
    writeFixtureFile(package, u"settings.damaged.json"_s, "{");
    writeFixtureFile(package, u"notes.txt"_s, "notes\r\n");
    // Known names are matched with their case: manuscript.md belongs to the package and is not
    // collected, while Manuscript.md is a foreign file and is.
    writeFixtureFile(package, u"Manuscript.md"_s, "other case");
    writeFixtureFile(package, u"extras/a.png"_s, binary);
    writeFixtureFile(package, u"extras/sub/b.txt"_s, "b");
    QDir().mkpath(package + u"/extras/empty"_s);
    QDir().mkpath(package + u"/hollow"_s);

    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value());
    const FileMap items = package::collectUnknownItems(**tree);
    // The media file, the QuickLook folder and settings.damaged.json are missing here because the
    // package accounts for them itself. The map has entries for files alone, which is why
    // extras/empty and hollow leave no trace.
    const FileMap expectedItems{
        {u"Manuscript.md"_s, "other case"},
        {u"extras/a.png"_s, binary},
        {u"extras/sub/b.txt"_s, "b"},
        {u"notes.txt"_s, "notes\r\n"},
    };
    EXPECT_EQ(items, expectedItems);

    // Written into a new package they are the same files and folders again;
    // only empty folders are gone.
    PackageNodePtr rebuilt = PackageNode::makeDirectory(u"New.lumivarka"_s);
    // There is one node for each first path component, so extras/a.png and extras/sub/b.txt arrive
    // together inside a single extras folder.
    const QMap<QString, PackageNodePtr> wrappers = package::unknownItemWrappers(items);
    EXPECT_EQ(wrappers.keys(), (QStringList{u"Manuscript.md"_s, u"extras"_s, u"notes.txt"_s}));
    for (const PackageNodePtr& wrapper : wrappers)
        EXPECT_TRUE(rebuilt->addChild(wrapper));
    // In these descriptions a folder is a key with a trailing slash and empty bytes, which keeps
    // it distinct from an empty file.
    const FileMap expectedTree{
        {u"Manuscript.md"_s, "other case"},
        {u"extras/"_s, QByteArray()},
        {u"extras/a.png"_s, binary},
        {u"extras/sub/"_s, QByteArray()},
        {u"extras/sub/b.txt"_s, "b"},
        {u"notes.txt"_s, "notes\r\n"},
    };
    EXPECT_EQ(describeTree(*rebuilt), expectedTree);
    EXPECT_EQ(package::collectUnknownItems(*rebuilt), items);
}

TEST(PreservedItemsTest, PathsBuildFoldersByTheirFirstComponent)
{
    // A leading slash is skipped when looking for the first component, but the path itself is kept
    // as given: /lead/x is filed under lead. The empty path and a lone slash have no component and
    // drop out.
    EXPECT_EQ(package::groupPathsByFirstComponent({u"a"_s, u"b/c"_s, u"b/d/e"_s, u"/lead/x"_s, u""_s, u"/"_s}),
        (QMap<QString, QStringList>{
            {u"a"_s, {u"a"_s}},
            {u"b"_s, {u"b/c"_s, u"b/d/e"_s}},
            {u"lead"_s, {u"/lead/x"_s}},
        }));

    struct Case {
        const char* name;
        FileMap items;
        FileMap tree;
    };
    // When x is both a file and the parent of x/y, the folder wins and the bytes of the file x are
    // dropped. A path with a dot or dot-dot component is left out by itself; its neighbours stay,
    // so f/g survives beside f/../../evil.
    const Case cases[] = {
        {"a file and a folder of the same name make a folder", {{u"x"_s, "file"}, {u"x/y"_s, "inner"}},
            {{u"x/"_s, QByteArray()}, {u"x/y"_s, "inner"}}},
        {"a path that climbs out is left out", {{u"../evil"_s, "e"}, {u"ok"_s, "o"}}, {{u"ok"_s, "o"}}},
        {"a dot folder is left out", {{u"./x"_s, "e"}}, {}},
        {"a climbing component inside a folder is left out", {{u"f/../../evil"_s, "e"}, {u"f/g"_s, "g"}},
            {{u"f/"_s, QByteArray()}, {u"f/g"_s, "g"}}},
    };
    for (const Case& c : cases) {
        PackageNodePtr root = PackageNode::makeDirectory(u"root"_s);
        for (const PackageNodePtr& wrapper : package::unknownItemWrappers(c.items))
            root->addChild(wrapper);
        EXPECT_EQ(describeTree(*root), c.tree) << c.name;
    }
}

TEST(PreservedItemsTest, DamagedSidecarsKeepEveryVersion)
{
    struct Case {
        const char* name;
        std::initializer_list<PackageNodePtr> before;
        FileMap sidecars;
        FileMap after;
    };
    // The plain name is tried first, then the numbers from 2 upwards. A place that holds the same
    // bytes ends the search, a place with other bytes or a folder is passed over, and the first
    // free name takes the new bytes. With {1 under the plain name, {2 under 2 and {9 under 9, the
    // new {3 goes to number 3, filling the gap instead of following the 9.
    const Case cases[] = {
        {"a new sidecar is added", {}, {{u"settings.damaged.json"_s, "{bad"}}, {{u"settings.damaged.json"_s, "{bad"}}},
        {"the same bytes are not added twice", {fileNode("{bad", u"settings.damaged.json"_s)},
            {{u"settings.damaged.json"_s, "{bad"}}, {{u"settings.damaged.json"_s, "{bad"}}},
        {"newer bytes go beside the older ones", {fileNode("{old", u"settings.damaged.json"_s)},
            {{u"settings.damaged.json"_s, "{new"}},
            {{u"settings.damaged.json"_s, "{old"}, {u"settings.damaged-2.json"_s, "{new"}}},
        {"bytes kept under a number are not added again",
            {fileNode("{old", u"meta.damaged.json"_s), fileNode("{new", u"meta.damaged-2.json"_s)},
            {{u"meta.damaged.json"_s, "{new"}}, {{u"meta.damaged.json"_s, "{old"}, {u"meta.damaged-2.json"_s, "{new"}}},
        {"a third version takes the next free number",
            {fileNode("{1", u"meta.damaged.json"_s), fileNode("{2", u"meta.damaged-2.json"_s),
                fileNode("{9", u"meta.damaged-9.json"_s)},
            {{u"meta.damaged.json"_s, "{3"}},
            {{u"meta.damaged.json"_s, "{1"}, {u"meta.damaged-2.json"_s, "{2"}, {u"meta.damaged-3.json"_s, "{3"},
                {u"meta.damaged-9.json"_s, "{9"}}},
        {"a folder in the way is not replaced", {folderWith(u"meta.damaged.json"_s, {})},
            {{u"meta.damaged.json"_s, "{x"}},
            {{u"meta.damaged.json/"_s, QByteArray()}, {u"meta.damaged-2.json"_s, "{x"}}},
    };
    for (const Case& c : cases) {
        PackageNodePtr root = PackageNode::makeDirectory(u"root"_s);
        for (const PackageNodePtr& child : c.before)
            root->addChild(child);
        package::addDamagedSidecars(c.sidecars, *root);
        EXPECT_EQ(describeTree(*root), c.after) << c.name;
        // A second save with the same document changes nothing more.
        package::addDamagedSidecars(c.sidecars, *root);
        // On the second run the bytes are found where the first run put them, even under a number,
        // so repeated saves do not pile up copies.
        EXPECT_EQ(describeTree(*root), c.after) << c.name << " (saved again)";
    }
    // The number goes before the extension, as in meta.damaged-2.json; a name without an extension
    // gets it at the end.
    EXPECT_EQ(package::numberedSidecarName(u"README"_s, 4), u"README-4"_s);
}

TEST(PreservedItemsTest, UnknownSettingsKeysOnDiskAreCarriedIntoTheNewFile)
{
    PaperSettings settings;
    const QByteArray encoded = json::toIndentedBytes(settings.toJson());
    QJsonObject withExtra = settings.toJson();
    withExtra.insert(u"futureOption"_s, QJsonObject{{u"depth"_s, 3}});
    // This is 2 to the power of 53, plus 1, the first positive whole number a double cannot hold.
    // If the value went through a double on the way, it would come back as 9007199254740992.
    withExtra.insert(u"bigNumber"_s, json::fromInt64(9007199254740993));

    const QByteArray carried = package::preservingUnknownSettingsKeys(encoded, json::toIndentedBytes(withExtra));
    const auto carriedObject = json::parseObject(carried);
    ASSERT_TRUE(carriedObject.has_value());
    EXPECT_EQ(carriedObject->value(u"futureOption"_s), (QJsonObject{{u"depth"_s, 3}}));
    EXPECT_EQ(json::toInt64(carriedObject->value(u"bigNumber"_s)), 9007199254740993);
    EXPECT_EQ(carried, json::toIndentedBytes(*carriedObject)) << "indented, keys sorted";

    struct Case {
        const char* name;
        std::optional<QByteArray> existing;
    };
    // With nothing to carry over, the encoded bytes must come back unchanged, and an existing file
    // that cannot be read as a JSON object counts as having nothing to carry.
    const Case unchanged[] = {
        {"no file on disk", std::nullopt},
        {"only known keys", json::toIndentedBytes(PaperSettings().toJson())},
        {"not JSON", QByteArray("{\"futureOption\": ")},
        {"not an object", QByteArray("[1, 2]")},
    };
    for (const Case& c : unchanged)
        EXPECT_EQ(package::preservingUnknownSettingsKeys(encoded, c.existing), encoded) << c.name;

    // The new file's own value stays; a new file that does not parse is written as it is.
    QJsonObject newWithKey = settings.toJson();
    // Both files now have futureOption with different values, so the check shows which side wins.
    newWithKey.insert(u"futureOption"_s, u"mine"_s);
    const auto kept = json::parseObject(
        package::preservingUnknownSettingsKeys(json::toIndentedBytes(newWithKey), json::toIndentedBytes(withExtra)));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value(u"futureOption"_s), u"mine"_s);
    EXPECT_EQ(package::preservingUnknownSettingsKeys("garbage", json::toIndentedBytes(withExtra)), "garbage");

    // citationStyle is a key the settings know, so x alone is reported.
    EXPECT_EQ(package::unknownSettingsEntries(lumivarka::testing::parse(R"({"citationStyle": "apa", "x": 1})")),
        (QJsonObject{{u"x"_s, 1}}));
}
