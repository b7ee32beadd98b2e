// Damaged and unusual packages opened, edited, saved and opened again through
// the document library: whatever the reader could not account for is still in
// the package afterwards, in place or in a named sidecar, and the edit is there.

#include "document/PaperDocument.h"

#include "PackageFixtures.h"
#include "SaveTesting.h"
#include "document/PackageTreeReader.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// The same digest starts the brand file's name in makeFullPaper, which ties the stored file to the
// brand named in the settings.
const QString houseBrandDigest = u"aaaaaaaaaaaa"_s;
// Appended last and ended with a newline, so endsWith() finds it after the reopen whatever damaged
// text stands before it.
const QString addedLine = u"Added after the open.\n"_s;

// A saved paper with media, a supplement and brand files: what a save must
// never lose when it cannot read the records that name them.
QString makeFullPaper(const QString& folder)
{
    PaperSettings settings;
    settings.brand = DocumentBrand{QUuid::createUuid(), u"House"_s, houseBrandDigest};
    // The numeric year and the text title give later cases well-typed fields to overwrite with the
    // wrong type.
    Reference reference;
    reference.key = u"doe2020"_s;
    reference.title = u"On keeping"_s;
    reference.year = 2020;
    settings.references.append(reference);
    PaperDocument document(
        u"Body text.\n"_s, settings, {{u"a.png"_s, "PNG"}}, {{houseBrandDigest + u"~_brand.yml"_s, "color: {}\n"}});
    // One call makes both the record in the settings and the stored file; the record's storedName
    // is how a later test finds the file.
    document.addSupplement("1,2\n", u"data.csv"_s);
    const QString path = folder + u"/Paper.lumivarka"_s;
    saveOrFail(document, path);
    return path;
}

// Edits the parsed object and writes it back, so the file stays valid JSON and only the changed
// fields are wrong. If the file held no object, the change would start from an empty one.
void changeSettings(const QString& path, const std::function<void(QJsonObject&)>& change)
{
    QJsonObject object = QJsonDocument::fromJson(fileBytes(path + u"/settings.json"_s)).object();
    change(object);
    writeFixtureFile(path, u"settings.json"_s, QJsonDocument(object).toJson());
}

// The old file goes first because mkfifo fails on a path that exists. A failed remove is ignored,
// so the helper can also make a pipe under a new name. The ASSERT returns from this helper only;
// the caller carries on.
void replaceWithFifo(const QString& path)
{
    QFile::remove(path);
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that did not
    // check the file type first could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
}

// The target is stored as given. A relative one is resolved from the folder that holds the link,
// not from the working directory.
void symlinkAt(const QString& target, const QString& path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Names the paths whose bytes may differ after a save, so the byte-for-byte comparison leaves them
// out. Keys that end in a slash are left out as well. The other names match exactly:
// "settings.json|", the key for a pipe, is not covered by "settings.json".
bool isRewrittenMember(const QString& path)
{
    return path == u"manuscript.md"_s || path == u"settings.json"_s || path == u"meta.json"_s
        || path == u"crdt/manuscript.crdt"_s || path.startsWith(u"QuickLook/"_s) || path.endsWith(u'/');
}

// The last three fields default to empty, so a row states only what is special about it. An item
// named in none of them must still be found in place after the save, unless isRewrittenMember()
// exempts it.
struct DamagedPackage {
    const char* name;
    std::function<void(const QString& path)> damage;
    // Members whose original bytes must be in a sidecar after the save.
    QMap<QString, QString> keptAs = {};
    // Items the save moved whole (from, to).
    QMap<QString, QString> movedTo = {};
    // Notices the open must give, by a word they contain.
    QStringList notices = {};
};

} // namespace

// Each row starts from a fresh full paper, damages it, and takes a snapshot. It then opens, edits
// and saves the paper, compares the disk with the snapshot, and opens the paper once more.
TEST(DamagedPackagesTest, ASaveKeepsEveryByteItCouldNotAccountFor)
{
    // Sidecar names put a word before the suffix and add a number when the name is taken:
    // settings.damaged.json, then settings.damaged-2.json.
    const DamagedPackage cases[] = {
        {"settings of garbage", [](const QString& p) { writeFixtureFile(p, u"settings.json"_s, "\x01garbage{{"); },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}, {}, {u"default settings"_s}},
        {"empty settings", [](const QString& p) { writeFixtureFile(p, u"settings.json"_s, ""); },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}, {}, {u"settings.damaged.json"_s}},
        {"truncated settings",
            [](const QString& p) {
                // Forty bytes end well inside the settings object, so its closing brace is missing
                // and the text no longer parses.
                writeFixtureFile(p, u"settings.json"_s, fileBytes(p + u"/settings.json"_s).first(40));
            },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}},
        {"settings that are a JSON array", [](const QString& p) { writeFixtureFile(p, u"settings.json"_s, "[1, 2]"); },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}},
        {"settings nested 100k deep",
            [](const QString& p) { writeFixtureFile(p, u"settings.json"_s, QByteArray(100'000, '[')); },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}},
        {"a supplement record with a wrong-typed field",
            [](const QString& p) {
                // toArray() and toObject() return copies. The record must go back into the array
                // and the array back into the object, or the file would be written unchanged.
                changeSettings(p, [](QJsonObject& o) {
                    QJsonArray supplements = o[u"supplements"_s].toArray();
                    QJsonObject record = supplements[0].toObject();
                    // A number in quotes is still valid JSON, so only a check of the field's type
                    // can notice it.
                    record[u"byteCount"_s] = u"2048"_s;
                    supplements[0] = record;
                    o[u"supplements"_s] = supplements;
                });
            },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}, {}, {u"left out"_s}},
        {"wrong-typed settings values",
            [](const QString& p) {
                // Puts wrong types at several depths: a top-level value, fields of a reference, a
                // value inside its "fields" object, and an array element that is no object at all.
                changeSettings(p, [](QJsonObject& o) {
                    o[u"numberSections"_s] = u"yes"_s;
                    QJsonArray references = o[u"references"_s].toArray();
                    QJsonObject reference = references[0].toObject();
                    reference[u"year"_s] = u"2020"_s;
                    reference[u"title"_s] = QJsonArray{u"On"_s, u"keeping"_s};
                    reference[u"fields"_s] = QJsonObject{{u"doi"_s, 10.1}, {u"note"_s, u"kept?"_s}};
                    references[0] = reference;
                    references.append(12345);
                    o[u"references"_s] = references;
                });
            },
            {{u"settings.json"_s, u"settings.damaged.json"_s}}},
        {"a damaged meta.json (handled before)",
            [](const QString& p) { writeFixtureFile(p, u"meta.json"_s, "{not json"); },
            {{u"meta.json"_s, u"meta.damaged.json"_s}}, {}, {u"version history"_s}},
        {"a second damaged settings.json beside an earlier sidecar",
            [](const QString& p) {
                // The earlier sidecar is part of the snapshot and not a rewritten member, so the
                // general comparison also proves that "first damage" stays under its own name.
                writeFixtureFile(p, u"settings.damaged.json"_s, "first damage");
                writeFixtureFile(p, u"settings.json"_s, "second damage");
            },
            {{u"settings.json"_s, u"settings.damaged-2.json"_s}}, {}, {u"settings.damaged-2.json"_s}},
        {"items the reader skips",
            [](const QString& p) {
                // This row names no sidecar and no move, so everything below must be found at its
                // own path with its own bytes.
                writeFixtureFile(p, u"media/figures/plot.png"_s, "PLOT");
                writeFixtureFile(p, u"crdt/extra.bin"_s, "EXTRA");
                // No record in the settings names this file, unlike the data.csv that
                // makeFullPaper adds.
                writeFixtureFile(p, u"supplements/orphan.csv"_s, "3,4\n");
                writeFixtureFile(p, u"notes/todo.txt"_s, "unknown item (handled before)");
                // From media/ the target climbs to the package and then to the folder around it,
                // where outside.txt lies.
                symlinkAt(u"../../outside.txt"_s, p + u"/media/outside.png"_s);
                // Points at a folder of the package itself, so following it would reach the media
                // files a second time.
                symlinkAt(u"media"_s, p + u"/pictures"_s);
                replaceWithFifo(p + u"/supplements/pipe"_s);
            }},
        {"a damaged CRDT blob beside one recovered before",
            [](const QString& p) {
                // The first recovered blob keeps its name, so the second has to go to
                // manuscript.recovered-2.crdt.
                writeFixtureFile(p, u"crdt/manuscript.recovered.crdt"_s, "first damaged blob");
                writeFixtureFile(p, u"crdt/manuscript.crdt"_s, "second damaged blob");
            },
            {{u"crdt/manuscript.crdt"_s, u"crdt/manuscript.recovered-2.crdt"_s}}, {},
            {u"crdt/manuscript.recovered-2.crdt"_s}},
        {"a manuscript that is not valid UTF-8",
            [](const QString& p) {
                // The bytes 0xFF and 0xFE never occur in UTF-8. Decoding replaces them, and saving
                // the decoded text would lose them, hence the sidecar.
                writeFixtureFile(p, u"manuscript.md"_s, "Body \xff\xfe text.\n");
                // Without the blob, the open has only manuscript.md to take the text from.
                QFile::remove(p + u"/crdt/manuscript.crdt"_s);
            },
            {{u"manuscript.md"_s, u"manuscript.damaged.md"_s}}, {}, {u"manuscript.damaged.md"_s}},
        {"a member of the wrong kind",
            [](const QString& p) {
                // Swaps the kinds both ways: the brand folder becomes a file and settings.json
                // becomes a folder. Both must be moved aside whole, because the save needs
                // settings.json as a file again.
                QDir(p + u"/brand"_s).removeRecursively();
                writeFixtureFile(p, u"brand"_s, "a file where a folder belongs");
                // The file has to go first, since a folder cannot be made at a path where a file
                // stands.
                QFile::remove(p + u"/settings.json"_s);
                writeFixtureFile(p, u"settings.json/inner.txt"_s, "a folder where a file belongs");
            },
            {},
            {{u"brand"_s, u"brand.damaged"_s}, {u"settings.json/inner.txt"_s, u"settings.damaged.json/inner.txt"_s}}},
        {"a CRDT blob that is a folder",
            [](const QString& p) {
                QFile::remove(p + u"/crdt/manuscript.crdt"_s);
                // A folder in the blob's place is moved as manuscript.damaged.crdt, while
                // unreadable blob bytes go to a "recovered" name.
                writeFixtureFile(p, u"crdt/manuscript.crdt/inner.bin"_s, "inside");
            },
            {}, {{u"crdt/manuscript.crdt/inner.bin"_s, u"crdt/manuscript.damaged.crdt/inner.bin"_s}}},
        {"settings.json that is a pipe", [](const QString& p) { replaceWithFifo(p + u"/settings.json"_s); }, {},
            {{u"settings.json|"_s, u"settings.damaged.json|"_s}}},
    };

    for (const DamagedPackage& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = makeFullPaper(folder.path());
        // The bait for the link in media/. It lies outside the package, so it is checked by itself
        // at the end of the row.
        writeFixtureFile(folder.path(), u"outside.txt"_s, "never followed");
        c.damage(path);
        // Taken after the damage, because the damaged bytes are the ones that must survive.
        const FileMap before = packageOnDisk(path);

        auto opened = PaperDocument::openPackage(path);
        // ASSERT leaves the whole test, not just this row, so a failed open also hides the rows
        // after it.
        ASSERT_TRUE(opened.has_value());
        PaperDocument& document = **opened;
        for (const QString& word : c.notices) {
            // The notices are joined first, so the word may stand in whichever notice carries it.
            EXPECT_TRUE(document.notices().join(u'\n').contains(word))
                << qPrintable(word) << " in " << qPrintable(document.notices().join(u'\n'));
        }
        document.setManuscript(document.manuscript() + addedLine);
        saveOrFail(document, path);
        const FileMap after = packageOnDisk(path);

        // An item goes one of three ways: a moved one is looked up under its new name, a rewritten
        // one is skipped, and the rest must be unchanged in place.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString& item = it.key();
            if (c.movedTo.contains(item)) {
                // The fallback "missing" makes a lost item differ from its old bytes even if it
                // was an empty file, which a default empty value would match.
                EXPECT_EQ(after.value(c.movedTo.value(item), "missing"), it.value()) << qPrintable(item);
                continue;
            }
            if (isRewrittenMember(item))
                continue;
            EXPECT_EQ(after.value(item, "missing"), it.value()) << qPrintable(item);
        }
        // The loop above skips rewritten members such as settings.json, so their original bytes
        // are compared here, against the sidecar.
        for (auto it = c.keptAs.cbegin(); it != c.keptAs.cend(); ++it)
            EXPECT_EQ(after.value(it.value(), "missing"), before.value(it.key())) << qPrintable(it.value());
        // Unchanged text shows that the save did not write through the link.
        EXPECT_EQ(fileBytes(folder.path() + u"/outside.txt"_s), "never followed");

        auto reopened = PaperDocument::openPackage(path);
        ASSERT_TRUE(reopened.has_value());
        EXPECT_TRUE((*reopened)->manuscript().endsWith(addedLine)) << qPrintable((*reopened)->manuscript());
    }
}

// One bad field costs that field alone, not the record or its neighbours, and
// the settings come back as they were once the sidecar holds the original.
TEST(DamagedPackagesTest, AWrongTypedFieldDropsOnlyItself)
{
    QTemporaryDir folder;
    const QString path = makeFullPaper(folder.path());
    changeSettings(path, [](QJsonObject& o) {
        QJsonArray references = o[u"references"_s].toArray();
        QJsonObject reference = references[0].toObject();
        // Only "doi" has the wrong type; "note" sits beside it in the same object to show that a
        // neighbour survives.
        reference[u"fields"_s] = QJsonObject{{u"doi"_s, 10.1}, {u"note"_s, u"kept?"_s}};
        references[0] = reference;
        o[u"references"_s] = references;
    });

    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    // Must be fatal, because the next checks index the first reference.
    ASSERT_EQ((*opened)->settings().references.size(), 1);
    EXPECT_EQ((*opened)->settings().references[0].fields, (QMap<QString, QString>{{u"note"_s, u"kept?"_s}}));
    EXPECT_EQ((*opened)->settings().references[0].key, u"doe2020"_s);
    EXPECT_EQ((*opened)->notices().size(), 1);
    // The sidecar is already named at this point, before any save has written it.
    EXPECT_EQ((*opened)->damagedFiles().keys(), QStringList{u"settings.damaged.json"_s});

    // Settings this program wrote read back whole: no sidecar, no notice.
    saveOrFail(**opened, path);
    // The save has corrected settings.json, and a sidecar left by an earlier save counts as
    // neither new damage nor a reason for a notice.
    auto reopened = PaperDocument::openPackage(path);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE((*reopened)->notices().isEmpty()) << qPrintable((*reopened)->notices().join(u'\n'));
    EXPECT_TRUE((*reopened)->damagedFiles().isEmpty());
}

// Only this copy's own removals take files out of the package.
TEST(DamagedPackagesTest, SupplementAndBrandFilesGoOnlyWhenThisCopyRemovedThem)
{
    QTemporaryDir folder;
    const QString path = makeFullPaper(folder.path());
    // The document never had a record of this file, so the save has no removal of its own to
    // justify deleting it.
    writeFixtureFile(path, u"supplements/orphan.csv"_s, "3,4\n");
    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    PaperDocument& document = **opened;
    // A copy, because the id and storedName are still needed once the record has been removed.
    const Supplement supplement = document.settings().supplements.value(0);

    document.removeSupplement(supplement.id);
    document.removeBrand(nullptr);
    saveOrFail(document, path);
    EXPECT_EQ(entriesOf(path + u"/supplements"_s), QStringList{u"orphan.csv"_s});
    EXPECT_TRUE(entriesOf(path + u"/brand"_s).isEmpty());
    // The list still holds the name after the save; saving does not empty it.
    EXPECT_EQ(document.removedSupplementFiles(), QSet<QString>{supplement.storedName});

    // Adding a file under a removed name takes it off the list again.
    FileMap files = document.supplementFiles();
    files.insert(supplement.storedName, "back");
    // Hands over the complete map, not just the new file, and the removed name's presence in it
    // cancels the removal.
    document.setSupplementFiles(files);
    EXPECT_TRUE(document.removedSupplementFiles().isEmpty());
}

// A manuscript that is no regular file ends the open with an error, unlike damaged settings, which
// are put aside so that the open can go on.
TEST(DamagedPackagesTest, AnOpenThatCannotGoOnSaysWhatIsWrongWithThePaper)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
        FileError::Code code;
    };
    const Case cases[] = {
        {"manuscript.md is a pipe", [](const QString& p) { replaceWithFifo(p + u"/manuscript.md"_s); },
            FileError::Code::readManuscriptNotAFile},
        {"manuscript.md is a link",
            [](const QString& p) {
                // The link leads to the intact text, so following it would have worked. The open
                // must refuse it all the same.
                QFile::rename(p + u"/manuscript.md"_s, p + u"/real.md"_s);
                symlinkAt(u"real.md"_s, p + u"/manuscript.md"_s);
            },
            FileError::Code::readManuscriptNotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = makeFullPaper(folder.path());
        c.damage(path);
        auto opened = PaperDocument::openPackage(path);
        ASSERT_FALSE(opened.has_value());
        // get_if gives null when the error holds another type, so the check below has to come
        // before the pointer is used.
        const auto* error = std::get_if<FileError>(&opened.error());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, c.code);
        // The message must name the paper by its package name, which is what the user sees, and
        // not only the member inside it.
        EXPECT_TRUE(error->description().contains(u"“Paper.lumivarka”"_s)) << qPrintable(error->description());
    }
}

TEST(DamagedPackagesTest, NoticesAreSaidOnceEachAndSignalled)
{
    QTemporaryDir folder;
    const QString path = makeFullPaper(folder.path());
    auto healthy = PaperDocument::openPackage(path);
    ASSERT_TRUE(healthy.has_value());
    // Shows that an undamaged paper starts with no notices, so the exact list at the end can hold
    // only the one added here.
    EXPECT_TRUE((*healthy)->notices().isEmpty());

    int signalled = 0;
    QObject::connect(healthy->get(), &PaperDocument::noticesChanged, [&] { ++signalled; });
    (*healthy)->addNotice(u"Something to say."_s);
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ((*healthy)->notices(), QStringList{u"Something to say."_s});
}
