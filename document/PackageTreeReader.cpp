#include "document/PackageTreeReader.h"

#include "document/FolderReading.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

class TreeReader {
public:
    TreeReader(const QString& rootPath, const PackageReadLimits& limits)
        : m_rootPath(rootPath)
        , m_limits(limits)
    {
    }

    std::expected<PackageNodePtr, FileError> read()
    {
        const QByteArray encoded = QFile::encodeName(m_rootPath);
        // The root may be a link the user chose; members below it never are followed.
        UniqueFd fd(::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0)
            return std::unexpected(FileError::fromReadErrno(errno, m_rootPath));
        struct stat info { };
        if (::fstat(fd.get(), &info) != 0)
            return std::unexpected(FileError::fromReadErrno(errno, m_rootPath));
        const QString name = rootName();
        if (S_ISREG(info.st_mode))
            return readFile(fd, name, m_rootPath);
        if (!S_ISDIR(info.st_mode))
            return std::unexpected(FileError{.code = FileError::Code::readCorruptFile, .path = m_rootPath});
        return readDirectory(std::move(fd), name, m_rootPath, QByteArray(), 0);
    }

private:
    QString rootName() const
    {
        QStringView path = m_rootPath;
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        return path.mid(path.lastIndexOf(u'/') + 1).toString();
    }

    FileError tooLarge(const QString& path) const
    {
        return FileError{.code = FileError::Code::readTooLarge, .path = path};
    }

    FileError failure(const folders::ReadFailure& failure, const QString& path) const
    {
        return failure.isOverBudget() ? tooLarge(path) : FileError::fromReadErrno(failure.error, path);
    }

    std::expected<PackageNodePtr, FileError> readFile(const UniqueFd& fd, const QString& name, const QString& path)
    {
        std::expected<QByteArray, folders::ReadFailure> contents
            = folders::readToEnd(fd.get(), m_limits.maxTotalBytes - m_totalBytes);
        if (!contents)
            return std::unexpected(failure(contents.error(), path));
        m_totalBytes += contents->size();
        return PackageNode::makeRegularFile(std::move(*contents), name);
    }

    std::expected<PackageNodePtr, FileError> readDirectory(
        UniqueFd fd, const QString& name, const QString& path, const QByteArray& diskPath, int depth)
    {
        std::expected<QList<QByteArray>, folders::ReadFailure> entries
            = folders::entryNames(fd.get(), std::max<qsizetype>(m_limits.maxItems - m_items, 0));
        if (!entries)
            return std::unexpected(failure(entries.error(), path));

        PackageNodePtr node = PackageNode::makeDirectory(name);
        QList<QByteArray> undecoded;
        for (const QByteArray& rawName : *entries) {
            const std::optional<QString> childName = folders::decodedName(rawName);
            if (!childName) {
                undecoded.append(rawName);
                continue;
            }
            const QString childPath = path + u'/' + *childName;
            if (++m_items > m_limits.maxItems)
                return std::unexpected(tooLarge(childPath));

            const QByteArray childDiskPath = joined(diskPath, rawName);
            std::expected<PackageNodePtr, FileError> child
                = readMember(fd.get(), rawName, *childName, childPath, childDiskPath, depth);
            if (!child && isOverLimits(child.error()))
                return std::unexpected(std::move(child.error()));
            if (!child)
                child = unread(fd.get(), rawName, childDiskPath, std::move(child.error()), *childName);
            if (*child)
                node->addChild(std::move(*child));
        }
        // After the names that decode, so that a stand-in never takes the
        // place of a real name.
        for (const QByteArray& rawName : undecoded) {
            const QString standIn = freeName(*node, QString::fromUtf8(rawName));
            if (++m_items > m_limits.maxItems)
                return std::unexpected(tooLarge(path + u'/' + standIn));
            FileError why{.code = FileError::Code::readCorruptFile, .path = path + u'/' + standIn};
            node->addChild(unread(fd.get(), rawName, joined(diskPath, rawName), std::move(why), standIn));
        }
        return node;
    }

    // The package's byte or item budget ran out: the read stops, as any
    // member after it could not be read either.
    static bool isOverLimits(const FileError& error)
    {
        return error.code == FileError::Code::readTooLarge && error.reason.isEmpty();
    }

    static QByteArray joined(const QByteArray& diskPath, const QByteArray& rawName)
    {
        return diskPath.isEmpty() ? rawName : diskPath + '/' + rawName;
    }

    // `name`, or it numbered, so that it is a valid name not yet in `folder`.
    static QString freeName(const PackageNode& folder, QString name)
    {
        name.replace(QChar(u'\0'), QChar::ReplacementCharacter);
        if (!PackageNode::isValidName(name))
            name = QString(QChar::ReplacementCharacter);
        QString free = name;
        for (int number = 2; folder.child(free); ++number)
            free = name + u" ("_s + QString::number(number) + u')';
        return free;
    }

    static PackageNodePtr unread(
        int parent, const QByteArray& rawName, QByteArray diskPath, FileError why, const QString& name)
    {
        struct stat info { };
        const quint32 type = ::fstatat(parent, rawName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            ? quint32(info.st_mode & S_IFMT)
            : 0;
        return PackageNode::makeUnread(std::move(diskPath), type, std::move(why), name);
    }

    // Null for an item that went away while the folder was read.
    std::expected<PackageNodePtr, FileError> readMember(int parent, const QByteArray& rawName, const QString& name,
        const QString& path, const QByteArray& diskPath, int depth)
    {
        struct stat info { };
        if (::fstatat(parent, rawName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return PackageNodePtr(); // gone since the folder was listed
            return std::unexpected(FileError::fromReadErrno(errno, path));
        }
        if (S_ISLNK(info.st_mode))
            return readLink(parent, rawName, name, path);
        const bool isDirectory = S_ISDIR(info.st_mode);
        // Pipes, sockets and devices are never opened: a pipe would block the read.
        if (!isDirectory && !S_ISREG(info.st_mode))
            return PackageNode::makeSpecial(quint32(info.st_mode & S_IFMT), name);
        if (isDirectory && depth + 1 > m_limits.maxDepth)
            return std::unexpected(FileError{.code = FileError::Code::readTooDeep, .path = path});

        const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (isDirectory ? O_DIRECTORY : 0);
        UniqueFd fd(::openat(parent, rawName.constData(), flags));
        if (fd.get() < 0) {
            // Gone, or replaced by a link or something else, since it was
            // looked at: never followed, and read again at the next open.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT || errno == ENXIO)
                return PackageNodePtr();
            return std::unexpected(FileError::fromReadErrno(errno, path));
        }
        struct stat opened { };
        if (::fstat(fd.get(), &opened) != 0)
            return std::unexpected(FileError::fromReadErrno(errno, path));
        if (isDirectory) {
            if (!S_ISDIR(opened.st_mode))
                return PackageNodePtr();
            return readDirectory(std::move(fd), name, path, diskPath, depth + 1);
        }
        if (!S_ISREG(opened.st_mode))
            return PackageNodePtr();
        return readFile(fd, name, path);
    }

    std::expected<PackageNodePtr, FileError> readLink(
        int parent, const QByteArray& rawName, const QString& name, const QString& path)
    {
        std::expected<QByteArray, folders::ReadFailure> target
            = folders::readLinkAt(parent, rawName, m_limits.maxTotalBytes - m_totalBytes);
        if (!target) {
            if (target.error().error == ENOENT || target.error().error == EINVAL)
                return PackageNodePtr(); // gone, or no longer a link
            return std::unexpected(failure(target.error(), path));
        }
        m_totalBytes += target->size();
        return PackageNode::makeSymbolicLink(std::move(*target), name);
    }

    QString m_rootPath;
    PackageReadLimits m_limits;
    qint64 m_totalBytes = 0;
    qsizetype m_items = 0;
};

} // namespace

std::expected<PackageNodePtr, FileError> readPackageTree(const QString& path, const PackageReadLimits& limits)
{
    if (path.isEmpty())
        return std::unexpected(FileError{.code = FileError::Code::readNoSuchFile, .path = path});
    return TreeReader(path, limits).read();
}

QStringList unreadItemPaths(const PackageNode& root)
{
    QStringList paths;
    QList<std::pair<const PackageNode*, QString>> pending{{&root, QString()}};
    while (!pending.isEmpty()) {
        const auto [folder, prefix] = pending.takeLast();
        for (auto it = folder->children().cbegin(); it != folder->children().cend(); ++it) {
            if (it.value()->isUnread())
                paths.append(prefix + it.key());
            else if (it.value()->isDirectory())
                pending.append({it.value().get(), prefix + it.key() + u'/'});
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace lumivarka
