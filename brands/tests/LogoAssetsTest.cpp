// The shared logo helpers: decoding, PDF logos as PNG, content types, reading
// a picked file, and the memo.

#include "brands/LogoAssets.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using testing::pdfBytes;
using testing::pngBytes;

// Data counts as drawable when it decodes to an image with a size, so a correct signature alone is
// not enough.
TEST(LogoAssetsTest, DrawableImagesHaveASize)
{
    EXPECT_TRUE(drawableImage(pngBytes({3, 2}, Qt::red)));
    EXPECT_TRUE(drawableImage(pdfBytes({120, 40}, Qt::blue)));
    EXPECT_FALSE(drawableImage({}));
    EXPECT_FALSE(drawableImage("plain text, not an image"));
    // Twenty bytes hold the PNG signature and the header up to the width, but no height and no
    // pixels, so the format is recognised and decoding still fails.
    EXPECT_FALSE(drawableImage(pngBytes({3, 2}, Qt::red).left(20))) << "truncated PNG";
    EXPECT_FALSE(drawableImage("%PDF-1.4 broken"));
    // Qt reads SVG through an optional plugin, so these checks are skipped where it is not
    // installed.
    if (QImageReader::supportedImageFormats().contains("svg")) {
        EXPECT_TRUE(drawableImage(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="4"/>)"));
        EXPECT_FALSE(drawableImage(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"/>)"))
            << "an image of no size";
    }
}

// The scale is the smallest of 200 / width, 36 / height and 1, and each point becomes two pixels.
// A page of 100 by 100 gets min(2, 0.36, 1) = 0.36, so 36 by 36 points and 72 by 72 pixels.
TEST(LogoAssetsTest, PdfLogosFitInto200By36PointsAtDoubleResolution)
{
    struct Case {
        QSizeF page;
        QSize pixels;
    };
    const Case cases[] = {
        {{400, 72}, {400, 72}}, // scale 0.5
        {{50, 10}, {100, 20}}, // never enlarged
        {{100, 100}, {72, 72}}, // height decides
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> png = pdfLogoPNG(pdfBytes(c.page, Qt::blue));
        ASSERT_TRUE(png) << c.page.width();
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
        EXPECT_EQ(decoded.size(), c.pixels) << c.page.width() << "x" << c.page.height();
    }
    // A PNG is not passed through: input that is not a readable PDF gives nothing.
    EXPECT_FALSE(pdfLogoPNG(pngBytes({3, 2}, Qt::red)));
    EXPECT_FALSE(pdfLogoPNG("%PDF-garbage"));
}

// The extension decides without regard to case, and folders in the path do not matter. Unlisted
// extensions, PDF among them, and names without one get the generic binary type.
TEST(LogoAssetsTest, ContentTypesByExtension)
{
    const std::pair<QString, QString> cases[] = {
        {u"LOGO.PNG"_s, u"image/png"_s},
        {u"a/b.jpg"_s, u"image/jpeg"_s},
        {u"b.JPEG"_s, u"image/jpeg"_s},
        {u"b.gif"_s, u"image/gif"_s},
        {u"b.svg"_s, u"image/svg+xml"_s},
        {u"b.webp"_s, u"image/webp"_s},
        {u"logo.tiff"_s, u"application/octet-stream"_s},
        {u"logo.pdf"_s, u"application/octet-stream"_s},
        {u"logo"_s, u"application/octet-stream"_s},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(logoContentType(path), type) << path.toStdString();
}

TEST(LogoAssetsTest, LoadingAPickedFile)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(u"Mark.PNG"_s);
    {
        // The inner scope closes the file, so its bytes are on disk before the load reads them.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes({4, 4}, Qt::red));
    }
    const LogoPick picked = loadPickedLogo(image);
    ASSERT_TRUE(std::holds_alternative<PickedLogo>(picked));
    // The extension comes back without its dot and in the case of the file name, so code that
    // compares it has to allow for "PNG" as well as "png".
    EXPECT_EQ(std::get<PickedLogo>(picked).extension, u"PNG"_s);
    EXPECT_EQ(std::get<PickedLogo>(picked).bytes, pngBytes({4, 4}, Qt::red));

    // The content decides, not the extension: text in a file called .png is refused. The message
    // names the file without its folder.
    const QString text = dir.filePath(u"notes.png"_s);
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    EXPECT_EQ(std::get<QString>(loadPickedLogo(text)), u"notes.png isn't an image Lumivarka can draw."_s);

    // std::get throws when the result holds a picked logo instead of a message, so a wrong success
    // fails the test here.
    const QString unreadable = std::get<QString>(loadPickedLogo(dir.filePath(u"gone.png"_s)));
    EXPECT_TRUE(unreadable.startsWith(u"Couldn't read gone.png \u2014 "_s)) << unreadable.toStdString();
    EXPECT_GT(unreadable.size(), QString(u"Couldn't read gone.png \u2014 "_s).size()) << "with the system's reason";
}

TEST(LogoAssetsTest, MemoDecodesOnlyWhenNameOrSizeChanges)
{
    LogoImageMemo memo;
    // Two colours whose files compress to the same length.
    const QByteArray magenta = pngBytes({5, 5}, Qt::magenta);
    const QByteArray blue = pngBytes({5, 5}, Qt::blue);
    // The memo compares just the name and the byte count, so the test needs two different images
    // of equal length. Without that, the next lookup would decode again and prove nothing.
    ASSERT_EQ(magenta.size(), blue.size());

    const std::optional<QImage> first = memo.image(u"logo.png"_s, magenta);
    ASSERT_TRUE(first);
    // Same name and size: the old image, even though the bytes changed.
    EXPECT_EQ(memo.image(u"logo.png"_s, blue)->pixelColor(0, 0), QColor(Qt::magenta));
    // The same bytes under a new name are decoded, which replaces the remembered magenta image.
    EXPECT_EQ(memo.image(u"other.png"_s, blue)->pixelColor(0, 0), QColor(Qt::blue));
    const QByteArray larger = pngBytes({64, 3}, Qt::green);
    ASSERT_NE(larger.size(), blue.size());
    EXPECT_EQ(memo.image(u"other.png"_s, larger)->pixelColor(0, 0), QColor(Qt::green));

    // The junk has the length of the magenta PNG, so the valid bytes that follow look like the
    // same file and get the remembered failure.
    const QByteArray junk(magenta.size(), 'x');
    EXPECT_FALSE(memo.image(u"broken.png"_s, junk));
    EXPECT_FALSE(memo.image(u"broken.png"_s, magenta)) << "a failed decode is remembered for the same name and size";
}

} // namespace
} // namespace lumivarka
