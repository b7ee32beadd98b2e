/*
 * Turns a document title into a file name, writes the DOCX under it in a new folder, and removes
 * such a folder again. Writing and removing share only the folder prefix: one builds the folder
 * name with it, the other deletes nothing whose name lacks it. The path that writing returns is
 * what removal takes.
 */
#include "exportsheet/preview/WordPreviewFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace lumivarka {

namespace {

constexpr QStringView folderPrefix = u"Word Preview ";

// File systems allow 255 bytes for a name; ".docx", and the ".pdf" made
// beside it, must still fit after the title.
constexpr qsizetype maximumTitleBytes = 240;

QString cutToBytes(const QString& text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and kept as one unit, since half of it is no character. An
        // emoji of two QChars takes four UTF-8 bytes, so with a limit of 240 a title of 100 such
        // emoji keeps the first 60.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size();
        const qsizetype length = pair ? 2 : 1;
        const qsizetype size = QStringView(text).sliced(end, length).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

} // namespace

QString wordPreviewFileName(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        if (c == u'/' || c == u':' || c.category() == QChar::Other_Control)
            c = u'-';
    }
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    return cutToBytes(name, maximumTitleBytes) + QStringLiteral(".docx");
}

std::expected<QString, WordPreviewWriteError> writeWordPreview(
    const QByteArray& docx, const QString& title, const QString& temporaryDirectory)
{
    const QString folder
        = QDir(temporaryDirectory)
              .filePath(folderPrefix.toString() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString path = QDir(folder).filePath(wordPreviewFileName(title));
    if (!QDir().mkpath(folder))
        return std::unexpected(WordPreviewWriteError{path, QStringLiteral("the folder could not be created")});
    QSaveFile file(path);
    // QSaveFile puts the file at its path only in commit(), so a short write leaves no partial
    // DOCX there.
    if (!file.open(QIODevice::WriteOnly) || file.write(docx) != docx.size() || !file.commit()) {
        const QString reason = file.errorString();
        QDir(folder).removeRecursively();
        return std::unexpected(WordPreviewWriteError{path, reason});
    }
    return path;
}

void removePreviewFolder(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    const QFileInfo folder(QFileInfo(filePath).absolutePath());
    if (!folder.fileName().startsWith(folderPrefix))
        return;
    QDir(folder.absoluteFilePath()).removeRecursively();
}

} // namespace lumivarka
