/*
 * Drives the package drawer through clicks, key presses and menu triggers, then checks its labels
 * and rows, the paper settings it edits and the requests it sends out. The fixture joins a content
 * object and a drawer to a scripted machine and a scripted editor, so each test decides when a
 * listing, an install or a tool run ends. Paper settings and the request target are passed in
 * while the content is built, so a test sets them before it opens the drawer. One test puts the
 * real editor answers in place of the scripted editor, with a scripted runtime below them.
 */
#include "codecells/packages/PackageManagerDrawer.h"
#include "PackageManagerTesting.h"
#include "codecells/EditorPackageStatus.h"
#include "codecells/PackageManagerContent.h"
#include "codecells/packages/PackageManagerSection.h"
#include "codecells/packages/PackageRowView.h"

#include "platform/PreferencesStore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::testing;
using namespace Qt::StringLiterals;

namespace {

// Answers the environment choice from a preset value, so the external entry of the menu runs
// through without anyone having to pick a folder.
class PickingDrawer final : public PackageManagerDrawer {
public:
    using PackageManagerDrawer::PackageManagerDrawer;
    // Set this before triggering the external entry; while it is unset the choice returns
    // std::nullopt.
    std::optional<QString> picked;

protected:
    std::optional<QString> chooseEnvironment(ComputeLanguage) override { return picked; }
};

// Holds the scripted surroundings and builds the content and drawer late, in open(), so that a
// test can first fill in what they start from.
class PackageManagerDrawerTest : public ::testing::Test {
protected:
    // Opens the drawer focused on Python and hands back that section by reference. The section
    // pointer is dereferenced unchecked, so a test that expects no Python section calls open()
    // instead.
    PackageManagerSection& show()
    {
        open(ComputeLanguage::python);
        return *drawer->section(ComputeLanguage::python);
    }
    // Builds content first, then the drawer that refers to it. A focus on Python yields a Python
    // section, a focus on LaTeX yields none.
    void open(std::optional<ComputeLanguage> focus)
    {
        content = std::make_unique<PackageManagerContent>(
            settings, focus, QSet{ComputeLanguage::python}, requestsTo, preferences, machine);
        // From here on list() and report() reach the drawer; the scripted editor drops answers
        // while it has no content.
        editor.content = content.get();
        // Each edit appends a full copy of the settings, so the size of the list counts edits and
        // its last entry is the current state.
        QObject::connect(content.get(), &PackageManagerContent::settingsEdited,
            [this](const PaperSettings& edited) { written.append(edited); });
        drawer = std::make_unique<PickingDrawer>(*content);
        drawer->resize(520, 520);
        // The drawer has to be shown, since isVisible() is false for a child of a hidden window
        // and the visibility checks would fail.
        drawer->show();
    }
    // Answers with a package list in the last field. That makes the payload a listing, which does
    // not end a running install even though its phase is done.
    void list(QList<InstalledPackage> packages)
    {
        editor.answer({u"python"_s, PackageInstallPhase::done(), {}, std::move(packages)});
    }
    // Answers with a phase and the installed names but no package list, so a done or failed phase
    // counts as the result of an install.
    void report(PackageInstallPhase phase, QStringList installed = {})
    {
        editor.answer({u"python"_s, std::move(phase), std::move(installed), std::nullopt});
    }
    // Emits aboutToShow first, so a menu that fills itself on opening is current without popping
    // up. The text must match exactly, submenus are not searched, and no match gives null. Callers
    // use the returned action before they ask for another.
    static QAction* menuItem(QToolButton* button, const QString& text)
    {
        Q_EMIT button->menu()->aboutToShow();
        for (QAction* action : button->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // Reads the rows in their order on screen, so comparing the result checks order as well as
    // content.
    static QStringList names(const PackageManagerSection& section)
    {
        QStringList shown;
        for (PackageRowView* row : section.rowViews())
            shown.append(row->nameLabel()->text());
        return shown;
    }

    // Declared before the preferences because their path is built from it, and members are
    // initialised in declaration order. It is also destroyed after them.
    QTemporaryDir folder;
    PreferencesStore preferences{folder.path() + u"/prefs.ini"_s};
    ScriptedMachine machine;
    ScriptedEditor editor;
    // The editor the drawer asks.
    PackageRequests* requestsTo = &editor;
    PaperSettings settings;
    QList<PaperSettings> written;
    // Declared after the machine, editor and preferences it is given, with the drawer last.
    // Destruction runs backwards: the drawer goes first, then the content, then what they were
    // built on.
    std::unique_ptr<PackageManagerContent> content;
    std::unique_ptr<PickingDrawer> drawer;
};

// Uses one package of each kind: numpy at top level, six as a dependency, and mylib installed from
// a local folder.
TEST_F(PackageManagerDrawerTest, ListsWhatTheEditorReportsAndHidesDependenciesOnRequest)
{
    PackageManagerSection& section = show();
    EXPECT_EQ(drawer->titleLabel()->text(), u"Python packages"_s);
    // Showing the drawer sends one request by itself, and it is not forced.
    ASSERT_EQ(editor.requests.size(), 1);
    EXPECT_FALSE(editor.requests[0].force);
    // Nothing has been answered yet, so the count is zero, the note stands in for the rows and
    // there is nothing to filter.
    EXPECT_EQ(section.titleLabel()->text(), u"Python · 0 installed"_s);
    EXPECT_TRUE(section.emptyNote()->isVisible());
    EXPECT_FALSE(section.topLevelToggle()->isVisible());

    list({installedPackage(u"numpy"_s, u"2.0.1"_s), installedPackage(u"six"_s, u"1.16.0"_s, false),
        installedPackage(u"mylib"_s, u"0.1"_s, true, u"/src/mylib"_s)});
    EXPECT_EQ(section.titleLabel()->text(), u"Python · 3 installed"_s);
    EXPECT_EQ(names(section), (QStringList{u"numpy"_s, u"six"_s, u"mylib"_s}));
    EXPECT_FALSE(section.emptyNote()->isVisible());
    const QList<PackageRowView*> rows = section.rowViews();
    EXPECT_EQ(rows[0]->versionLabel()->text(), u"2.0.1"_s);
    EXPECT_NE(rows[0]->installedMark(), nullptr);
    // The package from a local folder cannot be saved to the paper, so its row carries the local
    // tag and no save toggle.
    EXPECT_EQ(rows[2]->saveToggle(), nullptr);
    ASSERT_NE(rows[2]->localTag(), nullptr);

    // The toggle filters rows and leaves the count alone: six disappears, two rows remain, and the
    // title still says 3 installed.
    QTest::mouseClick(section.topLevelToggle(), Qt::LeftButton);
    EXPECT_EQ(names(section), (QStringList{u"numpy"_s, u"mylib"_s}));
    EXPECT_EQ(section.titleLabel()->text(), u"Python · 3 installed"_s);

    // Unlike the request made on showing, a refresh by hand is forced.
    QTest::mouseClick(section.refreshButton(), Qt::LeftButton);
    ASSERT_EQ(editor.requests.size(), 2);
    EXPECT_TRUE(editor.requests[1].force);
}

// Follows one install from the click through a failure to a retry that succeeds.
TEST_F(PackageManagerDrawerTest, InstallsTheMissingPackagesShowingProgressAndFailure)
{
    settings.packages.python = {u"numpy"_s, u"scipy"_s};
    PackageManagerSection& section = show();
    // An empty listing leaves both saved packages missing. They still get rows, and the button
    // counts them as 2.
    list({});
    EXPECT_EQ(names(section), (QStringList{u"numpy"_s, u"scipy"_s}));
    ASSERT_TRUE(section.installCountButton()->isVisible());
    EXPECT_EQ(section.installCountButton()->text(), u"↓ Install 2"_s);

    QTest::mouseClick(section.installCountButton(), Qt::LeftButton);
    ASSERT_EQ(editor.installs.size(), 1);
    // The status changes on the click itself, before the editor has reported any phase.
    EXPECT_EQ(section.statusLabel()->text(), u"Installing…"_s);
    EXPECT_TRUE(section.statusLabel()->isVisible());
    EXPECT_FALSE(section.installCountButton()->isVisible());
    report(PackageInstallPhase::installing());
    // A listing asked for earlier does not end the install.
    list({});
    EXPECT_EQ(section.statusLabel()->text(), u"Installing…"_s);

    const QString failure = u"No solution found when resolving dependencies: scipy>=99 cannot be used"_s;
    report(PackageInstallPhase::failed(failure));
    // The label is checked for part of the message and the tooltip for all of it, so the label is
    // free to shorten a long failure.
    EXPECT_TRUE(section.statusLabel()->text().contains(u"No solution found"_s));
    EXPECT_EQ(section.statusLabel()->toolTip(), failure);
    ASSERT_TRUE(section.installCountButton()->isVisible());
    EXPECT_EQ(section.installCountButton()->text(), u"↓ Retry"_s);

    // The row's own install button asks for the same install.
    QTest::mouseClick(section.rowViews()[1]->installButton(), Qt::LeftButton);
    EXPECT_EQ(editor.installs.size(), 2);
    // The installed names alone update the drawer. With numpy and scipy reported, the title counts
    // 2 and the rows get their installed marks without another listing.
    report(PackageInstallPhase::done(), {u"numpy"_s, u"scipy"_s});
    EXPECT_FALSE(section.statusLabel()->isVisible());
    EXPECT_FALSE(section.installCountButton()->isVisible());
    EXPECT_EQ(section.titleLabel()->text(), u"Python · 2 installed"_s);
    EXPECT_NE(section.rowViews()[1]->installedMark(), nullptr);
}

// Covers both ways of saving a package, the bookmark on a row and the add field, and checks the
// settings written after each.
TEST_F(PackageManagerDrawerTest, SavesPackagesFromTheAddFieldAndTheBookmarks)
{
    PackageManagerSection& section = show();
    list({installedPackage(u"pandas"_s, u"2.1"_s)});
    // Bookmarking an installed package saves its bare name; the installed version 2.1 is not
    // written as a requirement.
    QTest::mouseClick(section.rowViews()[0]->saveToggle(), Qt::LeftButton);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.last().packages.python, QStringList{u"pandas"_s});

    // The surrounding spaces are trimmed but the constraint is kept: the settings receive
    // requests>=2 while the row shows just requests.
    QTest::keyClicks(section.addField(), u"  requests>=2 "_s);
    QTest::keyClick(section.addField(), Qt::Key_Return);
    EXPECT_EQ(written.last().packages.python, (QStringList{u"pandas"_s, u"requests>=2"_s}));
    EXPECT_TRUE(section.addField()->text().isEmpty());
    EXPECT_EQ(names(section), (QStringList{u"pandas"_s, u"requests"_s}));
    EXPECT_NE(section.rowViews()[1]->installButton(), nullptr);
    // Of the two saved packages pandas is installed already, so the button counts 1.
    EXPECT_EQ(section.installCountButton()->text(), u"↓ Install 1"_s);

    // Removing a saved package that is not installed takes its row away.
    QTest::mouseClick(section.rowViews()[1]->saveToggle(), Qt::LeftButton);
    EXPECT_EQ(written.last().packages.python, QStringList{u"pandas"_s});
    EXPECT_EQ(names(section), QStringList{u"pandas"_s});
}

TEST_F(PackageManagerDrawerTest, PinsAVersionFromItsMenuIntoThePapersSettings)
{
    // With 3.12.8 present, the menu offers that exact version and no 3.12 download, while 3.13 is
    // still offered as a download.
    machine.managed = {{u"3.12.8"_s, u"/p/cpython-3.12.8/bin/python3"_s}};
    machine.defaultVersion = u"3.11.2"_s;
    PackageManagerSection& section = show();
    // The button leaves out the number of the default version; the menu entry spells it out as
    // 3.11.2.
    EXPECT_EQ(section.pinButton()->text(), u"App default"_s);
    QAction* appDefault = menuItem(section.pinButton(), u"App default (3.11.2)"_s);
    ASSERT_NE(appDefault, nullptr);
    EXPECT_TRUE(appDefault->isChecked());
    EXPECT_EQ(menuItem(section.pinButton(), u"3.12 — downloads on next run"_s), nullptr);

    menuItem(section.pinButton(), u"3.13 — downloads on next run"_s)->trigger();
    ASSERT_EQ(written.size(), 1);
    // The pin stores the version alone, without the note about the download that the menu text
    // carries.
    EXPECT_EQ(written.last().environment.pythonVersion, u"3.13"_s);
    EXPECT_EQ(section.pinButton()->text(), u"3.13"_s);
    // Pinning also tells the editor that the runtime configuration changed, once for this edit.
    EXPECT_EQ(editor.runtimeChanges.size(), 1);
    EXPECT_TRUE(menuItem(section.pinButton(), u"3.13 — downloads on next run"_s)->isChecked());

    menuItem(section.pinButton(), u"3.12.8"_s)->trigger();
    EXPECT_EQ(written.last().environment.pythonVersion, u"3.12.8"_s);
    menuItem(section.pinButton(), u"App default (3.11.2)"_s)->trigger();
    // Choosing the default clears the pin instead of storing 3.11.2, so the paper names no version
    // of its own.
    EXPECT_FALSE(written.last().environment.pythonVersion.has_value());
    EXPECT_EQ(section.pinButton()->text(), u"App default"_s);
}

TEST_F(PackageManagerDrawerTest, ShowsTheLockTheEditorWritesAndTheRestoreOfIt)
{
    PackageManagerSection& section = show();
    EXPECT_EQ(section.lockTitle()->text(), u"No version lock yet"_s);
    EXPECT_EQ(section.lockDetail()->text(), u"Locks automatically after the first run or install."_s);
    EXPECT_FALSE(section.updateLockButton()->isVisible());

    // The lock arrives through setSettings(), as a change made outside the drawer, and the section
    // has to follow it.
    PaperSettings locked = settings;
    // The detail line counts the locked requirements: two lines here give 2 packages.
    locked.environment.pythonLock = u"numpy==2.0.1\npandas==2.2.2"_s;
    // 120 seconds back reads as 2 minutes, and the moments the test itself takes do not change
    // that.
    locked.environment.pythonLockAt = Date::now().addingSeconds(-120);
    content->setSettings(locked);
    EXPECT_EQ(section.lockTitle()->text(), u"Exact versions locked"_s);
    EXPECT_EQ(section.lockDetail()->text(), u"2 packages · 2 min. ago"_s);
    ASSERT_TRUE(section.updateLockButton()->isVisible());
    QTest::mouseClick(section.updateLockButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.requests.last().force);
    EXPECT_TRUE(editor.requests.last().lock) << "the writer asked for the lock to be written";

    // Restoring the lock on another computer reports its phases.
    report(PackageInstallPhase::installing());
    EXPECT_EQ(section.statusLabel()->text(), u"Installing…"_s);
    // The drawer asked for no install here, so the reported phases alone show and hide the status.
    report(PackageInstallPhase::done());
    EXPECT_FALSE(section.statusLabel()->isVisible());
}

TEST_F(PackageManagerDrawerTest, ChoosesAnExternalEnvironmentAndShowsWhyAPickFails)
{
    PackageManagerSection& section = show();
    EXPECT_EQ(section.environmentButton()->text(), u"Managed"_s);
    EXPECT_FALSE(section.pickErrorLabel()->isVisible());

    // This path is not among the machine's runnable folders, so no interpreter is found and the
    // section shows the reason.
    drawer->picked = u"/nothing"_s;
    menuItem(section.environmentButton(), u"External Python / venv…"_s)->trigger();
    EXPECT_TRUE(section.pickErrorLabel()->isVisible());
    EXPECT_TRUE(section.pickErrorLabel()->text().contains(u"No runnable python3 there"_s));

    // Now the folder resolves to /venv/bin/python3, and the earlier error is gone even before the
    // interpreter has been probed.
    machine.runnable = {u"/venv"_s};
    drawer->picked = u"/venv"_s;
    menuItem(section.environmentButton(), u"External Python / venv…"_s)->trigger();
    EXPECT_FALSE(section.pickErrorLabel()->isVisible());
    // The probe waits until it is answered with a version; the button text is checked after that.
    machine.answer(0, u"3.12.4"_s);
    EXPECT_EQ(section.environmentButton()->text(), u"External"_s);
    EXPECT_TRUE(section.environmentDetail()->isVisible());
    EXPECT_TRUE(menuItem(section.environmentButton(), u"External Python / venv…"_s)->isChecked());

    // Going back to the managed environment also hides the detail line of the external one.
    menuItem(section.environmentButton(), u"Managed by Lumivarka"_s)->trigger();
    EXPECT_EQ(section.environmentButton()->text(), u"Managed"_s);
    EXPECT_FALSE(section.environmentDetail()->isVisible());
}

// Runs the drawer against the real EditorPackageStatus, so requests and answers pass through it
// and the test ends the runtime's work by hand.
TEST_F(PackageManagerDrawerTest, ListsAndInstallsThroughThePapersEditor)
{
    settings.packages.python = {u"requests"_s};
    ScriptedPackageRuntime runtime;
    // The manifest is bound as a constant taken from the settings, so the packages must be filled
    // in before this line.
    EditorPackageStatus answers(
        Binding<PackageManifest>::constant(settings.packages), Binding<ComputeEnvironment>::constant({}), runtime);
    // Has to happen before show(), which passes this pointer to the content it builds.
    requestsTo = &answers;

    PackageManagerSection& section = show();
    // Can be connected only now, because show() creates the content. The listing already asked for
    // is still held by the runtime, so its answer is not missed.
    QObject::connect(
        &answers, &EditorPackageStatus::statusChanged, content.get(), &PackageManagerContent::receiveStatus);
    ASSERT_EQ(runtime.listings.size(), 1) << "showing the drawer asks the editor, which reads the environment";
    runtime.list(0, {});
    EXPECT_EQ(section.titleLabel()->text(), u"Python · 0 installed"_s);
    ASSERT_TRUE(section.installCountButton()->isVisible());

    QTest::mouseClick(section.installCountButton(), Qt::LeftButton);
    ASSERT_EQ(runtime.installs.size(), 1);
    EXPECT_EQ(section.statusLabel()->text(), u"Installing…"_s);
    const QString failure = ComputeError::packageInstall(u"requests"_s, u"network unreachable"_s).message();
    // Ends the install with the same error whose message was built above, so the tooltip must
    // carry that message unchanged.
    runtime.installs[0].done(std::unexpected(ComputeError::packageInstall(u"requests"_s, u"network unreachable"_s)));
    EXPECT_EQ(section.statusLabel()->toolTip(), failure);
    EXPECT_EQ(section.installCountButton()->text(), u"↓ Retry"_s);

    QTest::mouseClick(section.installCountButton(), Qt::LeftButton);
    ASSERT_EQ(runtime.installs.size(), 2);
    // The empty result stands for success. The saved row stays on show while the fresh listing is
    // still to come.
    runtime.installs[1].done({});
    EXPECT_FALSE(section.statusLabel()->isVisible());
    EXPECT_EQ(names(section), QStringList{u"requests"_s});
    ASSERT_EQ(runtime.listings.size(), 2) << "the install is followed by a fresh listing";
    // The second listing brings a dependency, idna, which raises the count to 2, and the version
    // shown in the row.
    runtime.list(1, {installedPackage(u"requests"_s, u"2.32.3"_s), installedPackage(u"idna"_s, u"3.7"_s, false)});
    EXPECT_EQ(section.titleLabel()->text(), u"Python · 2 installed"_s);
    EXPECT_EQ(section.rowViews()[0]->versionLabel()->text(), u"2.32.3"_s);
}

TEST_F(PackageManagerDrawerTest, InstallButtonsAreDisabledWithoutAnEditorThatInstalls)
{
    settings.packages.python = {u"numpy"_s};
    PackageManagerSection& section = show();
    list({});
    // Availability is withdrawn after the listing, so buttons that already exist must be disabled
    // too.
    content->setInstallsAvailable(false);
    EXPECT_FALSE(section.installCountButton()->isEnabled());
    EXPECT_FALSE(section.rowViews()[0]->installButton()->isEnabled());
    // Asks the content directly, past the disabled buttons: it must refuse by itself, sending
    // nothing and leaving the phase as it was.
    content->requestInstall(ComputeLanguage::python);
    EXPECT_TRUE(editor.installs.isEmpty());
    EXPECT_EQ(content->phase(ComputeLanguage::python), PackageInstallPhase::done()) << "the listing's, unchanged";
}

TEST_F(PackageManagerDrawerTest, SyncsAProjectFromTheEnvironmentMenu)
{
    // The project declares no dependencies, which is why its menu is expected to hold the sync
    // action and nothing else.
    PythonProject project;
    project.root = u"/work/alpha"_s;
    project.name = u"alpha"_s;
    machine.projects = {project};
    machine.uvPath = u"/opt/uv"_s;
    PackageManagerSection& section = show();
    // The project is a submenu titled with its name, so the loop looks up the entry and takes the
    // menu behind it.
    Q_EMIT section.environmentButton()->menu()->aboutToShow();
    QMenu* actions = nullptr;
    for (QAction* action : section.environmentButton()->menu()->actions()) {
        if (action->text() == u"alpha"_s)
            actions = action->menu();
    }
    ASSERT_NE(actions, nullptr);
    QStringList texts;
    for (QAction* action : actions->actions())
        texts.append(action->text());
    EXPECT_EQ(texts, QStringList{u"Sync Environment (uv sync)"_s}) << "no declared dependencies, nothing to install";
    actions->actions().constFirst()->trigger();
    // The uv run is held until finishUv(), which leaves time to check the progress text.
    ASSERT_EQ(machine.uvRuns.size(), 1);
    EXPECT_TRUE(section.projectStatusLabel()->isVisible());
    EXPECT_EQ(section.projectStatusLabel()->text(), u"Syncing alpha…"_s);
    // Exit status 1 without a timeout is a failure, and the tool's output is appended to the
    // message.
    machine.finishUv(0, RuntimeToolOutput{1, u"error: boom"_s, false});
    EXPECT_EQ(section.projectStatusLabel()->text(), u"Sync failed: error: boom"_s);
}

// With a focus on LaTeX there is no Python section, so the drawer shows its own note and must not
// ask the editor for anything.
TEST_F(PackageManagerDrawerTest, APaperWithoutCodeGetsANoteAndNoRequests)
{
    open(ComputeLanguage::latex);
    EXPECT_EQ(drawer->section(ComputeLanguage::python), nullptr);
    ASSERT_NE(drawer->emptyNote(), nullptr);
    EXPECT_EQ(drawer->emptyNote()->text(),
        u"This document doesn’t run code yet — add a code cell to create its environment."_s);
    EXPECT_TRUE(editor.requests.isEmpty());
}

} // namespace
