/*
 * Checks how a paper document is created, opened from a package folder and kept in step with its
 * CRDT, mostly by writing fixture files to a temporary folder and opening it. Opening falls back
 * in steps: a loadable blob supplies the text, else manuscript.md does; settings or meta that
 * can't be decoded give way to defaults and are kept as sidecars; a newer format or a missing
 * manuscript refuses the open. The openAt helper returns the document with the critical lines
 * logged on the way, so tests can also tell a quiet open from a repaired one. The rest covers
 * media names, the generation counter and reading PaperMeta from JSON.
 */
#include "document/PaperDocument.h"

#include "PackageFixtures.h"
#include "document/PackageTreeReader.h"
#include "document/PaperMeta.h"
#include "document/PreservedItems.h"
#include "manuscript/ElementIDCanonicalizer.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::CriticalLog;
using lumivarka::testing::writeFixtureFile;

namespace {

// The result of one openAt call. The document is null if the open failed, so tests assert it
// before they dereference it.
struct Opened {
    std::unique_ptr<PaperDocument> document;
    QStringList log;
};

Opened openAt(const QString& package)
{
    // The lines are reached through a static function and outlast a single open, so those of an
    // earlier one are cleared before this one starts.
    CriticalLog::lines().clear();
    CriticalLog log;
    auto opened = PaperDocument::openPackage(package);
    if (!opened) {
        // Records the failure without ending the test, as a helper that returns a value can't use
        // ASSERT; the caller's check of the null document does that.
        ADD_FAILURE() << "open failed";
        return {};
    }
    return {std::move(*opened), CriticalLog::lines()};
}

// Builds the blob with the store itself, so that it loads and holds exactly the given text.
QByteArray blobOf(const QString& text)
{
    PaperCRDTStore store;
    store.updateText(text);
    return store.saveFull();
}

QByteArray metaJsonBytes(const PaperMeta& meta)
{
    return QJsonDocument(meta.toJson()).toJson();
}

// Canonicalizing changes this text, and that shows which way an open went: text seeded from
// manuscript.md comes out changed, text from a blob stays as it is.
const QString misfittingManuscript = u"<!-- lumivarka-id: tbl1 -->\n![a](a.png)\n\nSee [#tbl1].\n"_s;

} // namespace

TEST(PaperDocumentTest, NewPaperSeedsTheCRDTAndGetsItsOwnIds)
{
    PaperSettings settings;
    const FileMap media{{u"logo.png"_s, "png"}};
    const FileMap brand{{u"0123456789ab~_brand.yml"_s, "meta: {}"}};
    PaperDocument first(u"# Draft\n"_s, settings, media, brand);
    // Equal input on purpose: the two papers must still differ in their document id.
    PaperDocument second(u"# Draft\n"_s, settings, media, brand);

    EXPECT_EQ(first.manuscript(), u"# Draft\n"_s);
    EXPECT_EQ(first.crdtStore().text(), u"# Draft\n"_s);
    EXPECT_EQ(first.settings(), settings);
    EXPECT_EQ(first.media(), media);
    EXPECT_EQ(first.brandFiles(), brand);
    EXPECT_TRUE(first.supplementFiles().isEmpty());
    EXPECT_FALSE(first.documentID().isNull());
    EXPECT_NE(first.documentID(), second.documentID());
    EXPECT_TRUE(first.revisions().isEmpty());
    EXPECT_FALSE(first.trackHistory());
    EXPECT_FALSE(first.recoveredCRDTBlob().has_value());
    EXPECT_TRUE(first.damagedFiles().isEmpty());
    EXPECT_TRUE(first.unknownPackageItems().isEmpty());
    // Seeding the manuscript and the CRDT is not an edit, so the counter starts at 0.
    EXPECT_EQ(first.quickLookInputGeneration(), 0u);
    EXPECT_FALSE(first.cachedQuickLookPreview().has_value());
}

TEST(PaperDocumentTest, ManuscriptOnlyOpensWithDefaultsAndCanonicalIds)
{
    // If canonicalizing left the text alone, the comparisons below would pass without proving
    // anything.
    ASSERT_NE(ElementIDCanonicalizer::canonicalize(misfittingManuscript), misfittingManuscript);
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, misfittingManuscript.toUtf8());

    const Opened opened = openAt(package);
    ASSERT_TRUE(opened.document);
    const PaperDocument& document = *opened.document;
    const QString canonical = ElementIDCanonicalizer::canonicalize(misfittingManuscript);
    EXPECT_EQ(document.manuscript(), canonical);
    // The CRDT is seeded with the canonical text as well; otherwise it and the manuscript would
    // differ from the start.
    EXPECT_EQ(document.crdtStore().text(), canonical);
    EXPECT_FALSE(document.documentID().isNull());
    EXPECT_FALSE(document.settings().id.isNull());
    EXPECT_TRUE(document.media().isEmpty());
    EXPECT_TRUE(document.supplementFiles().isEmpty());
    EXPECT_TRUE(document.brandFiles().isEmpty());
    EXPECT_TRUE(document.revisions().isEmpty());
    EXPECT_TRUE(document.participants().isEmpty());
    EXPECT_FALSE(document.trackHistory());
    EXPECT_FALSE(document.recoveredCRDTBlob().has_value());
    EXPECT_TRUE(document.damagedFiles().isEmpty());
    EXPECT_TRUE(document.unknownPackageItems().isEmpty());
    EXPECT_FALSE(document.cachedQuickLookPreview().has_value());
    EXPECT_EQ(document.quickLookInputGeneration(), 0u);
    // Missing optional members are normal and give defaults without a critical line, unlike
    // members that are there but can't be decoded.
    EXPECT_TRUE(opened.log.isEmpty()) << qPrintable(opened.log.join(u'\n'));
}

TEST(PaperDocumentTest, FullPackageOpensFromItsBlobMetaFoldersAndPreview)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Stored title"_s;
    PaperMeta meta;
    meta.documentID = QUuid::createUuid();
    meta.trackHistory = true;
    meta.participants = {{u"0A1B"_s, u"Ada"_s}};
    meta.revisions = {SavedRevision{u"R1"_s, Date::fromSecondsSinceReferenceDate(10.0), u"0A1B"_s, 3, 42, u"AAAA"_s}};

    // A loadable blob wins over a manuscript.md that says something else,
    // misfitting ids and all: the CRDT is the copy that merges.
    writeFixtureFile(package, u"manuscript.md"_s, "Stale text\n");
    writeFixtureFile(package, u"crdt/manuscript.crdt"_s, blobOf(misfittingManuscript));
    // With a loadable blob this older recovery is carried along unchanged; a blob that fails takes
    // its place, as the corrupt blob test shows.
    writeFixtureFile(package, u"crdt/manuscript.recovered.crdt"_s, "older failure");
    writeFixtureFile(package, u"settings.json"_s, QJsonDocument(settings.toJson()).toJson());
    writeFixtureFile(package, u"meta.json"_s, metaJsonBytes(meta));
    writeFixtureFile(package, u"media/a.png"_s, "A");
    // Only files directly in media are read. This one turns up neither in the media nor among the
    // unknown items.
    writeFixtureFile(package, u"media/nested/ignored.png"_s, "N");
    writeFixtureFile(package, u"supplements/data.csv"_s, "1,2");
    writeFixtureFile(package, u"brand/0123456789ab~_brand.yml"_s, "meta: {}");
    writeFixtureFile(package, u"QuickLook/Preview.pdf"_s, "%PDF");
    // The signature is trimmed on reading, so "  abc123\n" is compared as "abc123".
    writeFixtureFile(package, u"QuickLook/Signature.sha256"_s, "  abc123\n");

    const Opened opened = openAt(package);
    ASSERT_TRUE(opened.document);
    const PaperDocument& document = *opened.document;
    // The blob's text is taken as it is, misfitting ids included.
    EXPECT_EQ(document.manuscript(), misfittingManuscript);
    EXPECT_EQ(document.crdtStore().text(), misfittingManuscript);
    EXPECT_EQ(document.settings(), settings);
    EXPECT_EQ(document.documentID(), meta.documentID);
    EXPECT_EQ(document.revisions(), meta.revisions);
    EXPECT_TRUE(document.trackHistory());
    EXPECT_EQ(document.participants(), meta.participants);
    EXPECT_EQ(document.media(), (FileMap{{u"a.png"_s, "A"}}));
    EXPECT_EQ(document.supplementFiles(), (FileMap{{u"data.csv"_s, "1,2"}}));
    EXPECT_EQ(document.brandFiles(), (FileMap{{u"0123456789ab~_brand.yml"_s, "meta: {}"}}));
    EXPECT_EQ(document.recoveredCRDTBlob(), QByteArray("older failure"));
    EXPECT_TRUE(document.damagedFiles().isEmpty());
    EXPECT_TRUE(document.unknownPackageItems().isEmpty());
    EXPECT_EQ(document.cachedQuickLookPreview(), (QuickLookPreviewArtifact{u"abc123"_s, "%PDF"}));
    // Generation 0 is also where the input counter starts, so the stored preview counts as made
    // from the content just opened.
    EXPECT_EQ(document.cachedQuickLookGeneration(), std::optional<quint64>(0));
    EXPECT_TRUE(opened.log.isEmpty()) << qPrintable(opened.log.join(u'\n'));
}

TEST(PaperDocumentTest, CorruptBlobReseedsFromManuscriptAndKeepsTheBytes)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    // The text is 22 bytes long, the number the expected log line gives.
    const QByteArray corrupt("not a crdt blob at all");
    writeFixtureFile(package, u"manuscript.md"_s, misfittingManuscript.toUtf8());
    writeFixtureFile(package, u"crdt/manuscript.crdt"_s, corrupt);
    // The blob that just failed is the one to keep, not an older recovery.
    writeFixtureFile(package, u"crdt/manuscript.recovered.crdt"_s, "older failure");

    const Opened opened = openAt(package);
    ASSERT_TRUE(opened.document);
    const QString canonical = ElementIDCanonicalizer::canonicalize(misfittingManuscript);
    EXPECT_EQ(opened.document->manuscript(), canonical);
    EXPECT_EQ(opened.document->crdtStore().text(), canonical);
    EXPECT_EQ(opened.document->recoveredCRDTBlob(), corrupt);
    // The whole log is compared, so the repair must be reported once and nothing else may be.
    EXPECT_EQ(opened.log,
        QStringList{u"Corrupt crdt/manuscript.crdt on open (22 bytes); re-seeding from manuscript.md and "
                    u"preserving the blob for recovery."_s});
}

TEST(PaperDocumentTest, UndecodableMembersOpenWithDefaultsAndBecomeSidecars)
{
    const QUuid storedID = QUuid::createUuid();
    // An id alone makes a readable meta.json, so in the cases with this value the settings are the
    // only damage.
    const QByteArray goodMeta = "{\"documentID\": \"" + json::uuidString(storedID).toUtf8() + "\"}";
    struct Case {
        const char* name;
        std::optional<QByteArray> settings;
        std::optional<QByteArray> meta;
        FileMap damaged;
        // Whether the id in meta.json survives. Meta is taken whole or not at all: one unreadable
        // revision also costs the readable id, and the document gets a new one.
        bool keepsDocumentID;
    };
    const QByteArray truncatedSettings = "{\"title\": \"Half a par";
    // Damaged bytes are expected back exactly as written. The text "formatVersion: 2" looks like a
    // newer format but is no JSON, so it counts as damage and the paper opens; the same number in
    // a JSON object refuses the open, as RefusedOpens shows.
    const Case cases[] = {
        {"settings cut off in the middle", truncatedSettings, goodMeta,
            {{u"settings.damaged.json"_s, truncatedSettings}}, true},
        {"settings that are an array", QByteArray("[1, 2]"), goodMeta, {{u"settings.damaged.json"_s, "[1, 2]"}}, true},
        {"a paper size no version knows", QByteArray(R"({"paperSize": "tabloid"})"), goodMeta,
            {{u"settings.damaged.json"_s, R"({"paperSize": "tabloid"})"}}, true},
        {"meta that is not JSON passes the gate", std::nullopt, QByteArray("formatVersion: 2"),
            {{u"meta.damaged.json"_s, "formatVersion: 2"}}, false},
        {"meta without a document id", std::nullopt, QByteArray("{\"trackHistory\": true}"),
            {{u"meta.damaged.json"_s, "{\"trackHistory\": true}"}}, false},
        {"meta with one unreadable revision", std::nullopt,
            "{\"documentID\": \"" + json::uuidString(storedID).toUtf8() + "\", \"revisions\": [{\"id\": 1}]}",
            {{u"meta.damaged.json"_s,
                "{\"documentID\": \"" + json::uuidString(storedID).toUtf8() + "\", \"revisions\": [{\"id\": 1}]}"}},
            false},
        {"both", QByteArray("{"), QByteArray("}"), {{u"meta.damaged.json"_s, "}"}, {u"settings.damaged.json"_s, "{"}},
            false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"Paper.lumivarka"_s);
        writeFixtureFile(package, u"manuscript.md"_s, "Text\n");
        // Without a value the file is not written at all, and a missing file is no damage.
        if (c.settings)
            writeFixtureFile(package, u"settings.json"_s, *c.settings);
        if (c.meta)
            writeFixtureFile(package, u"meta.json"_s, *c.meta);

        const Opened opened = openAt(package);
        ASSERT_TRUE(opened.document) << c.name;
        const PaperDocument& document = *opened.document;
        EXPECT_EQ(document.damagedFiles(), c.damaged) << c.name;
        EXPECT_EQ(document.manuscript(), u"Text\n"_s) << c.name;
        EXPECT_EQ(document.settings().titlePage, PaperSettings().titlePage) << c.name;
        // A document needs an id even when its meta is lost.
        EXPECT_FALSE(document.documentID().isNull()) << c.name;
        EXPECT_EQ(document.documentID() == storedID, c.keepsDocumentID) << c.name;
        EXPECT_FALSE(document.trackHistory()) << c.name;
        QStringList names;
        for (const QString& name : c.damaged.keys())
            names.append(u'"' + name + u'"');
        // One line covers the whole open, however many files were damaged. A single one reads as
        // (["settings.damaged.json"]), two are joined by a comma inside the brackets.
        EXPECT_EQ(opened.log,
            QStringList{u"Undecodable package files on open (["_s + names.join(u", "_s)
                + u"]); opened with defaults, originals kept as sidecars."_s})
            << c.name;
    }
}

TEST(PaperDocumentTest, RefusedOpens)
{
    struct Case {
        const char* name;
        FileMap files;
        QString packageName;
        PaperOpenError expected;
    };
    // The format is checked before the manuscript is looked for: the second case lacks a
    // manuscript too, yet must report the newer version. A missing manuscript is named by its path
    // in the package, while one that is a folder is reported with the package name alone.
    const Case cases[] = {
        {"format version 2", {{u"meta.json"_s, "{\"formatVersion\": 2}"}, {u"manuscript.md"_s, "x"}}, u"P"_s,
            PackageFormatError::newerFormat(2)},
        {"format version 2 without a manuscript", {{u"meta.json"_s, "{\"formatVersion\": 2}"}}, u"P"_s,
            PackageFormatError::newerFormat(2)},
        {"no manuscript", {{u"settings.json"_s, "{}"}}, u"P"_s,
            FileError{FileError::Code::readNoSuchFile, u"P/manuscript.md"_s, {}}},
        {"manuscript is a folder", {{u"manuscript.md/inner.md"_s, "x"}}, u"P"_s,
            FileError{FileError::Code::readManuscriptNotAFile, u"P"_s, {}}},
        {"empty package", {}, u"P"_s, FileError{FileError::Code::readNoSuchFile, u"P/manuscript.md"_s, {}}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString package = dir.filePath(c.packageName);
        // The empty package has no fixture file whose writing could create its folder.
        ASSERT_TRUE(QDir().mkpath(package));
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            writeFixtureFile(package, it.key(), it.value());
        const auto opened = PaperDocument::openPackage(package);
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_EQ(opened.error(), c.expected) << c.name;
    }

    // The texts the window shows for the newer format.
    const PackageFormatError newer = PackageFormatError::newerFormat(2);
    EXPECT_EQ(newer.description(), u"This document was saved by a newer version of Lumivarka."_s);
    EXPECT_EQ(newer.recoverySuggestion(),
        u"Update Lumivarka (Lumivarka ▸ Check for Updates…) to open it. Its format version is 2; this version of "
        u"Lumivarka reads up to 1."_s);

    // A package that is a single file is not a package.
    const auto file = PaperDocument::open(PackageNode::makeRegularFile("x", u"P"_s));
    // Handed in as a node, without a disk, so the error's path is simply the node's name.
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), PaperOpenError(FileError{FileError::Code::readCorruptFile, u"P"_s, {}}));
}

TEST(PaperDocumentTest, UnknownItemsAreHeldByteForByteAndLinksAreNotFollowed)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray binary("\x00\xff\x10 raw", 7);
    writeFixtureFile(package, u"manuscript.md"_s, "Text\n");
    writeFixtureFile(package, u"future-notes.bin"_s, binary);
    // The uneven spacing would be lost if the file were parsed and written again, so it shows that
    // the bytes are kept.
    writeFixtureFile(package, u"extras/deeper/data.json"_s, "{ \"keep\" : true }\n");
    // Lies beside the package, not in it, so its text can get into the document only through the
    // link.
    writeFixtureFile(dir.path(), u"outside.txt"_s, "outside");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(u"outside.txt"_s)).constData(),
                  QFile::encodeName(package + u"/linked.txt"_s).constData()),
        0);

    const Opened opened = openAt(package);
    ASSERT_TRUE(opened.document);
    // Files in nested folders are keyed by their path from the package root. The link is left out
    // altogether, both its name and what it points to.
    EXPECT_EQ(opened.document->unknownPackageItems(),
        (FileMap{{u"extras/deeper/data.json"_s, "{ \"keep\" : true }\n"}, {u"future-notes.bin"_s, binary}}));

    // A manuscript that is a link to a file elsewhere is not read through it.
    QTemporaryDir linked;
    const QString second = linked.filePath(u"Linked.lumivarka"_s);
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(u"outside.txt"_s)).constData(),
                  QFile::encodeName(second + u"/manuscript.md"_s).constData()),
        0);
    const auto refused = PaperDocument::openPackage(second);
    ASSERT_FALSE(refused.has_value());
    // The same error as for a manuscript that is a folder: a link is not a regular file, whatever
    // it leads to.
    EXPECT_EQ(
        refused.error(), PaperOpenError(FileError{FileError::Code::readManuscriptNotAFile, u"Linked.lumivarka"_s, {}}));
}

TEST(PaperDocumentTest, ASecondCorruptionKeepsBothDamagedVersions)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "Text\n");
    // The state after an earlier damaged open: its sidecar is still there when settings.json
    // breaks a second time.
    writeFixtureFile(package, u"settings.damaged.json"_s, "{\"first\": ");
    writeFixtureFile(package, u"settings.json"_s, "{\"second\": ");

    const Opened opened = openAt(package);
    ASSERT_TRUE(opened.document);
    // Holds just the damage of this open, under the plain sidecar name; a name that is taken is
    // dealt with when the sidecars go into a tree.
    EXPECT_EQ(opened.document->damagedFiles(), (FileMap{{u"settings.damaged.json"_s, "{\"second\": "}}));
    // The old sidecar is a known member, not an unknown item written twice.
    EXPECT_TRUE(opened.document->unknownPackageItems().isEmpty());

    // Read afresh, so the tree already holds the first sidecar. Its name is taken, so the new
    // bytes go to "settings.damaged-2.json" and the older ones stay.
    const auto tree = readPackageTree(package);
    ASSERT_TRUE(tree.has_value());
    package::addDamagedSidecars(opened.document->damagedFiles(), **tree);
    EXPECT_EQ((*tree)->childContents(u"settings.damaged.json"_s), QByteArray("{\"first\": "));
    EXPECT_EQ((*tree)->childContents(u"settings.damaged-2.json"_s), QByteArray("{\"second\": "));
}

TEST(PaperDocumentTest, AddMediaNeverReplacesAStoredImage)
{
    PaperDocument document(QString(), PaperSettings(), FileMap{{u"AAAAAAAA.png"_s, "first"}}, FileMap());
    // The first two stems collide with the stored AAAAAAAA.png, as ".PNG." is cleaned to "png";
    // the third is free.
    QStringList stems{u"AAAAAAAA"_s, u"AAAAAAAA"_s, u"BBBBBBBB"_s};
    // Takes from the list itself, so what is left shows how often a name was asked for. The list
    // must not run dry, as takeFirst needs an entry.
    const auto nextStem = [&stems] { return stems.takeFirst(); };

    EXPECT_EQ(document.addMedia("second", u".PNG.", nextStem), u"media/BBBBBBBB.png"_s);
    // An empty list means three requests: one for each collision and one that fit.
    EXPECT_TRUE(stems.isEmpty());
    EXPECT_EQ(document.media(), (FileMap{{u"AAAAAAAA.png"_s, "first"}, {u"BBBBBBBB.png"_s, "second"}}));
    // The retries don't count; one stored image is one change.
    EXPECT_EQ(document.quickLookInputGeneration(), 1u);

    // Without a stem function the document makes the name itself, so only its shape can be
    // checked: "media/", eight characters and ".png", 18 in all.
    const QString path = document.addMedia("third", u"");
    EXPECT_TRUE(path.startsWith(u"media/"_s));
    EXPECT_TRUE(path.endsWith(u".png"_s));
    EXPECT_EQ(path.size(), QStringView(u"media/12345678.png").size());
    // The map's key is the path without the six characters of "media/".
    EXPECT_EQ(document.media().value(path.sliced(6)), QByteArray("third"));
    EXPECT_EQ(document.media().size(), 3);
}

TEST(PaperDocumentTest, ContentChangesCountTheInputGenerationUp)
{
    PaperDocument document(u"Text"_s, PaperSettings(), FileMap(), FileMap());
    // The name is new, so the counter goes from 0 to 1. Of the later calls only the different
    // manuscript raises it again, to 2.
    document.setSupplementFiles({{u"a.csv"_s, "1"}});
    EXPECT_EQ(document.quickLookInputGeneration(), 1u);
    // New bytes under the same names are no change to save or preview for.
    document.setSupplementFiles({{u"a.csv"_s, "2"}});
    EXPECT_EQ(document.quickLookInputGeneration(), 1u);
    document.setManuscript(u"Text"_s);
    EXPECT_EQ(document.quickLookInputGeneration(), 1u);
    document.setManuscript(u"Other"_s);
    EXPECT_EQ(document.quickLookInputGeneration(), 2u);
    // History and the preview counter are not content.
    document.setTrackHistory(true);
    document.setQuickLookPreviewRevision(7);
    EXPECT_EQ(document.quickLookInputGeneration(), 2u);
}

TEST(PaperMetaTest, ReadsWithDefaultsAndRefusesWrongTypes)
{
    const QString id = u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s;
    // Adds the required id, so that a refused object fails for the field under test and not for a
    // missing id.
    const auto withID = [&id](QJsonObject object) {
        object.insert(u"documentID"_s, id);
        return object;
    };
    const std::optional<PaperMeta> minimal = PaperMeta::fromJson(withID({}));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->formatVersion, 1);
    EXPECT_EQ(minimal->documentID, QUuid(id));
    EXPECT_TRUE(minimal->revisions.isEmpty());
    EXPECT_FALSE(minimal->trackHistory);
    EXPECT_TRUE(minimal->participants.isEmpty());
    // An explicit null reads like a missing key and gives the default.
    EXPECT_EQ(PaperMeta::fromJson(withID({{u"trackHistory"_s, QJsonValue()}})), minimal);

    struct Case {
        const char* name;
        QJsonObject object;
    };
    // A value of the wrong type refuses the whole object instead of falling back to the default,
    // which opening a package then treats as a damaged meta.json.
    const Case refused[] = {
        {"no document id", {}},
        {"a document id that is no UUID", {{u"documentID"_s, u"paper-1"_s}}},
        {"a fractional format version", withID({{u"formatVersion"_s, 1.5}})},
        {"a text flag", withID({{u"trackHistory"_s, u"yes"_s}})},
        {"a participant name that is a number", withID({{u"participants"_s, QJsonObject{{u"0A"_s, 1}}}})},
        {"revisions that are an object", withID({{u"revisions"_s, QJsonObject()}})},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(PaperMeta::fromJson(c.object).has_value()) << c.name;

    PaperMeta full;
    full.formatVersion = 1;
    full.documentID = QUuid(id);
    // Values a careless round trip would lose: a fraction of a second, a negative number and an
    // empty string.
    full.revisions = {SavedRevision{u"R"_s, Date::fromSecondsSinceReferenceDate(1.5), u"0A"_s, 2, -7, QString()}};
    full.trackHistory = true;
    full.participants = {{u"0A"_s, u"Ada"_s}};
    const QJsonObject json = full.toJson();
    // The id is written in capitals and without braces, unlike QUuid's own toString.
    EXPECT_EQ(json.value(u"documentID"_s), QJsonValue(id));
    // QJsonObject returns its keys sorted, so the list is alphabetical whatever the order of
    // writing.
    EXPECT_EQ(json.keys(),
        (QStringList{u"documentID"_s, u"formatVersion"_s, u"participants"_s, u"revisions"_s, u"trackHistory"_s}));
    EXPECT_EQ(PaperMeta::fromJson(json), full);
    EXPECT_EQ(PaperMeta::decode(QJsonDocument(json).toJson()), full);
    // Valid JSON is not enough; the top level has to be an object.
    EXPECT_FALSE(PaperMeta::decode("[]").has_value());
}

TEST(PaperDocumentTest, AnUnknownSizeLikeKeyIsNoSizeAndSurvivesASave)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(u"Letter.lumivarka"_s);
    writeFixtureFile(package, u"manuscript.md"_s, "Text.\n");
    // The second key is not one the settings know, though its value is a valid paper size other
    // than the default. It must not be taken for the size.
    writeFixtureFile(package, u"settings.json"_s, R"({"citationStyle": "apa", "vederAize": "usLetter"})");

    const Opened opened = openAt(package);
    ASSERT_TRUE(opened.document);
    EXPECT_EQ(opened.document->settings().paperSize, PaperSize::a4);
    // Saves over the package it was opened from, so the file read below is the rewritten one.
    ASSERT_TRUE(opened.document->save(package).has_value());

    QFile written(package + u"/settings.json"_s);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto object = json::parseObject(written.readAll());
    ASSERT_TRUE(object.has_value());
    // The save writes the default size out under its own key and keeps the unknown key beside it
    // with its value.
    EXPECT_EQ(object->value(u"paperSize"_s).toString(), u"a4"_s);
    EXPECT_EQ(object->value(u"vederAize"_s).toString(), u"usLetter"_s);
    // An unknown key is no damage, so no sidecar may appear.
    EXPECT_FALSE(QFile::exists(package + u"/settings.damaged.json"_s));
}
