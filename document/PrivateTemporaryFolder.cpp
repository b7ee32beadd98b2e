/*
 * Picks a base folder and makes one subfolder in it that only the current user can enter. The
 * runtime folder must already pass isPrivateDirectory(); the cache folder is only the fallback,
 * and either way makePrivateFolder() makes or checks the last folder.
 */
#include "document/PrivateTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

bool isPrivateDirectory(const QString& path)
{
    struct stat info { };
    // lstat() does not follow a link, so a link to a directory fails the test below.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The mask 077 covers group and others: mode 0700 leaves 0, while 0750 leaves 050 and is
    // refused.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

std::expected<QString, FileError> makePrivateFolder(const QString& parent, const QString& name)
{
    const QString path = parent + u'/' + name;
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) == 0)
        return path;
    // Creating first and checking only on EEXIST leaves no gap between a test and the creation.
    if (errno != EEXIST)
        return std::unexpected(FileError::fromWriteErrno(errno, path));
    struct stat info { };
    if (::lstat(encoded.constData(), &info) != 0)
        return std::unexpected(FileError::fromWriteErrno(errno, path));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::unexpected(FileError{.code = FileError::Code::writeNoPermission, .path = path});
    // Runs after the owner and type checks, because chmod() follows links; mode 0755 leaves 055
    // here and is narrowed.
    if ((info.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        return std::unexpected(FileError::fromWriteErrno(errno, path));
    return path;
}

std::expected<QString, FileError> privateTemporaryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateDirectory(runtime))
        return makePrivateFolder(runtime, u"Lumivarka"_s);

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return std::unexpected(FileError{.code = FileError::Code::writeUnknown, .path = cache});
    const QString base = cache + u"/Lumivarka"_s;
    if (!QDir().mkpath(base))
        return std::unexpected(FileError{.code = FileError::Code::writeUnknown, .path = base});
    return makePrivateFolder(base, u"Temporary"_s);
}

} // namespace lumivarka
