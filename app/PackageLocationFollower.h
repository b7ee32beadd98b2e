#pragma once

// PackageLocationFollower — notices when an open paper's package folder is
// moved or renamed by someone else (a file manager, a shell) and says where
// it went, so that the window's title, its sync and its saves follow it.
//
// It holds the folder open (an O_PATH descriptor): the kernel keeps that
// descriptor on the folder wherever it is moved on its file system, and
// /proc/self/fd names its place now. QFileSystemWatcher (inotify) on the
// folder and on the folder it lies in says when to look. A folder deleted,
// or moved to another file system (a copy and a delete), is not followed.
//
// This program's own saves replace the folder by another one (an exchange
// of two folders): while one is written, pause() stops the looking, and the
// saver calls follow() again with the path once it is written.
//
// Owned by the document controller, one per window. Main thread.

#include "platform/UniqueFd.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <optional>

namespace lumivarka {

class PackageLocationFollower final : public QObject {
    Q_OBJECT
public:
    explicit PackageLocationFollower(QObject* parent = nullptr);

    // Follows the package at `path` from now on; none follows nothing.
    void follow(const std::optional<QString>& path);
    void pause();
    bool isPaused() const { return m_paused; }

    // Looks now (as a notice does).
    void check();

    // The place of the folder that `fd` holds open; none when it was deleted
    // or cannot be told.
    static std::optional<QString> placeOf(int fd);

Q_SIGNALS:
    void moved(const QString& newPath);

private:
    void watch();

    QFileSystemWatcher m_watcher;
    UniqueFd m_folder;
    QString m_path;
    bool m_paused = false;
};

} // namespace lumivarka
