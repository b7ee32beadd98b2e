/*
 * Saves a snapshot of a paper over the package on disk, one save at a time in the process. It
 * clears what interrupted saves left, reads the present package, indexes its files, has the writer
 * build a new tree from snapshot and old tree, and stores that tree atomically. A failed step ends
 * the save with its error, so the storing step runs only once all others have succeeded.
 */
#include "document/PackageSave.h"

#include "document/AtomicPackageSave.h"
#include "document/PackageTreeReader.h"
#include "document/PackageWriter.h"
#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <sys/stat.h>

namespace lumivarka {

namespace {

QMutex& saveLock()
{
    static QMutex lock;
    return lock;
}

// The package a link at `path` points to; `path` itself otherwise.
QString resolvedPackagePath(const QString& path)
{
    // Saving through a link goes to the package behind it. For a dangling link canonicalFilePath()
    // is empty, and the link's own path is used.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

bool pathExists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

std::expected<PackageSaveOutcome, PaperSaveError> savePackage(const PaperSnapshot& snapshot, const QString& path)
{
    // Held until the function returns, so that no other save through here changes the package
    // between reading and replacing it.
    QMutexLocker locker(&saveLock());
    const QString target = resolvedPackagePath(path);
    cleanUpInterruptedSaves(target);

    PackageNodePtr existing;
    if (pathExists(target)) {
        std::expected<PackageNodePtr, FileError> read = readPackageTree(target);
        // Going on without the old tree would lose what only the disk holds, such as unknown
        // items.
        if (!read)
            return std::unexpected(PaperSaveError(read.error()));
        existing = std::move(*read);
    }
    // Taken before the writer changes the tree it was read into.
    const DiskFileIndex onDisk(existing);

    std::expected<package::WrittenPackage, PackageFormatError> written = package::fileWrapper(snapshot, existing);
    if (!written)
        return std::unexpected(PaperSaveError(written.error()));
    if (auto stored = writePackageAtomically(target, *written->root, onDisk); !stored)
        return std::unexpected(PaperSaveError(stored.error()));

    return PackageSaveOutcome{
        .changeCount = snapshot.changeCount,
        .mirrorGeneration = snapshot.mirrorGeneration,
        .crdtBlobDigest = QCryptographicHash::hash(written->crdtBlob, QCryptographicHash::Sha256),
        .mergedDiskBlob = std::move(written->mergedDiskBlob),
        .historyFreeActorID = snapshot.historyFreeActorID,
        .keptRecoveredFiles = snapshot.recoveredFiles.keys(),
        .writtenManuscript = written->manuscript,
        .markdownDigests = written->markdownDigests,
    };
}

QString describe(const PaperSaveError& error)
{
    if (const auto* fileError = std::get_if<FileError>(&error))
        return fileError->description();
    const auto& formatError = std::get<PackageFormatError>(error);
    return formatError.description() + u' ' + formatError.recoverySuggestion();
}

} // namespace lumivarka
