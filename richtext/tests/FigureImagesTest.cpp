/*
 * Builds PNG, JPEG and PDF data in memory and checks which picture, and which size in points, the
 * figure code takes from it. The helpers encode a plain picture and then patch its resolution
 * bytes by hand, so a test can record values such as zero or a bare aspect ratio. figureImage()
 * decodes those bytes, to fewer pixels for a large picture, and pointSize() must still give the
 * size of the whole one. Reading the resolution and fitting a size are also tested on their own.
 */
#include "richtext/FigureImages.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::imageBytes;
using lumivarka::testing::pngBytes;
using lumivarka::testing::pointPerPixel;
using lumivarka::testing::withoutResolution;

namespace {

// Works out the checksum PNG puts after a chunk, one bit at a time from the low end. Empty input
// gives 0, since the start value is inverted again on return.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Gives four bytes, highest first, as PNG stores its numbers: 11811 is 0x2E23 and becomes 00 00 2E
// 23.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// Adds a pHYs chunk to a PNG; unit 1 means per metre, 0 an aspect ratio only. Zero densities go in
// as they are.
QByteArray pngWithPhys(QSize pixels, quint32 x, quint32 y, quint8 unit)
{
    QByteArray png = withoutResolution(pngBytes(pixels, Qt::darkCyan, 3780));
    // PNG's CRC covers a chunk's type and data but not its length, so the length of 9 is put in
    // front only on insertion.
    const QByteArray chunk = "pHYs" + bigEndian(x) + bigEndian(y) + QByteArray(1, char(unit));
    // The signature takes 8 bytes and IHDR 25 (4 length, 4 type, 13 data, 4 CRC); pHYs has to
    // stand before the image data.
    png.insert(8 + 25, bigEndian(9) + chunk + bigEndian(crc32(chunk)));
    return png;
}

// A JPEG whose JFIF header records `unit` and `density` for both axes.
QByteArray jpegWithDensity(QSize pixels, quint8 unit, quint16 density)
{
    QByteArray jpeg = imageBytes("JPEG", pixels, Qt::darkCyan, pointPerPixel);
    const qsizetype jfif = jpeg.indexOf(QByteArray("JFIF\0", 5));
    if (jfif < 0)
        return QByteArray();
    // Five identifier bytes and two of version come first, so the unit is at 7 and the densities
    // at 8 and 10, high byte first: 300 is written 01 2C.
    jpeg[jfif + 7] = char(unit);
    for (const int at : {8, 10}) {
        jpeg[jfif + at] = char(density >> 8);
        jpeg[jfif + at + 1] = char(density & 0xFF);
    }
    return jpeg;
}

TEST(FigureImages, PointSizeFollowsTheResolutionTheFileRecords)
{
    const QSize pixels(600, 300);
    // PNG records dots per metre.
    const auto perMetre = [&](double x, double y) { return QSizeF(600 * 72 / (x * 0.0254), 300 * 72 / (y * 0.0254)); };
    struct Case {
        const char* name;
        QByteArray bytes;
        QSizeF points;
    };
    // Where no usable resolution is recorded, a pixel counts as one point, hence 600 by 300. 118
    // per centimetre is 118 * 2.54 = 299.72 per inch.
    const QList<Case> cases{
        {"PNG without pHYs", withoutResolution(pngBytes(pixels, Qt::darkCyan, 3780)), QSizeF(600, 300)},
        {"PNG pHYs 300 dpi (11811 per metre)", pngWithPhys(pixels, 11811, 11811, 1), perMetre(11811, 11811)},
        // 96 dpi stands in the file: it is no "unknown" resolution.
        {"PNG pHYs 96 dpi (3780 per metre)", pngWithPhys(pixels, 3780, 3780, 1), perMetre(3780, 3780)},
        {"PNG pHYs of another x and y", pngWithPhys(pixels, 5669, 2835, 1), perMetre(5669, 2835)},
        {"PNG pHYs aspect ratio only", pngWithPhys(pixels, 11811, 11811, 0), QSizeF(600, 300)},
        {"PNG pHYs of zero", pngWithPhys(pixels, 0, 0, 1), QSizeF(600, 300)},
        {"JPEG 144 per inch", jpegWithDensity(pixels, 1, 144), QSizeF(300, 150)},
        {"JPEG 96 per inch", jpegWithDensity(pixels, 1, 96), QSizeF(450, 225)},
        {"JPEG 118 per centimetre", jpegWithDensity(pixels, 2, 118), QSizeF(600 * 72 / 299.72, 300 * 72 / 299.72)},
        {"JPEG aspect ratio only", jpegWithDensity(pixels, 0, 1), QSizeF(600, 300)},
        {"JPEG density zero", jpegWithDensity(pixels, 1, 0), QSizeF(600, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const std::optional<QImage> image = figureImage(c.bytes);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), pixels);
        const QSizeF points = pointSize(*image);
        EXPECT_NEAR(points.width(), c.points.width(), 0.01);
        EXPECT_NEAR(points.height(), c.points.height(), 0.01);
    }
}

TEST(FigureImages, LargePicturesAreDecodedSmallerButKeepTheirPointSize)
{
    const QByteArray png = pngWithPhys(QSize(4000, 3000), 11811, 11811, 1);
    const std::optional<QImage> image = figureImage(png);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(2048, 1536));
    // At about 300 dots per inch, 4000 pixels are 4000 * 72 / 300 = 960 points. The 2048 decoded
    // pixels at that resolution would give only about 491.5.
    EXPECT_NEAR(pointSize(*image).width(), 960, 0.01);
    EXPECT_NEAR(pointSize(*image).height(), 720, 0.01);
}

// A picture whose whole raster passes the reader's allocation limit is still
// shown, whether or not its format can decode straight to the smaller size,
// and the limit is left as it was.
TEST(FigureImages, PicturesPastTheDecodeLimitAreShownSmaller)
{
    // The limit holds for the whole process, and a failed ASSERT leaves the test early, so the
    // destructor puts the old value back on either way out.
    struct RestoredLimit {
        int megabytes = QImageReader::allocationLimit();
        ~RestoredLimit() { QImageReader::setAllocationLimit(megabytes); }
    } restored;
    for (const char* format : {"PNG", "JPEG", "BMP", "TIFF"}) {
        // Qt reads TIFF only with its optional image format plugins.
        if (!QImageReader::supportedImageFormats().contains(QByteArray(format).toLower()))
            continue;
        const QByteArray data = imageBytes(format, QSize(3000, 2250), Qt::darkGreen, pointPerPixel);
        // 27 MB whole, 12.6 MB at the size the editor decodes.
        QImageReader::setAllocationLimit(20);
        ASSERT_TRUE(QImage::fromData(data).isNull()) << format << ": the whole picture should pass the limit";
        const std::optional<QImage> image = figureImage(data);
        EXPECT_EQ(QImageReader::allocationLimit(), 20) << format;
        ASSERT_TRUE(image.has_value()) << format;
        EXPECT_EQ(image->size(), QSize(2048, 1536)) << format;
        // JPEG is near the colour, not on it.
        const QRgb middle = image->pixel(1024, 768);
        EXPECT_NEAR(qRed(middle), 0, 8) << format;
        EXPECT_NEAR(qGreen(middle), 128, 8) << format;
        // 2835 dots per metre is a hair over 72 per inch.
        EXPECT_NEAR(pointSize(*image).width(), 3000, 0.5) << format;
        EXPECT_NEAR(pointSize(*image).height(), 2250, 0.5) << format;
    }
}

QByteArray pdfPage(QSizeF points)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 50, 50), Qt::red);
    // Ending the painter completes the PDF, so it has to happen before the bytes are returned.
    painter.end();
    return bytes;
}

TEST(FigureImages, PdfShowsItsFirstPageAtTwiceItsSize)
{
    const std::optional<QImage> page = figureImage(pdfPage(QSizeF(612, 792)));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->size(), QSize(1224, 1584));
    EXPECT_EQ(pointSize(*page), QSizeF(612, 792));

    // Twice the size would be 6000 by 2000 pixels. The width stops at 4096, and a third of that is
    // 1365.3, hence the tolerance of 1.
    const std::optional<QImage> wide = figureImage(pdfPage(QSizeF(3000, 1000)));
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->width(), 4096);
    EXPECT_NEAR(wide->height(), 1365, 1);
    EXPECT_EQ(pointSize(*wide), QSizeF(3000, 1000));

    EXPECT_FALSE(figureImage("%PDF-1.4 this is no document").has_value());
}

TEST(FigureImages, TruncatedHeadersAreNoResolution)
{
    const QByteArray png = pngWithPhys(QSize(10, 10), 11811, 11811, 1);
    // Signature, IHDR, then the pHYs chunk's length, type and nine bytes.
    const qsizetype physEnd = 8 + 25 + 8 + 9;
    for (qsizetype length = 0; length < physEnd; ++length)
        EXPECT_FALSE(recordedDotsPerInch(png.left(length)).has_value()) << length;
    EXPECT_TRUE(recordedDotsPerInch(png.left(physEnd)).has_value());
    const QByteArray jpeg = jpegWithDensity(QSize(10, 10), 1, 300);
    // The JFIF identifier starts at byte 6 and the y density ends 12 bytes later, so fewer than 18
    // bytes cannot hold both densities.
    for (qsizetype length = 0; length < 18; ++length)
        EXPECT_FALSE(recordedDotsPerInch(jpeg.left(length)).has_value()) << length;
    EXPECT_EQ(recordedDotsPerInch(jpeg), QSizeF(300, 300));
}

TEST(FigureImages, FittedSizeShrinksAndNeverEnlarges)
{
    // The smaller ratio counts: 200 / 400 = 0.5 against 600 / 300 = 2 gives 200 by 150.
    EXPECT_EQ(fittedSize(QSizeF(400, 300), QSizeF(200, 600)), QSizeF(200, 150));
    EXPECT_EQ(fittedSize(QSizeF(100, 50), QSizeF(680, 520)), QSizeF(100, 50));
    EXPECT_EQ(fittedSize(QSizeF(2000, 1000), QSizeF(680, 520)), QSizeF(680, 340));
    EXPECT_EQ(fittedSize(QSizeF(0, 50), QSizeF(680, 520)), QSizeF(0, 0));
}

} // namespace
