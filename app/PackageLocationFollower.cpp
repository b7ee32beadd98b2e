#include "app/PackageLocationFollower.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace lumivarka {

using namespace Qt::StringLiterals;

PackageLocationFollower::PackageLocationFollower(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PackageLocationFollower::check);
}

void PackageLocationFollower::follow(const std::optional<QString>& path)
{
    m_paused = false;
    m_folder = UniqueFd();
    m_path.clear();
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!path)
        return;
    m_path = QDir::cleanPath(QFileInfo(*path).absoluteFilePath());
    m_folder = UniqueFd(::open(QFile::encodeName(m_path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    watch();
}

void PackageLocationFollower::pause()
{
    m_paused = true;
}

void PackageLocationFollower::watch()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (m_path.isEmpty())
        return;
    m_watcher.addPaths({m_path, QFileInfo(m_path).absolutePath()});
}

std::optional<QString> PackageLocationFollower::placeOf(int fd)
{
    if (fd < 0)
        return std::nullopt;
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    const QString place = QFile::decodeName(QByteArray(buffer, length));
    // The kernel's mark of a deleted folder; a real name could end so too,
    // but then the folder is there under it.
    if (place.endsWith(u" (deleted)"_s) && !QFileInfo::exists(place))
        return std::nullopt;
    if (!place.startsWith(u'/'))
        return std::nullopt;
    return place;
}

void PackageLocationFollower::check()
{
    if (m_paused || !m_folder.isValid())
        return;
    const std::optional<QString> place = placeOf(m_folder.get());
    if (!place || *place == m_path)
        return;
    // A folder stands at the old place again: the package was replaced there
    // (a sync client writes a new copy beside it and swaps it in), not moved.
    if (QFileInfo(m_path).isDir()) {
        m_folder = UniqueFd(::open(QFile::encodeName(m_path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return;
    }
    m_path = *place;
    watch();
    Q_EMIT moved(m_path);
}

} // namespace lumivarka
