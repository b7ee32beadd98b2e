#include "export/docx/WordPictures.h"

#include "mathtype/MathDisplay.h"
#include "mathtype/MathTypesetter.h"
#include "pdfpage/PdfFigurePNG.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumivarka::docx::WordPictures {

namespace {

struct DrawnPicture {
    WordPicture picture;
};

QCache<QString, DrawnPicture>& drawnPictures()
{
    static QCache<QString, DrawnPicture> cache(64 * 1024 * 1024);
    return cache;
}

// The shortest form that reads back, with at least one digit after the point.
QString keyNumber(double value)
{
    QString text = QString::number(value, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(value, 'g', precision);
        if (candidate.toDouble() == value) {
            text = candidate;
            break;
        }
    }
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

double rasterScale(double width, double height)
{
    const double perPoint = 300.0 / 72.0;
    return std::min(6000.0 / (std::max(1.0, std::max(width, height)) * perPoint), 1.0) * perPoint;
}

// The size to decode a picture of `pixels` at when decoding all of them
// would pass the reader's allocation limit; nothing when it decodes whole.
// 4096 pixels on the longer side are more than the widest page needs at the
// resolution pictures are drawn at.
std::optional<QSize> decodedSize(QSize pixels)
{
    constexpr int longestSide = 4096;
    if (!pixels.isValid() || pixels.width() <= 0 || pixels.height() <= 0)
        return std::nullopt;
    const double bytes = 4.0 * pixels.width() * pixels.height();
    const double limit = QImageReader::allocationLimit() * 1024.0 * 1024.0;
    if (limit <= 0 || bytes <= limit)
        return std::nullopt;
    // Well under the limit, and never more than the longest side.
    const double scale = std::min(
        {std::sqrt(limit / 2 / bytes), double(longestSide) / std::max(pixels.width(), pixels.height()), 1.0});
    return QSize(std::max(1, int(pixels.width() * scale)), std::max(1, int(pixels.height() * scale)));
}

// BMP and TIFF readers decode every pixel before any scaling, so past the
// reader's allocation limit they fail however small the wanted size. Such a
// picture is decoded whole with the limit raised for this one read, up to a
// fixed ceiling, and scaled at once; the reads are one at a time, so at most
// one such raster is alive. Nothing else in the program changes the limit.
constexpr int wholeDecodeCeilingMB = 1024;

QImage readPastTheLimit(QImageReader& reader, QSize pixels)
{
    const double megabytes = 4.0 * pixels.width() * pixels.height() / (1024.0 * 1024.0);
    if (megabytes > wholeDecodeCeilingMB)
        return {};
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(std::max(limit, int(std::ceil(megabytes)) + 1));
    QImage image = reader.read();
    QImageReader::setAllocationLimit(limit);
    return image;
}

} // namespace

std::optional<WordPicture> imagePicture(const QByteArray& data, const std::optional<QSizeF>& size, double maxWidth)
{
    // Word shows no PDF picture: the first page, at the page's size.
    if (const std::optional<PdfFigurePNG> page = pdfFigurePNG(data))
        return imagePicture(page->png, size ? size : page->pointSize, maxWidth);
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // A picture whose pixels would pass the reader's allocation limit (a
    // 5900 x 5900 PNG of a few kilobytes) is decoded scaled down: the page
    // needs no more, and its size in points still comes from all its pixels.
    const QSize pixels = reader.size();
    const std::optional<QSize> smaller = decodedSize(pixels);
    if (smaller)
        reader.setScaledSize(*smaller);
    QImage image = smaller && !reader.supportsOption(QImageIOHandler::ScaledSize) ? readPastTheLimit(reader, pixels)
                                                                                  : reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const QSizeF fullPixels
        = pixels.isValid() && pixels.width() > 0 && pixels.height() > 0 ? QSizeF(pixels) : QSizeF(image.size());

    QSizeF wanted;
    if (size) {
        wanted = *size;
    } else {
        const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72.0;
        const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 72.0;
        wanted = QSizeF(fullPixels.width() * 72.0 / dpiX, fullPixels.height() * 72.0 / dpiY);
    }
    QSizeF placed = wanted;
    if (wanted.width() > 0 && wanted.width() > maxWidth)
        placed = QSizeF(maxWidth, wanted.height() * maxWidth / wanted.width());

    if (const auto extension = pictureFileExtension(data))
        return WordPicture{data, *extension, placed.width(), placed.height(), 0};

    const QString key = QStringLiteral("figure|")
        + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()) + u'|'
        + keyNumber(placed.width()) + u'x' + keyNumber(placed.height());
    if (const DrawnPicture* hit = drawnPictures().object(key))
        return hit->picture;

    const double scale = rasterScale(placed.width(), placed.height());
    const int pixelWidth = std::max(1, int(std::lround(placed.width() * scale)));
    const int pixelHeight = std::max(1, int(std::lround(placed.height() * scale)));
    QImage canvas(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, pixelWidth, pixelHeight), image);
    }
    const int dotsPerMeter = int(std::lround(scale * 72.0 / 0.0254));
    canvas.setDotsPerMeterX(dotsPerMeter);
    canvas.setDotsPerMeterY(dotsPerMeter);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!canvas.save(&out, "PNG"))
        return std::nullopt;
    WordPicture picture{png, QStringLiteral("png"), placed.width(), placed.height(), 0};
    drawnPictures().insert(
        key, new DrawnPicture{picture}, qsizetype(std::min<qsizetype>(png.size(), 64 * 1024 * 1024)));
    return picture;
}

std::optional<WordPicture> mathPicture(const QString& latex, bool display, double fontSize)
{
    const QString key = QStringLiteral("math|") + (display ? QStringLiteral("true") : QStringLiteral("false")) + u'|'
        + keyNumber(fontSize) + u'|' + latex;
    if (const DrawnPicture* hit = drawnPictures().object(key))
        return hit->picture;
    if (latex.trimmed().isEmpty())
        return std::nullopt;
    const auto typeset = mathtype::MathTypesetter::shared().typeset(
        latex, fontSize, display ? mathtype::MathStyle::Display : mathtype::MathStyle::Text, QColor(Qt::black));
    if (!typeset || (*typeset)->width() <= 0)
        return std::nullopt;
    const auto& formula = **typeset;
    const double margin = display ? 0 : 1;
    const double width = formula.width() + 2 * margin;
    const double height = formula.ascent() + formula.descent() + 2 * margin;
    const QImage image = formula.toImage(rasterScale(width, height), margin);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    WordPicture picture{png, QStringLiteral("png"), width, height, margin + formula.descent()};
    drawnPictures().insert(
        key, new DrawnPicture{picture}, qsizetype(std::min<qsizetype>(png.size(), 64 * 1024 * 1024)));
    return picture;
}

} // namespace lumivarka::docx::WordPictures
