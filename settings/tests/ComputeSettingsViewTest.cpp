/*
 * Drives the compute settings pane against a made-up machine in a temporary folder, where shell
 * scripts stand in for Python and files under the environments folder stand in for installed
 * packages. The fixture points one runtime resolution at that folder and shares it between the
 * installer, the pane and the worker preparation, so a choice made in the pane shows up in what
 * the next worker would run. Two other records are checked alongside: the preference written, and
 * the notifications posted through the fixture's own centre. Probes and listings finish on the
 * thread pool, so the tests wait for those results.
 */
#include "settings/SettingsComputePanes.h"

#include "compute/ComputeRuntimePreference.h"
#include "editor/EditorNotifications.h"
#include "formkit/CapsuleSegmentedControl.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "runtime/PythonResolver.h"
#include "runtime/UvWorkerPreparation.h"
#include "settings/StatusRow.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Doubles as a folder name: the environments folder holds one folder named by this id and another
// with the prefix "data-".
const QString paper = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s;

// Creates the missing parent folders first, since opening a file for writing does not create them.
// It returns nothing because ASSERT_TRUE can only be used in a void function. A failed assertion
// here ends this function but not the test that called it.
void writeExecutable(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// The pane with its file chooser answered by the test.
class PickingComputeView final : public ComputeSettingsView {
public:
    using ComputeSettingsView::ComputeSettingsView;
    // The answer handed back by chooseExecutable. It is empty until a test sets it, so it has to
    // be set before the menu action that asks for a file is triggered.
    std::optional<QString> picked;
    QStringList messages;

protected:
    std::optional<QString> chooseExecutable(const QString& message) override
    {
        messages << message;
        return picked;
    }
};

class ComputeSettingsViewTest : public ::testing::Test {
protected:
    // The folders, the worker script and the only system Python candidate lie inside m_folder, so
    // the expected paths can be written out exactly. The scripts are in place before the installer
    // and the view are made, because both work from this resolution.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_preferences = std::make_unique<PreferencesStore>(m_folder.path() + u"/prefs.ini"_s);
        RuntimeResolution resolution;
        resolution.preferences = m_preferences.get();
        resolution.dataFolder = m_folder.path() + u"/data/Lumivarka"_s;
        resolution.homeFolder = m_folder.path() + u"/home"_s;
        resolution.temporaryFolder = m_folder.path() + u"/tmp"_s;
        resolution.resourceFolder = m_folder.path() + u"/share"_s;
        writeExecutable(resolution.resourceFolder + u"/workers/lumivarka_worker.py"_s, "print('worker')\n");
        writeExecutable(m_folder.path() + u"/usr/bin/python3"_s, "#!/bin/sh\necho 3.11.2\n");
        resolution.systemPythonCandidates = {m_folder.path() + u"/usr/bin/python3"_s};
        m_installer = std::make_unique<ManagedRuntimeInstaller>(resolution, ManagedRuntimeEndpoints{});
        // Keeps just the object of each notification, as text. One posted without an object is
        // recorded as an empty string, so the list tells a change to "python" from a change that
        // names no single engine.
        m_posted = m_center.addObserver(notifications::paperComputeRuntimeConfigurationChanged,
            [this](const Notification& notification) { m_notifications << notification.object.toString(); });
        m_view = std::make_unique<PickingComputeView>(*m_installer, *m_preferences, m_center);
        m_view->resize(640, 600);
    }

    void TearDown() override
    {
        // The installer's probes and the pane's listing run on the thread
        // pool with this test's preferences and folders: they end first.
        m_view.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Matches the whole visible text, including the ellipsis character in "Choose your own…". It
    // gives null when nothing matches, so callers assert on the result before triggering it.
    QAction* menuAction(QToolButton* button, const QString& text)
    {
        for (QAction* action : button->menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder goes last. The installer and view hold
    // on to things declared above them, and the observation is declared after the centre it
    // belongs to; keep that order when adding members.
    QTemporaryDir m_folder;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<ManagedRuntimeInstaller> m_installer;
    NotificationCenter m_center;
    NotificationCenter::Observation m_posted;
    QStringList m_notifications;
    std::unique_ptr<PickingComputeView> m_view;
};

TEST_F(ComputeSettingsViewTest, ChoosingAnInterpreterChangesThePapersRuntime)
{
    // Written before the pane shows: its probes start programs on other threads, and a child
    // started while this file is open for writing holds it open until it runs its program,
    // so that running this one could fail as busy.
    const QString chosen = m_folder.path() + u"/home/lab/envs/stats/bin/python3"_s;
    writeExecutable(chosen, "#!/bin/sh\necho 3.12.4\n");
    m_view->show();
    const UvWorkerPreparation preparation(m_installer->resolution());
    // The starting point: with no custom path stored, the worker runs on the system candidate.
    // Without this check the later comparison could pass even if the choice had changed nothing.
    const auto before = preparation.prepare(paper, {});
    ASSERT_TRUE(before) << before.error().message().toStdString();
    EXPECT_EQ(before->executable, m_folder.path() + u"/usr/bin/python3"_s);

    m_view->picked = chosen;
    QAction* choose = menuAction(m_view->pythonMenuButton(), u"Choose your own…"_s);
    ASSERT_TRUE(choose);
    choose->trigger();

    EXPECT_EQ(m_preferences->stringValue(customPythonPathKey), chosen);
    EXPECT_EQ(m_notifications, QStringList{u"python"_s}) << "open papers drop their Python worker";
    // The home folder is shortened to "~" and the middle of the path to "…", so
    // home/lab/envs/stats/bin/python3 keeps only its last two parts.
    EXPECT_EQ(m_view->pythonMenuButton()->text(), u"~/…/bin/python3"_s);
    const auto after = preparation.prepare(paper, {});
    ASSERT_TRUE(after) << after.error().message().toStdString();
    EXPECT_EQ(after->executable, chosen) << "the paper's next worker runs on the chosen Python";

    QAction* managed = menuAction(m_view->pythonMenuButton(), u"Lumivarka-managed"_s);
    ASSERT_TRUE(managed);
    managed->trigger();
    // Going back to the managed Python clears the stored path, and resolution falls through to the
    // system candidate again. That is a second change, hence two notifications in total.
    EXPECT_EQ(m_preferences->stringValue(customPythonPathKey), QString());
    EXPECT_EQ(PythonResolver(m_installer->resolution()).python(), m_folder.path() + u"/usr/bin/python3"_s);
    EXPECT_EQ(m_notifications.size(), 2);

    // The probe of the chosen Python finds no uv: the row says so and offers it.
    EXPECT_TRUE(lumivarka::testing::spinUntil(
        [&] { return !std::holds_alternative<RuntimeStatus::Checking>(m_view->pythonRow()->status().state); }));
    EXPECT_EQ(m_view->pythonRow()->status().action, RuntimeAction::installUV);
    EXPECT_TRUE(m_view->pythonRow()->textLabel()->text().contains(u"uv is missing"_s));
}

TEST_F(ComputeSettingsViewTest, RemovingAnEnvironmentShutsItsEngineDownFirst)
{
    const QString envs = m_installer->resolution().envsFolder();
    // The paper gets an environment folder and a separate data folder. The pane lists them as one
    // stored environment, and deleting that entry has to remove both.
    writeExecutable(envs + u'/' + paper + u"/bin/python3"_s, QByteArray(4096, 'x'));
    writeExecutable(envs + u"/data-"_s + paper + u"/table.csv"_s, "a,b\n");
    // The observer samples the disk at the moment the notification arrives. Checking after the
    // click could not show the order, since the folder is gone by then in either case.
    bool folderThereAtShutdown = false;
    auto watch = m_center.addObserver(notifications::paperComputeRuntimeConfigurationChanged,
        [&](const Notification&) { folderThereAtShutdown = QFileInfo::exists(envs + u'/' + paper); });

    m_view->show();
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return m_view->storedEnvironments().has_value(); }));
    ASSERT_EQ(m_view->storedEnvironments()->size(), 1);
    auto* summary = m_view->storageSection()->findChild<QPushButton*>(u"storageSummary"_s);
    ASSERT_TRUE(summary);
    QTest::mouseClick(summary, Qt::LeftButton);
    QPushButton* remove = nullptr;
    // Several buttons in the section may share the text "Delete", so the start of the tooltip
    // picks out the one for the environment.
    for (QPushButton* button : m_view->storageSection()->findChildren<QPushButton*>())
        if (button->text() == u"Delete" && button->toolTip().startsWith(u"Safe: the environment"_s))
            remove = button;
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);

    EXPECT_TRUE(folderThereAtShutdown) << "engines end before their folder goes";
    EXPECT_FALSE(QFileInfo::exists(envs + u'/' + paper));
    EXPECT_FALSE(QFileInfo::exists(envs + u"/data-"_s + paper));
    EXPECT_EQ(m_view->reclaimError(), std::nullopt);
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return m_view->storedEnvironments()->isEmpty(); }));
    EXPECT_TRUE(m_view->storageSection()->findChildren<QLabel*>().isEmpty())
        << "no Storage heading when nothing is stored";
}

TEST_F(ComputeSettingsViewTest, TheEngineChoiceHidesTheNativeRows)
{
    m_view->show();
    EXPECT_EQ(m_view->engineControl()->selection(), 0);
    EXPECT_TRUE(m_view->pythonRow()->isVisibleTo(m_view.get()));
    // The segments are parts of one widget, not buttons of their own, so the click is aimed at the
    // centre of segment 1. Segment 0 is the native choice that brings the rows back below.
    QTest::mouseClick(
        m_view->engineControl(), Qt::LeftButton, {}, m_view->engineControl()->segmentRect(1).center().toPoint());
    EXPECT_EQ(m_preferences->stringValue(computeRuntimePreferenceKey), u"web"_s);
    // Exactly one notification with an empty object, in contrast to the "python" posted when only
    // the interpreter changes.
    EXPECT_EQ(m_notifications, QStringList{QString()}) << "every paper restarts its runtime";
    EXPECT_FALSE(m_view->pythonRow()->isVisibleTo(m_view.get()));
    EXPECT_FALSE(m_view->storageSection()->isVisibleTo(m_view.get()));
    QTest::mouseClick(
        m_view->engineControl(), Qt::LeftButton, {}, m_view->engineControl()->segmentRect(0).center().toPoint());
    EXPECT_TRUE(m_view->rRow()->isVisibleTo(m_view.get()));
}

} // namespace
