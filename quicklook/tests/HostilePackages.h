#pragma once

// Packages someone might send to stall or mislead the file-manager tools,
// made on the spot: named pipes where files belong, links out of the
// package, a PDF whose page takes exponential time to draw, a sparse media
// file of many gigabytes. Shared by the tools' tests and their benchmark.

#include "quicklook/PreviewFreshness.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivarka::quicklook::hostile {

inline bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool makeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool makeLink(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

// A file of `size` bytes that takes no room on disk.
inline bool makeSparse(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool sized = ::ftruncate(descriptor, size) == 0;
    ::close(descriptor);
    return sized;
}

// A PDF with its cross-reference table: each object in order.
inline QByteArray pdfOf(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

inline QByteArray stream(const QByteArray& dictionary, const QByteArray& content)
{
    return "<<" + dictionary + "/Length " + QByteArray::number(content.size()) + ">>\nstream\n" + content
        + "\nendstream";
}

// One A4 page that draws form 1, which draws form 2 twice, and so on for
// `levels` forms: 2^levels paths from a file of a few kilobytes.
inline QByteArray nestedFormsPdf(int levels)
{
    QList<QByteArray> objects{"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Resources<</XObject<</F 5 0 R>>>>/Contents 4 0 R>>",
        stream({}, "/F Do")};
    for (int level = 0; level < levels; ++level) {
        const bool last = level + 1 == levels;
        const QByteArray resources
            = last ? QByteArray() : "/Resources<</XObject<</F " + QByteArray::number(objects.size() + 2) + " 0 R>>>>";
        objects.append(stream("/Type/XObject/Subtype/Form/BBox[0 0 595 842]" + resources,
            last ? "0 0 1 rg 0 0 595 842 re f" : "/F Do /F Do"));
    }
    return pdfOf(objects);
}

// One blank page.
inline QByteArray plainPdf()
{
    return pdfOf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R>>", stream({}, "1 0 0 rg 0 0 595 842 re f")});
}

// A package with a manuscript and settings, whose signature says its
// preview is current whatever Preview.pdf holds.
inline bool signAsCurrent(const QString& package)
{
    const std::optional<QString> signature = contentSignature(package);
    return signature && put(package + QStringLiteral("/QuickLook/Signature.sha256"), signature->toLatin1());
}

inline bool basicPaper(const QString& package)
{
    return put(package + QStringLiteral("/manuscript.md"), "# Findings\n\nThe mean was 3.\n")
        && put(package + QStringLiteral("/settings.json"), R"({"titlePage": {"title": "Sent Paper"}})");
}

} // namespace lumivarka::quicklook::hostile
