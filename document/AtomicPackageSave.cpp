/*
 * Replaces a package folder by filling a sibling folder and renaming it into place, and clears or
 * restores what a killed run left beside it. The whole save works relative to one descriptor of
 * the parent folder: TreeWriter walks the node tree into the new folder, links from the old
 * package where it can, and only when that succeeded do names change. DiskFileIndex, built from
 * the tree as it was read, tells the writer which old path a node came from. Clean-up recognises
 * leftovers by the same name patterns the save creates, and both sides use flock on the folders to
 * stay out of each other's way.
 */
#include "document/AtomicPackageSave.h"

#include "document/FolderReading.h"

#include "platform/Logging.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Both infixes stand between the dotted package name and a random suffix. Changing one makes
// leftovers of earlier saves unrecognisable to isInterruptedSaveName().
const QString saveInfix = u".lumivarka-save-"_s;
const QString oldInfix = u".lumivarka-old-"_s;

// Deep enough for any tree the package reader accepts (64 levels).
constexpr int maxRemovalDepth = 256;

// The name is empty when the path has no last component, as for "/" or an empty path; both public
// functions that split a path stop in that case.
struct SplitPath {
    QString parent;
    QString name;
};

// For example, "/a/paper/" gives "/a" and "paper", "/paper" gives "/" and "paper", and a bare
// "paper" gives "." and "paper".
SplitPath splitPath(const QString& path)
{
    QString trimmed = path;
    // Stops at one character, so that "/" stays a root instead of becoming an empty, relative
    // path.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {u"."_s, trimmed};
    return {slash == 0 ? u"/"_s : trimmed.first(slash), trimmed.sliced(slash + 1)};
}

QByteArray encoded(const QString& text)
{
    return QFile::encodeName(text);
}

// Always 16 hex digits, padded with zeros on the left: the value 255 becomes 00000000000000ff.
QString randomSuffix()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
}

// fsync, where a file system that cannot sync a directory (EINVAL) counts as done.
int syncDescriptor(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EINVAL ? 0 : errno;
    }
    return 0;
}

// O_NOFOLLOW makes a link in the last place fail to open instead of leading out of the tree;
// removeTreeAt() tells files and links from folders by the errno of that failure.
int openDirectoryAt(int parent, const QByteArray& name)
{
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the open folder; none when it cannot be listed.
QList<QByteArray> entryNames(int directory)
{
    return folders::entryNames(directory).value_or(QList<QByteArray>());
}

// Removes `name` inside `parent` with everything below it, following no link.
void removeTreeAt(int parent, const QByteArray& name, int depth = 0)
{
    UniqueFd directory(openDirectoryAt(parent, name));
    if (!directory.isValid()) {
        // The name is a file or a link, not a folder, so the item itself is unlinked. After any
        // other error it is left alone.
        if (errno == ENOTDIR || errno == ELOOP)
            ::unlinkat(parent, name.constData(), 0);
        return;
    }
    if (depth > maxRemovalDepth) {
        qCWarning(lcDocument, "Left a folder of an interrupted save in place: nested too deep.");
        return;
    }
    // The names are collected in full before the first removal, so deleting entries cannot disturb
    // the listing.
    for (const QByteArray& child : entryNames(directory.get())) {
        struct stat info { };
        if (::fstatat(directory.get(), child.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The stat did not follow links, so a link to a folder is unlinked here and its target is
        // never entered.
        if (S_ISDIR(info.st_mode))
            removeTreeAt(directory.get(), child, depth + 1);
        else
            ::unlinkat(directory.get(), child.constData(), 0);
    }
    // AT_REMOVEDIR succeeds only on an empty folder. If something below could not be removed, this
    // folder and those above it stay too.
    directory.close();
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// The suffix may be any text but must not be empty: a name equal to the prefix does not match.
bool hasPrefixAndSuffix(const QString& fileName, const QString& prefix)
{
    return fileName.size() > prefix.size() && fileName.startsWith(prefix);
}

// Fills an open, empty folder from a node tree. It borrows the index and the descriptor of the old
// package, so both must outlive it; a negative descriptor means there is nothing to link from.
class TreeWriter {
public:
    TreeWriter(const QString& displayRoot, const DiskFileIndex& onDisk, int oldRoot)
        : m_displayRoot(displayRoot)
        , m_onDisk(onDisk)
        , m_oldRoot(oldRoot)
    {
    }

    // Recurses depth first and stops at the first failure, leaving a partial tree for the caller
    // to remove. `relative` is built from the node keys and serves messages only; the disk is
    // addressed through `directory` and the encoded name.
    std::expected<void, FileError> writeDirectory(int directory, const PackageNode& node, const QString& relative)
    {
        for (auto it = node.children().cbegin(); it != node.children().cend(); ++it) {
            const QString childPath = relative.isEmpty() ? it.key() : relative + u'/' + it.key();
            const PackageNode& child = *it.value();
            // Bytes recorded for the name on disk win over encoding the key again.
            const QByteArray name = child.diskName().isEmpty() ? encoded(it.key()) : child.diskName();
            if (child.isDirectory()) {
                // The folder being filled is new, so EEXIST here means two children ended up with
                // the same name on disk.
                if (::mkdirat(directory, name.constData(), 0777) != 0)
                    return failure(errno, childPath);
                UniqueFd childDirectory(openDirectoryAt(directory, name));
                if (!childDirectory.isValid())
                    return failure(errno, childPath);
                if (auto written = writeDirectory(childDirectory.get(), child, childPath); !written)
                    return written;
            } else if (child.isSymbolicLink()) {
                if (::symlinkat(child.linkTarget()->constData(), directory, name.constData()) != 0)
                    return failure(errno, childPath);
            } else if (child.isSpecial()) {
                // Has no result to check: a special item that cannot be kept does not stop the
                // save.
                keepSpecial(directory, name, child, childPath);
            } else if (child.isUnread()) {
                if (auto kept = keepUnread(directory, name, child, childPath); !kept)
                    return kept;
            } else if (!linkUnchanged(directory, name, child)) {
                // Comes last because it is the fallback for a regular file: linkUnchanged() leaves
                // nothing at the name when it returns false, which the exclusive create in
                // writeFile() needs.
                if (auto written = writeFile(directory, name, child, childPath); !written)
                    return written;
            }
        }
        // Runs after the children are in place, and each subfolder has synced itself by then, so
        // the tree reaches the disk from the bottom up.
        if (const int error = syncDescriptor(directory))
            return failure(error, relative);
        return {};
    }

private:
    std::expected<void, FileError> failure(int error, const QString& relative) const
    {
        // A full disk is the paper's problem, not that of the member that
        // happened to be written when the space ran out.
        const bool aboutThePaper = relative.isEmpty() || error == ENOSPC || error == EDQUOT;
        // For "figures/a.png", EACCES names that file below the package, while ENOSPC names the
        // package alone.
        return std::unexpected(
            FileError::fromWriteErrno(error, aboutThePaper ? m_displayRoot : m_displayRoot + u'/' + relative));
    }

    // A pipe, socket or device is never read: the new package gets the very
    // item of the old one. A pipe that cannot be linked is made anew; any
    // other item that cannot be linked holds no data of the paper and is only
    // reported.
    void keepSpecial(int directory, const QByteArray& name, const PackageNode& node, const QString& relative) const
    {
        // Null when the node was not part of the tree that was indexed, for instance one added
        // since the read.
        const QString* source = m_onDisk.pathOf(&node);
        if (m_oldRoot >= 0 && source
            && ::linkat(m_oldRoot, encoded(*source).constData(), directory, name.constData(), 0) == 0)
            return;
        if (node.specialFileType() == S_IFIFO && ::mkfifoat(directory, name.constData(), 0666) == 0)
            return;
        qCWarning(lcDocument, "Could not keep the special file %ls in the saved package: %s",
            qUtf16Printable(m_displayRoot + u'/' + relative), std::strerror(errno));
    }

    // An item the reader could not read is never read here either: the new
    // package gets the very file of the old one, and a folder is rebuilt of
    // links to the very files below it. What cannot be kept fails the save,
    // which leaves the old package as it was; an item gone since the read is
    // gone.
    std::expected<void, FileError> keepUnread(
        int directory, const QByteArray& name, const PackageNode& node, const QString& relative) const
    {
        const QByteArray source = node.unreadDiskPath().value_or(QByteArray());
        // Without a source there is nothing to link, so the item is left out with a warning and
        // the save goes on.
        if (m_oldRoot < 0 || source.isEmpty()) {
            qCWarning(lcDocument, "Could not keep the unread item %ls: the package it was in is gone.",
                qUtf16Printable(m_displayRoot + u'/' + relative));
            return {};
        }
        struct stat info { };
        if (::fstatat(m_oldRoot, source.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::expected<void, FileError>() : failure(errno, relative);
        // Anything but a folder is linked without comparing bytes, since the node has none to
        // compare with. A symbolic link is linked as itself, because linkat() without flags does
        // not follow it.
        if (!S_ISDIR(info.st_mode)) {
            if (::linkat(m_oldRoot, source.constData(), directory, name.constData(), 0) != 0)
                return failure(errno, relative);
            return {};
        }
        UniqueFd from(openDirectoryAt(m_oldRoot, source));
        if (!from.isValid())
            return failure(errno, relative);
        // Folders cannot be hard-linked, so the folder is made anew and only what lies below it is
        // linked.
        if (const int error = linkTree(from.get(), directory, name, 0))
            return failure(error, relative);
        return {};
    }

    // Makes `name` in `to` a folder holding links to every file below the
    // open folder `from`, links made anew; an errno on failure.
    static int linkTree(int from, int to, const QByteArray& name, int depth)
    {
        // Bounds the recursion. Unlike removeTreeAt(), which leaves a tree that is too deep in
        // place, this fails the save, as skipping the rest would lose files.
        if (depth > maxRemovalDepth)
            return ELOOP;
        if (::mkdirat(to, name.constData(), 0777) != 0)
            return errno;
        UniqueFd folder(openDirectoryAt(to, name));
        if (!folder.isValid())
            return errno;
        // Calls the folders version directly because the local entryNames() turns a failed listing
        // into an empty one, and the new package would then silently lack these files.
        const std::expected<QList<QByteArray>, folders::ReadFailure> names = folders::entryNames(from);
        if (!names)
            return names.error().isOverBudget() ? EFBIG : names.error().error;
        for (const QByteArray& child : *names) {
            struct stat info { };
            if (::fstatat(from, child.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                // The entry went away between the listing and the stat, so it counts as deleted.
                if (errno == ENOENT)
                    continue;
                return errno;
            }
            if (S_ISDIR(info.st_mode)) {
                UniqueFd inner(openDirectoryAt(from, child));
                if (!inner.isValid())
                    return errno;
                if (const int error = linkTree(inner.get(), folder.get(), child, depth + 1))
                    return error;
            } else if (S_ISLNK(info.st_mode)) {
                const std::expected<QByteArray, folders::ReadFailure> target
                    = folders::readLinkAt(from, child, std::numeric_limits<qint64>::max());
                if (!target)
                    return target.error().isOverBudget() ? EFBIG : target.error().error;
                if (::symlinkat(target->constData(), folder.get(), child.constData()) != 0)
                    return errno;
            } else if (::linkat(from, child.constData(), folder.get(), child.constData(), 0) != 0) {
                return errno;
            }
        }
        // Inner folders were synced by their own calls, so this one is synced after everything
        // below it.
        return syncDescriptor(folder.get());
    }

    // Hard-links the file the node was read from, when it still holds the
    // node's bytes.
    bool linkUnchanged(int directory, const QByteArray& name, const PackageNode& node) const
    {
        if (m_oldRoot < 0)
            return false;
        // Looked up by the node's address, so a node that replaced the one read from disk finds no
        // path and gets written.
        const QString* source = m_onDisk.pathOf(&node);
        if (!source)
            return false;
        if (::linkat(m_oldRoot, encoded(*source).constData(), directory, name.constData(), 0) != 0)
            return false;
        // The check comes after linking and reads through the new name, so it judges the very file
        // the new package holds, even if the old path was given another file meanwhile.
        if (linkedFileHolds(directory, name, node.regularFileContents().value_or(QByteArray())))
            return true;
        ::unlinkat(directory, name.constData(), 0);
        return false;
    }

    // Compares in chunks without loading the whole file. With 100000 expected bytes and full
    // reads, 65536 and then 34464 bytes are compared, and the next read returns 0 with the offset
    // at 100000, so the result is true.
    static bool linkedFileHolds(int directory, const QByteArray& name, const QByteArray& expected)
    {
        UniqueFd file(::openat(directory, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info { };
        // A different size settles the matter before any byte is read.
        if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_size != expected.size())
            return false;
        char buffer[65536];
        qsizetype offset = 0;
        for (;;) {
            const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return false;
            // The file may have shrunk since the size check; only a file that ended exactly at the
            // expected length matches.
            if (count == 0)
                return offset == expected.size();
            // The length test must come first: if the file grew after the size check, memcmp()
            // would otherwise read past the end of the expected bytes.
            if (offset + count > expected.size()
                || std::memcmp(buffer, expected.constData() + offset, std::size_t(count)) != 0)
                return false;
            offset += count;
        }
    }

    std::expected<void, FileError> writeFile(
        int directory, const QByteArray& name, const PackageNode& node, const QString& relative) const
    {
        // O_EXCL refuses a name that already exists. Opening one still linked to the old package
        // would write into the old package's own file.
        UniqueFd file(
            ::openat(directory, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.isValid())
            return failure(errno, relative);
        const QByteArray bytes = node.regularFileContents().value_or(QByteArray());
        qsizetype offset = 0;
        // write() may take fewer bytes than offered, so the loop goes on from the offset. Empty
        // contents skip the loop and leave an empty file.
        while (offset < bytes.size()) {
            const ssize_t count = ::write(file.get(), bytes.constData() + offset, std::size_t(bytes.size() - offset));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return failure(errno, relative);
            }
            offset += count;
        }
        if (const int error = syncDescriptor(file.get()))
            return failure(error, relative);
        // Closed explicitly because some file systems report a failed write only on close; leaving
        // it to the destructor would lose that error.
        if (const int error = file.close())
            return failure(error, relative);
        return {};
    }

    // Used for error messages only; the files are reached through descriptors.
    QString m_displayRoot;
    const DiskFileIndex& m_onDisk;
    int m_oldRoot;
};

// A dangling link counts as present, since the link itself is examined. Any failure of the stat
// counts as absent.
bool exists(int parent, const QByteArray& name)
{
    struct stat info { };
    return ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// A null root or one that is not a folder gives an empty index, so nothing is linked by path and
// regular files are written out.
DiskFileIndex::DiskFileIndex(const PackageNodePtr& root)
{
    if (!root || !root->isDirectory())
        return;
    // An explicit stack instead of recursion. Each folder carries its prefix with the slash at the
    // end: the root has "", "figures" has "figures/", and a file in it gets "figures/a.png".
    QList<std::pair<PackageNodePtr, QString>> pending{{root, QString()}};
    while (!pending.isEmpty()) {
        auto [directory, prefix] = pending.takeLast();
        for (auto it = directory->children().cbegin(); it != directory->children().cend(); ++it) {
            const QString path = prefix + it.key();
            // Symbolic links and unread items are not indexed: the writer makes the first anew
            // from their target and finds the second through their own recorded path.
            if (it.value()->isDirectory())
                pending.append({it.value(), path + u'/'});
            else if (it.value()->isRegularFile() || it.value()->isSpecial())
                m_entries.emplace(it.value().get(), Entry{it.value(), path});
        }
    }
}

// The pointer leads into the index and is good only as long as the index lives unchanged.
const QString* DiskFileIndex::pathOf(const PackageNode* node) const
{
    const auto found = m_entries.find(node);
    return found == m_entries.end() ? nullptr : &found->second.path;
}

// For the package "paper", both ".paper.lumivarka-save-3f" and ".paper.lumivarka-old-3f" match.
bool isInterruptedSaveName(const QString& fileName, const QString& packageName)
{
    const QString stem = u'.' + packageName;
    return hasPrefixAndSuffix(fileName, stem + saveInfix) || hasPrefixAndSuffix(fileName, stem + oldInfix);
}

// Works in two passes: the first collects the leftovers and picks the newest moved-aside package,
// the second restores or removes each. If the parent folder cannot be opened, nothing happens.
void cleanUpInterruptedSaves(const QString& path)
{
    const SplitPath target = splitPath(path);
    UniqueFd parent(::open(encoded(target.parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid() || target.name.isEmpty())
        return;
    const QString oldPrefix = u'.' + target.name + oldInfix;
    QList<QByteArray> leftovers;
    QByteArray newestOld;
    qint64 newestOldTime = 0;
    for (const QByteArray& entry : entryNames(parent.get())) {
        const QString name = QFile::decodeName(entry);
        if (!isInterruptedSaveName(name, target.name))
            continue;
        leftovers.append(entry);
        struct stat info { };
        // Only moved-aside packages are candidates for putting back, since a folder with the save
        // infix may be half written. Times are compared in whole seconds, and on a tie the later
        // entry in the listing wins.
        if (hasPrefixAndSuffix(name, oldPrefix) && ::fstatat(parent.get(), entry.constData(), &info, 0) == 0
            && (newestOld.isEmpty() || qint64(info.st_mtime) >= newestOldTime)) {
            newestOld = entry;
            newestOldTime = info.st_mtime;
        }
    }
    if (leftovers.isEmpty())
        return;

    const QByteArray packageName = encoded(target.name);
    for (const QByteArray& leftover : leftovers) {
        // A save still running elsewhere holds its folders locked.
        UniqueFd folder(openDirectoryAt(parent.get(), leftover));
        // Asks without waiting and skips the leftover if the lock is refused. One that does not
        // open as a folder cannot be locked and goes on to the steps below. The lock lasts until
        // `folder` goes out of scope at the end of the round.
        if (folder.isValid() && ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (leftover == newestOld && !exists(parent.get(), packageName)) {
            if (::renameat(parent.get(), leftover.constData(), parent.get(), packageName.constData()) == 0) {
                qCWarning(lcDocument, "Put back the package %ls that an interrupted save had moved aside.",
                    qUtf16Printable(path));
                // Makes the restored name durable before the remaining leftovers are removed.
                syncDescriptor(parent.get());
                continue;
            }
        }
        removeTreeAt(parent.get(), leftover);
    }
    syncDescriptor(parent.get());
}

std::expected<void, FileError> writePackageAtomically(
    const QString& path, const PackageNode& root, const DiskFileIndex& onDisk)
{
    const SplitPath target = splitPath(path);
    // Checked before anything is created, because the name becomes part of the hidden names as
    // well.
    if (target.name.isEmpty() || !PackageNode::isValidName(target.name))
        return std::unexpected(FileError{.code = FileError::Code::writeUnknown, .path = path});
    UniqueFd parent(::open(encoded(target.parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid())
        return std::unexpected(FileError::fromWriteErrno(errno, path));

    const QByteArray packageName = encoded(target.name);
    const QByteArray temporaryName = encoded(u'.' + target.name + saveInfix + randomSuffix());
    struct stat oldInfo { };
    // Also true for a file or a link at the path. Such an item trades places and is then removed
    // like an old package, but nothing is linked from it.
    const bool hasOld = ::fstatat(parent.get(), packageName.constData(), &oldInfo, AT_SYMLINK_NOFOLLOW) == 0;

    if (::mkdirat(parent.get(), temporaryName.constData(), 0777) != 0)
        return std::unexpected(FileError::fromWriteErrno(errno, path));
    UniqueFd newRoot(openDirectoryAt(parent.get(), temporaryName));
    // Usable only until the new package is in place, because after an exchange the temporary name
    // belongs to the old package. The error comes in as an argument, so the system calls of the
    // clean-up cannot overwrite it.
    const auto fail = [&](int error) {
        newRoot.close();
        removeTreeAt(parent.get(), temporaryName);
        return std::unexpected(FileError::fromWriteErrno(error, path));
    };
    if (!newRoot.isValid())
        return fail(errno);
    // Tells another process's clean-up that this folder is in use; a file
    // system without locks only loses that protection.
    ::flock(newRoot.get(), LOCK_EX);

    // Kept open, and locked where possible, until the swap is done. The descriptor follows the
    // folder through renames, so another process's clean-up finds the old package locked while it
    // bears a hidden name.
    UniqueFd oldRoot;
    // The new root takes over the permission bits; the mask drops the file type, so a mode of
    // 040755 gives 0755.
    if (hasOld && S_ISDIR(oldInfo.st_mode)) {
        oldRoot = UniqueFd(openDirectoryAt(parent.get(), packageName));
        if (oldRoot.isValid())
            ::flock(oldRoot.get(), LOCK_EX);
        ::fchmod(newRoot.get(), oldInfo.st_mode & 07777);
    }

    TreeWriter writer(path, onDisk, oldRoot.get());
    // Returned as it is rather than through fail(), which would replace the member named in the
    // error with the package path.
    if (auto written = writer.writeDirectory(newRoot.get(), root, QString()); !written) {
        newRoot.close();
        removeTreeAt(parent.get(), temporaryName);
        return written;
    }

    QByteArray replacedName; // where the old package is once the new one is in place
    if (hasOld) {
        // From here on the temporary name refers to the old package, which is why it becomes the
        // one to remove.
        if (::renameat2(parent.get(), temporaryName.constData(), parent.get(), packageName.constData(), RENAME_EXCHANGE)
            == 0) {
            replacedName = temporaryName;
        } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // Reached only when the exchange is not supported. Other errors fail the save with the
            // old package still in its place.
            const QByteArray asideName = encoded(u'.' + target.name + oldInfix + randomSuffix());
            if (::renameat(parent.get(), packageName.constData(), parent.get(), asideName.constData()) != 0)
                return fail(errno);
            if (::renameat(parent.get(), temporaryName.constData(), parent.get(), packageName.constData()) != 0) {
                // Saved first, because the rename that moves the old package back may change
                // errno.
                const int error = errno;
                ::renameat(parent.get(), asideName.constData(), parent.get(), packageName.constData());
                return fail(error);
            }
            replacedName = asideName;
        } else {
            return fail(errno);
        }
    } else {
        // RENAME_NOREPLACE makes the save fail if something appeared at the path since the check
        // above. The plain rename is used only where the flag is not supported.
        int renamed = ::renameat2(
            parent.get(), temporaryName.constData(), parent.get(), packageName.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            renamed = ::renameat(parent.get(), temporaryName.constData(), parent.get(), packageName.constData());
        if (renamed != 0)
            return fail(errno);
    }
    // Must come before the old package is removed, so that the new name is on its way to disk
    // first. An error is only logged at the end, since the new package is already in place.
    const int syncError = syncDescriptor(parent.get());
    newRoot.close();
    oldRoot.close();
    // The outcome is not checked: what remains keeps a hidden name that cleanUpInterruptedSaves()
    // recognises.
    if (!replacedName.isEmpty())
        removeTreeAt(parent.get(), replacedName);
    if (syncError != 0)
        qCWarning(lcDocument, "The folder of %ls did not sync after the save: %s", qUtf16Printable(path),
            std::strerror(syncError));
    return {};
}

} // namespace lumivarka
