#pragma once

// The application-wide watcher that turns the user's save, close and quit
// gestures, and the app losing its active state, into the document layer's
// save-flush signals (document/SaveSignals.h has the table of gestures and
// the flags each one posts).
//
// SaveGestureWatcher::install() is called when a document window is shown;
// the first call in the process installs, and every later call returns at
// once. Posts are synchronous, from an event filter on the application that
// sees the gesture before its target does, so every paper has flushed before
// the shortcut, the close or the menu acts. No event is consumed or changed.
// Context and pop-up menus post nothing.
//
// Main thread.

namespace lumivarka {

class SaveGestureWatcher {
public:
    SaveGestureWatcher() = delete;

    // Installs the hooks once per process. Needs the application object;
    // without one nothing is installed.
    static void install();
    static bool isInstalled();
};

} // namespace lumivarka
