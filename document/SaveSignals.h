#pragma once

// The save-flush hooks: the user's save, close and quit gestures, and the app
// losing its active state, turned into notifications that every open paper
// observes, so that each paper's editors write their pending text and its
// save copy is brought up to date before the gesture takes effect.
//
// SaveFlushMonitor::install() is called when a document window is shown; the
// first call in the process installs, and every later call returns at once.
// From then on, for the life of the process:
//
//   gesture                                       isSpeculative  isClosing
//   Ctrl+S (with or without Shift)                false          false
//   Ctrl+W, Ctrl+Q                                false          true
//   a top-level window about to close             false          true
//   a menu of a menu bar opening                  true           false
//   the application about to quit, session end    false          true
//
// each posts paperExplicitSaveSignal (SaveFlushMonitor::postExplicitSave()),
// and the application leaving its active state posts
// applicationDidResignActive. Posts are synchronous, from an event filter on
// the application that sees the gesture before its target does, so every
// paper has flushed before the shortcut, the close or the menu acts. No event
// is consumed or changed. Context and pop-up menus post nothing.
//
// Main thread.

#include <QString>

namespace lumivarka {

namespace notifications {
// The application stopped being the active one. No object, no user info.
inline const QString applicationDidResignActive = QStringLiteral("applicationDidResignActive");
} // namespace notifications

class SaveFlushMonitor {
public:
    SaveFlushMonitor() = delete;

    // Installs the hooks once per process (see the header comment). Needs the
    // application object; without one nothing is installed.
    static void install();
    static bool isInstalled();

    // Posts paperExplicitSaveSignal, object none, user info "isSpeculative"
    // and "isClosing". The observers have run when it returns.
    static void postExplicitSave(bool isSpeculative, bool isClosing);
};

} // namespace lumivarka
