#pragma once

// Showing a file in the desktop's file manager, selected, or in its previewer: the freedesktop
// FileManager1 interface (ShowItems) on the session bus, which the common
// file managers serve (and are started for). Where nothing answers there
// (no session bus, no file manager serving it, an error), the folder that
// holds the file is opened instead. Asynchronous: returns at once; the
// fallback runs from the event loop once the bus has answered. Main thread.

#include <QString>

#include <functional>

class QDBusConnection;

namespace lumivarka::desktop {

// Opens `folder` with the desktop's default application for folders (xdg-open).
void openFolder(const QString& folder);

void revealInFileManager(const QString& path, std::function<void(const QString& folder)> fallback = openFolder);
// The same over `bus` (tests give a bus of their own).
void revealInFileManager(
    const QString& path, const QDBusConnection& bus, std::function<void(const QString& folder)> fallback);

// Shows the file at `path` in the desktop's previewer: the file manager's
// preview window (org.gnome.NautilusPreviewer, ShowFile) on the session bus.
// Where none answers, `fallback` runs.
void previewFile(const QString& path, std::function<void()> fallback);
// The same over `bus`.
void previewFile(const QString& path, const QDBusConnection& bus, std::function<void()> fallback);

} // namespace lumivarka::desktop
