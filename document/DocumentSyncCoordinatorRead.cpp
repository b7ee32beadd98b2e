// The blocking side of the sync coordinator: reading a package or a conflict
// copy into a RemotePackageState, and the stamp of a package's metadata.
// Members are opened relative to their open folder without following links,
// like the package reader does, so a link planted in a synced folder is never
// followed out of it.

#include "document/DocumentSyncCoordinator.h"

#include "document/FolderReading.h"
#include "document/PackageFormat.h"
#include "document/PackageTreeReader.h"
#include "document/PaperDocument.h"
#include "platform/UniqueFd.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A read that cannot go on: the whole state is dropped.
struct ReadFailed { };

// Reads what one state holds, within the byte budget of a package read.
class StateReader {
public:
    // The member `name` of the open folder `folder` when it is a regular file;
    // nothing when it is missing, a link or anything but a regular file.
    std::expected<std::optional<QByteArray>, ReadFailed> fileAt(int folder, const QString& name)
    {
        // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer, and O_NOCTTY
        // keeps a terminal device from becoming the controlling one. What was opened is checked
        // afterwards in contents().
        UniqueFd fd(::openat(
            folder, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!fd.isValid()) {
            // These errors mean that no regular file bears the name, which counts as an absent
            // member. Others, such as a denied permission, fail the whole state, so that an
            // unreadable member is not mistaken for a missing one.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == ENXIO || errno == EISDIR)
                return std::nullopt;
            return std::unexpected(ReadFailed{});
        }
        return contents(fd);
    }

    // The bytes of an open file when it is a regular file.
    std::expected<std::optional<QByteArray>, ReadFailed> contents(const UniqueFd& fd)
    {
        struct stat info { };
        // Asks the open descriptor, not the path, so the type checked belongs to the very file
        // that is read even if the name is replaced meanwhile.
        if (::fstat(fd.get(), &info) != 0)
            return std::unexpected(ReadFailed{});
        if (!S_ISREG(info.st_mode))
            return std::nullopt;
        // Each file gets what its predecessors left of the budget: with a limit of 100 bytes and
        // 70 read, the next may take 30. All reads for one state must therefore go through the
        // same reader.
        std::expected<QByteArray, folders::ReadFailure> bytes
            = folders::readToEnd(fd.get(), m_limits.maxTotalBytes - m_totalBytes);
        if (!bytes)
            return std::unexpected(ReadFailed{});
        m_totalBytes += bytes->size();
        return std::move(*bytes);
    }

    // The regular files of the sub-folder `name` whose names are not in `known`.
    std::expected<FileMap, ReadFailed> newFiles(int folder, const QString& name, const QSet<QString>& known)
    {
        FileMap files;
        UniqueFd fd(::openat(
            folder, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY | O_NONBLOCK));
        if (!fd.isValid()) {
            // A missing folder, a link or a plain file in its place gives an empty map, as if the
            // folder held nothing.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                return files;
            return std::unexpected(ReadFailed{});
        }
        std::expected<QStringList, ReadFailed> names = entryNames(fd.get());
        if (!names)
            return std::unexpected(names.error());
        for (const QString& child : *names) {
            // Known names are skipped before opening, so they cost neither time nor budget. The
            // test is by name only: new content under a known name is not picked up here.
            if (known.contains(child))
                continue;
            auto bytes = fileAt(fd.get(), child);
            if (!bytes)
                return std::unexpected(bytes.error());
            // Sub-folders, links and special files come back as nothing and are left out without
            // failing the folder.
            if (*bytes)
                files.insert(child, std::move(**bytes));
        }
        return files;
    }

    // The names in an open folder that are valid UTF-8, except "." and "..".
    static std::expected<QStringList, ReadFailed> entryNames(int folder)
    {
        std::expected<QStringList, folders::ReadFailure> names = folders::decodedEntryNames(folder);
        if (!names)
            return std::unexpected(ReadFailed{});
        return std::move(*names);
    }

private:
    PackageReadLimits m_limits;
    qint64 m_totalBytes = 0;
};

// Reads a whole package folder, for the package itself and for folder copies of it. It is all or
// nothing: a read error in any member drops the state, so the merge never gets half a package.
std::optional<RemotePackageState> readState(
    const QString& path, const QSet<QString>& knownNames, bool followLink, bool withManuscript)
{
    // `followLink` concerns the last part of the path alone; the members below are opened with
    // O_NOFOLLOW in either case.
    const int flags = O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    UniqueFd root(::open(QFile::encodeName(path).constData(), flags));
    if (!root.isValid())
        return std::nullopt;

    StateReader reader;
    RemotePackageState state;
    // Read first, so that a package in a newer format is turned down before its media and blob are
    // loaded.
    auto meta = reader.fileAt(root.get(), packageMembers::meta);
    if (!meta)
        return std::nullopt;
    state.metaData = std::move(*meta);
    if (!checkFormatVersion(state.metaData))
        return std::nullopt;

    // The pairs hold references, so assigning to `files` in the loop fills the fields of `state`
    // directly.
    const std::pair<const QString&, FileMap&> folders[] = {
        {packageMembers::media, state.media},
        {packageMembers::supplements, state.supplementFiles},
        {packageMembers::brand, state.brandFiles},
    };
    for (const auto& [name, files] : folders) {
        auto read = reader.newFiles(root.get(), name, knownNames);
        if (!read)
            return std::nullopt;
        files = std::move(*read);
    }

    UniqueFd crdtFolder(::openat(root.get(), QFile::encodeName(packageMembers::crdt).constData(),
        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY | O_NONBLOCK));
    if (crdtFolder.isValid()) {
        auto blob = reader.fileAt(crdtFolder.get(), packageMembers::crdtBlob);
        if (!blob)
            return std::nullopt;
        state.crdtBlob = std::move(*blob);
        state.digests.crdtBlob = QCryptographicHash::hash(*state.crdtBlob, QCryptographicHash::Sha256);
    } else if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
        // A crdt folder that is missing, a link or no folder leaves the blob absent and the read
        // goes on; any other error drops the state.
        return std::nullopt;
    }

    auto settings = reader.fileAt(root.get(), packageMembers::settings);
    if (!settings)
        return std::nullopt;
    state.settingsData = std::move(*settings);
    state.digests.settings = QCryptographicHash::hash(*state.settingsData, QCryptographicHash::Sha256);

    if (withManuscript) {
        auto manuscript = reader.fileAt(root.get(), packageMembers::manuscript);
        if (!manuscript)
            return std::nullopt;
        state.manuscriptData = std::move(*manuscript);
    }
    return state;
}

// Adds one line of label, device and inode, size, modification time and mode, such as
// "./meta.json", 2049:131, 512, 1700000000.5 and 33188, separated by tabs. The inode reveals a
// file replaced by another of equal size and time. The text is only compared, never parsed, so the
// nanoseconds need no padding.
void appendStamp(QByteArray& stamp, const QString& label, const QString& path)
{
    struct stat info { };
    stamp += label.toUtf8();
    // lstat() describes a link itself and not its target. An item that is gone still gets a line,
    // with "-", so its disappearance changes the stamp.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        stamp += "\t-\n";
        return;
    }
    stamp += '\t' + QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + '\t'
        + QByteArray::number(qint64(info.st_size)) + '\t' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + '\t' + QByteArray::number(quint64(info.st_mode)) + '\n';
}

// Stamps the direct entries and does not descend: a sub-folder counts with its own metadata, whose
// modification time changes when files are added or removed in it. A folder that cannot be opened
// or listed adds no lines.
void appendFolderStamp(QByteArray& stamp, const QString& label, const QString& folder)
{
    UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK));
    if (!fd.isValid())
        return;
    const std::expected<QStringList, ReadFailed> names = StateReader::entryNames(fd.get());
    if (!names)
        return;
    for (const QString& name : *names)
        appendStamp(stamp, label + name, folder + u'/' + name);
}

} // namespace

std::optional<RemotePackageState> DocumentSyncCoordinator::readPackageState(
    const QString& packagePath, const QSet<QString>& knownNames)
{
    if (packagePath.isEmpty())
        return std::nullopt;
    return readState(packagePath, knownNames, true, true);
}

std::optional<RemotePackageState> DocumentSyncCoordinator::readConflictCopy(
    const ConflictCopy& copy, const QSet<QString>& knownNames)
{
    // Only this kind is a folder; the code below opens the copy as a single file.
    if (copy.kind == ConflictCopy::Kind::package)
        return readState(copy.path, knownNames, false, false);

    UniqueFd fd(::open(QFile::encodeName(copy.path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isValid())
        return std::nullopt;
    StateReader reader;
    auto bytes = reader.contents(fd);
    // Nothing is returned both for a failed read and for a copy that is no regular file; the
    // coordinator counts either as a failure of that copy.
    if (!bytes || !*bytes)
        return std::nullopt;
    switch (copy.kind) {
    case ConflictCopy::Kind::crdtBlob:
        // The digests stay empty here, which leaves them for the merge to compute.
        return RemotePackageState{.crdtBlob = std::move(**bytes)};
    case ConflictCopy::Kind::meta:
        if (!checkFormatVersion(**bytes))
            return std::nullopt;
        // The name is what follows the last slash: ".../Title.lumivarka/meta (Conflict).json"
        // gives "meta (Conflict).json". Without a slash the index is -1 and the slice starts at 0,
        // keeping the whole path.
        return RemotePackageState{
            .metaData = std::move(**bytes), .conflictCopyName = copy.path.sliced(copy.path.lastIndexOf(u'/') + 1)};
    case ConflictCopy::Kind::manuscript: {
        // The package's meta.json names the Markdown its saves wrote: a copy
        // among them is in a CRDT blob already.
        RemotePackageState state{.conflictManuscriptData = std::move(**bytes),
            .conflictCopyName = copy.path.sliced(copy.path.lastIndexOf(u'/') + 1)};
        // The copy lies directly in the package, so the package is the path up to the last slash.
        // Without a slash this is empty, the open below fails, and the state goes out without
        // metadata.
        const QString package = copy.path.first(std::max<qsizetype>(copy.path.lastIndexOf(u'/'), 0));
        UniqueFd folder(
            ::open(QFile::encodeName(package).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK));
        if (folder.isValid()) {
            // This metadata is an extra: if it cannot be read or is in a newer format, the field
            // stays empty and the copy's text is still returned.
            if (auto meta = reader.fileAt(folder.get(), packageMembers::meta); meta && checkFormatVersion(*meta))
                state.metaData = std::move(*meta);
        }
        return state;
    }
    // Handled at the top; listed so that the switch names every kind.
    case ConflictCopy::Kind::package:
        break;
    }
    return std::nullopt;
}

// Looks at metadata only, because it runs on the main thread before a read and after each save
// that wrote. The line for the package itself carries its inode, so a swapped-in folder is
// noticed.
QByteArray DocumentSyncCoordinator::diskStamp(const QString& packagePath)
{
    QByteArray stamp;
    appendStamp(stamp, u"."_s, packagePath);
    appendFolderStamp(stamp, u"./"_s, packagePath);
    appendFolderStamp(stamp, packageMembers::crdt + u'/', packagePath + u'/' + packageMembers::crdt);
    for (const ConflictCopy& copy : unresolvedConflictCopies(packagePath)) {
        // The other kinds lie inside the package or its crdt folder and are already stamped by the
        // two folder listings above.
        if (copy.kind == ConflictCopy::Kind::package)
            appendStamp(stamp, u"../"_s + copy.path, copy.path);
    }
    return stamp;
}

} // namespace lumivarka
