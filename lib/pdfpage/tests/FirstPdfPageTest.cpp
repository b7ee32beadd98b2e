/*
 * Builds a small PDF in memory with a known picture and checks the drawn page against it: its size
 * in points, its pixels and the error for input that gives no page. The size arithmetic is tested
 * from a table, without any PDF.
 */
#include "pdfpage/FirstPdfPage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

using namespace lumivarka;

namespace {

// A one-page PDF of 200 × 100 points whose left half is black, a second page
// behind it all black.
QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer before the bytes are returned;
        // until painting ends, the PDF is incomplete.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        // Without margins the painter's area is the whole page, so the black half ends at 100 of
        // the 200 points.
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        // These are the writer's device units, which depend on its resolution, not points.
        const QRect page(0, 0, writer.width(), writer.height());
        painter.fillRect(page, Qt::white);
        painter.fillRect(QRect(0, 0, page.width() / 2, page.height()), Qt::black);
        writer.newPage();
        painter.fillRect(page, Qt::black);
    }
    return bytes;
}

} // namespace

TEST(FirstPdfPageTest, DrawsTheFirstPageAtTheAskedSize)
{
    const std::expected<FirstPdfPage, PdfPageError> page = renderFirstPdfPage(twoPagePdf(), 1.0, 3000);
    ASSERT_TRUE(page.has_value());
    EXPECT_NEAR(page->pointSize.width(), 200, 0.5);
    EXPECT_NEAR(page->pointSize.height(), 100, 0.5);
    EXPECT_EQ(page->image.size(), QSize(200, 100));
    // At one pixel a point the halves meet at x = 100, so 50 and 150 lie far from the edge and its
    // smoothing.
    EXPECT_LT(qGray(page->image.pixel(50, 50)), 40) << "the black half";
    EXPECT_GT(qGray(page->image.pixel(150, 50)), 215) << "page 1's white half, not page 2";

    // The caller's own size rule is asked with the page's points.
    QSizeF asked;
    const auto fixed = renderFirstPdfPage(twoPagePdf(), [&](QSizeF points) {
        asked = points;
        // Not the page's 2:1 shape, so the check below passes only if the callback's size is used
        // unchanged.
        return QSize(20, 7);
    });
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->image.size(), QSize(20, 7));
    EXPECT_NEAR(asked.width(), 200, 0.5);
}

TEST(FirstPdfPageTest, RefusesWhatIsNoPage)
{
    QByteArray truncated = twoPagePdf();
    // Forty bytes keep the header but lose the page objects and the cross-reference table at the
    // end.
    truncated.truncate(40);
    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<QSize(QSizeF)> pixels;
        PdfPageError expected;
    };
    // A usable size, so the cases with it can fail only because of their bytes.
    const auto some = [](QSizeF) { return QSize(10, 10); };
    const QList<Case> cases{
        {"empty", QByteArray(), some, PdfPageError::unreadable},
        {"damaged", QByteArrayLiteral("%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage"), some,
            PdfPageError::unreadable},
        {"truncated", truncated, some, PdfPageError::unreadable},
        {"no pixels asked", twoPagePdf(), [](QSizeF) { return QSize(0, 10); }, PdfPageError::emptyPage},
    };
    for (const Case& c : cases) {
        const auto page = renderFirstPdfPage(c.bytes, c.pixels);
        ASSERT_FALSE(page.has_value()) << c.name;
        EXPECT_EQ(page.error(), c.expected) << c.name;
    }
}

TEST(FirstPdfPageTest, BoundedPixels)
{
    struct Case {
        const char* name;
        QSizeF points;
        QSize expected;
    };
    const QList<Case> cases{
        {"small page at two pixels a point", {200, 100}, {400, 200}},
        {"large page bounded by its longer side", {3000, 1500}, {1000, 500}},
        {"sliver keeps one pixel", {3000, 0.01}, {1000, 1}},
        {"no area", {0, 100}, {}},
    };
    // The {} expected for a page without area is a default QSize, (-1, -1), not (0, 0).
    for (const Case& c : cases)
        EXPECT_EQ(boundedPdfPagePixels(c.points, 2.0, 1000), c.expected) << c.name;
}
