#pragma once

// The save-flush signals: the user's save, close and quit gestures, and the
// app losing its active state, turned into notifications that every open paper
// observes, so that each paper's editors write their pending text and its save
// copy is brought up to date before the gesture takes effect.
//
// The document layer only posts and observes them; which gestures post what
// is decided by the application's gesture watcher (app/SaveGestureWatcher.h):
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
// applicationDidResignActive. Posts are synchronous: every paper has flushed
// when the post returns.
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

    // Posts paperExplicitSaveSignal, object none, user info "isSpeculative"
    // and "isClosing". The observers have run when it returns.
    static void postExplicitSave(bool isSpeculative, bool isClosing);
};

} // namespace lumivarka
