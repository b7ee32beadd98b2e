/*
 * Writes small folder trees below a temporary root and checks how StoredEnvironment lists, ages
 * and deletes what the runtimes keep on disk. A paper's environment is a folder named by its id,
 * and the data- and src- folders with the same id are its companions, counted and removed with it.
 * Age comes from a recorded use, not from file times. An item is a snapshot, so its folders may
 * have changed by the time it is removed.
 */
#include "runtime/StoredEnvironment.h"

#include "runtime/tests/RuntimeFixtures.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

const QString paperA = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s;
const QString paperB = u"11111111-2222-3333-4444-555555555555"_s;

TEST(StoredEnvironmentTest, ListsEnvironmentsLibrariesAndInterpretersLargestFirst)
{
    QTemporaryDir folder;
    const RuntimeResolution resolution = isolatedResolution(folder.path());
    EXPECT_TRUE(StoredEnvironment::all(resolution).isEmpty()) << "no folders yet";

    const QString envs = resolution.envsFolder();
    // The sizes fix the expected order: interpreter 128 KiB, this environment 64 KiB plus 8 KiB of
    // data, R library 4 KiB.
    writeFile(envs + u'/' + paperA + u"/bin/python3"_s, QByteArray(64 * 1024, 'p'));
    writeFile(envs + u"/data-"_s + paperA + u"/table.csv"_s, QByteArray(8 * 1024, 'd'));
    writeFile(envs + u"/src-"_s + paperB + u"/x.py"_s, "orphan");
    // At 200 KiB this folder would lead the list if names that are not paper ids were accepted.
    writeFile(envs + u"/not-a-paper/file"_s, QByteArray(200 * 1024, 'n'));
    writeFile(resolution.rLibsFolder() + u'/' + paperB + u"/pkg/DESCRIPTION"_s, QByteArray(4 * 1024, 'r'));
    writeFile(resolution.pythonVersionsRoot() + u"/cpython-3.12.4-linux-x86_64-gnu/bin/python3"_s,
        QByteArray(128 * 1024, 'i'));
    // Neither name qualifies: the first has no version after the dash, the second differs in case.
    writeFile(resolution.pythonVersionsRoot() + u"/cpython-/x"_s, "skipped");
    writeFile(resolution.pythonVersionsRoot() + u"/CPython-3.11/x"_s, "skipped");
    writeFile(resolution.dataFolder + u"/runtime/uv"_s, QByteArray(300 * 1024, 'u'));

    const auto items = StoredEnvironment::all(resolution);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).kind, StoredEnvironment::Kind::pythonInterpreter);
    EXPECT_EQ(items.at(0).displayName(), u"Python 3.12.4"_s);
    EXPECT_EQ(items.at(1).kind, StoredEnvironment::Kind::pythonEnvironment);
    EXPECT_EQ(items.at(1).path, envs + u'/' + paperA);
    EXPECT_EQ(items.at(1).companions, QStringList{envs + u"/data-"_s + paperA});
    EXPECT_GE(items.at(1).sizeBytes, 72 * 1024);
    EXPECT_EQ(items.at(1).paperID(), paperA);
    EXPECT_EQ(items.at(2).kind, StoredEnvironment::Kind::rLibrary);
    EXPECT_EQ(items.at(2).displayName(), u"R library"_s);
}

TEST(StoredEnvironmentTest, LastUseIsRecordedNotGuessedFromTheFolder)
{
    QTemporaryDir folder;
    const RuntimeResolution resolution = isolatedResolution(folder.path());
    const QString environment = resolution.envsFolder() + u'/' + paperA;
    writeFile(environment + u"/bin/python3"_s, "x");
    const QDateTime now = QDateTime::currentDateTimeUtc();

    StoredEnvironment::recordUse(environment, now.addDays(-90));
    auto items = StoredEnvironment::all(resolution);
    ASSERT_EQ(items.size(), 1);
    // A recorded time keeps whole seconds only, so the expected value drops the milliseconds:
    // 10:00:00.750 comes back as 10:00:00.000.
    EXPECT_EQ(items.first().lastUsed, now.addDays(-90).toUTC().addMSecs(-now.time().msec()));
    EXPECT_EQ(StoredEnvironment::untouched(items, 60, now).size(), 1) << "fresh files do not count as use";

    StoredEnvironment::recordUse(environment, now);
    items = StoredEnvironment::all(resolution);
    EXPECT_TRUE(StoredEnvironment::untouched(items, 60, now).isEmpty());

    // Exactly at the cut-off is not older than it.
    StoredEnvironment atCutOff = items.first();
    // Set in memory, because recordUse would cut the milliseconds and could move the time just
    // past the cut-off.
    atCutOff.lastUsed = now.addSecs(-60 * 86400);
    EXPECT_TRUE(StoredEnvironment::untouched({atCutOff}, 60, now).isEmpty());
}

TEST(StoredEnvironmentTest, RemoveDeletesTheFolderThenCompanionsAndStopsAtTheFirstFailure)
{
    QTemporaryDir folder;
    const RuntimeResolution resolution = isolatedResolution(folder.path());
    const QString envs = resolution.envsFolder();
    writeFile(envs + u'/' + paperA + u"/bin/python3"_s, "x");
    writeFile(envs + u"/data-"_s + paperA + u"/a.csv"_s, "x");
    writeFile(envs + u"/src-"_s + paperA + u"/a.py"_s, "x");
    auto items = StoredEnvironment::all(resolution);
    ASSERT_EQ(items.size(), 1);
    ASSERT_EQ(items.first().companions.size(), 2);

    // The item was listed before this folder vanished and still names it. Removal deletes the
    // environment, fails on the missing data- folder and so never reaches src-.
    QDir(envs + u"/data-"_s + paperA).removeRecursively();
    const auto removed = items.first().remove();
    EXPECT_FALSE(removed);
    EXPECT_FALSE(QFileInfo::exists(envs + u'/' + paperA));
    EXPECT_TRUE(QFileInfo::exists(envs + u"/src-"_s + paperA)) << "later companions are not tried";

    EXPECT_EQ(StoredEnvironment::interpreterVersion(u"cpython"_s), std::nullopt);
    StoredEnvironment unnamed;
    unnamed.kind = StoredEnvironment::Kind::pythonInterpreter;
    // With no version to read from the folder name, the label falls back to a general one.
    unnamed.path = u"/x/python-thing"_s;
    EXPECT_EQ(unnamed.displayName(), u"Python runtime"_s);
}

} // namespace
