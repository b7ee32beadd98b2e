/*
 * Finds conflict copies of a package by name, beside it and among its members, and moves a chosen
 * copy into an archive folder under the user's data location. A listed name must pass both the
 * name test and an lstat type test to be reported. Archiving tries a rename first and falls back
 * to copying and then deleting when the archive is on another file system. Several helpers report
 * failure through errno, so nothing that could change it may come between such a call and the test
 * that follows.
 */
#include "document/ConflictCopies.h"

#include "document/FolderReading.h"
#include "document/PackageFormat.h"
#include "document/PaperDocument.h"
#include "document/PreservedItems.h"
#include "document/PrivateTemporaryFolder.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Folders deeper than this are not copied: no package nests so far.
constexpr int maxCopyDepth = 64;

// "/a/b//" becomes "/a/b", while "/" stays as it is. Without this, lastComponent() would return an
// empty name for a path that ends in a slash.
QString withoutTrailingSlashes(const QString& path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A bare name gives "." and "/a" gives "/", so the result can always be listed as a folder.
QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u"."_s;
    return slash == 0 ? u"/"_s : path.first(slash);
}

// `middle` is what stands between the name's stem and its extension.
bool isConflictMark(QStringView middle)
{
    if (middle.startsWith(u".sync-conflict-") || middle.startsWith(u"_conflict-"))
        return true;
    return middle.startsWith(u" (") && middle.endsWith(u')') && middle.contains(u"conflict", Qt::CaseInsensitive);
}

// With stem "Draft" and extension ".txt", "Draft (conflict 2).txt" leaves the 13 characters "
// (conflict 2)" for isConflictMark(). The length test comes first so that stem and extension
// cannot overlap in the candidate, which would make the slice's length negative.
bool hasConflictMark(QStringView candidate, QStringView stem, QStringView extension)
{
    if (candidate.size() <= stem.size() + extension.size() || !candidate.startsWith(stem)
        || !candidate.endsWith(extension))
        return false;
    return isConflictMark(candidate.sliced(stem.size(), candidate.size() - stem.size() - extension.size()));
}

// Uses lstat, so a symbolic link is described itself and not its target. On failure errno tells
// callers whether the path is absent or could not be examined.
std::optional<struct stat> linkStatus(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// Removes `path` and, for a folder, everything in it, never following links.
bool removeTree(const QString& path, int depth = 0)
{
    const QByteArray encoded = QFile::encodeName(path);
    const std::optional<struct stat> info = linkStatus(path);
    // A path that is already gone counts as removed.
    if (!info)
        return errno == ENOENT;
    if (!S_ISDIR(info->st_mode))
        return ::unlink(encoded.constData()) == 0;
    if (depth > maxCopyDepth)
        return false;
    bool removed = true;
    // The recursive call stands before "&& removed", so one failure does not stop the remaining
    // entries from being deleted.
    for (const QString& name : folders::decodedEntryNames(path))
        removed = removeTree(path + u'/' + name, depth + 1) && removed;
    return ::rmdir(encoded.constData()) == 0 && removed;
}

std::expected<void, FileError> copyFile(const QString& from, const QString& to, mode_t mode)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(FileError{FileError::Code::readUnknown, from, source.errorString()});
    // O_EXCL makes an existing target an error, so a copy never overwrites a file. The mask keeps
    // only the permission bits of the source's mode.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (fd < 0)
        return std::unexpected(FileError::fromWriteErrno(errno, to));
    QFile target;
    // The descriptor belongs to the QFile only once this open succeeds, so the failure path has to
    // close it by hand.
    if (!target.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(FileError{FileError::Code::writeUnknown, to, target.errorString()});
    }
    char buffer[65536];
    for (;;) {
        const qint64 count = source.read(buffer, sizeof buffer);
        if (count < 0)
            return std::unexpected(FileError{FileError::Code::readUnknown, from, source.errorString()});
        if (count == 0)
            break;
        if (target.write(buffer, count) != count)
            return std::unexpected(FileError{FileError::Code::writeUnknown, to, target.errorString()});
    }
    // flush() hands over what QFile still buffers and fsync() then asks for it to reach the disk.
    // Both must succeed before success is reported, because archiveConflictCopy() deletes the
    // source afterwards.
    if (!target.flush() || ::fsync(target.handle()) != 0)
        return std::unexpected(FileError::fromWriteErrno(errno, to));
    return {};
}

// Copies `from` to the new path `to`: folders, regular files and symbolic
// links (as links); other kinds of item are left out.
std::expected<void, FileError> copyTree(const QString& from, const QString& to, int depth = 0)
{
    const std::optional<struct stat> info = linkStatus(from);
    if (!info)
        return std::unexpected(FileError::fromReadErrno(errno, from));
    const QByteArray target = QFile::encodeName(to);
    // Handled before the other kinds and recreated from the link's text, so its target is never
    // opened and may be missing.
    if (S_ISLNK(info->st_mode)) {
        const std::expected<QByteArray, folders::ReadFailure> link
            = folders::readLinkAt(AT_FDCWD, QFile::encodeName(from), PATH_MAX);
        if (!link) {
            return std::unexpected(link.error().isOverBudget() ? FileError{FileError::Code::readTooLarge, from, {}}
                                                               : FileError::fromReadErrno(link.error().error, from));
        }
        if (::symlink(link->constData(), target.constData()) != 0)
            return std::unexpected(FileError::fromWriteErrno(errno, to));
        return {};
    }
    if (S_ISREG(info->st_mode))
        return copyFile(from, to, info->st_mode);
    if (!S_ISDIR(info->st_mode))
        return {};
    if (depth > maxCopyDepth)
        return std::unexpected(FileError{FileError::Code::readTooLarge, from, {}});
    // The folder is created writable for its owner and gets the source's mode only after it is
    // filled; a read-only mode set now could block creating its entries. An existing folder is an
    // error, so two trees are never merged.
    if (::mkdir(target.constData(), 0700) != 0)
        return std::unexpected(FileError::fromWriteErrno(errno, to));
    for (const QString& name : folders::decodedEntryNames(from)) {
        if (auto copied = copyTree(from + u'/' + name, to + u'/' + name, depth + 1); !copied)
            return copied;
    }
    ::chmod(target.constData(), info->st_mode & 07777);
    return {};
}

// Renames without replacing anything at `to`: false with EEXIST when it exists.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the flag or the call is unsupported here. Other failures go back
    // with errno untouched for the caller to judge.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a name taken between the test and the
    // rename is the only risk, and the archive is this user's own folder.
    if (linkStatus(to) || errno != ENOENT) {
        // Set by hand because the lstat before it does not leave this code; archiveConflictCopy()
        // reads it as a taken name and tries the next number.
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

} // namespace

bool isConflictCopyName(QStringView candidate, QStringView original)
{
    if (original.isEmpty() || candidate == original)
        return false;
    // A dot at position 0 starts a hidden name, not an extension, so such a name is only tried
    // whole below.
    const qsizetype dot = original.lastIndexOf(u'.');
    if (dot > 0 && hasConflictMark(candidate, original.first(dot), original.sliced(dot)))
        return true;
    // Covers a mark added after the complete name: "notes.txt.sync-conflict-1" does not end in
    // ".txt", but matches with "notes.txt" as the stem.
    return hasConflictMark(candidate, original, QStringView());
}

QList<ConflictCopy> unresolvedConflictCopies(const QString& packagePath)
{
    const QString package = withoutTrailingSlashes(packagePath);
    const QString packageName = lastComponent(package);
    QList<ConflictCopy> copies;
    if (packageName.isEmpty())
        return copies;

    const QString parent = parentFolder(package);
    for (const QString& name : folders::decodedEntryNames(parent)) {
        if (!isConflictCopyName(name, packageName))
            continue;
        const QString path = parent + u'/' + name;
        // Only real folders count as package copies; a link to a folder is passed over because
        // lstat reports the link.
        if (const auto info = linkStatus(path); info && S_ISDIR(info->st_mode))
            copies.append({ConflictCopy::Kind::package, path});
    }

    const auto appendFileCopies = [&copies](const QString& folder, const QString& original, ConflictCopy::Kind kind) {
        // A member folder that is absent, or is not a real folder, contributes no copies and is no
        // error.
        if (const auto info = linkStatus(folder); !info || !S_ISDIR(info->st_mode))
            return;
        for (const QString& name : folders::decodedEntryNames(folder)) {
            if (!isConflictCopyName(name, original))
                continue;
            const QString path = folder + u'/' + name;
            if (const auto info = linkStatus(path); info && S_ISREG(info->st_mode))
                copies.append({kind, path});
        }
    };
    appendFileCopies(package + u'/' + packageMembers::crdt, packageMembers::crdtBlob, ConflictCopy::Kind::crdtBlob);
    appendFileCopies(package, packageMembers::meta, ConflictCopy::Kind::meta);
    appendFileCopies(package, packageMembers::manuscript, ConflictCopy::Kind::manuscript);
    return copies;
}

std::expected<QString, FileError> conflictArchiveFolder(const QString& packagePath)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative location would make the archive depend on the process's working directory.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        return std::unexpected(FileError{FileError::Code::writeUnknown, data, {}});
    const QString base = data + u"/Lumivarka"_s;
    if (!QDir().mkpath(base))
        return std::unexpected(FileError{FileError::Code::writeUnknown, base, {}});
    auto archive = makePrivateFolder(base, u"Resolved Conflicts"_s);
    if (!archive)
        return archive;
    const QString packageName = lastComponent(withoutTrailingSlashes(packagePath));
    // The name becomes a single path component below, so it is checked before it is joined to the
    // archive's path.
    if (!PackageNode::isValidName(packageName))
        return std::unexpected(FileError{FileError::Code::writeUnknown, packagePath, {}});
    return makePrivateFolder(*archive, packageName);
}

std::expected<QString, FileError> archiveConflictCopy(const ConflictCopy& copy, const QString& packagePath)
{
    auto folder = conflictArchiveFolder(packagePath);
    if (!folder)
        return std::unexpected(folder.error());
    const QString source = withoutTrailingSlashes(copy.path);
    const QString name = lastComponent(source);

    // Tries the copy's own name first, then numbered forms from 2 up, until a name is free or an
    // error other than a taken name occurs.
    for (int number = 1;; ++number) {
        const QString target = *folder + u'/' + (number == 1 ? name : package::numberedSidecarName(name, number));
        if (renameNoReplace(source, target))
            return target;
        // A plain rename onto a folder that has entries may report ENOTEMPTY instead of EEXIST;
        // both mean that the name is taken.
        if (errno == EEXIST || errno == ENOTEMPTY)
            continue;
        if (errno != EXDEV)
            return std::unexpected(FileError::fromWriteErrno(errno, source));

        // Another file system: copy first, and let go of the original only
        // once the copy is whole.
        if (linkStatus(target) || errno != ENOENT)
            continue;
        // On failure the partial target is removed and the source has not been touched, so the
        // conflict copy is still where it was found.
        if (auto copied = copyTree(source, target); !copied) {
            removeTree(target);
            return std::unexpected(copied.error());
        }
        // Failing to delete the source is only logged, since the archived copy is already complete
        // and its path is still the right result.
        if (!removeTree(source)) {
            qCWarning(lcDocument, "Archived the conflict copy %ls, but could not remove all of the original.",
                qUtf16Printable(source));
        }
        return target;
    }
}

} // namespace lumivarka
