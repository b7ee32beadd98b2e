/*
 * Runs DocumentSyncCoordinator against real packages in temporary folders and checks what it reads
 * and when. The first test calls the static read functions directly. The others go through
 * CoordinatorTest, whose closures stand in for the window: they report whether it is busy and
 * which names it knows, and they record each state handed on. A `marker` written into the settings
 * tells the package ("disk") from its conflict copies. As reads come after a delay, the tests let
 * the event loop run, either until a state arrives or long enough to show that none does.
 */
#include "document/DocumentSyncCoordinator.h"

#include "PackageFixtures.h"
#include "SyncTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace lumivarka;
using lumivarka::testing::DataHome;
using lumivarka::testing::spin;
using lumivarka::testing::waitUntil;
using lumivarka::testing::writeFixtureFile;

namespace {

// The two differ in formatVersion alone: a package with 1 is read, one with 2 gives no state.
const QByteArray currentMeta = R"({"documentID": "6F2B3C1D-1111-4222-8333-944455556666", "formatVersion": 1})";
const QByteArray newerMeta = R"({"documentID": "6F2B3C1D-1111-4222-8333-944455556666", "formatVersion": 2})";

// A package whose members all carry `marker`, so a state tells where it came from.
void writePackage(const QString& path, const QByteArray& marker, bool withBlob = true)
{
    writeFixtureFile(path, u"manuscript.md"_s, "# " + marker + '\n');
    writeFixtureFile(path, u"meta.json"_s, currentMeta);
    writeFixtureFile(path, u"settings.json"_s, "{\"marker\": \"" + marker + "\"}");
    // Without a blob the fixture's merge closure returns false, which is how a test gets a copy
    // that stays unresolved.
    if (withBlob)
        writeFixtureFile(path, u"crdt/manuscript.crdt"_s, "blob " + marker);
    // The fixture's knownNames holds this name, so it does not appear in a state's media, and a
    // test can compare media with just the files it added itself.
    writeFixtureFile(path, u"media/known.png"_s, "known");
}

// The marker of the package or copy a state was read from.
QByteArray markerOf(const RemotePackageState& state)
{
    // A conflict copy of the blob alone carries no settings, so its bytes serve as the marker,
    // such as "blob copy".
    if (!state.settingsData)
        return state.crdtBlob.value_or(QByteArray());
    return QJsonDocument::fromJson(*state.settingsData).object().value(u"marker").toString().toUtf8();
}

// A coordinator of a package in a temporary folder, with window closures
// that record what they are handed.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid() && data.isValid());
        package = folder.filePath(u"Draft.lumivarka"_s);
        writePackage(package, "disk");
        clock.start();
    }

    void TearDown() override
    {
        // The coordinator goes before the background work is drained, and both before the
        // fixture's members are destroyed, since its closures reach those members through `this`
        // and the reads use the temporary folders.
        coordinator.reset();
        lumivarka::testing::drainBackgroundWork();
    }

    void makeCoordinator(const QString& path)
    {
        // The closures look at `busy` and `knownNames` when they are called, so a test can change
        // either after the coordinator is made.
        coordinator = std::make_unique<DocumentSyncCoordinator>(
            path, [this] { return busy; }, [this] { return knownNames; },
            [this](const RemotePackageState& state) {
                states.append(state);
                readTimes.append(clock.elapsed());
                // The result tells the coordinator whether the state counts as merged. A state
                // without a blob gives false, even though it has been recorded by then.
                return acceptsBlobs && state.crdtBlob.has_value();
            });
    }

    QList<QByteArray> markers() const
    {
        QList<QByteArray> result;
        for (const RemotePackageState& state : states)
            result.append(markerOf(state));
        return result;
    }

    // Runs one pass at once and waits until the package itself was handed on.
    void runPass()
    {
        // Conflict copies are handed on before the package in the same pass, so the wait counts
        // states marked "disk" and not all states. A failed ASSERT here leaves this helper but not
        // the test that called it.
        const qsizetype before = packageReads();
        coordinator->scheduleRead();
        ASSERT_TRUE(waitUntil([&] { return packageReads() > before; }));
    }

    // Tests that rewrite the package's settings.json keep the "disk" marker in it, as a state
    // without it would not be counted here.
    qsizetype packageReads() const { return markers().count("disk"); }

    QTemporaryDir folder;
    QTemporaryDir data;
    // Built from data.path(), so `data` has to be declared above it. The archive of resolved
    // conflicts is looked for under that same path.
    DataHome home{data.path()};
    QString package;
    bool busy = false;
    bool acceptsBlobs = true;
    QSet<QString> knownNames{u"known.png"_s};
    QList<RemotePackageState> states;
    // Runs parallel to `states`: entry i is the time, in milliseconds since SetUp, at which state
    // i was handed on.
    QList<qint64> readTimes;
    QElapsedTimer clock;
    std::unique_ptr<DocumentSyncCoordinator> coordinator;
};

} // namespace

TEST(DocumentSyncCoordinatorReadTest, ReadsWhatAPackageHoldsAndNothingElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString outside = folder.filePath(u"outside.json"_s);
    writeFixtureFile(folder.path(), u"outside.json"_s, "secret");
    // Each link points at a file outside the package that holds "secret", so a link that was
    // followed would show up in the state. `member` starts with a slash because it is appended to
    // the package path as it is.
    const auto link = [&](const QString& package, const QString& member) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(package + member).constData()), 0);
    };

    // In `expected`, nullopt means that no package could be read, while an empty
    // RemotePackageState means that one was read and held nothing usable.
    struct Case {
        const char* name;
        std::function<void(const QString& package)> make;
        QSet<QString> known;
        std::optional<RemotePackageState> expected;
    };
    const Case cases[] = {
        {"only settings.json", [](const QString& p) { writeFixtureFile(p, u"settings.json"_s, "{}"); }, {},
            RemotePackageState{.settingsData = "{}"}},
        {"every member, files with known names left out",
            [](const QString& p) {
                writeFixtureFile(p, u"meta.json"_s, currentMeta);
                writeFixtureFile(p, u"settings.json"_s, "{}");
                writeFixtureFile(p, u"crdt/manuscript.crdt"_s, "blob");
                // Does not appear in the expected state: the blob comes from crdt/manuscript.crdt
                // alone.
                writeFixtureFile(p, u"crdt/manuscript.recovered.crdt"_s, "old blob");
                writeFixtureFile(p, u"media/new.png"_s, "new");
                // Known names are compared without regard to the folder: the single entry
                // shared-name.pdf leaves out this file and the one in supplements.
                writeFixtureFile(p, u"media/shared-name.pdf"_s, "named like a supplement");
                // The media folder is not searched below its first level, so this file is missing
                // from the expected state.
                writeFixtureFile(p, u"media/sub/deep.png"_s, "in a sub-folder");
                writeFixtureFile(p, u"supplements/shared-name.pdf"_s, "known supplement");
                writeFixtureFile(p, u"supplements/data.csv"_s, "a,b");
                writeFixtureFile(p, u"brand/abc~_brand.yml"_s, "color: red");
                writeFixtureFile(p, u"manuscript.md"_s, "# Text");
            },
            {u"shared-name.pdf"_s},
            RemotePackageState{.crdtBlob = "blob",
                .media = {{u"new.png"_s, "new"}},
                .supplementFiles = {{u"data.csv"_s, "a,b"}},
                .brandFiles = {{u"abc~_brand.yml"_s, "color: red"}},
                .settingsData = "{}",
                .metaData = currentMeta,
                .manuscriptData = "# Text"}},
        {"a newer format", [](const QString& p) { writeFixtureFile(p, u"meta.json"_s, newerMeta); }, {}, std::nullopt},
        {"links inside are not followed",
            [&](const QString& p) {
                writeFixtureFile(p, u"media/real.png"_s, "real");
                // symlink() does not create parent folders, and crdt would otherwise not exist.
                // media already does, through real.png.
                ASSERT_TRUE(QDir().mkpath(p + u"/crdt"_s));
                link(p, u"/meta.json"_s);
                link(p, u"/settings.json"_s);
                link(p, u"/manuscript.md"_s);
                link(p, u"/media/link.png"_s);
                link(p, u"/crdt/manuscript.crdt"_s);
                // Here the link takes the place of a whole folder, not of a file within one.
                link(p, u"/supplements"_s);
            },
            {}, RemotePackageState{.media = {{u"real.png"_s, "real"}}}},
        {"folders where files belong",
            [](const QString& p) {
                // A member of the wrong type counts as absent and does not make the package
                // unreadable, hence the empty state and not nullopt.
                ASSERT_TRUE(QDir().mkpath(p + u"/settings.json"_s));
                ASSERT_TRUE(QDir().mkpath(p + u"/crdt/manuscript.crdt"_s));
                writeFixtureFile(p, u"media"_s, "a file where a folder belongs");
            },
            {}, RemotePackageState{}},
        {"a file in place of the package",
            [](const QString& p) { writeFixtureFile(QFileInfo(p).path(), QFileInfo(p).fileName(), "x"); }, {},
            std::nullopt},
        {"no package at all", [](const QString&) {}, {}, std::nullopt},
    };
    // Numbers the packages from 1, so the case with every member becomes Paper2, which the checks
    // after the loop use again. Moving that case means changing the name there.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = folder.filePath(u"Paper%1.lumivarka"_s.arg(++number));
        c.make(package);
        EXPECT_EQ(DocumentSyncCoordinator::readPackageState(package, c.known), c.expected);
    }

    // A conflict copy of the package must not be a link itself; one of the blob is the blob alone.
    const QString real = folder.filePath(u"Paper2.lumivarka"_s);
    const QString linked = folder.filePath(u"Paper (conflicted copy).lumivarka"_s);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(linked).constData()), 0);
    EXPECT_TRUE(DocumentSyncCoordinator::readPackageState(linked, {}).has_value()) << "the user may open a link";
    EXPECT_EQ(DocumentSyncCoordinator::readConflictCopy({ConflictCopy::Kind::package, linked}, {}), std::nullopt);
    // A copy's manuscript.md is that copy's save, never an edit of this one.
    std::optional<RemotePackageState> copy
        = DocumentSyncCoordinator::readConflictCopy({ConflictCopy::Kind::package, real}, {});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->manuscriptData, std::nullopt);
    EXPECT_EQ(copy->crdtBlob, QByteArray("blob"));
    // The same package also holds settings, media and a manuscript, yet none of them may appear
    // when the copy is of kind crdtBlob.
    EXPECT_EQ(DocumentSyncCoordinator::readConflictCopy(
                  {ConflictCopy::Kind::crdtBlob, real + u"/crdt/manuscript.crdt"_s}, {}),
        RemotePackageState{.crdtBlob = "blob"});
}

TEST_F(CoordinatorTest, ABurstOfChangesOnDiskGivesOneReadAfterTheLast)
{
    makeCoordinator(package);
    coordinator->startWatching();
    // Longer than the 380 ms used below as the least delay of a read, so a read set off by
    // startWatching() would have arrived by now.
    spin(600ms);
    ASSERT_TRUE(states.isEmpty()) << "watching alone reads nothing";

    // A busy machine may let more than the read's delay pass between two
    // changes of the burst; then a read between them is right, and only the
    // last read counts.
    qint64 longestGap = 0;
    qint64 previousChange = 0;
    const auto nextChange = [&] {
        spin(100ms);
        // Measured after the wait, just before the next file is written, so it covers the time a
        // slow machine really let pass.
        longestGap = std::max(longestGap, clock.elapsed() - previousChange);
    };
    writeFixtureFile(package, u"settings.json"_s, R"({"marker": "disk"})");
    previousChange = clock.elapsed();
    nextChange();
    writeFixtureFile(package, u"media/new.png"_s, "new");
    previousChange = clock.elapsed();
    nextChange();
    writeFixtureFile(package, u"meta.json"_s, currentMeta);
    const qint64 lastChange = clock.elapsed();

    // A read made between two changes does not end this wait; it takes one that came at least 380
    // ms after the last change.
    ASSERT_TRUE(waitUntil([&] { return !readTimes.isEmpty() && readTimes.back() >= lastChange + 380; }));
    // Leaves time for a surplus read to arrive, without which the check for exactly one state
    // could pass too early.
    spin(900ms);
    // With every gap below 380 ms, no read had time to fall between two changes, so the exact
    // count can be demanded.
    if (longestGap < 380) {
        ASSERT_EQ(states.size(), 1);
        EXPECT_GE(readTimes.front(), lastChange + 380);
    }
    EXPECT_EQ(states.back().media, (FileMap{{u"new.png"_s, "new"}}));
    // A slow machine may have read more than once, so the steps below count on from here and not
    // from 1.
    const qsizetype burstReads = states.size();

    // A package replaced as a whole, the way a save or a sync client swaps one
    // in, is still followed.
    const QString replacement = folder.filePath(u"incoming"_s);
    writePackage(replacement, "disk");
    writeFixtureFile(replacement, u"media/newer.png"_s, "newer");
    // rename() cannot replace a folder that still has entries, so the old package has to go first.
    // For a moment nothing stands at the path.
    ASSERT_TRUE(QDir(package).removeRecursively());
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(package).constData()), 0);
    ASSERT_TRUE(waitUntil([&] { return states.size() == burstReads + 1; }));
    EXPECT_TRUE(states.back().media.contains(u"newer.png"_s));
    // A second change, inside the folder just moved in, shows that the new folder is watched and
    // not just the swap noticed.
    writeFixtureFile(package, u"media/newest.png"_s, "newest");
    ASSERT_TRUE(waitUntil([&] { return states.size() == burstReads + 2; }));
    EXPECT_TRUE(states.back().media.contains(u"newest.png"_s));
}

TEST_F(CoordinatorTest, NoReadStartsWhileTheUserTypesOrThePaperIsBeingSaved)
{
    makeCoordinator(package);
    busy = true;
    coordinator->scheduleRead();
    // Long enough for the delay to run out more than once, so the read must have been put off
    // again and not dropped.
    spin(1300ms);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(coordinator->hasPendingRead()) << "the wait starts again while typing goes on";
    busy = false;
    const qint64 cleared = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty(); }));
    EXPECT_LE(readTimes.front(), cleared + 1500) << "the first check after typing stopped reads";

    // `busy` is false by now, so it is the running save alone that holds the read back.
    coordinator->noteOwnSaveBegan();
    coordinator->scheduleRead();
    spin(1000ms);
    EXPECT_EQ(states.size(), 1) << "nothing is read while a save is written";
    // After a save that ends with false, the read held back still follows. The test of our own
    // save passes true and expects none.
    coordinator->noteOwnSaveEnded(false);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));

    // Cancelled during the wait: no read.
    coordinator->scheduleRead();
    coordinator->cancelPendingRead();
    spin(800ms);
    EXPECT_EQ(states.size(), 2);
}

TEST_F(CoordinatorTest, WithoutAPackageNothingIsRead)
{
    makeCoordinator(QString());
    coordinator->startWatching();
    coordinator->scheduleRead();
    // Scheduling works without a path. The wait then runs out and hands nothing on.
    EXPECT_TRUE(coordinator->hasPendingRead());
    spin(1000ms);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(coordinator->isWatching());
}

TEST_F(CoordinatorTest, OurOwnSaveMergesNothingButTheNextForeignChangeDoes)
{
    makeCoordinator(package);
    coordinator->startWatching();
    // Gives the one state that the later counts build on, and shows that reading works before the
    // save begins.
    runPass();
    ASSERT_EQ(states.size(), 1);

    // Our save: a complete new package beside the old one, swapped in.
    coordinator->noteOwnSaveBegan();
    const QString saving = folder.filePath(u".Draft.lumivarka.saving"_s);
    writePackage(saving, "disk");
    writeFixtureFile(saving, u"settings.json"_s, R"({"marker": "disk", "saved": true})");
    // RENAME_EXCHANGE swaps the two names in one step, so the package path is at no moment empty.
    // Afterwards `saving` names the old package, which the next step removes.
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(saving).constData(), AT_FDCWD,
                  QFile::encodeName(package).constData(), RENAME_EXCHANGE),
        0);
    ASSERT_TRUE(QDir(saving).removeRecursively());
    // Lets the events of the swap and the removal arrive while the save still counts as running.
    spin(100ms);
    coordinator->noteOwnSaveEnded(true);
    spin(1500ms);
    EXPECT_EQ(states.size(), 1) << "the events of our own save merged nothing";

    // Someone else's change, on the package we swapped in.
    writeFixtureFile(package, u"settings.json"_s, R"({"marker": "disk", "remote": true})");
    // This change lies in the folder that was swapped in, so it is seen only if watching has moved
    // on from the old one.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_TRUE(states.back().settingsData->contains("remote"));
}

TEST_F(CoordinatorTest, APackageOfANewerFormatIsNeverHandedOn)
{
    writeFixtureFile(package, u"meta.json"_s, newerMeta);
    makeCoordinator(package);
    coordinator->scheduleRead();
    // runPass() would wait in vain for a state here, so the test lets a fixed time pass that is
    // well beyond the read's delay.
    spin(1200ms);
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(CoordinatorTest, ConflictCopiesMergeOneAtATimeBeforeThePackageAndMoveToTheArchive)
{
    const QString syncthing = folder.filePath(u"Draft.sync-conflict-20240102-103000-ABCDEFG.lumivarka"_s);
    const QString dropbox = folder.filePath(u"Draft (Ann's conflicted copy 2024-01-02).lumivarka"_s);
    writePackage(syncthing, "syncthing");
    writePackage(dropbox, "dropbox");
    writeFixtureFile(dropbox, u"media/from-copy.png"_s, "copy");
    // Unlike the two copies above, which stand beside the package, this one lies inside it, next
    // to the blob it is a copy of.
    writeFixtureFile(package, u"crdt/manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt"_s, "blob copy");

    QList<QByteArray> stillThereWhenMerged;
    // Made by hand because this merge closure also looks at the disk at the moment of each merge,
    // which makeCoordinator()'s does not.
    coordinator = std::make_unique<DocumentSyncCoordinator>(
        package, [] { return false; }, [this] { return knownNames; },
        [&](const RemotePackageState& state) {
            states.append(state);
            // One at a time: the copy merged before is gone already.
            stillThereWhenMerged.append(
                QByteArray::number(int(QFileInfo::exists(syncthing)) + int(QFileInfo::exists(dropbox))));
            return state.crdtBlob.has_value();
        });
    runPass();

    EXPECT_EQ(markers(), (QList<QByteArray>{"dropbox", "syncthing", "blob copy", "disk"}));
    // While the first copy is merged both folders exist, "2". By the second it has been moved
    // away, "1". At the blob copy and the package both are gone, "0".
    EXPECT_EQ(stillThereWhenMerged, (QList<QByteArray>{"2", "1", "0", "0"}));
    EXPECT_EQ(states.front().media, (FileMap{{u"from-copy.png"_s, "copy"}})) << "known names are not read";
    EXPECT_TRUE(coordinator->conflictReadFailures().isEmpty());

    // The archive has a folder named after the package, and each copy keeps its own file name in
    // it. A copy of the blob is moved there as a single file, while the package's own blob stays
    // in place.
    const QString archive = data.path() + u"/Lumivarka/Resolved Conflicts/Draft.lumivarka/"_s;
    EXPECT_TRUE(QFileInfo(archive + QFileInfo(syncthing).fileName()).isDir());
    EXPECT_TRUE(QFileInfo(archive + QFileInfo(dropbox).fileName()).isDir());
    EXPECT_TRUE(QFileInfo(archive + u"manuscript.sync-conflict-20240102-103000-ABCDEFG.crdt"_s).isFile());
    EXPECT_TRUE(QFileInfo(package + u"/crdt/manuscript.crdt"_s).isFile());

    // Resolved copies are not read again.
    runPass();
    // The first pass gave four states, so mid(4) leaves what the second one added: the package and
    // no copies.
    EXPECT_EQ(markers().mid(4), (QList<QByteArray>{"disk"}));
}

TEST_F(CoordinatorTest, AConflictCopyThatNeverMergesIsSkippedAfterFiveFailures)
{
    // Without a blob a copy never counts as merged; a newer format is never read.
    const QString withoutBlob = folder.filePath(u"Draft (conflicted copy 2024-01-02 103000).lumivarka"_s);
    const QString newer = folder.filePath(u"Draft_conflict-20240102-103000.lumivarka"_s);
    writePackage(withoutBlob, "no blob", false);
    writePackage(newer, "newer");
    writeFixtureFile(newer, u"meta.json"_s, newerMeta);

    makeCoordinator(package);
    // Five passes use up the tries of both copies, and the sixth shows that they are then passed
    // over while the package is still read.
    for (int pass = 1; pass <= 6; ++pass) {
        SCOPED_TRACE(pass);
        runPass();
    }
    EXPECT_EQ(markers().count("no blob"), 5) << "its other members were merged on each of its five passes";
    EXPECT_EQ(markers().count("newer"), 0);
    EXPECT_EQ(packageReads(), 6);
    // Failures are counted by the copy's path. The count stays at 5 after six passes because the
    // sixth did not try the copy.
    EXPECT_EQ(coordinator->conflictReadFailures().value(withoutBlob), 5);
    // A copy that cannot be read counts as a failure just like one that was handed on but not
    // accepted.
    EXPECT_EQ(coordinator->conflictReadFailures().value(newer), 5);
    EXPECT_TRUE(QFileInfo(withoutBlob).isDir()) << "an unresolved copy stays where it is";
    EXPECT_TRUE(QFileInfo(newer).isDir());

    // A new coordinator tries again.
    makeCoordinator(package);
    // The failures are counted within the coordinator, so replacing it starts them afresh: five
    // reads before and one now make six.
    runPass();
    EXPECT_EQ(markers().count("no blob"), 6);
}
