#include "document/PackageTreeReader.h"

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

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
            return readFile(fd, info, name, m_rootPath);
        if (!S_ISDIR(info.st_mode))
            return std::unexpected(FileError{.code = FileError::Code::readCorruptFile, .path = m_rootPath});
        return readDirectory(std::move(fd), name, m_rootPath, 0);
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

    std::expected<PackageNodePtr, FileError> readFile(
        const UniqueFd& fd, const struct stat& info, const QString& name, const QString& path)
    {
        const qint64 remaining = m_limits.maxTotalBytes - m_totalBytes;
        if (info.st_size > remaining)
            return std::unexpected(tooLarge(path));
        QByteArray contents;
        contents.reserve(qsizetype(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return std::unexpected(FileError::fromReadErrno(errno, path));
            }
            if (count == 0)
                break;
            // The file may have grown since it was measured.
            if (contents.size() + count > remaining)
                return std::unexpected(tooLarge(path));
            contents.append(buffer, count);
        }
        m_totalBytes += contents.size();
        return PackageNode::makeRegularFile(std::move(contents), name);
    }

    std::expected<PackageNodePtr, FileError> readDirectory(
        UniqueFd fd, const QString& name, const QString& path, int depth)
    {
        const int descriptor = fd.get();
        UniqueDir dir(::fdopendir(descriptor));
        if (!dir)
            return std::unexpected(FileError::fromReadErrno(errno, path));
        fd.release();

        PackageNodePtr node = PackageNode::makeDirectory(name);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    return std::unexpected(FileError::fromReadErrno(errno, path));
                break;
            }
            const QByteArray rawName(entry->d_name);
            if (rawName == "." || rawName == "..")
                continue;
            const QString childName = QString::fromUtf8(rawName);
            const QString childPath = path + u'/' + childName;
            if (childName.toUtf8() != rawName)
                return std::unexpected(FileError{.code = FileError::Code::readCorruptFile, .path = childPath});
            if (++m_items > m_limits.maxItems)
                return std::unexpected(tooLarge(childPath));

            std::expected<PackageNodePtr, FileError> child
                = readMember(descriptor, rawName, childName, childPath, depth);
            if (!child)
                return std::unexpected(std::move(child.error()));
            if (*child)
                node->addChild(std::move(*child));
        }
        return node;
    }

    // Null for an item that is left out (links and special files).
    std::expected<PackageNodePtr, FileError> readMember(
        int parent, const QByteArray& rawName, const QString& name, const QString& path, int depth)
    {
        struct stat info { };
        if (::fstatat(parent, rawName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return PackageNodePtr(); // gone since the folder was listed
            return std::unexpected(FileError::fromReadErrno(errno, path));
        }
        const bool isDirectory = S_ISDIR(info.st_mode);
        if (!isDirectory && !S_ISREG(info.st_mode))
            return PackageNodePtr();
        if (isDirectory && depth + 1 > m_limits.maxDepth)
            return std::unexpected(tooLarge(path));

        const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (isDirectory ? O_DIRECTORY : 0);
        UniqueFd fd(::openat(parent, rawName.constData(), flags));
        if (fd.get() < 0) {
            // Replaced by a link, or by something else, since it was looked at.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)
                return PackageNodePtr();
            return std::unexpected(FileError::fromReadErrno(errno, path));
        }
        struct stat opened { };
        if (::fstat(fd.get(), &opened) != 0)
            return std::unexpected(FileError::fromReadErrno(errno, path));
        if (isDirectory) {
            if (!S_ISDIR(opened.st_mode))
                return PackageNodePtr();
            return readDirectory(std::move(fd), name, path, depth + 1);
        }
        if (!S_ISREG(opened.st_mode))
            return PackageNodePtr();
        return readFile(fd, opened, name, path);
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

} // namespace lumivarka
