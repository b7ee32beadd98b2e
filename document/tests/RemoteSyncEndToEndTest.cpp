// Two machines, played by two folders, edit one paper apart; file syncing then
// brings one machine's package to the other, either over its package or as a
// conflict copy beside it. The open paper must end up with the work of both.

#include "document/DocumentSyncCoordinator.h"
#include "document/PaperDocument.h"

#include "PackageFixtures.h"
#include "SyncTesting.h"
#include "testing/SyncedCopies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace lumivarka;
using lumivarka::testing::copyFolder;
using lumivarka::testing::DataHome;
using lumivarka::testing::openedPaper;
using lumivarka::testing::savePaper;
using lumivarka::testing::waitUntil;

namespace {

const QString startText = u"# Shared paper\n\nThe introduction both machines started from.\n"_s;
const QString lineA = u"Written on machine A, in the library.\n"_s;
const QString lineB = u"Written on machine B, on the train.\n"_s;

ScalarRange passageRange(const QString& text, const QString& passage)
{
    const auto start = std::size_t(text.indexOf(passage));
    return {start, start + std::size_t(passage.size())};
}

// One machine's edit: a line, a comment on it and a figure.
void editOnOneMachine(PaperDocument& paper, const QString& line, const QString& comment, const QString& figure)
{
    paper.setManuscript(paper.manuscript() + u'\n' + line);
    PaperCRDTStore& store = paper.crdtStore();
    store.updateText(paper.manuscript());
    const QString passage = line.chopped(1); // without its line feed
    auto id = store.addComment(u"Ann"_s, store.localActorID(), comment, Date::now(), passage);
    ASSERT_TRUE(id && store.setCommentMark(passageRange(paper.manuscript(), passage), *id));
    FileMap media = paper.media();
    media.insert(figure, figure.toUtf8());
    paper.setMedia(media);
}

// Each file written beside its place under a temporary name and renamed over
// it, the way sync clients bring in a file.
void syncOver(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + path.mid(from.size());
        const QString temporary = QFileInfo(target).path() + u"/.syncing."_s + QFileInfo(target).fileName() + u".tmp"_s;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        QFile::remove(temporary);
        ASSERT_TRUE(QFile::copy(path, temporary));
        ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()), 0);
    }
}

QStringList sortedCommentBodies(PaperDocument& paper)
{
    QStringList bodies;
    for (const PaperComment& comment : paper.crdtStore().comments().value_or(QList<PaperComment>()))
        bodies.append(comment.body);
    bodies.sort();
    return bodies;
}

QSet<QString> revisionIDSet(const PaperDocument& paper)
{
    QSet<QString> ids;
    for (const SavedRevision& revision : paper.revisions())
        ids.insert(revision.id);
    return ids;
}

} // namespace

TEST(RemoteSyncEndToEndTest, TheOpenPaperKeepsTheWorkOfBothMachines)
{
    struct Case {
        const char* name;
        bool trackHistory;
        bool asConflictCopy;
    };
    const Case cases[] = {
        {"history tracked, package synced over ours", true, false},
        {"history tracked, conflict copy beside ours", true, true},
        {"without history, package synced over ours", false, false},
        {"without history, conflict copy beside ours", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir machineA;
        QTemporaryDir machineB;
        QTemporaryDir data;
        ASSERT_TRUE(machineA.isValid() && machineB.isValid() && data.isValid());
        const DataHome home(data.path());
        const QString pathA = machineA.filePath(u"Paper.lumivarka"_s);
        const QString pathB = machineB.filePath(u"Paper.lumivarka"_s);

        // One paper, saved once and synced to both machines while they agreed.
        {
            PaperDocument paper(startText, PaperSettings(), FileMap(), FileMap());
            paper.setTrackHistory(c.trackHistory);
            savePaper(paper, pathA);
        }
        copyFolder(pathA, pathB);

        // Both machines edit and save, not knowing of each other.
        auto paperA = openedPaper(pathA);
        auto paperB = openedPaper(pathB);
        ASSERT_TRUE(paperA && paperB);
        editOnOneMachine(*paperA, lineA, u"Comment from A"_s, u"a.png"_s);
        savePaper(*paperA, pathA);
        editOnOneMachine(*paperB, lineB, u"Comment from B"_s, u"b.png"_s);
        savePaper(*paperB, pathB);
        const QSet<QString> revisionsA = revisionIDSet(*paperA);
        const QSet<QString> revisionsB = revisionIDSet(*paperB);
        const QString textB = paperB->manuscript();
        paperB.reset();

        // Machine A's window follows its package.
        int merges = 0;
        DocumentSyncCoordinator coordinator(
            pathA, [] { return false; },
            [&] {
                QSet<QString> names;
                for (const FileMap* files : {&paperA->media(), &paperA->supplementFiles(), &paperA->brandFiles()})
                    names.unite(QSet<QString>(files->keyBegin(), files->keyEnd()));
                return names;
            },
            [&](const RemotePackageState& state) {
                ++merges;
                return paperA->mergeRemote(state).crdtMerged;
            });
        coordinator.startWatching();
        coordinator.scheduleRead();
        ASSERT_TRUE(waitUntil([&] { return merges == 1; }));

        // The sync client delivers machine B's package.
        const QString conflictCopy = machineA.filePath(u"Paper (conflicted copy 2024-01-02 103000).lumivarka"_s);
        if (c.asConflictCopy)
            copyFolder(pathB, conflictCopy);
        else
            syncOver(pathB, pathA);
        ASSERT_TRUE(waitUntil([&] { return paperA->media().contains(u"b.png"_s); }));
        if (c.asConflictCopy) {
            ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(conflictCopy); }));
            EXPECT_TRUE(QFileInfo(
                data.path() + u"/Lumivarka/Resolved Conflicts/Paper.lumivarka/"_s + QFileInfo(conflictCopy).fileName())
                            .isDir());
        }

        // Both texts, both comments, both figures, both histories.
        const auto expectBoth = [&](PaperDocument& paper, const FileMap& recovered) {
            if (c.trackHistory) {
                EXPECT_TRUE(paper.manuscript().contains(lineA)) << qPrintable(paper.manuscript());
                EXPECT_TRUE(paper.manuscript().contains(lineB)) << qPrintable(paper.manuscript());
                EXPECT_TRUE(revisionIDSet(paper).contains(revisionsA));
                EXPECT_TRUE(revisionIDSet(paper).contains(revisionsB));
                EXPECT_GT(revisionIDSet(paper).size(), revisionsA.size());
            } else {
                // Saved without history the two texts cannot be merged change
                // by change: ours stays, theirs is kept whole beside it.
                EXPECT_TRUE(paper.manuscript().contains(lineA)) << qPrintable(paper.manuscript());
                EXPECT_TRUE(std::find(recovered.cbegin(), recovered.cend(), textB.toUtf8()) != recovered.cend());
            }
            EXPECT_EQ(sortedCommentBodies(paper), (QStringList{u"Comment from A"_s, u"Comment from B"_s}));
            EXPECT_TRUE(paper.media().contains(u"a.png"_s));
            EXPECT_TRUE(paper.media().contains(u"b.png"_s));
        };
        {
            SCOPED_TRACE("the open paper");
            expectBoth(*paperA, paperA->recoveredFiles());
        }

        // Saved and opened again, nothing of it is lost; our own save merges
        // nothing (once the reads that moving the copy away set off are over).
        for (int before = -1; before != merges;) {
            before = merges;
            lumivarka::testing::spin(1000ms);
        }
        const int mergesBeforeSave = merges;
        savePaper(*paperA, pathA, &coordinator);
        lumivarka::testing::spin(1200ms);
        EXPECT_EQ(merges, mergesBeforeSave);
        {
            SCOPED_TRACE("the package saved afterwards");
            auto reopened = openedPaper(pathA);
            ASSERT_TRUE(reopened);
            expectBoth(*reopened, reopened->unknownPackageItems());
        }

        coordinator.stopWatching();
        paperA.reset();
        lumivarka::testing::drainBackgroundWork();
    }
}
