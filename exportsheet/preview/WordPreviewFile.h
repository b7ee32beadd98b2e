#pragma once

// The temporary file a Word preview shows: every DOCX gets a folder of its
// own, "Word Preview " and a new UUID in the system's temporary directory,
// named after the document's title. The preview deletes the folder, with
// whatever was made from the file beside it, when it moves on to the next
// DOCX and when it goes.

#include <QByteArray>
#include <QString>

#include <expected>

namespace lumivarka {

// The file name for a document title: "/", ":" and control characters
// become "-", everything else stays; an empty title is "Untitled". A title
// too long for a file name is cut at a character boundary.
QString wordPreviewFileName(const QString& title);

// Makes a new preview folder in `temporaryDirectory` and writes the DOCX
// into it under the name for `title`, atomically. The file's path, or the
// path and why it could not be written.
struct WordPreviewWriteError {
    QString path;
    QString reason;
};
std::expected<QString, WordPreviewWriteError> writeWordPreview(
    const QByteArray& docx, const QString& title, const QString& temporaryDirectory);

// Deletes the folder that holds `filePath`, with everything in it; errors are
// ignored. Refuses any folder that is not a preview folder, so a wrong path
// can never take anything else with it.
void removePreviewFolder(const QString& filePath);

} // namespace lumivarka
