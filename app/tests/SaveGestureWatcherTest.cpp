/*
 * Drives the save-gesture hooks with real key presses, window closes, menus and application state
 * changes, and checks what each one posts. SignalLog subscribes to the process-wide notification
 * center and turns each posting into a Signal, so a test creates the log, makes the gesture and
 * compares the list. Window plays the application's part and shows that a watched shortcut still
 * arrives, and that a close is announced before it is handled. The hooks outlive a single test, so
 * the fixture may install them again and again. The last test follows a gesture through to the
 * text that another thread reads from the document.
 */
#include "app/SaveGestureWatcher.h"
#include "document/SaveSignals.h"

#include "document/PaperDocument.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QThreadPool>

#include <thread>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The two flags of one posting. A flag the posting left out reads as false, because an empty
// QVariant converts to false.
struct Signal {
    bool isSpeculative = false;
    bool isClosing = false;

    // Lets whole lists be compared, so a test checks the number and order of postings together
    // with their flags.
    bool operator==(const Signal&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Signal's namespace. The
// flags print as 0 or 1.
void PrintTo(const Signal& signal, std::ostream* out)
{
    *out << "(speculative " << signal.isSpeculative << ", closing " << signal.isClosing << ")";
}

// Every paperExplicitSaveSignal posted while it lives.
class SignalLog {
public:
    // The callback captures this, so a log must stay where it was built; a copied or moved one
    // would still fill the first object's list.
    SignalLog()
        : m_observation(NotificationCenter::defaultCenter().addObserver(
            notifications::paperExplicitSaveSignal, [this](const Notification& notification) {
                signals.append({notification.userInfo.value(notifications::keys::isSpeculative).toBool(),
                    notification.userInfo.value(notifications::keys::isClosing).toBool()});
            }))
    {
    }

    QList<Signal> signals;

private:
    // Declared after the list, so it is destroyed first and the list is still alive while the
    // observation ends.
    NotificationCenter::Observation m_observation;
};

// A document window: a text field with focus, a menu bar, and a Save action
// on Ctrl+S that counts how often the shortcut reached it.
class Window : public QMainWindow {
public:
    Window()
    {
        setCentralWidget(editor);
        fileMenu = menuBar()->addMenu(u"File"_s);
        QAction* save = fileMenu->addAction(u"Save"_s);
        save->setShortcut(QKeySequence(u"Ctrl+S"_s));
        QObject::connect(save, &QAction::triggered, [this] { ++saves; });
        // The window gets the action as well as the menu, so the shortcut belongs to the window
        // and does not depend on the closed menu.
        addAction(save);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Taken before the base class handles the event: 1 means the posting came first, 0 that it
        // had not come yet, and -1 that no log was set.
        signalsBeforeClose = log ? log->signals.size() : -1;
        QMainWindow::closeEvent(event);
    }

    QLineEdit* editor = new QLineEdit;
    QMenu* fileMenu = nullptr;
    int saves = 0;
    // Not owned. A test that wants the count sets it before closing the window.
    SignalLog* log = nullptr;
    qsizetype signalsBeforeClose = -1;
};

// Returns void because ASSERT_TRUE needs it. A failed wait is recorded as a failure but leaves
// only this helper, not the test that called it.
void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace

class SaveGestureWatcherTest : public ::testing::Test {
protected:
    // Runs before every test in the process, so it relies on repeated installs adding nothing,
    // which InstallingAgainAddsNoSecondSetOfHooks checks.
    void SetUp() override { SaveGestureWatcher::install(); }
};

TEST_F(SaveGestureWatcherTest, ShortcutsPostTheirSignalAndStillReachTheApplication)
{
    Window window;
    showActive(window);
    window.editor->setFocus();

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QList<Signal> expected;
    };
    // An empty expected list means that nothing may be posted. The plain letters show that the key
    // alone is not enough, and Ctrl+X that the modifier alone is not enough.
    const Case cases[] = {
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, {{false, false}}},
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, {{false, false}}},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, {{false, true}}},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, {{false, true}}},
        {"S alone", Qt::Key_S, Qt::NoModifier, {}},
        {"Q alone", Qt::Key_Q, Qt::NoModifier, {}},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps one case's postings out of the next comparison.
        SignalLog log;
        QTest::keyClick(window.editor, c.key, c.modifiers);
        EXPECT_EQ(log.signals, c.expected);
    }
    // The window lives through all the cases, so these totals cover seven key presses: only plain
    // Ctrl+S matches the action, and only the two unmodified letters leave text.
    EXPECT_EQ(window.saves, 1) << "Ctrl+S still saved";
    EXPECT_EQ(window.editor->text(), u"sq"_s) << "plain keys still typed";
}

TEST_F(SaveGestureWatcherTest, AWindowAboutToCloseFlushesBeforeItCloses)
{
    Window window;
    SignalLog log;
    window.log = &log;
    showActive(window);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(log.signals, (QList<Signal>{{false, true}}));
    EXPECT_EQ(window.signalsBeforeClose, 1) << "posted before the window handled its close";

    // A pop-up or a child widget closing is no window closing.
    QLineEdit child(&window);
    child.close();
    EXPECT_EQ(log.signals.size(), 1);
}

TEST_F(SaveGestureWatcherTest, OnlyAMenuOfTheMenuBarPostsWhenItOpens)
{
    Window window;
    showActive(window);
    {
        SignalLog log;
        window.fileMenu->popup(window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.fileMenu));
        // Closed before the check, so a posting made on closing would show up as a second entry.
        window.fileMenu->close();
        EXPECT_EQ(log.signals, (QList<Signal>{{true, false}}));
    }
    {
        SignalLog log;
        QMenu context;
        context.addAction(u"Copy"_s);
        context.popup(window.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&context));
        context.close();
        EXPECT_TRUE(log.signals.isEmpty());
    }
}

TEST_F(SaveGestureWatcherTest, QuittingAndLosingTheActiveStatePost)
{
    {
        SignalLog log;
        // aboutToQuit is a private signal that cannot be emitted from here, so it is invoked by
        // name. The direct connection runs its slots before the call returns, and the application
        // keeps running.
        ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        EXPECT_EQ(log.signals, (QList<Signal>{{false, true}}));
    }
    int deactivations = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        notifications::applicationDidResignActive, [&](const Notification&) { ++deactivations; });
    Window window;
    showActive(window);
    // The count below needs the active state as its start: active to inactive gives 1, inactive to
    // hidden adds nothing, and active to inactive again gives 2.
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // The offscreen platform never leaves the active state by itself.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(deactivations, 1);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(deactivations, 1) << "only leaving the active state counts";
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(deactivations, 2);
}

TEST_F(SaveGestureWatcherTest, InstallingAgainAddsNoSecondSetOfHooks)
{
    // With the fixture's own call this makes three installs; one Ctrl+S must still give one
    // posting.
    SaveGestureWatcher::install();
    SaveGestureWatcher::install();
    EXPECT_TRUE(SaveGestureWatcher::isInstalled());
    Window window;
    showActive(window);
    SignalLog log;
    QTest::keyClick(window.editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log.signals.size(), 1);
}

// Every gesture makes the paper write the editor's pending text into the copy
// the save thread writes, before the gesture takes effect.
TEST_F(SaveGestureWatcherTest, EveryGestureFlushesThePendingTextIntoTheSaveCopy)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> gesture;
    };
    const Case cases[] = {
        {"Ctrl+S", [](Window& w) { QTest::keyClick(w.editor, Qt::Key_S, Qt::ControlModifier); }},
        {"Ctrl+W", [](Window& w) { QTest::keyClick(w.editor, Qt::Key_W, Qt::ControlModifier); }},
        {"closing the window", [](Window& w) { w.close(); }},
        {"opening the menu bar",
            [](Window& w) {
                w.fileMenu->popup(w.mapToGlobal(QPoint(10, 10)));
                w.fileMenu->close();
            }},
        {"the app losing its active state",
            [](Window&) {
                // Reports the active state first, so the inactive one counts as leaving it even
                // when an earlier test ended on inactive.
                Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
                Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
            }},
        {"quitting",
            [](Window&) { EXPECT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperDocument document(u"Saved.\n"_s, PaperSettings(), {}, {});
        // Brings the save copy up to the old text and lets background work and queued events
        // finish, so a late refresh cannot be mistaken for the gesture's flush.
        document.refreshSnapshotMirrorNow();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        // The editor: its text waits for a sync that has not run yet.
        const QString pending = u"Saved.\nTyped just now.\n"_s;
        // Serves as the connection's context object. It is declared after the document and so
        // destroyed before it, which ends the connection.
        const QObject editor;
        QObject::connect(
            &document, &PaperDocument::editorFlushRequested, &editor, [&] { document.setManuscript(pending); });
        Window window;
        showActive(window);
        window.editor->setFocus();
        c.gesture(window);

        // Stays empty if the document has no snapshot, and an empty optional never equals the
        // pending text, so that case fails too.
        std::optional<QString> mirrored;
        std::thread saveThread([&] {
            if (auto snapshot = document.snapshot())
                mirrored = snapshot->manuscript;
        });
        // The join blocks this thread, so nothing queued for its event loop can help the read, and
        // it makes reading mirrored afterwards free of a race.
        saveThread.join();
        EXPECT_EQ(mirrored, pending);
    }
}
