/*
 * Turns logo bytes into something the app can draw or embed. PDFs are told by their leading bytes
 * and go through one helper that renders page 1 at a size worked out by a scale function; other
 * bytes go to Qt's image readers. loadPickedLogo() and LogoImageMemo both rely on drawableImage(),
 * the first to refuse a file, the second to keep the last result.
 */
#include "brands/LogoAssets.h"

#include "pdfpage/FirstPdfPage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

bool looksLikePdf(const QByteArray& bytes)
{
    return bytes.startsWith("%PDF-");
}

// Page 1 of a PDF at `scale` device pixels per point.
std::optional<QImage> renderFirstPage(const QByteArray& pdf, double (*scaleFor)(QSizeF))
{
    std::expected<FirstPdfPage, PdfPageError> page = renderFirstPdfPage(pdf, [scaleFor](QSizeF box) {
        const double scale = scaleFor(box);
        // Rounded first and doubled after, so both sides are even: a side of 101 points at scale
        // 0.5 gives round(50.5) = 51, so 102 pixels.
        return QSize(static_cast<int>(std::round(box.width() * scale)) * 2,
            static_cast<int>(std::round(box.height() * scale)) * 2);
    });
    if (!page)
        return std::nullopt;
    return std::move(page->image);
}

double naturalSize(QSizeF)
{
    return 0.5; // render() doubles: one pixel per point
}

double fittedLogoSize(QSizeF box)
{
    // The tightest limit wins. A box of 400 by 100 gives min(0.5, 0.36, 1) = 0.36, so 144 by 36
    // points and an image of 288 by 72 pixels.
    return std::min({200.0 / box.width(), 36.0 / box.height(), 1.0});
}

} // namespace

std::optional<QImage> drawableImage(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    std::optional<QImage> image;
    if (looksLikePdf(bytes)) {
        image = renderFirstPage(bytes, naturalSize);
    } else {
        QImage decoded;
        if (decoded.loadFromData(bytes))
            image = std::move(decoded);
    }
    if (!image || image->width() <= 0 || image->height() <= 0)
        return std::nullopt;
    return image;
}

std::optional<QByteArray> pdfLogoPNG(const QByteArray& pdf)
{
    if (!looksLikePdf(pdf))
        return std::nullopt;
    const std::optional<QImage> page = renderFirstPage(pdf, fittedLogoSize);
    if (!page)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!page->convertToFormat(QImage::Format_ARGB32_Premultiplied).save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

QString logoContentType(const QString& path)
{
    // suffix() takes what follows the last dot, so "mark.dark.SVG" counts as svg.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"png")
        return u"image/png"_s;
    if (extension == u"jpg" || extension == u"jpeg")
        return u"image/jpeg"_s;
    if (extension == u"gif")
        return u"image/gif"_s;
    if (extension == u"svg")
        return u"image/svg+xml"_s;
    if (extension == u"webp")
        return u"image/webp"_s;
    return u"application/octet-stream"_s;
}

LogoPick loadPickedLogo(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"Couldn't read "_s + name + u" \u2014 "_s + file.errorString();
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so the error state has to be
    // asked separately.
    if (file.error() != QFileDevice::NoError)
        return u"Couldn't read "_s + name + u" \u2014 "_s + file.errorString();
    // The decoded image is dropped; the pick carries the file's own bytes.
    if (!drawableImage(bytes))
        return name + u" isn't an image Lumivarka can draw."_s;
    return PickedLogo{std::move(bytes), QFileInfo(path).suffix()};
}

std::optional<QImage> LogoImageMemo::image(const QString& name, const QByteArray& bytes)
{
    if (m_key && m_key->name == name && m_key->byteCount == bytes.size())
        return m_cached;
    m_cached = drawableImage(bytes);
    // Set after a failed decode too, so bad bytes are not decoded again on the next call.
    m_key = Key{name, bytes.size()};
    return m_cached;
}

} // namespace lumivarka
