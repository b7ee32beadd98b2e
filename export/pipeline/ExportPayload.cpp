/*
 * Builds export payloads from text or a map of files and puts them on disk. `write` sends a
 * payload without folder files straight to `writeFile`; otherwise it runs each path through
 * `safePathPieces`, collects the folders those paths imply, and only then creates folders and
 * calls `writeFile` for each file. Failures come back as an `ExportWriteError`, which `userText`
 * turns into a sentence.
 */
#include "export/pipeline/ExportPayload.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

std::expected<void, ExportWriteError> writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target on `commit`. Leaving
    // early after a failed open or a short write destroys `file` uncommitted, so an earlier file
    // at `path` keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(ExportWriteError::cannotWriteFile);
    return {};
}

} // namespace

QString mimeTypeName(ExportContentType type)
{
    switch (type) {
    case ExportContentType::plainText:
        return u"text/plain"_s;
    case ExportContentType::pdf:
        return u"application/pdf"_s;
    case ExportContentType::html:
        return u"text/html"_s;
    case ExportContentType::docx:
        return u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s;
    case ExportContentType::folder:
        return u"inode/directory"_s;
    }
    return u"application/octet-stream"_s;
}

QString userText(ExportWriteError error)
{
    switch (error) {
    case ExportWriteError::unsafePath:
        return u"The export names a file outside its folder."_s;
    case ExportWriteError::cannotCreateFolder:
        return u"The export's folder could not be created."_s;
    case ExportWriteError::cannotWriteFile:
        return u"A file of the export could not be written."_s;
    }
    return QString();
}

ExportPayload ExportPayload::fromText(const QString& text, ExportContentType type)
{
    return ExportPayload{text.toUtf8(), type, {}};
}

ExportPayload ExportPayload::fromFolder(const QMap<QString, QByteArray>& files, const QString& preview)
{
    // The paths are taken over unchecked here; `write` is what refuses an unsafe one.
    return ExportPayload{preview.toUtf8(), ExportContentType::folder, files};
}

const QList<ExportContentType>& ExportPayload::readableContentTypes()
{
    static const QList<ExportContentType> types{
        ExportContentType::plainText, ExportContentType::pdf, ExportContentType::html};
    return types;
}

const QList<ExportContentType>& ExportPayload::writableContentTypes()
{
    static const QList<ExportContentType> types{ExportContentType::plainText, ExportContentType::pdf,
        ExportContentType::html, ExportContentType::docx, ExportContentType::folder};
    return types;
}

std::optional<QStringList> ExportPayload::safePathPieces(QStringView path)
{
    QStringList pieces;
    // Dropping empty pieces makes a leading slash harmless to the split: "/media//a.png" gives
    // "media" and "a.png", which are joined again as a relative path. A backslash is refused
    // because Windows reads it as a separator.
    for (const QStringView piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"."_s || piece == u".."_s || piece.contains(u'\\') || piece.contains(QChar(0)))
            return std::nullopt;
        pieces.append(piece.toString());
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces;
}

std::expected<void, ExportWriteError> ExportPayload::write(const QString& destination) const
{
    if (folderFiles.isEmpty())
        return writeFile(destination, data);

    // Every path is checked before the first byte goes to disk. A file and a
    // folder of the same name cannot both exist: the folder wins, as the
    // folder's files are the export's content and a lone file is not.
    QMap<QStringList, QByteArray> files;
    QSet<QString> folders;
    for (auto it = folderFiles.cbegin(); it != folderFiles.cend(); ++it) {
        const std::optional<QStringList> pieces = safePathPieces(it.key());
        if (!pieces)
            return std::unexpected(ExportWriteError::unsafePath);
        // Keyed by pieces, two spellings of one path become one entry: "a//b" and "a/b" both give
        // "a", "b", and the later key in map order, "a/b", keeps its bytes.
        files.insert(*pieces, it.value());
        // Stops short of the full path, so only parents are recorded: "media/fig/a.png" adds
        // "media" and "media/fig". A file keyed "media" is then skipped below.
        for (qsizetype depth = 1; depth < pieces->size(); ++depth)
            folders.insert(pieces->first(depth).join(u'/'));
    }

    const QDir root(destination);
    // Creates the destination with its missing parents and succeeds when it already exists; files
    // already there that the export doesn't name are left alone.
    if (!root.mkpath(u"."_s))
        return std::unexpected(ExportWriteError::cannotCreateFolder);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString relative = it.key().join(u'/');
        if (folders.contains(relative))
            continue;
        // A single-piece path lies directly in the root, which exists by now, so only deeper paths
        // need their parent created.
        if (it.key().size() > 1 && !root.mkpath(it.key().first(it.key().size() - 1).join(u'/')))
            return std::unexpected(ExportWriteError::cannotCreateFolder);
        if (auto written = writeFile(root.filePath(relative), it.value()); !written)
            return written;
    }
    return {};
}

} // namespace lumivarka
