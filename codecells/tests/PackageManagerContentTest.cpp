/*
 * Plays the editor and the machine around a PackageManagerContent and checks its rows, phases,
 * saved settings and environment choices. A test opens the content on the fixture's settings,
 * calls it as the drawer would, and feeds replies through editor.answer(), machine.answer() and
 * machine.finishUv(). Replies to probes and uv runs are picked by index, so a test can deliver
 * them late or out of order. Saved packages and version pins are checked in PaperSettings, while
 * external environment paths are read back from the preferences.
 */
#include "codecells/PackageManagerContent.h"
#include "PackageManagerTesting.h"

#include "platform/Json.h"
#include "platform/PreferencesStore.h"
#include "runtime/PaperRuntimeChoices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::testing;
using namespace Qt::StringLiterals;

namespace {

// The declaration order matters: preferences needs the path of folder, and m_content comes last so
// that it is destroyed first, while the editor, preferences and machine it was given still exist.
class PackageManagerContentTest : public ::testing::Test {
protected:
    // Builds the content from the fixture's current settings, so a test fills those in before the
    // call. A second call destroys the previous content, and a reference returned earlier is then
    // no longer valid. The recorded lists of the editor and written are not cleared here.
    PackageManagerContent& open(std::optional<ComputeLanguage> focus = ComputeLanguage::python,
        QSet<ComputeLanguage> used = {ComputeLanguage::python})
    {
        m_content = std::make_unique<PackageManagerContent>(settings, focus, used, &editor, preferences, machine);
        editor.content = m_content.get();
        QObject::connect(m_content.get(), &PackageManagerContent::settingsEdited,
            [this](const PaperSettings& edited) { written.append(edited); });
        return *m_content;
    }
    // A status that carries a package list, which replaces what the content knew, even when the
    // list is empty. Its phase is done, just like the end of an install, so the content has to
    // tell the two apart.
    PackageStatusPayload listing(QList<InstalledPackage> packages, QString language = u"python"_s)
    {
        return {language, PackageInstallPhase::done(), {}, std::move(packages)};
    }
    // A status without a package list, as an install reports it. The names in installed are merged
    // into the known packages instead of replacing them.
    PackageStatusPayload phaseOnly(PackageInstallPhase phase, QStringList installed = {})
    {
        return {u"python"_s, std::move(phase), std::move(installed), std::nullopt};
    }

    QTemporaryDir folder;
    PreferencesStore preferences{folder.path() + u"/prefs.ini"_s};
    ScriptedMachine machine;
    ScriptedEditor editor;
    PaperSettings settings;
    QList<PaperSettings> written;
    std::unique_ptr<PackageManagerContent> m_content;
};

// used is a set and has no order, whereas shown is a list: the expected order of languages has to
// come from the content itself.
struct LanguagesCase {
    const char* name;
    std::optional<ComputeLanguage> focus;
    QSet<ComputeLanguage> used;
    QList<ComputeLanguage> shown;
    QString title;
};

TEST_F(PackageManagerContentTest, ShowsTheFocusLanguageOrEveryUsedOneAndAsksEachForItsPackages)
{
    const QList<LanguagesCase> cases{
        {"focus on python of a paper using both", ComputeLanguage::python,
            {ComputeLanguage::python, ComputeLanguage::r}, {ComputeLanguage::python}, u"Python packages"_s},
        {"no focus, both used", std::nullopt, {ComputeLanguage::r, ComputeLanguage::python},
            {ComputeLanguage::python, ComputeLanguage::r}, u"Packages"_s},
        {"focus on latex", ComputeLanguage::latex, {ComputeLanguage::python}, {}, u"Packages"_s},
        {"only latex used", std::nullopt, {ComputeLanguage::latex}, {}, u"Packages"_s},
        {"only r used", std::nullopt, {ComputeLanguage::r}, {ComputeLanguage::r}, u"R packages"_s},
    };
    for (const LanguagesCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Cleared before open(), so the size check below also shows that opening the content asks
        // for nothing by itself; the requests come from requestStatus().
        editor.requests.clear();
        PackageManagerContent& content = open(row.focus, row.used);
        EXPECT_EQ(content.visibleLanguages(), row.shown);
        EXPECT_EQ(content.drawerTitle(), row.title);
        content.requestStatus(false);
        // An assertion rather than an expectation, because the loop below indexes requests by the
        // position in shown.
        ASSERT_EQ(editor.requests.size(), row.shown.size());
        for (qsizetype i = 0; i < row.shown.size(); ++i) {
            EXPECT_EQ(editor.requests[i].languageRaw, rawValue(row.shown[i]));
            EXPECT_FALSE(editor.requests[i].force);
        }
    }
}

// In the expected rows the last three flags read as installed, saved and local. A saved package
// that is not installed thus ends in false, true, false, and an editable one that is also saved
// ends in true, true, true.
struct RowsCase {
    const char* name;
    QStringList saved;
    QList<InstalledPackage> installed;
    bool topLevelOnly;
    QList<PackageRow> rows;
    int missing;
};

TEST_F(PackageManagerContentTest, BuildsRowsFromTheListingAndTheSavedPackages)
{
    // Saved entries are matched by their bare name: pandas==2.2 meets the installed pandas 2.1, so
    // nothing is missing. In the top-level case six is saved but installed as a dependency, so it
    // is hidden without being missing, while scipy is not installed, stays visible and gives a
    // missing count of 1. In the last case only requests>=2 yields a name, so it alone makes a
    // row.
    const QList<RowsCase> cases{
        {"nothing listed or saved", {}, {}, false, {}, 0},
        {"a pinned version that differs from the installed one", {u"pandas==2.2"_s},
            {installedPackage(u"pandas"_s, u"2.1"_s)}, false, {{u"pandas"_s, u"2.1"_s, true, true, true, false}}, 0},
        {"names compare case-sensitively", {u"pyyaml"_s}, {installedPackage(u"PyYAML"_s, u"6.0"_s)}, false,
            {{u"PyYAML"_s, u"6.0"_s, true, true, false, false}, {u"pyyaml"_s, {}, true, false, true, false}}, 1},
        {"an editable install stays local even when saved", {u"mylib"_s},
            {installedPackage(u"mylib"_s, u"0.1"_s, true, u"/src/mylib"_s)}, false,
            {{u"mylib"_s, u"0.1"_s, true, true, true, true}}, 0},
        {"top-level only hides dependencies, saved or not, but keeps missing ones", {u"six"_s, u"scipy"_s},
            {installedPackage(u"numpy"_s, u"2.0"_s), installedPackage(u"six"_s, u"1.16"_s, false),
                installedPackage(u"idna"_s, u"3.7"_s, false)},
            true, {{u"numpy"_s, u"2.0"_s, true, true, false, false}, {u"scipy"_s, {}, true, false, true, false}}, 1},
        {"an entry without a name counts nowhere", {u"   "_s, u">=2"_s, u"requests>=2"_s}, {}, false,
            {{u"requests"_s, {}, true, false, true, false}}, 1},
    };
    for (const RowsCase& row : cases) {
        SCOPED_TRACE(row.name);
        settings.packages.python = row.saved;
        // A fresh content for each case keeps the listing and the top-level filter of the previous
        // one from leaking in.
        PackageManagerContent& content = open();
        editor.answer(listing(row.installed));
        content.setTopLevelOnly(row.topLevelOnly);
        EXPECT_EQ(content.rows(ComputeLanguage::python), row.rows);
        EXPECT_EQ(content.missingCount(ComputeLanguage::python), row.missing);
        // The installed count ignores the filter: the top-level case lists three packages and
        // counts 3, although only numpy among them has a row.
        EXPECT_EQ(content.installedCount(ComputeLanguage::python), row.installed.size());
    }
}

TEST_F(PackageManagerContentTest, KeepsTheEditorsAnswersAndMergesAnInstallsNames)
{
    PackageManagerContent& content = open();
    // Before the editor's first answer there is no phase at all, which differs from done.
    EXPECT_FALSE(content.phase(ComputeLanguage::python).has_value());

    editor.answer(listing({installedPackage(u"numpy"_s, u"2.0"_s)}));
    EXPECT_EQ(content.installed(ComputeLanguage::python), QList{installedPackage(u"numpy"_s, u"2.0"_s)});

    // An install reports names without versions. numpy is known already and keeps its 2.0, while
    // pandas and tzdata are added with an empty version until a listing supplies one.
    editor.answer(phaseOnly(PackageInstallPhase::done(), {u"numpy"_s, u"pandas"_s, u"tzdata"_s}));
    EXPECT_EQ(content.installed(ComputeLanguage::python),
        (QList{installedPackage(u"numpy"_s, u"2.0"_s), installedPackage(u"pandas"_s, {}),
            installedPackage(u"tzdata"_s, {})}));

    editor.answer(listing({}));
    EXPECT_TRUE(content.installed(ComputeLanguage::python).isEmpty());

    // A language without a section is kept, never shown.
    editor.answer(listing({installedPackage(u"amsmath"_s, u"1"_s)}, u"latex"_s));
    EXPECT_EQ(content.installed(ComputeLanguage::latex).size(), 1);
}

TEST_F(PackageManagerContentTest, AnInstallStaysInstallingUntilItsOwnResultAndInstallsNeverOverlap)
{
    settings.packages.python = {u"numpy"_s};
    PackageManagerContent& content = open();
    // The phase turns to installing with the request itself, before the editor has answered
    // anything.
    content.requestInstall(ComputeLanguage::python);
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::installing());
    ASSERT_EQ(editor.installs.size(), 1);
    EXPECT_EQ(editor.installs[0], u"python"_s);

    // A listing asked for before the install crosses it.
    editor.answer(listing({installedPackage(u"six"_s, u"1"_s)}));
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::installing());
    EXPECT_EQ(content.installed(ComputeLanguage::python).size(), 1);

    // A second request while the first runs waits for it.
    content.requestInstall(ComputeLanguage::python);
    content.requestInstall(ComputeLanguage::python);
    EXPECT_EQ(editor.installs.size(), 1);

    // The first install's result starts the queued one at once, so the phase reads installing
    // again and not failed.
    editor.answer(phaseOnly(PackageInstallPhase::failed(u"No matching distribution found for numpy"_s)));
    EXPECT_EQ(editor.installs.size(), 2);
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::installing());

    editor.answer(phaseOnly(PackageInstallPhase::done(), {u"numpy"_s}));
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::done());
    EXPECT_EQ(editor.installs.size(), 2);
    // The name reported by the finished install is enough to count the saved numpy as present; no
    // new listing was needed.
    EXPECT_EQ(content.missingCount(ComputeLanguage::python), 0);
}

TEST_F(PackageManagerContentTest, AFailedInstallKeepsItsMessageUntilTheNextPhase)
{
    PackageManagerContent& content = open();
    content.requestInstall(ComputeLanguage::python);
    // An installing status from the editor doesn't end the install; the failed status after it
    // does.
    editor.answer(phaseOnly(PackageInstallPhase::installing()));
    editor.answer(phaseOnly(PackageInstallPhase::failed(u"Add a package first."_s)));
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::failed(u"Add a package first."_s));
    // Phases compare by message as well as by kind, so the check above also proves that the text
    // was kept.
    EXPECT_NE(PackageInstallPhase::failed(u"a"_s), PackageInstallPhase::failed(u"b"_s));
    // Without a running install a listing's "done" replaces the failure.
    editor.answer(listing({}));
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::done());
}

TEST_F(PackageManagerContentTest, SavesAndRemovesPackagesInThePapersSettings)
{
    settings.packages.python = {u"numpy"_s};
    PackageManagerContent& content = open();

    // A blank draft is neither saved nor cleared, so the text stays as it was typed.
    content.setDraftText(ComputeLanguage::python, u" \t "_s);
    content.commitDraft(ComputeLanguage::python);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(content.draftText(ComputeLanguage::python), u" \t "_s);

    // The entry is trimmed and saved with its version condition, but its pin is filed under the
    // bare name scipy. Looking the pin up by the whole entry would miss it.
    content.setDraftText(ComputeLanguage::python, u"  scipy>=1.11\t"_s);
    content.commitDraft(ComputeLanguage::python);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.last().packages.python, (QStringList{u"numpy"_s, u"scipy>=1.11"_s}));
    EXPECT_TRUE(written.last().packages.pythonPins.value(u"scipy"_s).pinned);
    EXPECT_TRUE(content.draftText(ComputeLanguage::python).isEmpty());

    // A name already saved keeps its entry; the pin is renewed.
    content.setDraftText(ComputeLanguage::python, u"numpy>=2"_s);
    content.commitDraft(ComputeLanguage::python);
    EXPECT_EQ(content.settings().packages.python, (QStringList{u"numpy"_s, u"scipy>=1.11"_s}));
    EXPECT_TRUE(content.draftText(ComputeLanguage::python).isEmpty());

    editor.answer(listing({installedPackage(u"pandas"_s, u"2.1"_s)}));
    // Only the name is saved; the installed version 2.1 from the listing doesn't become part of
    // the entry.
    content.toggleSaved(u"pandas"_s, ComputeLanguage::python);
    EXPECT_EQ(content.settings().packages.python.last(), u"pandas"_s);
    // Toggling goes by name too: scipy finds the entry scipy>=1.11 and removes it, and the name no
    // longer counts as pinned.
    content.toggleSaved(u"scipy"_s, ComputeLanguage::python);
    EXPECT_EQ(content.settings().packages.python, (QStringList{u"numpy"_s, u"pandas"_s}));
    EXPECT_FALSE(content.settings().packages.pythonPins.value(u"scipy"_s).pinned);
    // The last settings sent out with settingsEdited match the ones the content holds, so a
    // listener that stores them stays in step.
    EXPECT_EQ(written.last(), content.settings());

    // LaTeX saves nothing.
    const PaperSettings before = content.settings();
    content.toggleSaved(u"amsmath"_s, ComputeLanguage::latex);
    EXPECT_EQ(content.settings(), before);
}

TEST_F(PackageManagerContentTest, PinsAVersionOnlyWhenItChangesAndTellsTheEditor)
{
    PackageManagerContent& content = open();
    // The paper has no pin yet, so clearing it changes nothing: no settings are written and the
    // editor hears of no runtime change.
    content.setPin(std::nullopt, ComputeLanguage::python);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(editor.runtimeChanges.isEmpty());

    content.setPin(u"3.12"_s, ComputeLanguage::python);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.last().environment.pythonVersion, u"3.12"_s);
    EXPECT_TRUE(written.last().environment.pythonVersionAt.has_value());
    ASSERT_EQ(editor.runtimeChanges.size(), 1);
    EXPECT_EQ(editor.runtimeChanges.last(), ComputeLanguage::python);

    // Setting the same version again is no change either, so the number of written settings stays
    // at 1.
    content.setPin(u"3.12"_s, ComputeLanguage::python);
    EXPECT_EQ(written.size(), 1);

    // Clearing a pin counts as an edit: the version goes, but its time stays set, and the editor
    // is told a second time.
    content.setPin(std::nullopt, ComputeLanguage::python);
    EXPECT_FALSE(written.last().environment.pythonVersion.has_value());
    EXPECT_TRUE(written.last().environment.pythonVersionAt.has_value());
    EXPECT_EQ(editor.runtimeChanges.size(), 2);

    // Python and R have separate pins, and the editor is told which language's runtime changed.
    content.setPin(u"4.4"_s, ComputeLanguage::r);
    EXPECT_EQ(written.last().environment.rVersion, u"4.4"_s);
    EXPECT_EQ(editor.runtimeChanges.last(), ComputeLanguage::r);
}

TEST_F(PackageManagerContentTest, OffersThePythonVersionsThatAreNotInstalledAlready)
{
    machine.managed = {{u"3.12.8"_s, u"/p/3.12"_s}, {u"3.11.2"_s, u"/p/3.11"_s}};
    PackageManagerContent& content = open();
    // Until the environment facts are loaded, the content knows of no installed versions and
    // offers its whole table.
    EXPECT_EQ(content.offeredPythonVersions(), PackageManagerContent::offeredPythonTable);
    content.loadEnvironmentFacts();
    // Installed versions are matched by major and minor number: 3.12.8 takes 3.12 off the list and
    // 3.11.2 takes off 3.11, which leaves 3.13 and 3.10.
    EXPECT_EQ(content.offeredPythonVersions(), (QStringList{u"3.13"_s, u"3.10"_s}));
}

TEST_F(PackageManagerContentTest, ChoosesAnEnvironmentOnThisComputerOnly)
{
    // Reads the same preferences the content writes to, under this paper's id, so the checks below
    // see what was stored and not just what the content remembers.
    PaperRuntimeChoices choices(preferences);
    const QString paper = json::uuidString(settings.id);
    PackageManagerContent& content = open();

    // An R library path is taken as given, without a probe, and a forced status request follows so
    // that the listing comes from the new place.
    content.chooseExternalEnvironment(ComputeLanguage::r, u"/home/u/renv/library"_s);
    EXPECT_EQ(choices.externalEnvironmentPath(ComputeLanguage::r, paper), u"/home/u/renv/library"_s);
    EXPECT_EQ(editor.requests.last().languageRaw, u"r"_s);
    EXPECT_TRUE(editor.requests.last().force);

    // The folder holds no interpreter the machine can run, so the error appears at once. The empty
    // probe list covers the R choice above as well.
    content.chooseExternalEnvironment(ComputeLanguage::python, u"/nothing"_s);
    EXPECT_EQ(content.externalPickError(ComputeLanguage::python),
        u"No runnable python3 there — pick a venv folder or the interpreter itself."_s);
    EXPECT_TRUE(machine.probes.isEmpty());

    machine.runnable = {u"/old"_s, u"/venv"_s};
    // A new pick clears the old error while its probe is still out. The probe then finds no usable
    // version, and the new error names the interpreter found in the folder, not the folder that
    // was picked.
    content.chooseExternalEnvironment(ComputeLanguage::python, u"/old"_s);
    EXPECT_FALSE(content.externalPickError(ComputeLanguage::python).has_value());
    machine.answer(0, std::nullopt);
    EXPECT_EQ(content.externalPickError(ComputeLanguage::python),
        u"/old/bin/python3 isn't a runnable Python 3.9 or newer."_s);
    EXPECT_FALSE(content.externalPath(ComputeLanguage::python).has_value());

    // Probes are numbered from the start of the test, so this one is number 1. What gets stored is
    // the interpreter's path, /venv/bin/python3, although the pick was /venv.
    content.chooseExternalEnvironment(ComputeLanguage::python, u"/venv"_s);
    machine.answer(1, u"3.12.4"_s);
    EXPECT_EQ(content.externalPath(ComputeLanguage::python), u"/venv/bin/python3"_s);
    EXPECT_EQ(choices.externalEnvironmentPath(ComputeLanguage::python, paper), u"/venv/bin/python3"_s);
    EXPECT_EQ(content.environmentLabel(content.externalPath(ComputeLanguage::python)), u"External"_s);
    // The pick does not pin the paper's Python.
    EXPECT_FALSE(content.settings().environment.pythonVersion.has_value());

    const qsizetype changes = editor.runtimeChanges.size();
    content.useManagedEnvironment(ComputeLanguage::python);
    EXPECT_FALSE(choices.externalEnvironmentPath(ComputeLanguage::python, paper).has_value());
    EXPECT_EQ(editor.runtimeChanges.size(), changes + 1);
    // The managed environment is already in use, so the second call must not report another
    // runtime change.
    content.useManagedEnvironment(ComputeLanguage::python);
    EXPECT_EQ(editor.runtimeChanges.size(), changes + 1);
}

TEST_F(PackageManagerContentTest, TheLatestInterpreterChoiceWinsHoweverSlowItsProbe)
{
    PythonProject project;
    project.root = u"/work/alpha"_s;
    project.name = u"Alpha"_s;
    project.interpreter = u"/work/alpha/.venv/bin/python3"_s;
    machine.projects = {project};
    machine.runnable = {u"/venv"_s};
    PackageManagerContent& content = open();
    content.loadEnvironmentFacts();

    // Probe 0 belongs to /venv and probe 1 to the project. The project's answer comes first and is
    // applied; the late answer for /venv is valid in itself but belongs to an older choice and is
    // dropped.
    content.chooseExternalEnvironment(ComputeLanguage::python, u"/venv"_s);
    content.useProjectInterpreter(project);
    machine.answer(1, u"3.11.9"_s);
    machine.answer(0, u"3.12.4"_s);
    EXPECT_EQ(content.externalPath(ComputeLanguage::python), project.interpreter);
    EXPECT_EQ(content.environmentLabel(content.externalPath(ComputeLanguage::python)), u"Alpha"_s);
    // The project's interpreter pins the paper when it pinned nothing.
    EXPECT_EQ(content.settings().environment.pythonVersion, u"3.11"_s);

    // Going back to the managed environment outruns a probe still out.
    content.chooseExternalEnvironment(ComputeLanguage::python, u"/venv"_s);
    content.useManagedEnvironment(ComputeLanguage::python);
    // Probe 2 was started before the switch back to the managed environment, so its answer must
    // not bring the external path back.
    machine.answer(2, u"3.12.4"_s);
    EXPECT_FALSE(content.externalPath(ComputeLanguage::python).has_value());

    // A pinned paper keeps its pin.
    content.useProjectInterpreter(project);
    machine.answer(3, u"3.13.0"_s);
    // The pin from the first project choice outlasted the return to the managed environment, so
    // the 3.13.0 reported now does not replace it.
    EXPECT_EQ(content.settings().environment.pythonVersion, u"3.11"_s);
}

TEST_F(PackageManagerContentTest, AsksTheEditorToInstallAProjectsDeclaredDependencies)
{
    PythonProject project;
    project.root = u"/work/beta"_s;
    project.name = u"beta"_s;
    PackageManagerContent& content = open();
    // As with a normal install, the phase changes before any answer. The request goes out as a
    // project install that carries the whole project and doesn't pass through editor.installs.
    content.installDeclaredDependencies(project);
    EXPECT_EQ(content.phase(ComputeLanguage::python), PackageInstallPhase::installing());
    ASSERT_EQ(editor.projectInstalls.size(), 1);
    EXPECT_EQ(editor.projectInstalls[0], project);
}

TEST_F(PackageManagerContentTest, SyncsAProjectWithUvAndOnlyTheLatestSyncReports)
{
    PythonProject locked;
    locked.root = u"/work/alpha"_s;
    locked.name = u"alpha"_s;
    locked.hasLockFile = true;
    // A copy that differs in its root, its name and its missing lock file, so the two uv calls
    // below can be told apart. The underscore keeps the name clear of the fixture's open().
    PythonProject open_ = locked;
    open_.root = u"/work/beta"_s;
    open_.name = u"beta"_s;
    open_.hasLockFile = false;
    PackageManagerContent& content = open();

    content.syncProject(locked);
    EXPECT_TRUE(machine.uvRuns.isEmpty()) << "without uv nothing runs and nothing is said";
    EXPECT_FALSE(content.projectActionStatus().has_value());

    machine.uvPath = u"/opt/uv"_s;
    content.syncProject(locked);
    ASSERT_EQ(machine.uvRuns.size(), 1);
    EXPECT_EQ(machine.uvRuns[0].uv, u"/opt/uv"_s);
    // --frozen is passed because this project has a lock file; the sync of beta below goes without
    // it.
    EXPECT_EQ(machine.uvRuns[0].arguments, (QStringList{u"sync"_s, u"--project"_s, u"/work/alpha"_s, u"--frozen"_s}));
    EXPECT_EQ(machine.uvRuns[0].timeout, std::chrono::seconds(600));
    EXPECT_EQ(content.projectActionStatus(), u"Syncing alpha…"_s);

    // A second sync may start while the first is still out, and the status line then belongs to
    // the newer one.
    content.syncProject(open_);
    ASSERT_EQ(machine.uvRuns.size(), 2);
    EXPECT_EQ(machine.uvRuns[1].arguments, (QStringList{u"sync"_s, u"--project"_s, u"/work/beta"_s}));
    EXPECT_EQ(content.projectActionStatus(), u"Syncing beta…"_s);

    // The first sync ends after the second began: its failure is not shown,
    // and a success of it still finds the projects again.
    machine.finishUv(0, RuntimeToolOutput{2, u"  error: lock out of date \n"_s, false});
    EXPECT_EQ(content.projectActionStatus(), u"Syncing beta…"_s);
    PythonProject made = open_;
    made.interpreter = u"/work/beta/.venv/bin/python3"_s;
    // Set before the sync is finished, because its success makes the content look for projects
    // again and take over the interpreter path found there.
    machine.projects = {made};
    machine.finishUv(1, RuntimeToolOutput{0, u"Resolved 3 packages"_s, false});
    // A successful sync leaves no message behind; the status is emptied.
    EXPECT_FALSE(content.projectActionStatus().has_value());
    ASSERT_EQ(content.discoveredProjects().size(), 1);
    EXPECT_EQ(content.discoveredProjects()[0].interpreter, made.interpreter);

    struct FailureCase {
        const char* name;
        RuntimeToolOutput output;
        QString status;
    };
    // For an exit status the tool's output is trimmed and shown after the prefix. A time-out has
    // no output here, so the message is made from the limit of 600 seconds.
    const QList<FailureCase> failures{
        {"exit status", {1, u"\n error: no pyproject.toml\n"_s, false}, u"Sync failed: error: no pyproject.toml"_s},
        {"time-out", {-1, QString(), true}, u"Sync failed: uv did not respond within 600 seconds."_s},
    };
    for (const FailureCase& failure : failures) {
        SCOPED_TRACE(failure.name);
        // With the machine's projects gone, a new search would leave the content with none. The
        // size of 1 below therefore proves that the failure started no search.
        machine.projects.clear();
        content.syncProject(locked);
        machine.finishUv(machine.uvRuns.size() - 1, failure.output);
        EXPECT_EQ(content.projectActionStatus(), failure.status);
        EXPECT_EQ(content.discoveredProjects().size(), 1) << "a failed sync finds no projects again";
    }
}

TEST_F(PackageManagerContentTest, SummarisesTheLock)
{
    const Date now = Date::now();
    settings.environment.pythonLock = u"numpy==2.0.1\n# note\npandas==2.2.2"_s;
    PackageManagerContent& content = open();
    // The count is the one passed in, not the number of entries in the lock, which names two
    // packages here. Without a lock time no age is added.
    EXPECT_EQ(content.lockSummary(ComputeLanguage::python, 1, now), u"1 package"_s);
    EXPECT_EQ(content.lockSummary(ComputeLanguage::python, 0, now), u"0 packages"_s);
    PaperSettings dated = settings;
    // Three hours are 10800 seconds. The same now goes into lockSummary(), so the age doesn't
    // depend on how long the test takes.
    dated.environment.pythonLockAt = now.addingSeconds(-3 * 3600);
    content.setSettings(dated);
    EXPECT_EQ(content.lockSummary(ComputeLanguage::python, 2, now), u"2 packages · 3 hr. ago"_s);
    // The lock time belongs to Python alone, so R's summary shows no age even with the same count.
    EXPECT_EQ(content.lockSummary(ComputeLanguage::r, 2, now), u"2 packages"_s);
}

} // namespace
