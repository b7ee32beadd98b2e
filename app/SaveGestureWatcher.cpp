/*
 * Posts save-flush signals from one event filter on the application and from a few of the
 * application's own signals. install() makes the filter once and connects quitting, state changes
 * and session saving to it. The filter looks at shortcut overrides, closing windows and menus
 * being shown, then lets the event go on. It remembers the last shortcut and receiver, so that one
 * key press passing through several widgets posts once.
 */
#include "app/SaveGestureWatcher.h"

#include "document/SaveSignals.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <optional>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace lumivarka {

namespace {

bool& installedFlag()
{
    static bool installed = false;
    return installed;
}

// The signal a key combination stands for, if any: Ctrl with S, W or Q. Other
// modifiers are not looked at, so Ctrl+Shift+S saves too.
std::optional<bool> closingForShortcut(const QKeyEvent& event)
{
    if (!event.modifiers().testFlag(Qt::ControlModifier))
        return std::nullopt;
    // The value tells whether the gesture also closes: Ctrl+S gives false, Ctrl+W and Ctrl+Q give
    // true. No value means nothing is posted.
    switch (event.key()) {
    case Qt::Key_S:
        return false;
    case Qt::Key_W:
    case Qt::Key_Q:
        return true;
    default:
        return std::nullopt;
    }
}

// A menu that drops down from a menu bar.
bool isMenuBarMenu(const QMenu& menu)
{
    const QAction* action = menu.menuAction();
    if (action == nullptr)
        return false;
    // A menu bar that holds the menu is among the objects its action was added to. A submenu is
    // held by another menu, so it does not count.
    const QList<QObject*> holders = action->associatedObjects();
    return std::ranges::any_of(holders, [](QObject* holder) { return qobject_cast<QMenuBar*>(holder) != nullptr; });
}

class SaveFlushFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // A key that triggers a shortcut may never arrive as a key press; the override comes
        // before shortcuts are matched.
        case QEvent::ShortcutOverride:
            handleShortcutOverride(watched, *static_cast<QKeyEvent*>(event));
            break;
        case QEvent::Close:
            // Dialogs, tool windows and pop-ups are windows too, but of another type, so closing
            // them posts nothing.
            if (const auto* widget = qobject_cast<QWidget*>(watched);
                widget != nullptr && widget->isWindow() && widget->windowType() == Qt::Window) {
                SaveFlushMonitor::postExplicitSave(false, true);
            }
            break;
        case QEvent::Show:
            if (const auto* menu = qobject_cast<QMenu*>(watched); menu != nullptr && isMenuBarMenu(*menu))
                SaveFlushMonitor::postExplicitSave(true, false);
            break;
        default:
            break;
        }
        return false;
    }

    void applicationStateChanged(Qt::ApplicationState state)
    {
        // Only leaving the active state posts: active to inactive does, a further step from
        // inactive to hidden does not.
        const bool wasActive = m_lastState == Qt::ApplicationActive;
        m_lastState = state;
        if (wasActive && state != Qt::ApplicationActive)
            NotificationCenter::defaultCenter().post(notifications::applicationDidResignActive);
    }

private:
    void handleShortcutOverride(QObject* receiver, const QKeyEvent& event)
    {
        // An override nobody accepts travels up from the focus widget
        // through its parents: one gesture, seen once.
        const bool travelling = &event == m_lastShortcut && isAncestor(receiver, m_lastReceiver);
        // Recorded for a travelling event too, so that the next parent is compared with the latest
        // receiver.
        m_lastShortcut = &event;
        m_lastReceiver = receiver;
        if (travelling)
            return;
        if (const std::optional<bool> closing = closingForShortcut(event))
            SaveFlushMonitor::postExplicitSave(false, *closing);
    }

    static bool isAncestor(const QObject* candidate, const QObject* of)
    {
        // Starts at the parent, so an object is not its own ancestor: a second press on the same
        // widget counts as a new gesture even if its event has the same address.
        for (const QObject* parent = of ? of->parent() : nullptr; parent != nullptr; parent = parent->parent()) {
            if (parent == candidate)
                return true;
        }
        return false;
    }

    const QKeyEvent* m_lastShortcut = nullptr; // compared, never used
    // Becomes null when the receiver is destroyed; isAncestor() then answers false.
    QPointer<QObject> m_lastReceiver;
    Qt::ApplicationState m_lastState = Qt::ApplicationInactive;
};

} // namespace

void SaveGestureWatcher::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (installedFlag() || application == nullptr)
        return;
    // Set only once an application exists, so a call made too early does not block a later one.
    installedFlag() = true;

    auto* filter = new SaveFlushFilter(application);
    application->installEventFilter(filter);
    QObject::connect(
        application, &QCoreApplication::aboutToQuit, filter, [] { SaveFlushMonitor::postExplicitSave(false, true); });
    if (auto* gui = qobject_cast<QGuiApplication*>(application)) {
        // Takes over the present state; otherwise an application that is already active would
        // count as inactive, and its first loss of focus would post nothing.
        filter->applicationStateChanged(QGuiApplication::applicationState());
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, filter,
            [filter](Qt::ApplicationState state) { filter->applicationStateChanged(state); });
#if QT_CONFIG(sessionmanager)
        QObject::connect(gui, &QGuiApplication::commitDataRequest, filter,
            [](QSessionManager&) { SaveFlushMonitor::postExplicitSave(false, true); });
#endif
    }
}

bool SaveGestureWatcher::isInstalled()
{
    return installedFlag();
}

} // namespace lumivarka
