#include "export/docx/WordPictures.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

using namespace lumivarka::docx;
using namespace Qt::StringLiterals;

namespace {

using lumivarka::testing::imageBytes;
using lumivarka::testing::pdfBytes;
using lumivarka::testing::pointPerPixel;

// Dots per metre at 144 dots per inch.
constexpr int twicePointPerPixel = 5669;

} // namespace

TEST(WordPictures, ImagesArePlacedAtTheirSizeAndNeverEnlarged)
{
    const struct {
        const char* name;
        QByteArray data;
        std::optional<QSizeF> size;
        double maxWidth;
        QSizeF placed;
        const char* extension;
    } cases[] = {
        {"72 dpi is one pixel per point", imageBytes("PNG", QSize(100, 50), Qt::darkGreen, pointPerPixel), std::nullopt,
            440, QSizeF(100, 50), "png"},
        {"144 dpi halves it", imageBytes("PNG", QSize(100, 50), Qt::darkGreen, twicePointPerPixel), std::nullopt, 440,
            QSizeF(50, 25), "png"},
        {"wider than the column is scaled down", imageBytes("JPEG", QSize(880, 100), Qt::darkGreen, pointPerPixel),
            std::nullopt, 440, QSizeF(440, 50), "jpeg"},
        {"an explicit size wins", imageBytes("PNG", QSize(10, 10), Qt::darkGreen), QSizeF(566.9, 283.5), 440,
            QSizeF(440, 220.03527607361963), "png"},
        {"other formats are drawn as PNG", imageBytes("BMP", QSize(36, 18), Qt::darkGreen, pointPerPixel), std::nullopt,
            440, QSizeF(36, 18), "png"},
        {"a PDF is its first page at the page's size", pdfBytes(QSizeF(100, 50), Qt::darkGreen), std::nullopt, 440,
            QSizeF(100, 50), "png"},
        {"a PDF page wider than the column is scaled down", pdfBytes(QSizeF(2000, 1000), Qt::darkGreen), std::nullopt,
            440, QSizeF(440, 220), "png"},
    };
    for (const auto& c : cases) {
        const auto picture = WordPictures::imagePicture(c.data, c.size, c.maxWidth);
        ASSERT_TRUE(picture.has_value()) << c.name;
        // Files store dots per metre, so a declared resolution reads back a hair off.
        EXPECT_NEAR(picture->widthPoints, c.placed.width(), 0.05) << c.name;
        EXPECT_NEAR(picture->heightPoints, c.placed.height(), 0.05) << c.name;
        EXPECT_EQ(picture->fileExtension, QString::fromUtf8(c.extension)) << c.name;
        if (picture->fileExtension != u"png" || c.data.startsWith("\x89PNG")) {
            EXPECT_EQ(picture->data, c.data) << c.name;
        }
    }
    EXPECT_FALSE(WordPictures::imagePicture(QByteArray("not an image"), std::nullopt, 440).has_value());
    EXPECT_FALSE(WordPictures::imagePicture(QByteArray("%PDF-1.4 broken"), std::nullopt, 440).has_value());

    // The page itself is drawn: its top left quarter is green, the rest left clear.
    const auto page = WordPictures::imagePicture(pdfBytes(QSizeF(100, 50), Qt::darkGreen), std::nullopt, 440);
    ASSERT_TRUE(page.has_value());
    const QImage drawn = QImage::fromData(page->data, "PNG");
    ASSERT_EQ(drawn.size(), QSize(200, 100));
    EXPECT_EQ(QColor(drawn.pixel(20, 20)), QColor(Qt::darkGreen));
    EXPECT_EQ(qAlpha(drawn.pixel(180, 80)), 0);
}

TEST(WordPictures, DrawnPicturesAre300DpiAndCached)
{
    const auto drawn
        = WordPictures::imagePicture(imageBytes("BMP", QSize(36, 18), Qt::darkGreen, pointPerPixel), std::nullopt, 440);
    ASSERT_TRUE(drawn.has_value());
    const QImage image = QImage::fromData(drawn->data, "PNG");
    EXPECT_EQ(image.size(), QSize(150, 75));
    EXPECT_EQ(
        WordPictures::imagePicture(imageBytes("BMP", QSize(36, 18), Qt::darkGreen, pointPerPixel), std::nullopt, 440),
        drawn);

    const auto inlineMath = WordPictures::mathPicture(QStringLiteral("x^2"), false, 12);
    ASSERT_TRUE(inlineMath.has_value());
    EXPECT_GT(inlineMath->descentPoints, 1.0); // the one-point margin plus the formula's descent
    const auto display = WordPictures::mathPicture(QStringLiteral("x^2"), true, 12);
    ASSERT_TRUE(display.has_value());
    EXPECT_LT(display->widthPoints, inlineMath->widthPoints + 2.0 + 1e-9);
    EXPECT_FALSE(WordPictures::mathPicture(QStringLiteral("  "), true, 12).has_value());
    EXPECT_FALSE(WordPictures::mathPicture(QStringLiteral("\\frac{"), true, 12).has_value());
}

// A picture whose pixels need more memory than the image reader allows (a
// 5900 x 5900 PNG of 114 KB passes Qt's 128 MB) is decoded scaled down and
// still placed at its whole size; BMP and TIFF, whose readers cannot scale,
// are decoded whole past the limit and redrawn. The limit is lowered here so
// that a small picture shows it, and is the same after.
TEST(WordPictures, PicturesOverTheDecodeLimitAreDecodedScaled)
{
    struct RestoredLimit {
        int megabytes = QImageReader::allocationLimit();
        ~RestoredLimit() { QImageReader::setAllocationLimit(megabytes); }
    } restored;
    QImageReader::setAllocationLimit(4);
    for (const char* format : {"PNG", "JPEG", "BMP", "TIFF"}) {
        // Qt reads TIFF only with its optional image format plugins.
        if (!QImageReader::supportedImageFormats().contains(QByteArray(format).toLower()))
            continue;
        const QByteArray data = imageBytes(format, QSize(1200, 1200), Qt::darkGreen, pointPerPixel);
        ASSERT_FALSE(data.isEmpty()) << format;
        ASSERT_TRUE(QImage::fromData(data).isNull()) << format << ": the whole picture should pass the limit";
        const auto picture = WordPictures::imagePicture(data, std::nullopt, 440);
        ASSERT_TRUE(picture.has_value()) << format;
        EXPECT_EQ(QImageReader::allocationLimit(), 4) << format;
        EXPECT_NEAR(picture->widthPoints, 440, 0.05) << format;
        EXPECT_NEAR(picture->heightPoints, 440, 0.05) << format;
        ASSERT_FALSE(picture->data.isEmpty()) << format;
        if (QByteArrayView(format) == "BMP" || QByteArrayView(format) == "TIFF") {
            // Redrawn from the picture, not an empty canvas.
            EXPECT_EQ(picture->fileExtension, u"png"_s) << format;
            QImageReader::setAllocationLimit(0);
            const QImage drawn = QImage::fromData(picture->data);
            QImageReader::setAllocationLimit(4);
            ASSERT_FALSE(drawn.isNull()) << format;
            EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).rgb(), QColor(Qt::darkGreen).rgb())
                << format;
        }
    }
}
