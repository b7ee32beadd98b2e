/*
 * Opens and reads the files inside a paper package folder. openPackageMember() walks down to a
 * member one folder at a time through descriptors and hands the last one to a QFile;
 * readPackageMember() builds on it and adds a size limit. looksLikePaperPackage() only checks that
 * names exist and opens no member.
 */
#include "quicklook/PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka::quicklook {

namespace {

std::unexpected<QString> systemError(int error)
{
    return std::unexpected(qt_error_string(error));
}

} // namespace

QString packageMemberPath(const QString& packagePath, QLatin1StringView member)
{
    return QDir(packagePath).filePath(member);
}

std::expected<void, QString> openPackageMember(QFile& file, const QString& packagePath, const QString& member)
{
    // The package folder itself is what the caller named, link or not.
    int descriptor = ::open(QFile::encodeName(packagePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return systemError(errno);
    // O_NOFOLLOW guards only the last name of a path, so each name gets its own openat().
    // "QuickLook/Preview.pdf" opens QuickLook as a folder, then Preview.pdf within it.
    const QList<QByteArray> steps = QFile::encodeName(member).split('/');
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QByteArray& step = steps[i];
        // An empty step comes from an empty member or from a leading, doubled or trailing slash.
        if (step.isEmpty() || step == "." || step == "..") {
            ::close(descriptor);
            return std::unexpected(u"the name %1 leads outside the package"_s.arg(member));
        }
        // A pipe opened without O_NONBLOCK waits for a writer that never comes.
        const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (i + 1 < steps.size() ? O_DIRECTORY : 0);
        const int next = ::openat(descriptor, step.constData(), flags);
        // Saved at once, because close() may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        if (next < 0)
            return error == ELOOP ? std::unexpected(u"%1 is a link"_s.arg(member)) : systemError(error);
        descriptor = next;
    }
    struct stat status { };
    // Asks the open descriptor, not the path, so the file checked is the very one that is read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::unexpected(u"%1 is not a regular file"_s.arg(member));
    }
    // With AutoCloseHandle the descriptor belongs to `file` once this succeeds; on failure it is
    // still ours to close.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::unexpected(file.errorString());
    }
    return {};
}

std::optional<QByteArray> readPackageMember(const QString& packagePath, QLatin1StringView member, qint64 limit)
{
    QFile file;
    if (!openPackageMember(file, packagePath, member))
        return std::nullopt;
    // One byte more than the limit tells a file at the limit from a larger one,
    // whatever size the file system reports.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

bool looksLikePaperPackage(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    return QFileInfo::exists(packageMemberPath(path, packageMembers::manuscript))
        || QFileInfo::exists(packageMemberPath(path, packageMembers::previewPDF));
}

QString openFilePath(const QFile& file)
{
    return u"/proc/self/fd/%1"_s.arg(file.handle());
}

} // namespace lumivarka::quicklook
