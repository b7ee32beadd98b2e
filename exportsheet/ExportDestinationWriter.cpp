/*
 * Saves a payload either as a single file or as a folder, depending on whether it lists folder
 * files. A single file is left to the payload's own write. A folder is built under a temporary
 * sibling name, the old entry is renamed aside, and the new one is renamed into place; each
 * failure undoes the steps before it.
 */
#include "exportsheet/ExportDestinationWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace lumivarka::exportDestination {

namespace {

WriteFailure failure(ExportWriteError reason, const QString& destination)
{
    return {reason, u"“%1” couldn't be saved. %2"_s.arg(QFileInfo(destination).fileName(), userText(reason))};
}

// The name stays in the destination's directory, so the later renames need not cross file systems.
// For "Paper" and "export" it is like ".Paper.export-1a2b3c4d"; the random part keeps it apart
// from leftovers of other runs.
QString siblingPath(const QString& destination, QStringView purpose)
{
    const QFileInfo info(destination);
    return info.dir().filePath(
        u".%1.%2-%3"_s.arg(info.fileName(), purpose, QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)));
}

} // namespace

std::expected<void, WriteFailure> write(const ExportPayload& payload, const QString& destination)
{
    if (payload.folderFiles.isEmpty()) {
        // A folder of that name cannot be replaced by a file without losing it.
        if (QFileInfo(destination).isDir())
            return std::unexpected(failure(ExportWriteError::cannotWriteFile, destination));
        if (auto written = payload.write(destination); !written)
            return std::unexpected(failure(written.error(), destination));
        return {};
    }

    const QString staging = siblingPath(destination, u"export");
    if (auto written = payload.write(staging); !written) {
        QDir(staging).removeRecursively();
        return std::unexpected(failure(written.error(), destination));
    }
    const QFileInfo existing(destination);
    QString displaced;
    // exists() follows links and is false for a link whose target is missing; isSymLink() catches
    // that case, since the link still occupies the name.
    if (existing.exists() || existing.isSymLink()) {
        displaced = siblingPath(destination, u"replaced");
        if (!QDir().rename(destination, displaced)) {
            QDir(staging).removeRecursively();
            return std::unexpected(failure(ExportWriteError::cannotCreateFolder, destination));
        }
    }
    if (!QDir().rename(staging, destination)) {
        // Puts the old entry back under its own name before the staged copy is discarded.
        if (!displaced.isEmpty())
            QDir().rename(displaced, destination);
        QDir(staging).removeRecursively();
        return std::unexpected(failure(ExportWriteError::cannotCreateFolder, destination));
    }
    if (!displaced.isEmpty()) {
        if (QFileInfo(displaced).isDir())
            QDir(displaced).removeRecursively();
        else
            QFile::remove(displaced);
    }
    return {};
}

} // namespace lumivarka::exportDestination
