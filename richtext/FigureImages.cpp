#include "richtext/FigureImages.h"

#include "pdfpage/FirstPdfPage.h"
#include "pdfpage/ImageReadPastLimit.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace lumivarka {

namespace {

using namespace Qt::StringLiterals;

// What QImage records when nothing else is known (96 dots per inch); a
// picture not decoded here carries it for a file without a resolution.
constexpr int unrecordedDotsPerMeter = 3780;
constexpr double metresPerInch = 0.0254;
constexpr double centimetresPerInch = 2.54;

// The point size decided at decoding, kept on the picture itself: the bitmap
// may be smaller than the picture (a reduced decode, a PDF drawn larger).
const QString pointWidthKey = u"paperPointWidth"_s;
const QString pointHeightKey = u"paperPointHeight"_s;

quint32 bigEndian32(const QByteArray& data, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return quint32(quint8(data[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

quint16 bigEndian16(const QByteArray& data, qsizetype at)
{
    return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
}

std::optional<QSizeF> positive(double x, double y)
{
    if (!(x > 0) || !(y > 0))
        return std::nullopt;
    return QSizeF(x, y);
}

// The pHYs chunk, which comes before the first IDAT. Unit 1 is the metre;
// unit 0 gives only the pixels' aspect ratio, which is no resolution.
std::optional<QSizeF> pngDotsPerInch(const QByteArray& data)
{
    qsizetype at = 8;
    while (at + 8 <= data.size()) {
        const quint32 length = bigEndian32(data, at);
        const QByteArray type = data.mid(at + 4, 4);
        const qsizetype body = at + 8;
        if (length > quint32(data.size()) || body + qsizetype(length) > data.size())
            return std::nullopt;
        if (type == "pHYs") {
            if (length < 9 || quint8(data[body + 8]) != 1)
                return std::nullopt;
            return positive(bigEndian32(data, body) * metresPerInch, bigEndian32(data, body + 4) * metresPerInch);
        }
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        at = body + qsizetype(length) + 4; // and the CRC
    }
    return std::nullopt;
}

// The JFIF density of the APP0 segment: unit 1 dots per inch, 2 dots per
// centimetre, 0 only an aspect ratio.
std::optional<QSizeF> jpegDotsPerInch(const QByteArray& data)
{
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (quint8(data[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(data[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the image data starts
            return std::nullopt;
        const quint16 length = bigEndian16(data, at + 2);
        const qsizetype body = at + 4;
        if (length < 2 || at + 2 + length > data.size())
            return std::nullopt;
        if (marker == 0xE0 && length >= 16 && data.mid(body, 5) == QByteArray("JFIF\0", 5)) {
            const quint8 unit = quint8(data[body + 7]);
            const double x = bigEndian16(data, body + 8);
            const double y = bigEndian16(data, body + 10);
            if (unit == 1)
                return positive(x, y);
            if (unit == 2)
                return positive(x * centimetresPerInch, y * centimetresPerInch);
            return std::nullopt;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

QImage withPointSize(QImage image, QSizeF points)
{
    image.setText(pointWidthKey, QString::number(points.width(), 'g', 17));
    image.setText(pointHeightKey, QString::number(points.height(), 'g', 17));
    return image;
}

// The first page of a PDF; nothing when the bytes do not load as one. A page
// without area is no picture, whatever else the bytes might be.
std::optional<std::optional<QImage>> pdfFirstPage(const QByteArray& data)
{
    std::expected<FirstPdfPage, PdfPageError> page = renderFirstPdfPage(data, 2.0, maximumFigurePdfSide);
    if (!page && page.error() == PdfPageError::unreadable)
        return std::nullopt;
    if (!page)
        return std::optional<QImage>();
    return std::optional<QImage>(withPointSize(std::move(page->image), page->pointSize));
}

double dotsPerInchOf(int dotsPerMeter)
{
    if (dotsPerMeter <= 0 || dotsPerMeter == unrecordedDotsPerMeter)
        return 72;
    return dotsPerMeter * metresPerInch;
}

} // namespace

std::optional<QSizeF> recordedDotsPerInch(const QByteArray& data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return pngDotsPerInch(data);
    if (data.startsWith("\xFF\xD8"))
        return jpegDotsPerInch(data);
    return std::nullopt;
}

QStringList figureImageSuffixes()
{
    // Image readers also decode icons and X bitmaps; nobody makes a figure
    // of those, and no export would show one.
    static const QStringList figureKinds{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"bmp"_s, u"tif"_s, u"tiff"_s,
        u"webp"_s, u"heic"_s, u"heif"_s, u"svg"_s};
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList suffixes;
    for (const QString& kind : figureKinds) {
        if (readable.contains(kind.toLatin1()))
            suffixes.append(kind);
    }
    // PDFs are drawn by the PDF renderer, not an image reader.
    suffixes.append(u"pdf"_s);
    return suffixes;
}

std::optional<QImage> figureImage(const QByteArray& data)
{
    if (data.startsWith("%PDF")) {
        if (std::optional<std::optional<QImage>> page = pdfFirstPage(data))
            return *page;
    }
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize pixels = reader.size();
    const bool single = reader.imageCount() <= 1;
    if (single && (pixels.width() > maximumFigureBitmapSide || pixels.height() > maximumFigureBitmapSide))
        reader.setScaledSize(pixels.scaled(maximumFigureBitmapSide, maximumFigureBitmapSide, Qt::KeepAspectRatio));
    // A BMP past the allocation limit decodes whole before it is scaled.
    QImage image = readImagePastTheLimit(reader, pixels);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // The point size follows the stored pixels, not the reduced decode.
    const QSize stored = pixels.isValid() && !pixels.isEmpty() ? pixels : image.size();
    const QSizeF dpi = recordedDotsPerInch(data).value_or(QSizeF(72, 72));
    return withPointSize(
        std::move(image), QSizeF(stored.width() * 72 / dpi.width(), stored.height() * 72 / dpi.height()));
}

std::optional<QImage> cachedFigureImage(const QString& key, const QByteArray& data)
{
    static QMutex mutex;
    static QCache<QString, QImage> cache(256);
    const QString cacheKey = key + u'|' + QString::number(data.size());
    {
        const QMutexLocker lock(&mutex);
        if (const QImage* cached = cache.object(cacheKey))
            return *cached;
    }
    std::optional<QImage> image = figureImage(data);
    if (image) {
        const QMutexLocker lock(&mutex);
        cache.insert(cacheKey, new QImage(*image));
    }
    return image;
}

QSizeF pointSize(const QImage& image)
{
    bool widthOk = false;
    bool heightOk = false;
    const double width = image.text(pointWidthKey).toDouble(&widthOk);
    const double height = image.text(pointHeightKey).toDouble(&heightOk);
    if (widthOk && heightOk && width > 0 && height > 0)
        return QSizeF(width, height);
    return QSizeF(image.width() * 72 / dotsPerInchOf(image.dotsPerMeterX()),
        image.height() * 72 / dotsPerInchOf(image.dotsPerMeterY()));
}

QSizeF fittedSize(QSizeF size, QSizeF box)
{
    if (!(size.width() > 0) || !(size.height() > 0) || !(box.width() > 0) || !(box.height() > 0))
        return QSizeF(0, 0);
    const double scale = std::min({box.width() / size.width(), 1.0, box.height() / size.height()});
    return QSizeF(std::round(size.width() * scale), std::round(size.height() * scale));
}

QString lastPathComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace lumivarka
