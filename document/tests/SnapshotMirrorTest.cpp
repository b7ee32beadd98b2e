#include "document/PaperDocument.h"

#include "document/PackageSave.h"
#include "document/PaperCRDTStore.h"

#include "PackageFixtures.h"
#include "SaveTesting.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace lumivarka {

class PaperDocumentTestAccess {
public:
    static quint64 compactionsStarted(const PaperDocument& document) { return document.m_snapshotCompactionsStarted; }
};

} // namespace lumivarka

namespace {

// The snapshot the save thread would get: a copy of the mirror, taken off the
// main thread.
std::expected<PaperSnapshot, FileError> mirrorOf(PaperDocument& document)
{
    std::optional<std::expected<PaperSnapshot, FileError>> taken;
    std::thread saveThread([&] { taken = document.snapshot(); });
    saveThread.join();
    return *taken;
}

QString mirroredText(PaperDocument& document)
{
    const auto mirror = mirrorOf(document);
    return mirror ? mirror->manuscript : u"<no mirror>"_s;
}

QString textOfBlob(const QByteArray& blob)
{
    auto store = PaperCRDTStore::fromBlob(blob);
    return store ? store->text().value_or(u"<unreadable>"_s) : u"<does not load>"_s;
}

} // namespace

TEST(SnapshotMirrorTest, TenChangesATenthOfASecondApartGiveOneRefreshAfterTheLast)
{
    PaperDocument document(u"Start.\n"_s, PaperSettings(), {}, {});
    // A wait far longer than the changes' spacing, so that a busy machine
    // making the changes slowly still makes each inside the previous wait;
    // the ten changes together still take longer than the wait.
    PaperDocument::SaveDelays delays;
    delays.snapshotMirror = 1000ms;
    document.setSaveDelays(delays);
    settle();
    int refreshes = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 refreshedAt = 0;
    QObject::connect(&document, &PaperDocument::snapshotMirrorRefreshed, [&] {
        ++refreshes;
        refreshedAt = clock.elapsed();
    });

    qint64 lastChangeAt = 0;
    for (int i = 1; i <= 10; ++i) {
        document.setManuscript(u"Change %1.\n"_s.arg(i));
        lastChangeAt = clock.elapsed();
        spinFor(100ms);
    }
    ASSERT_TRUE(spinUntil([&] { return refreshes > 0 && !document.isSnapshotCompactionPending(); }));
    spinFor(400ms);
    EXPECT_EQ(refreshes, 1);
    EXPECT_GE(refreshedAt - lastChangeAt, 990);
    const auto mirror = mirrorOf(document);
    ASSERT_TRUE(mirror.has_value());
    EXPECT_EQ(mirror->manuscript, u"Change 10.\n"_s);
    EXPECT_EQ(textOfBlob(mirror->crdtBlob), u"Change 10.\n"_s);
}

// A compact blob is built from the whole text; refreshes asked for while one
// is being built wait for it, and at most one more build follows, from the
// paper as it is when the first blob is back. A blob of an older snapshot
// never becomes the mirror.
TEST(SnapshotMirrorTest, RefreshesAskedForWhileABlobIsBuiltWaitForItAndShareOneMoreBuild)
{
    struct Case {
        const char* name;
        bool typesMeanwhile;
        int mirrorAtOnceAfter; // refreshes; 0: none made at once
        quint64 builds;
        int refreshes;
    };
    const Case cases[] = {
        {"text typed meanwhile", true, 0, 2, 1},
        {"nothing changed meanwhile", false, 0, 1, 1},
        {"a mirror made at once after the last", true, 20, 1, 1},
        {"text typed after a mirror made at once", true, 10, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperDocument document(u"Start.\n"_s, PaperSettings(), {}, {});
        PaperDocument::SaveDelays delays;
        delays.snapshotMirror = 1h; // only the refreshes asked for below
        document.setSaveDelays(delays);
        settle();
        int refreshes = 0;
        QObject::connect(&document, &PaperDocument::snapshotMirrorRefreshed, [&] { ++refreshes; });
        const quint64 buildsBefore = PaperDocumentTestAccess::compactionsStarted(document);

        QString last = u"Typed 0.\n"_s;
        document.setManuscript(last);
        document.refreshSnapshotMirror();
        // The event loop does not turn: the blob cannot be back meanwhile.
        for (int i = 1; i <= 20; ++i) {
            if (c.typesMeanwhile) {
                last = u"Typed %1.\n"_s.arg(i);
                document.setManuscript(last);
            }
            document.refreshSnapshotMirror();
            EXPECT_TRUE(document.isSnapshotCompactionPending());
            if (i == c.mirrorAtOnceAfter)
                document.refreshSnapshotMirrorNow();
        }

        ASSERT_TRUE(spinUntil([&] { return !document.isSnapshotCompactionPending(); }));
        settle();
        EXPECT_EQ(PaperDocumentTestAccess::compactionsStarted(document) - buildsBefore, c.builds);
        EXPECT_EQ(refreshes, c.refreshes);
        const auto mirror = mirrorOf(document);
        ASSERT_TRUE(mirror.has_value());
        EXPECT_EQ(mirror->manuscript, last);
        EXPECT_EQ(textOfBlob(mirror->crdtBlob), last);
        EXPECT_EQ(mirror->mirrorGeneration, document.snapshotMirrorGeneration());
    }
}

TEST(SnapshotMirrorTest, WhenHistoryMattersTheMirrorHoldsTheStoresIncrementalSave)
{
    struct Case {
        const char* name;
        bool track;
        bool shared;
    };
    const Case cases[] = {{"history tracked", true, false}, {"paper shared", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperDocument document(u"Start.\n"_s, PaperSettings(), {}, {});
        document.setTrackHistory(c.track);
        document.setShared(c.shared);
        document.setManuscript(u"Hello, history.\n"_s);
        document.refreshSnapshotMirror();
        EXPECT_FALSE(document.isSnapshotCompactionPending()) << "no background work";

        const auto mirror = mirrorOf(document);
        ASSERT_TRUE(mirror.has_value());
        auto store = PaperCRDTStore::fromBlob(mirror->crdtBlob);
        ASSERT_TRUE(store.has_value());
        EXPECT_EQ(store->text(), u"Hello, history.\n"_s);
        EXPECT_EQ(store->headsBytes(), document.crdtStore().headsBytes());
        EXPECT_FALSE(mirror->historyFreeActorID.has_value());
        EXPECT_EQ(mirror->revisions.size(), 1);
    }
}

TEST(SnapshotMirrorTest, WithoutHistoryTheMirrorBlobHoldsTextAndCommentsButNoHistory)
{
    PaperDocument document(u"A passage worth a comment.\n"_s, PaperSettings(), {}, {});
    PaperCRDTStore& live = document.crdtStore();
    const auto id = live.addComment(
        u"Ann"_s, live.localActorID(), u"Nice."_s, Date::fromSecondsSinceReferenceDate(1000), u"passage"_s);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(live.setCommentMark(ScalarRange{2, 9}, *id).has_value());
    const QByteArray headsBefore = live.headsBytes();
    document.setManuscript(u"A passage worth a comment, edited.\n"_s);
    document.refreshSnapshotMirror();
    ASSERT_TRUE(spinUntil([&] { return !document.isSnapshotCompactionPending(); }));

    const auto mirror = mirrorOf(document);
    ASSERT_TRUE(mirror.has_value());
    auto store = PaperCRDTStore::fromBlob(mirror->crdtBlob);
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->text(), u"A passage worth a comment, edited.\n"_s);
    const auto comments = store->comments();
    ASSERT_TRUE(comments.has_value());
    ASSERT_EQ(comments->size(), 1);
    EXPECT_EQ(comments->first().body, u"Nice."_s);
    EXPECT_NE(comments->first().id, *id) << "new ids in a copy without history";
    EXPECT_FALSE(store->textAtHeads(headsBefore).has_value()) << "no earlier history";
    ASSERT_TRUE(mirror->historyFreeActorID.has_value());

    // Refreshed with nothing changed, the mirror takes the same blob again
    // (making it takes a while for a long paper), now or delayed.
    document.refreshSnapshotMirrorNow();
    document.refreshSnapshotMirror();
    EXPECT_FALSE(document.isSnapshotCompactionPending()) << "nothing to compact again";
    const auto again = mirrorOf(document);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->mirrorGeneration, document.snapshotMirrorGeneration());
    EXPECT_EQ(again->crdtBlob, mirror->crdtBlob);
    EXPECT_EQ(again->historyFreeActorID, mirror->historyFreeActorID);

    // A comment changes no text but makes a new blob.
    ASSERT_TRUE(live.addComment(u"Bo"_s, live.localActorID(), u"Agreed."_s, Date::fromSecondsSinceReferenceDate(2000),
                        u"worth"_s)
                    .has_value());
    document.refreshSnapshotMirrorNow();
    const auto commented = mirrorOf(document);
    ASSERT_TRUE(commented.has_value());
    auto commentedStore = PaperCRDTStore::fromBlob(commented->crdtBlob);
    ASSERT_TRUE(commentedStore.has_value());
    ASSERT_TRUE(commentedStore->comments().has_value());
    EXPECT_EQ(commentedStore->comments()->size(), 2);
    EXPECT_NE(commented->historyFreeActorID, mirror->historyFreeActorID);
}

TEST(SnapshotMirrorTest, OffTheMainThreadASnapshotIsACopyOfTheMirrorAsTheMainThreadLastMadeIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(path, u"manuscript.md"_s, "Opened.\n");
    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    PaperDocument& document = **opened;

    const auto beforeFirstRefresh = mirrorOf(document);
    ASSERT_FALSE(beforeFirstRefresh.has_value());
    EXPECT_EQ(beforeFirstRefresh.error().code, FileError::Code::writeUnknown);

    settle(); // the refresh every paper asks for when it is made
    EXPECT_EQ(mirroredText(document), u"Opened.\n"_s);
    document.setManuscript(u"Typed since.\n"_s);
    EXPECT_EQ(mirroredText(document), u"Opened.\n"_s) << "the save thread does not wait for the main thread";
}

TEST(SnapshotMirrorTest, APaperIsSavedOnlyUpToWhatTheSnapshotHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperDocument document(u"Start.\n"_s, PaperSettings(), {}, {});
    PaperDocument::SaveDelays delays;
    delays.snapshotMirror = 20ms;
    document.setSaveDelays(delays);
    settle();

    document.setManuscript(u"First.\n"_s);
    ASSERT_TRUE(spinUntil([&] { return mirroredText(document) == u"First.\n"_s; }));
    document.setManuscript(u"Second, not mirrored yet.\n"_s);
    const auto lagging = mirrorOf(document);
    ASSERT_TRUE(lagging.has_value());
    ASSERT_EQ(lagging->manuscript, u"First.\n"_s);

    // The save thread writes the lagging mirror.
    const auto saved = savePackage(*lagging, path);
    ASSERT_TRUE(saved.has_value());
    document.noteSaved(*saved);
    EXPECT_TRUE(document.hasUnsavedChanges()) << "the second text is not on disk";

    saveOrFail(document, path);
    EXPECT_FALSE(document.hasUnsavedChanges());
    EXPECT_EQ(fileBytes(path + u"/manuscript.md"_s), "Second, not mirrored yet.\n");

    // meta.json stores the history flag: turning it on is a change to save.
    document.setTrackHistory(true);
    EXPECT_TRUE(document.hasUnsavedChanges());
    EXPECT_TRUE(document.isSnapshotMirrorPending());
}

TEST(SnapshotMirrorTest, AMainThreadSnapshotHoldsTheEditorsPendingText)
{
    PaperDocument document(u"Saved text.\n"_s, PaperSettings(), {}, {});
    QString pending = u"Saved text.\nTyped, not yet synced.\n"_s;
    int flushes = 0;
    const QObject editor;
    QObject::connect(&document, &PaperDocument::editorFlushRequested, &editor, [&] {
        ++flushes;
        document.setManuscript(pending);
    });
    const auto snapshot = document.snapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->manuscript, pending);
    EXPECT_EQ(textOfBlob(snapshot->crdtBlob), pending);
    EXPECT_EQ(flushes, 1) << "the paper's editors were asked once";
}

TEST(SnapshotMirrorTest, APaperReleasedWithWorkPendingLeavesItNothingToDo)
{
    auto document = std::make_unique<PaperDocument>(u"Start.\n"_s, PaperSettings(), FileMap(), FileMap());
    document->setManuscript(u"Changed.\n"_s); // mirror and preview scheduled
    document->refreshSnapshotMirror(); // a compaction in flight
    document->setManuscript(u"Changed again.\n"_s);
    document->refreshSnapshotMirror(); // and one more due after it
    EXPECT_TRUE(document->isSnapshotCompactionPending());
    document.reset();
    settle();
    spinFor(400ms);

    // Its observers went with it: a save signal reaches no paper (a handler
    // left behind would touch the freed paper, which the sanitizer reports).
    EXPECT_FALSE(NotificationCenter::defaultCenter().hasObservers(notifications::paperExplicitSaveSignal));
    NotificationCenter::defaultCenter().post(notifications::paperExplicitSaveSignal, {},
        {{notifications::keys::isSpeculative, false}, {notifications::keys::isClosing, true}});
}

TEST(SnapshotMirrorTest, APaperAsOpenedSavesTheBlobItReadUntilItChanges)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Paper.lumivarka"_s);
    ASSERT_TRUE(PaperDocument(u"Read once.\n"_s, PaperSettings(), {}, {}).save(path).has_value());
    QFile onDisk(path + u"/crdt/"_s + packageMembers::crdtBlob);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    const QByteArray read = onDisk.readAll();

    // As opened: what is on disk, with no actor of its own to remember. The
    // window tells the paper it is not shared, which it was not before either.
    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    PaperDocument& document = **opened;
    const QByteArray headsAsRead = document.crdtStore().headsBytes();
    document.setShared(false);
    document.refreshSnapshotMirrorNow();
    auto mirror = mirrorOf(document);
    ASSERT_TRUE(mirror.has_value());
    EXPECT_EQ(mirror->crdtBlob, read);
    EXPECT_FALSE(mirror->historyFreeActorID.has_value());
    EXPECT_EQ(document.crdtStore().headsBytes(), headsAsRead) << "the text read was not written again";

    // Its history is replayed away from the main thread, before a first key needs it.
    EXPECT_TRUE(spinUntil([&] { return !document.crdtStore().doc().historyReplay().has_value(); }));

    // Changed, it is compacted anew.
    document.setManuscript(u"Read once, then edited.\n"_s);
    document.refreshSnapshotMirrorNow();
    mirror = mirrorOf(document);
    ASSERT_TRUE(mirror.has_value());
    EXPECT_NE(mirror->crdtBlob, read);
    EXPECT_EQ(textOfBlob(mirror->crdtBlob), u"Read once, then edited.\n"_s);
    EXPECT_TRUE(mirror->historyFreeActorID.has_value());

    // Once its history matters otherwise, the blob read is not written for it.
    auto again = PaperDocument::openPackage(path);
    ASSERT_TRUE(again.has_value());
    (*again)->setTrackHistory(true);
    (*again)->setTrackHistory(false);
    (*again)->refreshSnapshotMirrorNow();
    const auto recompacted = mirrorOf(**again);
    ASSERT_TRUE(recompacted.has_value());
    EXPECT_NE(recompacted->crdtBlob, read);
    EXPECT_EQ(textOfBlob(recompacted->crdtBlob), u"Read once.\n"_s);
}

// With history, the blob read at opening is the base the first save appends
// to; once the history has moved past it, the paper keeps none of its bytes
// beside the blob it saves now.
TEST(SnapshotMirrorTest, APaperWithHistoryLetsTheBlobItReadGoOnceItsHistoryMovesOn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Paper.lumivarka"_s);
    {
        PaperDocument written(u"Read once.\n"_s, PaperSettings(), {}, {});
        written.setTrackHistory(true);
        ASSERT_TRUE(written.save(path).has_value());
    }
    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    PaperDocument& document = **opened;
    ASSERT_TRUE(document.trackHistory());
    document.refreshSnapshotMirrorNow();
    QByteArray asOpened = mirrorOf(document)->crdtBlob;
    ASSERT_FALSE(asOpened.isDetached()) << "the paper holds the blob it read";
    EXPECT_TRUE(spinUntil([&] { return !document.crdtStore().doc().historyReplay().has_value(); }));

    document.setManuscript(u"Read once, then edited.\n"_s);
    document.refreshSnapshotMirrorNow();
    const auto mirror = mirrorOf(document);
    ASSERT_TRUE(mirror.has_value());
    EXPECT_TRUE(mirror->crdtBlob.startsWith(asOpened)) << "the save appends to the blob read";
    EXPECT_EQ(textOfBlob(mirror->crdtBlob), u"Read once, then edited.\n"_s);
    EXPECT_TRUE(asOpened.isDetached()) << "the blob read is no longer held beside the new one";

    // Saved again and with history no longer tracked, the paper compacts anew.
    ASSERT_TRUE(document.save(path).has_value());
    document.setTrackHistory(false);
    document.setManuscript(u"Compacted.\n"_s);
    document.refreshSnapshotMirrorNow();
    EXPECT_EQ(textOfBlob(mirrorOf(document)->crdtBlob), u"Compacted.\n"_s);
}

// A blob whose comment no longer lies on its quote (another copy moved the
// text under it): as opened its text needs no edit, but its comments are
// reconciled before the mirror is made, so a save writes them reconciled.
TEST(SnapshotMirrorTest, AnOpenedPapersCommentsAreReconciledBeforeItsFirstMirror)
{
    const QString text = u"Moved text. The passage stays.\n"_s;
    PaperCRDTStore written;
    written.updateText(text);
    const auto id = written.addComment(
        u"Ann"_s, written.localActorID(), u"Here."_s, Date::fromSecondsSinceReferenceDate(1000), u"passage stays"_s);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(written.setCommentMark(ScalarRange{0, 5}, *id).has_value()); // "Moved"
    const QByteArray read = written.saveFull();

    QTemporaryDir folder;
    const QString path = folder.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(path, u"manuscript.md"_s, text.toUtf8());
    writeFixtureFile(path, u"crdt/"_s + packageMembers::crdtBlob, read);
    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    PaperDocument& document = **opened;
    ASSERT_EQ(document.manuscript(), text);
    settle(); // the refresh every paper asks for when it is made

    const auto mirror = mirrorOf(document);
    ASSERT_TRUE(mirror.has_value());
    EXPECT_NE(mirror->crdtBlob, read);
    auto saved = PaperCRDTStore::fromBlob(mirror->crdtBlob);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->text(), text);
    const auto comments = saved->comments();
    ASSERT_TRUE(comments.has_value());
    ASSERT_EQ(comments->size(), 1);
    EXPECT_EQ(comments->first().range, (ScalarRange{16, 29}));
    EXPECT_EQ(document.crdtStore().comments().value().first().range, (ScalarRange{16, 29}));
}
