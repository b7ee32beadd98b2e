/*
 * Checks which Python, uv and Rscript are picked when several places offer one, and when a
 * language counts as natively available. Most tests build a small machine in a temporary folder,
 * change one thing at a time and ask a resolver again. Availability rests on three things
 * together: an interpreter, its worker script and the verdicts in the process-wide compatibility
 * cache. Two tests look outside the folder, at the interpreters of the real machine and at the
 * worker scripts in the build.
 */
#include "runtime/PythonResolver.h"
#include "runtime/RResolver.h"
#include "runtime/RuntimeCompatibilityCache.h"

#include "platform/PreferencesStore.h"
#include "runtime/tests/RuntimeFixtures.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

// Gives each test an empty preference store and both worker scripts but no interpreter, so
// availability turns on what the test adds.
class RuntimeResolutionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The cache outlives a test, and a failure recorded by one could block an interpreter in
        // the next.
        RuntimeCompatibilityCache::shared().clear();
        m_resolution = isolatedResolution(m_folder.path());
        m_preferences = std::make_unique<PreferencesStore>(m_folder.path() + u"/prefs.ini"_s);
        // The resolution holds a plain pointer; the fixture owns the store and keeps it for the
        // length of the test.
        m_resolution.preferences = m_preferences.get();
        m_resolution.resourceFolder = m_folder.path() + u"/share"_s;
        writeFile(m_resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s, "print('worker')\n");
        writeFile(m_resolution.resourceFolder + u"/workers/lumivarka_worker.R"_s, "cat('worker')\n");
    }
    void TearDown() override { RuntimeCompatibilityCache::shared().clear(); }

    QString path(const QString& relative) const { return m_folder.path() + u'/' + relative; }

    QTemporaryDir m_folder;
    RuntimeResolution m_resolution;
    std::unique_ptr<PreferencesStore> m_preferences;
};

// One row: what the machine holds and which interpreter wins.
struct PythonRow {
    const char* name;
    // Receives the row's own folder as root, not the fixture's.
    std::function<void(RuntimeResolution&, const QString& root)> arrange;
    std::optional<QString> expected; // relative to the test's folder
};

TEST_F(RuntimeResolutionTest, PythonInterpreterSearchOrder)
{
    // Read together, the rows give the order: LUMIVARKA_PYTHON, the user's choice, the managed
    // runtime, the bundled one, then the machine's. A row about order also installs the next lower
    // place, so the winner has something to beat.
    const QList<PythonRow> rows{
        {"nothing at all", [](RuntimeResolution&, const QString&) {}, std::nullopt},
        {"the machine's python3",
            [](RuntimeResolution& r, const QString& root) {
                writeScript(root + u"/usr/bin/python3"_s, u"Python 3.11.2"_s);
                r.systemPythonCandidates = {root + u"/usr/bin/python3"_s};
            },
            u"usr/bin/python3"_s},
        {"bundled before the machine's",
            [](RuntimeResolution& r, const QString& root) {
                writeScript(root + u"/usr/bin/python3"_s, u"Python 3.11.2"_s);
                r.systemPythonCandidates = {root + u"/usr/bin/python3"_s};
                writeScript(r.resourceFolder + u"/native-runtime/python/bin/python3"_s, u"Python 3.12.3"_s);
            },
            u"share/native-runtime/python/bin/python3"_s},
        {"managed before bundled",
            [](RuntimeResolution& r, const QString&) {
                // This copy lies under share/python, while the row above uses
                // share/native-runtime/python.
                writeScript(r.resourceFolder + u"/python/bin/python3"_s, u"Python 3.12.3"_s);
                // The managed root is the runtime folder inside dataFolder, as the expected path
                // shows.
                writeScript(*r.managedRuntimeRoot() + u"/python/bin/python3"_s, u"Python 3.12.9"_s);
            },
            u"data/Lumivarka/runtime/python/bin/python3"_s},
        {"the user's choice before managed",
            [](RuntimeResolution& r, const QString& root) {
                writeScript(*r.managedRuntimeRoot() + u"/python/bin/python3"_s, u"Python 3.12.9"_s);
                writeScript(root + u"/chosen/python3"_s, u"Python 3.13.0"_s);
                r.preferences->setString(customPythonPathKey, root + u"/chosen/python3"_s);
            },
            u"chosen/python3"_s},
        {"an empty choice counts as none",
            [](RuntimeResolution& r, const QString&) {
                writeScript(*r.managedRuntimeRoot() + u"/python/bin/python3"_s, u"Python 3.12.9"_s);
                // Stored but empty, which must act like a preference that was never set.
                r.preferences->setString(customPythonPathKey, QString());
            },
            u"data/Lumivarka/runtime/python/bin/python3"_s},
        {"a choice that is not executable is skipped",
            [](RuntimeResolution& r, const QString& root) {
                writeScript(*r.managedRuntimeRoot() + u"/python/bin/python3"_s, u"Python 3.12.9"_s);
                // Written without the executable flag, so the file exists but cannot be run, and
                // the search moves on to the managed one.
                writeFile(root + u"/chosen/python3"_s, "not a program");
                r.preferences->setString(customPythonPathKey, root + u"/chosen/python3"_s);
            },
            u"data/Lumivarka/runtime/python/bin/python3"_s},
        {"LUMIVARKA_PYTHON before everything",
            [](RuntimeResolution& r, const QString& root) {
                writeScript(root + u"/chosen/python3"_s, u"Python 3.13.0"_s);
                r.preferences->setString(customPythonPathKey, root + u"/chosen/python3"_s);
                // The oldest version of the two wins, so the place decides and not the version.
                writeScript(root + u"/env/python3"_s, u"Python 3.10.0"_s);
                r.environment.insert(u"LUMIVARKA_PYTHON"_s, root + u"/env/python3"_s);
            },
            u"env/python3"_s},
        {"LUMIVARKA_PYTHON naming a plain file is skipped",
            [](RuntimeResolution& r, const QString& root) {
                writeScript(root + u"/chosen/python3"_s, u"Python 3.13.0"_s);
                r.preferences->setString(customPythonPathKey, root + u"/chosen/python3"_s);
                // Without execute permission the variable is passed over, and the search goes on
                // to the next place instead of ending with nothing.
                writeFile(root + u"/env/python3"_s, "text");
                r.environment.insert(u"LUMIVARKA_PYTHON"_s, root + u"/env/python3"_s);
            },
            u"chosen/python3"_s},
    };
    for (const PythonRow& row : rows) {
        // A folder for each row keeps one row's programs and preferences out of the next.
        QTemporaryDir folder;
        RuntimeResolution resolution = isolatedResolution(folder.path());
        PreferencesStore preferences(folder.path() + u"/prefs.ini"_s);
        resolution.preferences = &preferences;
        resolution.resourceFolder = folder.path() + u"/share"_s;
        // Without this script Python would not be available even where an interpreter is found,
        // and the availability check below would fail.
        writeFile(resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s, "print('worker')\n");
        row.arrange(resolution, folder.path());
        const PythonResolver resolver(resolution);
        // Turns "chosen/python3" into the full path in this row's folder and leaves nullopt as it
        // is, so both kinds of row compare the same way.
        const auto expected
            = row.expected.transform([&](const QString& relative) { return folder.path() + u'/' + relative; });
        EXPECT_EQ(resolver.python(), expected) << row.name;
        EXPECT_EQ(resolver.isNativeAvailable(ComputeLanguage::python), expected.has_value()) << row.name;
        // The Python resolver answers for Python alone, whatever it has found.
        EXPECT_FALSE(resolver.isNativeAvailable(ComputeLanguage::r)) << row.name;
    }
}

TEST_F(RuntimeResolutionTest, UvSearchAndItsAbsenceDoNotStopPython)
{
    writeScript(path(u"usr/bin/python3"_s), u"Python 3.11.2"_s);
    m_resolution.systemPythonCandidates = {path(u"usr/bin/python3"_s)};
    // Only the second of these is ever written, so finding it also shows that a missing candidate
    // is skipped.
    m_resolution.uvCandidates = {path(u"local/bin/uv"_s), path(u"home/.cargo/bin/uv"_s)};
    PythonResolver resolver(m_resolution);
    EXPECT_EQ(resolver.uv(), std::nullopt);
    EXPECT_TRUE(resolver.isNativeAvailable(ComputeLanguage::python)) << "the worker runs on python3's own packages";

    writeScript(path(u"home/.cargo/bin/uv"_s), u"uv 0.11"_s);
    // Each lookup uses a new resolver, so the result does not depend on what an earlier one may
    // have kept.
    EXPECT_EQ(PythonResolver(m_resolution).uv(), path(u"home/.cargo/bin/uv"_s));
    // uv lies directly in the managed root, unlike python3 with its python/bin folder. From here
    // on each step adds a place that beats the one before: candidates, managed, then LUMIVARKA_UV.
    writeScript(*m_resolution.managedRuntimeRoot() + u"/uv"_s, u"uv 0.11.27"_s);
    EXPECT_EQ(PythonResolver(m_resolution).uv(), *m_resolution.managedRuntimeRoot() + u"/uv"_s);
    writeScript(path(u"env/uv"_s), u"uv 0.1"_s);
    m_resolution.environment.insert(u"LUMIVARKA_UV"_s, path(u"env/uv"_s));
    EXPECT_EQ(PythonResolver(m_resolution).uv(), path(u"env/uv"_s));
}

TEST_F(RuntimeResolutionTest, AFailedProbeBlocksOnlyThatPath)
{
    writeScript(path(u"a/python3"_s), u"Python 3.11.2"_s);
    // A program that runs but is not a candidate, so a verdict on it concerns a path the resolver
    // does not pick.
    writeScript(path(u"b/python3"_s), u"Python 3.12.0"_s);
    m_resolution.systemPythonCandidates = {path(u"a/python3"_s)};
    auto& cache = RuntimeCompatibilityCache::shared();
    cache.record({RuntimeConnectionStatus::Invalid{u"broken"_s, path(u"b/python3"_s)}}, ComputeLanguage::python);
    EXPECT_TRUE(PythonResolver(m_resolution).isNativeAvailable(ComputeLanguage::python));
    // Now the verdict names the path in use, and Python stops being available although the file
    // can still be run.
    cache.record({RuntimeConnectionStatus::Invalid{u"broken"_s, path(u"a/python3"_s)}}, ComputeLanguage::python);
    EXPECT_FALSE(PythonResolver(m_resolution).isNativeAvailable(ComputeLanguage::python));
    // Neither of these names a path or proves that the interpreter works, so the recorded failure
    // has to survive both.
    cache.record({RuntimeConnectionStatus::Checking{}}, ComputeLanguage::python);
    cache.record({RuntimeConnectionStatus::Unavailable{u"gone"_s}}, ComputeLanguage::python);
    EXPECT_FALSE(PythonResolver(m_resolution).isNativeAvailable(ComputeLanguage::python));
    // A Ready verdict for the same path is what lifts the block.
    cache.record({RuntimeConnectionStatus::Ready{u"Python 3.11.2"_s, path(u"a/python3"_s)}}, ComputeLanguage::python);
    EXPECT_TRUE(PythonResolver(m_resolution).isNativeAvailable(ComputeLanguage::python));
}

TEST_F(RuntimeResolutionTest, RscriptSearchVersionsAndPins)
{
    m_resolution.rscriptCandidates = {path(u"usr/local/bin/Rscript"_s), path(u"usr/bin/Rscript"_s)};
    // Called without an argument, rscript gives an optional; called with a version or nullopt, it
    // gives a result that carries an error message.
    EXPECT_EQ(RResolver(m_resolution).rscript(), std::nullopt);
    EXPECT_EQ(
        RResolver(m_resolution).rscript(std::nullopt).error().message(), u"The native R runtime isn't available."_s);
    EXPECT_FALSE(RResolver(m_resolution).isNativeAvailable(ComputeLanguage::r));

    writeScript(path(u"usr/bin/Rscript"_s), u"R 4.2.2"_s);
    EXPECT_EQ(RResolver(m_resolution).rscript(), path(u"usr/bin/Rscript"_s));
    EXPECT_TRUE(RResolver(m_resolution).isNativeAvailable(ComputeLanguage::r));
    EXPECT_FALSE(RResolver(m_resolution).isNativeAvailable(ComputeLanguage::python));

    // A chosen file that cannot be run is passed over, so the answer stays with the machine's
    // Rscript until the next write makes this one executable.
    writeFile(path(u"mine/Rscript"_s), "not executable");
    m_preferences->setString(customRscriptPathKey, path(u"mine/Rscript"_s));
    EXPECT_EQ(RResolver(m_resolution).rscript(), path(u"usr/bin/Rscript"_s));
    writeScript(path(u"mine/Rscript"_s), u"R 4.4.0"_s);
    EXPECT_EQ(RResolver(m_resolution).rscript(), path(u"mine/Rscript"_s));
    // A variable that is set but empty counts as not set, so the user's choice still wins.
    m_resolution.environment.insert(u"LUMIVARKA_RSCRIPT"_s, QString());
    EXPECT_EQ(RResolver(m_resolution).rscript(), path(u"mine/Rscript"_s));

    const QString versions = m_resolution.rVersionsFolder;
    // The list is sorted by number, newest first: 10 is greater than 9, so 4.10 comes before 4.9,
    // while a comparison as text would turn them round.
    writeScript(versions + u"/4.9/bin/Rscript"_s, u"R 4.9"_s);
    writeScript(versions + u"/4.10/bin/Rscript"_s, u"R 4.10"_s);
    // A version folder without bin/Rscript is not an installed version, so 4.1 stays out of the
    // list.
    writeFile(versions + u"/4.1/README"_s, "no Rscript here");
    // A link to a version that is already there must not show up as a version of its own.
    QFile::link(versions + u"/4.10"_s, versions + u"/current"_s);
    const QList<InstalledRVersion> expected{
        {u"4.10"_s, versions + u"/4.10/bin/Rscript"_s}, {u"4.9"_s, versions + u"/4.9/bin/Rscript"_s}};
    EXPECT_EQ(RResolver(m_resolution).installedVersions(), expected);
    // A pinned version goes before the user's choice, which is still set to mine/Rscript.
    EXPECT_EQ(RResolver(m_resolution).rscript(u"4.9"_s), versions + u"/4.9/bin/Rscript"_s);
    // The 4.1 folder exists, but without an Rscript the pin fails just as if it did not. The
    // message says /opt/R even though the search here ran in a temporary folder.
    EXPECT_EQ(RResolver(m_resolution).rscript(u"4.1"_s).error().message(),
        u"R 4.1 isn't installed on this computer — install it beside the system's R under /opt/R (versions install "
        u"side by side), or clear the pin in the package drawer."_s);
}

// What this machine has: Debian's python3 and Rscript, found with no
// preference and no variable set.
TEST_F(RuntimeResolutionTest, FindsTheMachinesInterpreters)
{
    RuntimeResolution machine = RuntimeResolution::system();
    // Starts from the real machine and takes out what could steer the search: variables set for
    // this user, saved choices and a managed runtime in the real data folder.
    machine.environment = QProcessEnvironment();
    machine.preferences = m_preferences.get();
    machine.dataFolder = m_folder.path() + u"/data/Lumivarka"_s;
    if (!QFileInfo::exists(u"/usr/bin/python3"_s) || !QFileInfo::exists(u"/usr/bin/Rscript"_s))
        GTEST_SKIP() << "needs Debian's python3 and r-base-core";
    EXPECT_EQ(PythonResolver(machine).python(), u"/usr/bin/python3"_s);
    EXPECT_EQ(RResolver(machine).rscript(), u"/usr/bin/Rscript"_s);
    // A probe that fails becomes an empty string, which fails this check with a readable message
    // instead of throwing.
    EXPECT_TRUE(runnablePythonVersion(u"/usr/bin/python3"_s).value_or(QString()).startsWith(u"3."_s));
}

// The program finds its worker scripts in the build as it will once
// installed: in share/lumivarka beside its bin folder.
TEST_F(RuntimeResolutionTest, FindsTheWorkerScriptsWhereTheBuildPutsThem)
{
    m_resolution.resourceFolder = RuntimeResolution::resourceFolderBeside(QStringLiteral(LUMIVARKA_PROGRAM_FOLDER));
    ASSERT_FALSE(m_resolution.resourceFolder.isEmpty()) << "no share/lumivarka beside " LUMIVARKA_PROGRAM_FOLDER;
    const auto python = PythonResolver(m_resolution).workerScript();
    const auto r = RResolver(m_resolution).workerScript();
    ASSERT_TRUE(python);
    ASSERT_TRUE(r);
    // Comparing the bytes catches a build that holds an outdated copy of a worker script.
    EXPECT_EQ(fileBytes(*python), fileBytes(QStringLiteral(LUMIVARKA_WORKER_SOURCES "/lumivarka_worker.py")));
    EXPECT_EQ(fileBytes(*r), fileBytes(QStringLiteral(LUMIVARKA_WORKER_SOURCES "/lumivarka_worker.R")));
    // SetUp has made a share folder here, but one without lumivarka in it, and that is not enough.
    EXPECT_EQ(RuntimeResolution::resourceFolderBeside(m_folder.path() + u"/bin"_s), QString())
        << "a program without resources beside it has no resource folder";
}

TEST_F(RuntimeResolutionTest, PickedInterpretersAndTheVersionProbe)
{
    // A folder with only bin/python is accepted; once bin/python3 stands beside it, that one is
    // preferred.
    writeScript(path(u"venv/bin/python"_s), u"3.12.4"_s);
    EXPECT_EQ(pythonInterpreterIn(path(u"venv"_s)), path(u"venv/bin/python"_s));
    writeScript(path(u"venv/bin/python3"_s), u"3.12.4"_s);
    EXPECT_EQ(pythonInterpreterIn(path(u"venv"_s)), path(u"venv/bin/python3"_s));
    QDir().mkpath(path(u"empty"_s));
    EXPECT_EQ(pythonInterpreterIn(path(u"empty"_s)), std::nullopt);
    // A path to the interpreter itself is returned unchanged, so the user may pick either the
    // folder or the program.
    EXPECT_EQ(pythonInterpreterIn(path(u"venv/bin/python3"_s)), path(u"venv/bin/python3"_s));
    EXPECT_EQ(pythonInterpreterIn(path(u"missing"_s)), std::nullopt);

    // The warning goes to standard error and must not end up in the version.
    writeFile(path(u"warns/python3"_s), "#!/bin/sh\necho 'warning: odd locale' >&2\necho 3.12.4\n", true);
    EXPECT_EQ(runnablePythonVersion(path(u"warns/python3"_s)), u"3.12.4"_s);
    // Prints a version but exits with 3, and the exit status outweighs the output.
    writeScript(path(u"old/python3"_s), u"3.8.10"_s, 3);
    EXPECT_EQ(runnablePythonVersion(path(u"old/python3"_s)), std::nullopt);
    EXPECT_EQ(runnablePythonVersion(path(u"nothing-here"_s)), std::nullopt);
}

} // namespace
