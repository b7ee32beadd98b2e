// manuscript.md changed by something else than this program: a text editor
// while the paper is closed or open, or a sync client that brings the members
// of a newer save one at a time. An outside edit becomes an edit of the paper;
// a file an earlier save wrote never takes the paper back in time.

#include "document/DocumentSyncCoordinator.h"
#include "document/PackageWriter.h"
#include "document/PaperDocument.h"
#include "document/PaperMeta.h"

#include "PackageFixtures.h"
#include "SaveTesting.h"
#include "SyncTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace lumivarka;
using lumivarka::testing::fileBytes;
using lumivarka::testing::openedPaper;
using lumivarka::testing::savePaper;
using lumivarka::testing::waitUntil;

namespace {

const QString firstText = u"# Notes\n\nThe first paragraph.\n"_s;

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Written beside and renamed over, as editors and sync clients do.
    const QString temporary = path + u".tmp"_s;
    QFile file(temporary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

QString manuscriptPath(const QString& package)
{
    return package + u"/manuscript.md"_s;
}

// The text the CRDT blob on disk holds.
QString blobText(const QString& package)
{
    auto store = PaperCRDTStore::fromBlob(fileBytes(package + u"/crdt/manuscript.crdt"_s));
    return store ? store->text().value_or(QString()) : u"<no blob>"_s;
}

QStringList recoveredNames(const QString& package)
{
    return QDir(package).entryList({u"*recovered*"_s}, QDir::Files);
}

// meta.json as a package written before saves recorded their Markdown.
void forgetRecordedMarkdown(const QString& package)
{
    QJsonObject meta = QJsonDocument::fromJson(fileBytes(package + u"/meta.json"_s)).object();
    ASSERT_TRUE(meta.contains(u"markdownDigests"_s)) << "a save records the Markdown it wrote";
    meta.remove(u"markdownDigests"_s);
    writeFile(package + u"/meta.json"_s, QJsonDocument(meta).toJson());
}

// A new paper of `text` saved at `path`.
void saveNewPaper(const QString& text, const QString& path)
{
    PaperDocument paper(text, PaperSettings(), FileMap(), FileMap());
    savePaper(paper, path);
}

// The paper at `path`, opened and merging what the watch of its package reads.
struct WatchedPaper {
    explicit WatchedPaper(const QString& path)
        : paper(openedPaper(path))
        , coordinator(
              path, [] { return false; }, [] { return QSet<QString>(); },
              [this](const RemotePackageState& state) {
                  ++reads;
                  return paper->mergeRemote(state).crdtMerged;
              })
    {
        coordinator.startWatching();
    }

    std::unique_ptr<PaperDocument> paper;
    // How many times the watch has read the package.
    int reads = 0;
    DocumentSyncCoordinator coordinator;
};

} // namespace

TEST(OutsideEditTest, OpeningTellsAnOutsideEditFromAFileAnEarlierSaveWrote)
{
    const QString added = u"\nA paragraph typed in another editor.\n"_s;
    const QString secondText = firstText + u"\nThe second paragraph.\n"_s;
    struct Case {
        const char* name;
        // What lies on disk before the open: the package holds secondText.
        QByteArray manuscriptFile;
        bool fromBeforeRecording;
        QString expectedText;
        QStringList expectedRecovered;
    };
    const Case cases[] = {
        {"edited outside while closed", (secondText + added).toUtf8(), false, secondText + added, {}},
        {"an older save's file beside a newer blob", firstText.toUtf8(), false, secondText, {}},
        {"the file as the last save wrote it", secondText.toUtf8(), false, secondText, {}},
        // Which is newer cannot be told: both are kept.
        {"an older package whose file differs", (secondText + added).toUtf8(), true, secondText,
            {u"manuscript.recovered.md"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"Notes.lumivarka"_s);
        {
            PaperDocument paper(firstText, PaperSettings(), FileMap(), FileMap());
            savePaper(paper, path);
            paper.setManuscript(secondText);
            savePaper(paper, path);
        }
        if (c.fromBeforeRecording)
            forgetRecordedMarkdown(path);
        writeFile(manuscriptPath(path), c.manuscriptFile);

        auto paper = openedPaper(path);
        ASSERT_TRUE(paper);
        EXPECT_EQ(paper->manuscript(), c.expectedText);
        EXPECT_EQ(paper->crdtStore().text(), c.expectedText);
        EXPECT_EQ(paper->hasUnsavedChanges(), c.expectedText != secondText || !c.expectedRecovered.isEmpty());
        EXPECT_EQ(paper->notices().isEmpty(), c.expectedRecovered.isEmpty());

        // What the next save writes, and what the open after it reads.
        savePaper(*paper, path);
        paper.reset();
        EXPECT_EQ(QString::fromUtf8(fileBytes(manuscriptPath(path))), c.expectedText);
        EXPECT_EQ(blobText(path), c.expectedText);
        EXPECT_EQ(recoveredNames(path), c.expectedRecovered);
        if (!c.expectedRecovered.isEmpty()) {
            EXPECT_EQ(fileBytes(dir.filePath(u"Notes.lumivarka/manuscript.recovered.md"_s)), c.manuscriptFile);
        }
        auto reopened = openedPaper(path);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->manuscript(), c.expectedText);
        EXPECT_FALSE(reopened->hasUnsavedChanges());
    }
}

TEST(OutsideEditTest, AnOutsideEditWhileOpenBecomesAnEditOfThePaper)
{
    const QString outside = u"\nAppended in a text editor.\n"_s;
    const QString local = u"Typed in the window. "_s;
    struct Case {
        const char* name;
        QString localText; // the paper's text when the file changes; empty: as saved
        QString fileText; // what manuscript.md then holds
        QString expectedText;
        QStringList expectedRecovered;
    };
    const Case cases[] = {
        {"appended, nothing unsaved", {}, firstText + outside, firstText + outside, {}},
        {"appended, with unsaved typing elsewhere", local + firstText, firstText + outside, local + firstText + outside,
            {}},
        {"prepended, with unsaved typing at the end", firstText + local, local + firstText, local + firstText + local,
            {}},
        // Both changed the same words: the window's text stays, the file is kept.
        {"the same stretch changed on both sides", u"# Notes\n\nThe opening paragraph.\n"_s,
            u"# Notes\n\nThe final paragraph.\n"_s, u"# Notes\n\nThe opening paragraph.\n"_s,
            {u"manuscript.recovered.md"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"Notes.lumivarka"_s);
        saveNewPaper(firstText, path);
        WatchedPaper watched(path);
        const auto& paper = watched.paper;
        ASSERT_TRUE(paper);
        if (!c.localText.isEmpty())
            paper->setManuscript(c.localText);

        writeFile(manuscriptPath(path), c.fileText.toUtf8());
        ASSERT_TRUE(waitUntil([&] { return watched.reads > 0; })) << "the watch notices the file";
        EXPECT_EQ(paper->manuscript(), c.expectedText);

        savePaper(*paper, path, &watched.coordinator);
        EXPECT_EQ(QString::fromUtf8(fileBytes(manuscriptPath(path))), c.expectedText);
        EXPECT_EQ(blobText(path), c.expectedText);
        EXPECT_EQ(recoveredNames(path), c.expectedRecovered);

        // The save's own writes are no outside edit.
        const int readsAfterSave = watched.reads;
        lumivarka::testing::spin(1s);
        EXPECT_EQ(watched.reads, readsAfterSave);
        EXPECT_EQ(paper->manuscript(), c.expectedText);
        lumivarka::testing::drainBackgroundWork();
    }
}

// Once the paper has moved on, the file's text it merges outside edits from is
// kept in a compact form: the merge of a text with accents, characters beyond
// the basic plane, escapes and chips comes out exactly as from the text itself,
// and the file written back by a save is no edit.
TEST(OutsideEditTest, AnOutsideEditMergesExactlyFromTheCompactFileText)
{
    const QString opened
        = u"Caf\u00e9 \u2014 na\u00efve \\*not emphasis\\* [@smith2020, p. 4] \U0001F600 \u6f22\u5b57.\n\n"
          u"Second paragraph with `code`, a\\_b and $x^2$.\n"_s;
    const QString local = u"Typed \u00fcber. "_s;
    const QString outside = u"\nAppended \u00e0 la main \U0001F4DA.\n"_s;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Notes.lumivarka"_s);
    saveNewPaper(opened, path);
    WatchedPaper watched(path);
    const auto& paper = watched.paper;
    ASSERT_TRUE(paper);
    ASSERT_EQ(paper->manuscript(), opened);
    paper->setManuscript(local + opened);
    EXPECT_NE(paper->diskMarkdown().form(), KeptText::Form::whole) << "the file's text is kept compact";
    EXPECT_EQ(paper->diskMarkdown().text(), opened);

    // The file rewritten with the bytes it held is no edit.
    writeFile(manuscriptPath(path), opened.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return watched.reads > 0; })) << "the watch notices the file";
    EXPECT_EQ(paper->manuscript(), local + opened);

    const int readsBefore = watched.reads;
    writeFile(manuscriptPath(path), (opened + outside).toUtf8());
    ASSERT_TRUE(waitUntil([&] { return watched.reads > readsBefore; })) << "the watch notices the edit";
    EXPECT_EQ(paper->manuscript(), local + opened + outside);

    savePaper(*paper, path, &watched.coordinator);
    EXPECT_EQ(fileBytes(manuscriptPath(path)), (local + opened + outside).toUtf8());
    EXPECT_EQ(blobText(path), local + opened + outside);
    EXPECT_TRUE(recoveredNames(path).isEmpty());
    EXPECT_EQ(paper->diskMarkdown().text(), local + opened + outside);
    lumivarka::testing::drainBackgroundWork();
}

TEST(OutsideEditTest, ASyncClientBringingAnOlderManuscriptLateChangesNothing)
{
    // The members of two saves arrive out of order while the paper is open:
    // the newer save's, then the older save's manuscript.md, late.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Notes.lumivarka"_s);
    const QString other = dir.filePath(u"Elsewhere.lumivarka"_s);
    const QString newer = firstText + u"\nWritten on the other machine.\n"_s;
    {
        PaperDocument paper(firstText, PaperSettings(), FileMap(), FileMap());
        paper.setTrackHistory(true);
        savePaper(paper, path);
    }
    const QByteArray olderManuscript = fileBytes(manuscriptPath(path));
    {
        auto elsewhere = openedPaper(path);
        ASSERT_TRUE(elsewhere);
        elsewhere->setManuscript(newer);
        savePaper(*elsewhere, other);
    }
    WatchedPaper watched(path);
    const auto& paper = watched.paper;
    ASSERT_TRUE(paper);

    for (const QString& member : {u"crdt/manuscript.crdt"_s, u"meta.json"_s, u"manuscript.md"_s})
        writeFile(path + u'/' + member, fileBytes(other + u'/' + member));
    ASSERT_TRUE(waitUntil([&] { return paper->manuscript() == newer; })) << qPrintable(paper->manuscript());
    const int readsBefore = watched.reads;
    writeFile(manuscriptPath(path), olderManuscript);
    ASSERT_TRUE(waitUntil([&] { return watched.reads > readsBefore; }));
    EXPECT_EQ(paper->manuscript(), newer);

    savePaper(*paper, path, &watched.coordinator);
    EXPECT_EQ(QString::fromUtf8(fileBytes(manuscriptPath(path))), newer);
    EXPECT_TRUE(recoveredNames(path).isEmpty());
    lumivarka::testing::drainBackgroundWork();
}

TEST(OutsideEditTest, MetaKeepsTheMarkdownOfTheNewestSavesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Notes.lumivarka"_s);
    PaperDocument paper(firstText, PaperSettings(), FileMap(), FileMap());
    const int saves = int(PaperMeta::maxMarkdownDigests) + 6;
    for (int number = 1; number <= saves; ++number) {
        paper.setManuscript(firstText + u"Save %1.\n"_s.arg(number));
        savePaper(paper, path);
    }
    const std::optional<PaperMeta> meta = PaperMeta::decode(fileBytes(path + u"/meta.json"_s));
    ASSERT_TRUE(meta && meta->markdownDigests);
    EXPECT_EQ(meta->markdownDigests->size(), PaperMeta::maxMarkdownDigests);
    EXPECT_EQ(meta->markdownDigests->last(), markdownDigest(fileBytes(manuscriptPath(path))));
    EXPECT_FALSE(meta->markdownDigests->contains(markdownDigest((firstText + u"Save 1.\n"_s).toUtf8())));
}
