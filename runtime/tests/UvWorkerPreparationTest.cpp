/*
 * Checks how UvWorkerPreparation turns a paper's settings into a launch: executable, arguments,
 * environment variables, working directory and an optional notice. With uv it builds an
 * environment per paper and reuses it while it still matches; without uv the system Python is
 * used, and an external interpreter chosen for the paper bypasses both. A script in uv's place
 * logs its calls, so the tests can count builds. The last test covers the stored choices that
 * steer this.
 */
#include "runtime/UvWorkerPreparation.h"

#include "platform/PreferencesStore.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/tests/RuntimeFixtures.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

const QString uvPaper = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s;

// A stand-in for uv that writes each call's arguments to a log, makes the
// virtual environment "venv" asks for (slowly, so that a second preparation
// that does not wait would overlap it) and fails "pip sync" when told to.
const char* const preparationRecordingUv = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/uv.log"
if [ "$1" = venv ]; then
  sleep 1
  mkdir -p "$4/bin"
  printf '#!/bin/sh\necho 3.12.4\n' > "$4/bin/python3"
  chmod +x "$4/bin/python3"
fi
if [ "$1" = pip ] && [ -f "$(dirname "$0")/fail-sync" ]; then
  echo "No solution found for numpy==0.0.1"
  exit 1
fi
exit 0
)";

// Holds a private folder tree with a worker script and a system Python that reports 3.11.2. uv is
// absent until installUv runs.
class UvWorkerPreparationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_resolution = isolatedResolution(m_folder.path());
        m_preferences = std::make_unique<PreferencesStore>(m_folder.path() + u"/prefs.ini"_s);
        m_resolution.preferences = m_preferences.get();
        m_resolution.resourceFolder = m_folder.path() + u"/share"_s;
        // These three variables test what the worker inherits: PATH is extended, LC_ALL is passed
        // through and SECRET_TOKEN must be left out.
        m_resolution.environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        m_resolution.environment.insert(u"SECRET_TOKEN"_s, u"never passed on"_s);
        m_resolution.environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        writeFile(m_resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s, "print('worker')\n");
        writeScript(m_folder.path() + u"/usr/bin/python3"_s, u"3.11.2"_s);
        m_resolution.systemPythonCandidates = {m_folder.path() + u"/usr/bin/python3"_s};
    }

    void installUv()
    {
        writeFile(m_folder.path() + u"/tools/uv"_s, preparationRecordingUv, true);
        m_resolution.uvCandidates = {m_folder.path() + u"/tools/uv"_s};
    }
    QStringList uvCalls() const
    {
        return QString::fromUtf8(fileBytes(m_folder.path() + u"/tools/uv.log"_s)).split(u'\n', Qt::SkipEmptyParts);
    }
    QString envFolder() const { return m_resolution.envsFolder() + u'/' + uvPaper; }

    QTemporaryDir m_folder;
    RuntimeResolution m_resolution;
    std::unique_ptr<PreferencesStore> m_preferences;
};

TEST_F(UvWorkerPreparationTest, BuildsTheEnvironmentOnceAndRebuildsWhenTheInterpreterChanges)
{
    installUv();
    const UvWorkerPreparation preparation(m_resolution);
    ComputeEnvironment environment;
    // Only the two "name==version" lines reach the lock file; the comment and the malformed line
    // are dropped rather than handed to uv.
    environment.pythonLock = u"numpy==2.1.0\n# comment\nbad line\npandas==2.2.3\n"_s;

    const auto first = preparation.prepare(uvPaper, environment);
    ASSERT_TRUE(first) << first.error().message().toStdString();
    EXPECT_EQ(first->executable, envFolder() + u"/bin/python3"_s);
    EXPECT_EQ(first->arguments, QStringList{m_resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s});
    EXPECT_EQ(first->environment.value(u"VIRTUAL_ENV"_s), envFolder());
    EXPECT_EQ(first->environment.value(u"PATH"_s), envFolder() + u"/bin:/usr/bin:/bin"_s);
    EXPECT_EQ(first->environment.value(u"LUMIVARKA_DATA_ROOT"_s), m_resolution.envsFolder() + u"/data-"_s + uvPaper);
    EXPECT_EQ(first->environment.value(u"LC_ALL"_s), u"C.UTF-8"_s);
    EXPECT_FALSE(first->environment.contains(u"SECRET_TOKEN"_s));
    EXPECT_EQ(first->notice, std::nullopt);
    EXPECT_EQ(fileBytes(envFolder() + u"/.lumivarka-lock.txt"_s), "numpy==2.1.0\npandas==2.2.3");
    const QString lockFile = envFolder() + u"/.lumivarka-lock.txt"_s;
    // The order matters: venv creates the interpreter that the install call then names.
    EXPECT_EQ(uvCalls(),
        (QStringList{u"venv --python %1 %2"_s.arg(m_folder.path() + u"/usr/bin/python3"_s, envFolder()),
            u"pip install -r %1 --python %2"_s.arg(lockFile, envFolder() + u"/bin/python3"_s)}));

    ASSERT_TRUE(preparation.prepare(uvPaper, environment));
    EXPECT_EQ(uvCalls().size(), 2) << "a matching environment runs no uv";

    // The path stays the same and only the script's content changes, so comparing paths alone
    // would miss it. The rebuild repeats both calls, 2 + 2 = 4.
    writeScript(m_folder.path() + u"/usr/bin/python3"_s, u"3.11.20 rebuilt"_s);
    ASSERT_TRUE(preparation.prepare(uvPaper, environment));
    EXPECT_EQ(uvCalls().size(), 4) << "a changed interpreter rebuilds the environment";

    // An unreadable interpreter record counts as a mismatch and forces a rebuild. With fail-sync
    // present each pip call now fails, yet prepare still returns a launch and reports uv's message
    // in the notice.
    writeFile(envFolder() + u"/.lumivarka-interpreter.json"_s, "{broken");
    writeFile(m_folder.path() + u"/tools/fail-sync"_s, "");
    const auto rebuilt = preparation.prepare(uvPaper, environment);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->notice,
        u"Couldn't restore the locked packages — installing the declared list instead. (No solution found for numpy==0.0.1)"_s);
}

TEST_F(UvWorkerPreparationTest, TwoWindowsPreparingOnePaperBuildItOnce)
{
    installUv();
    const UvWorkerPreparation preparation(m_resolution);
    // Both tasks capture the locals by reference, so they must finish before the test returns. The
    // script's one-second sleep leaves time for them to overlap: the later one has to wait, then
    // find the finished environment and reuse it.
    auto first = QtConcurrent::run([&] { return preparation.prepare(uvPaper, {}); });
    auto second = QtConcurrent::run([&] { return preparation.prepare(uvPaper, {}); });
    first.waitForFinished();
    second.waitForFinished();
    ASSERT_TRUE(first.result());
    ASSERT_TRUE(second.result());
    EXPECT_EQ(uvCalls().filter(u"venv"_s).size(), 1);
}

TEST_F(UvWorkerPreparationTest, WithoutUvTheWorkerRunsOnTheMachinesPython)
{
    const UvWorkerPreparation preparation(m_resolution);
    const auto launch = preparation.prepare(uvPaper, {});
    ASSERT_TRUE(launch) << launch.error().message().toStdString();
    EXPECT_EQ(launch->executable, m_folder.path() + u"/usr/bin/python3"_s);
    EXPECT_FALSE(launch->environment.contains(u"VIRTUAL_ENV"_s));
    EXPECT_FALSE(launch->environment.contains(u"LUMIVARKA_UV"_s));
    EXPECT_FALSE(QFileInfo::exists(envFolder()));

    // The only interpreter here reports 3.11.2 and there is no uv to fetch another, so a pin on
    // 3.12 must fail instead of launching the wrong version.
    ComputeEnvironment pinned;
    pinned.pythonVersion = u"3.12"_s;
    EXPECT_FALSE(preparation.prepare(uvPaper, pinned));
}

TEST_F(UvWorkerPreparationTest, ExternalInterpretersAndPins)
{
    installUv();
    // Lays out a project with its virtual environment inside. From the interpreter path alone,
    // prepare is expected to find the .venv folder and the project above it, which becomes the
    // working directory.
    writeScript(m_resolution.homeFolder + u"/project/.venv/bin/python3"_s, u"3.12.4"_s);
    writeFile(m_resolution.homeFolder + u"/project/.venv/pyvenv.cfg"_s, "home = /usr/bin\n");
    writeFile(m_resolution.homeFolder + u"/project/pyproject.toml"_s, "[project]\nname = \"p\"\n");
    PaperRuntimeChoices choices(*m_preferences);
    choices.setExternalEnvironmentPath(
        m_resolution.homeFolder + u"/project/.venv/bin/python3"_s, ComputeLanguage::python, uvPaper);
    const UvWorkerPreparation preparation(m_resolution);
    const auto launch = preparation.prepare(uvPaper, {});
    ASSERT_TRUE(launch) << launch.error().message().toStdString();
    EXPECT_EQ(launch->environment.value(u"VIRTUAL_ENV"_s), m_resolution.homeFolder + u"/project/.venv"_s);
    EXPECT_EQ(launch->environment.value(u"LUMIVARKA_PROJECT_ROOT"_s), m_resolution.homeFolder + u"/project"_s);
    EXPECT_EQ(launch->workingDirectory, m_resolution.homeFolder + u"/project"_s);
    EXPECT_TRUE(uvCalls().isEmpty());

    // A missing external interpreter is an error. Falling back to the managed environment would
    // run the paper on other packages than the ones chosen.
    QFile::remove(m_resolution.homeFolder + u"/project/.venv/bin/python3"_s);
    EXPECT_EQ(preparation.prepare(uvPaper, {}).error().message(),
        u"The external Python at %1 is gone — pick it again in the package drawer, or switch back to the managed environment."_s
            .arg(m_resolution.homeFolder + u"/project/.venv/bin/python3"_s));
    // Clears the choice so that the external path plays no part in the pin checks.
    choices.setExternalEnvironmentPath(std::nullopt, ComputeLanguage::python, uvPaper);

    for (const QString& bad : {u""_s, u"3.x"_s, u"3..12"_s, u"3.12.4.1"_s})
        EXPECT_EQ(preparation.pinnedInterpreter(bad, m_folder.path() + u"/tools/uv"_s).error().message(),
            u"“%1” isn't a Python version — use a form like 3.12."_s.arg(bad));
    EXPECT_TRUE(uvCalls().isEmpty()) << "a bad pin runs nothing";
}

TEST(PaperRuntimeChoicesTest, KeysPerLanguageAndPaper)
{
    QTemporaryDir folder;
    PreferencesStore preferences(folder.path() + u"/prefs.ini"_s);
    PaperRuntimeChoices choices(preferences);
    EXPECT_EQ(PaperRuntimeChoices::externalEnvironmentKey(ComputeLanguage::r, uvPaper),
        u"lumivarkaExternalEnv.r."_s + uvPaper);
    choices.setExternalEnvironmentPath(u"/venv"_s, ComputeLanguage::python, uvPaper);
    EXPECT_EQ(choices.externalEnvironmentPath(ComputeLanguage::python, uvPaper), u"/venv"_s);
    EXPECT_EQ(choices.externalEnvironmentPath(ComputeLanguage::r, uvPaper), std::nullopt);
    // Paper ids are matched with their case, so the lower-cased id finds nothing.
    EXPECT_EQ(choices.externalEnvironmentPath(ComputeLanguage::python, uvPaper.toLower()), std::nullopt);
    // Written past the setter to show that an empty stored value reads as no choice.
    preferences.setString(PaperRuntimeChoices::externalEnvironmentKey(ComputeLanguage::python, uvPaper), QString());
    EXPECT_EQ(choices.externalEnvironmentPath(ComputeLanguage::python, uvPaper), std::nullopt);

    // Both spellings name one folder and are reduced to the same path before storing, so the list
    // keeps a single entry. The folder need not exist for this.
    choices.recordDeclinedProjectOffer(folder.path() + u"/project/"_s, uvPaper);
    choices.recordDeclinedProjectOffer(folder.path() + u"/./project"_s, uvPaper);
    EXPECT_TRUE(choices.isProjectOfferDeclined(folder.path() + u"/project"_s, uvPaper));
    EXPECT_EQ(preferences.stringListValue(u"lumivarkaProjectOfferDeclined."_s + uvPaper)->size(), 1);

    // The choice is stored although the folder is missing. externalRLibrary checks the disk when
    // asked, so the library appears once the folder is made, without choosing again.
    choices.setExternalEnvironmentPath(folder.path() + u"/lib"_s, ComputeLanguage::r, uvPaper);
    EXPECT_EQ(choices.externalRLibrary(uvPaper), std::nullopt);
    QDir().mkpath(folder.path() + u"/lib"_s);
    EXPECT_EQ(choices.externalRLibrary(uvPaper), folder.path() + u"/lib"_s);
}

} // namespace
