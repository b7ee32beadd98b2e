/*
 * Checks saving from end to end: a PaperDocument is saved into a temporary folder, and the files
 * written are compared byte for byte or opened again. Most tests save twice and change the package
 * on disk in between, as another copy of the program would, since a save has to unite its own
 * state with what it finds there. What counts as removed is judged by what this copy once held,
 * and a newer format stops the save before anything is written. Previews come from a fake renderer
 * that is installed only for the length of a scope.
 */
#include "document/PackageWriter.h"

#include "SaveTesting.h"
#include "document/PaperDocument.h"
#include "document/QuickLookPreviewRenderer.h"
#include "document/VersionHistory.h"
#include "platform/Json.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// Installs a renderer for the life of the scope.
class RendererScope {
public:
    // The renderer ignores its inputs and returns the same bytes, so a test can tell by the PDF
    // which scope drew it. Leaving the scope clears the renderer and does not bring back an
    // earlier one, so these scopes must not be nested.
    explicit RendererScope(QByteArray pdf)
    {
        setQuickLookPreviewRenderer(
            [pdf](const QString&, const FileMap&, const PaperSettings&, const FileMap&) { return pdf; });
    }
    ~RendererScope() { setQuickLookPreviewRenderer({}); }
    RendererScope(const RendererScope&) = delete;
    RendererScope& operator=(const RendererScope&) = delete;
};

// Returns null after recording the failure, so the caller must check the pointer with ASSERT_TRUE
// before using it.
std::unique_ptr<PaperDocument> openOrFail(const QString& path)
{
    auto opened = PaperDocument::openPackage(path);
    if (!opened) {
        ADD_FAILURE() << "cannot open " << qPrintable(path);
        return {};
    }
    return std::move(*opened);
}

// A file that does not parse, or is not an object, gives an empty object; the checks on its values
// then fail, without a crash.
QJsonObject jsonFile(const QString& path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

// Used both as the digest of the brand in the settings and as the start of the brand file's name,
// which is how the two belong together.
const QString writtenBrandDigest = u"aaaaaaaaaaaa"_s;

} // namespace

TEST(PackageWriterTest, APaperNeverSavedGetsExactlyItsMembers)
{
    // The media, supplements and brand folders are expected even when the paper has nothing to put
    // in them.
    const QStringList members{
        u"brand"_s, u"crdt"_s, u"manuscript.md"_s, u"media"_s, u"meta.json"_s, u"settings.json"_s, u"supplements"_s};
    struct Case {
        const char* name;
        bool withPreview;
        QStringList members;
    };
    const Case cases[] = {
        {"without a preview", false, members},
        {"with a current preview", true, QStringList(members) << u"QuickLook"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        PaperDocument document(u"# Title\n\nText.\n"_s, PaperSettings(), {{u"a.png"_s, "PNG"}}, {});
        if (c.withPreview) {
            // The preview has to be drawn before the save, while the renderer is installed; the
            // save writes the one the document already holds.
            RendererScope renderer("%PDF-1.4 preview");
            document.regenerateQuickLookPreview(document.quickLookInputGeneration());
        }
        const QString path = dir.filePath(u"Paper.lumivarka"_s);
        saveOrFail(document, path);

        QStringList written = entriesOf(path);
        // Both lists are sorted, so the comparison does not hang on the order in which the folder
        // is listed.
        written.sort();
        QStringList expected = c.members;
        expected.sort();
        EXPECT_EQ(written, expected);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{u"Paper.lumivarka"_s}) << "nothing is left beside the package";
        EXPECT_EQ(fileBytes(path + u"/manuscript.md"_s), "# Title\n\nText.\n");
        EXPECT_EQ(entriesOf(path + u"/crdt"_s), QStringList{packageMembers::crdtBlob});
        if (c.withPreview) {
            EXPECT_EQ(fileBytes(path + u"/QuickLook/Preview.pdf"_s), "%PDF-1.4 preview");
            // The signature on disk must be the one computed from the content just written, since
            // it is what ties the preview to that content.
            EXPECT_EQ(fileBytes(path + u"/QuickLook/Signature.sha256"_s),
                document.quickLookSignature(document.manuscript(), document.settings(), document.media())->toUtf8());
        }

        // Opening the package again proves that the files can be read back, and the document ID
        // shows that the paper keeps its identity.
        const auto reopened = openOrFail(path);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->manuscript(), document.manuscript());
        EXPECT_EQ(reopened->settings(), document.settings());
        EXPECT_EQ(reopened->media(), document.media());
        EXPECT_EQ(reopened->documentID(), document.documentID());
        EXPECT_TRUE(reopened->damagedFiles().isEmpty());
        EXPECT_EQ(jsonFile(path + u"/meta.json"_s).value(u"formatVersion"_s).toInteger(), 1);
    }
}

TEST(PackageWriterTest, FoldersUniteWithTheDiskAndLoseOnlyWhatThisCopyRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperSettings settings;
    settings.brand = DocumentBrand{QUuid::createUuid(), u"House"_s, writtenBrandDigest};
    PaperDocument document(
        u"Text.\n"_s, settings, {{u"a.png"_s, "A"}}, {{writtenBrandDigest + u"~_brand.yml"_s, "color: {}\n"}});
    // Two supplements are added because they are removed in two different ways later in the test.
    const Supplement supplement = document.addSupplement("1,2\n", u"data.csv"_s);
    const Supplement second = document.addSupplement("5,6\n", u"more.csv"_s);
    saveOrFail(document, path);

    // Another copy put files there since; no record of this copy names them.
    writeFixtureFile(path, u"media/from-elsewhere.png"_s, "D");
    writeFixtureFile(path, u"supplements/orphan.csv"_s, "3,4\n");
    writeFixtureFile(path, u"brand/bbbbbbbbbbbb~_brand.yml"_s, "other brand\n");
    // The edit gives the second save something of its own to write; the files added from elsewhere
    // must live through it.
    document.setManuscript(u"Text, changed.\n"_s);
    saveOrFail(document, path);

    // The union is checked for each of the three folders, since each has its own record of what
    // this copy holds.
    EXPECT_EQ(entriesOf(path + u"/media"_s), (QStringList{u"a.png"_s, u"from-elsewhere.png"_s}));
    EXPECT_EQ(fileBytes(path + u"/media/from-elsewhere.png"_s), "D");
    QStringList supplementNames{supplement.storedName, second.storedName, u"orphan.csv"_s};
    supplementNames.sort();
    EXPECT_EQ(entriesOf(path + u"/supplements"_s), supplementNames);
    EXPECT_EQ(entriesOf(path + u"/brand"_s),
        (QStringList{writtenBrandDigest + u"~_brand.yml"_s, u"bbbbbbbbbbbb~_brand.yml"_s}));

    // A brand dropped from the settings alone leaves its files.
    PaperSettings withoutBrand = document.settings();
    // Only the setting goes here, and the document still holds the brand files, so the save has no
    // removal to carry out.
    withoutBrand.brand.reset();
    document.setSettings(withoutBrand);
    saveOrFail(document, path);
    EXPECT_EQ(entriesOf(path + u"/brand"_s).size(), 2);

    // This copy's removals go: a supplement removed here, a record buried by
    // a tombstone that merged in while this copy still held the file, and
    // the brand files this copy had.
    document.removeSupplement(supplement.id);
    // This imitates a merge: the record vanishes from the list and its ID appears among the
    // deleted ones, without removeSupplement being called on this copy.
    PaperSettings buried = document.settings();
    buried.supplements.removeIf([&](const Supplement& s) { return s.id == second.id; });
    buried.deletedSupplements.insert(json::uuidString(second.id), Date::now());
    document.setSettings(buried);
    // An empty map removes the brand file this copy had; the one with the other digest was never
    // in its map and stays.
    document.setBrandFiles({});
    saveOrFail(document, path);
    EXPECT_EQ(entriesOf(path + u"/supplements"_s), QStringList{u"orphan.csv"_s});
    EXPECT_EQ(entriesOf(path + u"/brand"_s), QStringList{u"bbbbbbbbbbbb~_brand.yml"_s});
}

TEST(PackageWriterTest, APackageOfANewerFormatIsNeitherOverwrittenNorTouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(path, u"manuscript.md"_s, "Newer.\n");
    writeFixtureFile(
        path, u"meta.json"_s, R"({"formatVersion": 3, "documentID": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    writeFixtureFile(path, u"media/a.png"_s, "A");
    // Bytes and identity are both recorded, because equal bytes alone would not show that a file
    // had been replaced by an equal one.
    const FileMap before = packageOnDisk(path);
    const FileIdentity manuscriptBefore = identityOf(path + u"/manuscript.md"_s);

    // The paper is made in memory and never opened from this path, so the refusal can come only
    // from the save looking at the meta.json already there.
    PaperDocument document(u"Mine.\n"_s, PaperSettings(), {}, {});
    const auto saved = document.save(path);
    ASSERT_FALSE(saved.has_value());
    // The error is a variant; reading the wrong alternative would throw, so its kind is settled
    // first.
    ASSERT_TRUE(std::holds_alternative<PackageFormatError>(saved.error()));
    EXPECT_EQ(std::get<PackageFormatError>(saved.error()).version, 3);

    EXPECT_EQ(packageOnDisk(path), before);
    EXPECT_EQ(identityOf(path + u"/manuscript.md"_s), manuscriptBefore);
    // No temporary or half-written package may be left beside the untouched one either.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{u"Paper.lumivarka"_s});
}

TEST(PackageWriterTest, WhatThisVersionDoesNotKnowComesBackByteIdentical)
{
    // Saving to a new path is the harder case: the unknown members are not at the target and have
    // to come from what was read on opening.
    struct Case {
        const char* name;
        bool toNewPath;
    };
    const Case cases[] = {{"saved over itself", false}, {"saved as a new package", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Paper.lumivarka"_s);
        QJsonObject settingsObject = PaperSettings().toJson();
        // The value nests an array, a null and a boolean, so a copy that kept only simple values
        // would be noticed.
        const QJsonObject future{{u"nested"_s, QJsonArray{1, u"two"_s, QJsonValue()}}, {u"flag"_s, true}};
        settingsObject.insert(u"futureSetting"_s, future);
        writeFixtureFile(path, u"manuscript.md"_s, "Text.\n");
        writeFixtureFile(path, u"settings.json"_s, json::toIndentedBytes(settingsObject));
        // The first byte is a null, so the length must come from the array; the one subtracted is
        // the null that ends the literal. The bytes are not valid UTF-8 and end in CR LF, so any
        // detour through text would change them.
        static constexpr char binaryBytes[] = "\x00\x01\xff\xfe binary\r\n";
        const QByteArray binary(binaryBytes, sizeof binaryBytes - 1);
        writeFixtureFile(path, u"notes.txt"_s, "kept as it is\n");
        writeFixtureFile(path, u"extras/deep/data.bin"_s, binary);

        const auto document = openOrFail(path);
        ASSERT_TRUE(document);
        // The edit makes sure the save writes new content, while the unknown members around it
        // stay the same.
        document->setManuscript(u"Text, edited.\n"_s);
        const QString target = c.toNewPath ? dir.filePath(u"Copy.lumivarka"_s) : path;
        saveOrFail(*document, target);

        // The setting is compared as parsed JSON, since settings.json is written anew; the unknown
        // files below are compared as bytes.
        EXPECT_EQ(jsonFile(target + u"/settings.json"_s).value(u"futureSetting"_s).toObject(), future);
        EXPECT_EQ(fileBytes(target + u"/notes.txt"_s), "kept as it is\n");
        EXPECT_EQ(fileBytes(target + u"/extras/deep/data.bin"_s), binary);
        EXPECT_EQ(fileBytes(target + u"/manuscript.md"_s), "Text, edited.\n");
    }
}

TEST(PackageWriterTest, RevisionsAndParticipantsUniteWithTheDisksByIdAndTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    const QString id = u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s;
    // Word count, hash and heads are the same in each record, so only ID, time and author matter
    // to the outcome.
    const auto revision = [](const QString& revisionID, double time, const QString& author) {
        return QJsonObject{{u"id"_s, revisionID}, {u"timestamp"_s, time}, {u"authorID"_s, author}, {u"wordCount"_s, 2},
            {u"textHash"_s, 42}, {u"headsBase64"_s, u""_s}};
    };
    writeFixtureFile(path, u"manuscript.md"_s, "Text.\n");
    // At opening there is one revision and one participant. Whatever is added to the file after
    // that is unknown to the open document until it saves.
    writeFixtureFile(path, u"meta.json"_s,
        QJsonDocument(QJsonObject{{u"documentID"_s, id}, {u"revisions"_s, QJsonArray{revision(u"R1"_s, 100, u"AA"_s)}},
                          {u"participants"_s, QJsonObject{{u"AA"_s, u"Mine"_s}}}})
            .toJson());
    const auto document = openOrFail(path);
    ASSERT_TRUE(document);

    // Meanwhile another copy added a revision (without heads, as old copies
    // wrote them) and named itself; this copy adds one of its own.
    QJsonObject late = revision(u"R3"_s, 300, u"BB"_s);
    late.remove(u"headsBase64"_s);
    // R1 is repeated here, so the save meets it on both sides and has to write it once. AA has
    // another name on disk, and the base actor is listed as if it were a person.
    writeFixtureFile(path, u"meta.json"_s,
        QJsonDocument(
            QJsonObject{{u"documentID"_s, id}, {u"revisions"_s, QJsonArray{revision(u"R1"_s, 100, u"AA"_s), late}},
                {u"participants"_s,
                    QJsonObject{
                        {u"AA"_s, u"Theirs"_s}, {u"BB"_s, u"Bee"_s}, {PaperCRDTStore::baseActorID(), u"Nobody"_s}}}})
            .toJson());
    // Its time, 200, lies between R1 at 100 and R3 at 300, so simply appending one list to the
    // other would give the wrong order.
    document->revisions().append(SavedRevision{u"R2"_s, Date::fromSecondsSinceReferenceDate(200), u"AA"_s, 3, 7, {}});
    saveOrFail(*document, path);

    const QJsonObject meta = jsonFile(path + u"/meta.json"_s);
    QStringList order;
    for (const QJsonValue& value : meta.value(u"revisions"_s).toArray())
        order.append(value.toObject().value(u"id"_s).toString());
    EXPECT_EQ(order, (QStringList{u"R1"_s, u"R2"_s, u"R3"_s}));
    // Index 2 is R3, which came without heads; it is written with an empty value, so the field is
    // there for a reader.
    EXPECT_EQ(meta.value(u"revisions"_s).toArray().at(2).toObject().value(u"headsBase64"_s), QJsonValue(u""_s));
    // This copy's name for AA wins over the one on disk, BB is taken over, and the entry for the
    // base actor is dropped.
    EXPECT_EQ(meta.value(u"participants"_s).toObject(), (QJsonObject{{u"AA"_s, u"Mine"_s}, {u"BB"_s, u"Bee"_s}}));
    EXPECT_EQ(meta.value(u"documentID"_s).toString(), id);
}

TEST(PackageWriterTest, ThePreviewIsWrittenOnlyWhenItShowsWhatIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {{u"a.png"_s, "A"}}, {});
    {
        // The scope ends before the save, which shows that saving uses the stored preview and does
        // not draw one.
        RendererScope renderer("%PDF first");
        document.regenerateQuickLookPreview(document.quickLookInputGeneration());
    }
    saveOrFail(document, path);
    ASSERT_EQ(fileBytes(path + u"/QuickLook/Preview.pdf"_s), "%PDF first");
    // The identity tells later whether the file was left alone or written again with the same
    // bytes.
    const FileIdentity written = identityOf(path + u"/QuickLook/Preview.pdf"_s);

    {
        SCOPED_TRACE("the same preview again: the folder stays as it is");
        document.setManuscript(u"Text.\n\nMore.\n"_s);
        document.setManuscript(u"Text.\n"_s); // back: the signature is the same
        // No renderer is installed here. The content is back to what the stored preview shows, so
        // that preview stays usable and the save has nothing to replace.
        document.regenerateQuickLookPreview(document.quickLookInputGeneration());
        saveOrFail(document, path);
        EXPECT_EQ(identityOf(path + u"/QuickLook/Preview.pdf"_s), written);
    }
    {
        SCOPED_TRACE("a preview that no longer matches what is written is not written");
        document.setManuscript(u"Changed.\n"_s);
        {
            RendererScope renderer("%PDF second");
            document.regenerateQuickLookPreview(document.quickLookInputGeneration());
        }
        // Another copy added an image: the merged media differ from the
        // media the preview was drawn from.
        writeFixtureFile(path, u"media/b.png"_s, "B");
        // The preview was drawn with a.png alone, but the save merges b.png in from the disk, so
        // its signature does not fit what is written. The older preview stays on disk and is not
        // deleted.
        saveOrFail(document, path);
        EXPECT_EQ(fileBytes(path + u"/QuickLook/Preview.pdf"_s), "%PDF first");
    }
    {
        SCOPED_TRACE("a preview of the merged content is written");
        FileMap media = document.media();
        media.insert(u"b.png"_s, "B");
        // Now the document holds both images before the preview is drawn, so the signature matches
        // the merged content and the third PDF may be written.
        document.setMedia(media);
        {
            RendererScope renderer("%PDF third");
            document.regenerateQuickLookPreview(document.quickLookInputGeneration());
        }
        saveOrFail(document, path);
        EXPECT_EQ(fileBytes(path + u"/QuickLook/Preview.pdf"_s), "%PDF third");
        // PDF and signature have to change together; a new PDF beside the old signature would pass
        // for a preview of other content.
        EXPECT_EQ(
            fileBytes(path + u"/QuickLook/Signature.sha256"_s), document.cachedQuickLookPreview()->signature.toUtf8());
    }
}

TEST(PackageWriterTest, ABlobAnotherCopyLeftOnDiskIsMergedBeforeItIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperDocument mine(u"Line one.\n"_s, PaperSettings(), {}, {});
    mine.setTrackHistory(true);
    saveOrFail(mine, path);

    {
        // Another device opens the package, adds a line and saves.
        const auto theirs = openOrFail(path);
        ASSERT_TRUE(theirs);
        theirs->setManuscript(u"Line one.\nLine two, theirs.\n"_s);
        saveOrFail(*theirs, path);
    }
    // mine has not seen the other copy's line. Both edits start from the single line, one adding
    // before it and one after it, so the merged text can hold both without a conflict.
    mine.setManuscript(u"Line zero, mine.\nLine one.\n"_s);
    saveOrFail(mine, path);

    const QString merged = u"Line zero, mine.\nLine one.\nLine two, theirs.\n"_s;
    EXPECT_EQ(fileBytes(path + u"/manuscript.md"_s), merged.toUtf8());
    EXPECT_EQ(mine.manuscript(), merged) << "the paper took the other copy's change too";
    // Opening again checks the stored blob as well as the text file: both must lead to the same
    // manuscript.
    const auto reopened = openOrFail(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->manuscript(), merged);

    // A blob that shares nothing with this paper: typed apart elsewhere.
    PaperDocument stranger(u"Something else entirely.\n"_s, PaperSettings(), {}, {});
    // The stranger is not saved; its snapshot gives a valid blob with a history of its own, which
    // is then put in the place of this paper's blob.
    const auto strangerSnapshot = stranger.snapshot();
    ASSERT_TRUE(strangerSnapshot.has_value());
    writeFixtureFile(path, u"crdt/manuscript.crdt"_s, strangerSnapshot->crdtBlob);
    mine.setManuscript(merged + u"Line three, mine.\n"_s);
    saveOrFail(mine, path);

    // Without a common history the texts are not mixed: this paper's text is written as the
    // manuscript, and the foreign one is kept as readable text and as its original blob.
    EXPECT_EQ(fileBytes(path + u"/manuscript.md"_s), (merged + u"Line three, mine.\n"_s).toUtf8());
    EXPECT_EQ(fileBytes(path + u'/' + packageMembers::recoveredText), "Something else entirely.\n");
    EXPECT_EQ(fileBytes(path + u'/' + packageMembers::recoveredRemoteBlob), strangerSnapshot->crdtBlob);
}

TEST(PackageWriterTest, RecoveredTextsAndBlobsAreKeptBesideTheManuscriptAndNeverReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(path, u"manuscript.md"_s, "Text.\n");
    // A blob that cannot be read must not keep the paper from opening, since manuscript.md still
    // has the text.
    writeFixtureFile(path, u"crdt/manuscript.crdt"_s, "not a blob at all");
    const auto document = openOrFail(path);
    ASSERT_TRUE(document);

    // Both are only held in the document for now; the save writes them into the package.
    document->keepRecoveredText(u"A text that could not be merged.\n"_s);
    document->keepRecoveredRemoteBlob("remote blob bytes");
    saveOrFail(*document, path);
    // Once they are safely on disk the document lets go of them, otherwise the next save would
    // write them a second time under new numbers.
    EXPECT_TRUE(document->recoveredFiles().isEmpty());
    EXPECT_EQ(fileBytes(path + u"/manuscript.recovered.md"_s), "A text that could not be merged.\n");
    EXPECT_EQ(fileBytes(path + u"/manuscript.recovered-remote.crdt"_s), "remote blob bytes");
    // The unreadable bytes are moved to a name of their own, and a proper blob takes the usual
    // place.
    EXPECT_EQ(fileBytes(path + u"/crdt/manuscript.recovered.crdt"_s), "not a blob at all");
    EXPECT_TRUE(PaperCRDTStore::fromBlob(fileBytes(path + u"/crdt/manuscript.crdt"_s)).has_value());

    // Two texts before one save check that names are also told apart within a single save and not
    // only against the disk.
    document->keepRecoveredText(u"A second one.\n"_s);
    document->keepRecoveredText(u"A third one.\n"_s);
    saveOrFail(*document, path);
    // The first file keeps its name and bytes. The next texts get the first free numbers, starting
    // at 2, in the order in which they were handed over.
    EXPECT_EQ(fileBytes(path + u"/manuscript.recovered.md"_s), "A text that could not be merged.\n");
    EXPECT_EQ(fileBytes(path + u"/manuscript.recovered-2.md"_s), "A second one.\n");
    EXPECT_EQ(fileBytes(path + u"/manuscript.recovered-3.md"_s), "A third one.\n");
}

TEST(PackageWriterTest, TheActorOfTheCompactBlobOnDiskIsRememberedAsThisUsers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
    // The save is called directly here, because its result carries the actor ID of the compact
    // blob it wrote.
    const auto first = document.save(path);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->historyFreeActorID.has_value());
    // The list is kept in the preferences under the document's ID, and after the first save it
    // holds exactly the actor of the blob now on disk.
    EXPECT_EQ(ownActors(document.documentID(), PreferencesStore::standard()), QStringList{*first->historyFreeActorID});

    document.setManuscript(u"Text, more.\n"_s);
    const auto second = document.save(path);
    ASSERT_TRUE(second.has_value());
    // The earlier compact blob is gone from the package, and its actor from the list.
    EXPECT_EQ(ownActors(document.documentID(), PreferencesStore::standard()), QStringList{*second->historyFreeActorID});
    // The base actor must not be listed as this user's, so the actor of a compact blob has to be a
    // different one.
    EXPECT_NE(*second->historyFreeActorID, PaperCRDTStore::baseActorID());
}
