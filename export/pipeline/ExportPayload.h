#pragma once

// What every export is handed over as: one file (bytes and a content type) or
// a folder (relative path to bytes, with a preview text). The window keeps the
// payload and writes it where the user chooses.
//
// A plain value; build and write it on one thread at a time.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace lumivarka {

enum class ExportContentType { plainText, pdf, html, docx, folder };

// "text/plain", "application/pdf", "text/html", the Word document type, and
// "inode/directory".
QString mimeTypeName(ExportContentType type);

enum class ExportWriteError {
    unsafePath, // a folder path with a piece that could leave the folder
    cannotCreateFolder,
    cannotWriteFile,
};

// The message a caller shows for a failed write.
QString userText(ExportWriteError error);

struct ExportPayload {
    // The file's bytes; for a folder, the UTF-8 preview text, never written.
    QByteArray data;
    ExportContentType contentType = ExportContentType::plainText;
    // Relative path ("paper.qmd", "media/figure.png") to bytes; empty for a
    // single file.
    QMap<QString, QByteArray> folderFiles;

    friend bool operator==(const ExportPayload&, const ExportPayload&) = default;

    // A single file of UTF-8 text.
    static ExportPayload fromText(const QString& text, ExportContentType type);
    // A folder; `preview` is what a caller shows of it.
    static ExportPayload fromFolder(const QMap<QString, QByteArray>& files, const QString& preview);

    static const QList<ExportContentType>& readableContentTypes(); // plain text, PDF, HTML
    static const QList<ExportContentType>& writableContentTypes(); // those, Word, folder

    // The pieces of a folder path, empty pieces dropped; nothing when a piece
    // is ".", "..", holds a backslash or a NUL, or no piece is left, since
    // such a path could write outside the folder or nowhere.
    static std::optional<QStringList> safePathPieces(QStringView path);

    // Writes the payload at `destination`: the bytes as one file, or, with
    // folder files, a folder holding every file at its path (whatever the
    // content type). A folder with any unsafe path is refused before anything
    // is written. Files are replaced atomically; files written before a later
    // failure stay.
    std::expected<void, ExportWriteError> write(const QString& destination) const;
};

} // namespace lumivarka
