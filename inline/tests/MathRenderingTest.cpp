// The formula attachment's sizes, pictures and caches, and the stand-alone
// renderers.

#include "editor/BlockElements.h"
#include "mathtype/MathTypesetter.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/MathChip.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <future>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

std::shared_ptr<MathTextAttachment> inlineMath(const QString& latex)
{
    auto math = std::make_shared<MathTextAttachment>();
    math->latex = latex;
    return math;
}

// The share of pixels whose red clearly exceeds green and blue.
double reddishShare(const QImage& image)
{
    qsizetype red = 0;
    qsizetype painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++painted;
            if (c.red() > c.green() + 40 && c.red() > c.blue() + 40)
                ++red;
        }
    return painted == 0 ? 0 : double(red) / double(painted);
}

QImage drawn(const AttachmentImage& picture)
{
    QImage image(picture.size.toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    picture.draw(painter);
    painter.end();
    return image;
}

TEST(MathRenderingTest, InlineBoundsPutTheFormulasBaselineOnTheText)
{
    const auto metrics
        = mathtype::MathTypesetter::shared().measure(u"x^2"_s, mathTypesetSize(17), mathtype::MathStyle::Text);
    ASSERT_TRUE(metrics.has_value());
    auto math = inlineMath(u"x^2"_s);
    const QRectF bounds = math->inlineBounds(17);
    EXPECT_DOUBLE_EQ(bounds.x(), 0);
    EXPECT_DOUBLE_EQ(bounds.y(), -(metrics->descent + 1));
    EXPECT_DOUBLE_EQ(bounds.width(), metrics->width + 2);
    EXPECT_DOUBLE_EQ(bounds.height(), metrics->ascent + metrics->descent + 2);
    EXPECT_DOUBLE_EQ(math->resolvedPointSize, 17);

    // The picture fills those bounds: the formula one point in from each edge.
    const AttachmentImage picture = mathFormulaPicture(u"x^2"_s, 17, Qt::black, true, 1);
    EXPECT_NEAR(picture.size.width(), bounds.width(), 0.5);
    EXPECT_NEAR(picture.size.height(), bounds.height(), 0.5);
}

TEST(MathRenderingTest, LatexThatDoesNotTypesetGetsTheSizeOfItsTextAndARedPill)
{
    auto math = inlineMath(u"\\frac{1}{"_s);
    const MathSize size = math->measure(17);
    const QFontMetricsF text(SystemFonts::monospacedSystemFont(0.85 * 17));
    EXPECT_DOUBLE_EQ(size.width, std::ceil(text.horizontalAdvance(u" \\frac{1}{ "_s)) + 8);
    EXPECT_DOUBLE_EQ(size.height, std::ceil(text.height()) + 4);
    EXPECT_DOUBLE_EQ(size.descent, 0);

    const AttachmentImage pill = mathFallbackImage(u"\\frac{1}{"_s, 17);
    EXPECT_DOUBLE_EQ(pill.size.width(), std::ceil(text.horizontalAdvance(u"\\frac{1}{"_s)) + 14);
    EXPECT_GT(reddishShare(drawn(pill)), 0.3);

    // In a document the chip shows the pill over its laid-out size.
    QTextDocument document;
    makeMathChip(math->latex, PaperTheme::standard(), 0, true).writeInto(document);
    const QTextCharFormat placed = characterFormatAt(document, 0);
    ASSERT_NE(AttachmentRegistry::find(&document)->attachmentAs<MathTextAttachment>(placed), nullptr);
    AttachmentObjectHandler handler;
    const AttachmentImage picture = handler.pictureFor(&document, placed);
    EXPECT_EQ(picture.size, handler.boundsFor(&document, placed).size());
    EXPECT_GT(reddishShare(drawn(picture)), 0.3);
}

// The lightness of the darkest painted pixel.
int darkestLightness(const QImage& image)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128)
                darkest = std::min(darkest, image.pixelColor(x, y).lightness());
    return darkest;
}

// A selection draws a formula in its own text colour; drawn again without
// it, the formula has the colour of its text again.
TEST(MathRenderingTest, TheColourOfASelectionDoesNotOutlastIt)
{
    QTextDocument document;
    makeMathChip(u"x^2"_s, PaperTheme::standard(), 0, true).writeInto(document);
    const QTextCharFormat placed = characterFormatAt(document, 0);
    QTextCharFormat selected = placed;
    selected.setForeground(Qt::white);
    AttachmentObjectHandler handler;
    EXPECT_GT(darkestLightness(drawn(handler.pictureFor(&document, selected))), 200);
    EXPECT_LT(darkestLightness(drawn(handler.pictureFor(&document, placed))), 100);
}

TEST(MathRenderingTest, BlankLatexTakesNoRoomAndRendersNothing)
{
    auto math = inlineMath(u"   "_s);
    EXPECT_EQ(math->inlineBounds(17), QRectF(0, -1, 2, 2));
    EXPECT_FALSE(renderLatexImage(u"   "_s, 48).has_value());
    EXPECT_FALSE(renderLatexPDF(u"   "_s, 22).has_value());
    EXPECT_FALSE(renderMathImage(u" \n"_s, false, 18).has_value());

    QImage page(100, 40, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    math->draw(painter, QRectF(0, 0, 100, 40));
    painter.end();
    EXPECT_EQ(page.pixelColor(50, 20), QColor(Qt::white));
}

TEST(MathRenderingTest, StandAloneRenderers)
{
    EXPECT_TRUE(renderMathImage(u"x^2"_s, false, 18).has_value());
    EXPECT_FALSE(renderMathImage(u"\\frac{1}{"_s, false, 18).has_value());

    const std::optional<QImage> card = renderLatexImage(u" x "_s, 48);
    ASSERT_TRUE(card.has_value());
    // White card corners are rounded: the middle of the top edge is white.
    EXPECT_EQ(card->pixelColor(card->width() / 2, 1), QColor(Qt::white));

    const std::optional<QByteArray> pdf = renderLatexPDF(u"\\int_0^1 x\\,dx"_s, 22);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_TRUE(pdf->startsWith("%PDF"));
    EXPECT_FALSE(renderLatexPDF(u"\\frac{1}{"_s, 22).has_value());
}

// Print numbers a display equation as every export does: "(3)" beside the
// formula, the caption under it without a lead of its own.
TEST(MathRenderingTest, DisplayEquationStandsBesideItsNumberOverItsCaption)
{
    const PaperTheme& theme = PaperTheme::standard();
    const AttachmentImage formula = mathFormulaPicture(u"E=mc^2"_s, 17, mathTextColor(theme), false, 0);
    const AttachmentImage picture = blockMathImage(u"E=mc^2"_s, u"Energy"_s, 3, theme, 17);
    EXPECT_GE(picture.size.width(), 240);
    EXPECT_EQ(mathEquationNumber(3), u"(3)"_s);
    EXPECT_EQ(mathEquationCaption(u" Energy "_s).text(), u"Energy"_s);
    EXPECT_GT(picture.size.height(), formula.size.height() + 8) << "the caption stands under the formula";
    // Without caption text there is no caption line and no gap for one.
    EXPECT_TRUE(mathEquationCaption(u"  "_s).isEmpty());
    const AttachmentImage bare = blockMathImage(u"E=mc^2"_s, QString(), 2, theme, 17);
    EXPECT_LE(bare.size.height() + 8, picture.size.height());
    // In a column the formula is centred and its number at the right edge.
    const AttachmentImage column = blockMathImage(u"E=mc^2"_s, QString(), 2, theme, 17, 500);
    EXPECT_EQ(column.size.width(), 500);
    QImage drawn(column.size.toSize(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        column.drawInto(painter, QRectF(QPointF(0, 0), column.size));
    }
    const auto inkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (drawn.pixelColor(x, y).lightness() < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(470, 500)) << "the number";
    EXPECT_TRUE(inkIn(230, 270)) << "the formula";
    EXPECT_FALSE(inkIn(0, 150)) << "nothing on the left";
}

TEST(MathRenderingTest, ColoursMakeDistinctKeys)
{
    EXPECT_EQ(mathColorKey(std::nullopt), u"nil"_s);
    EXPECT_NE(mathCacheKey(u"x"_s, QColor(Qt::black), 17, true), mathCacheKey(u"x"_s, QColor(Qt::white), 17, true));
    EXPECT_NE(mathCacheKey(u"x"_s, std::nullopt, 17, true), mathCacheKey(u"x"_s, std::nullopt, 17, false));
    EXPECT_NE(mathCacheKey(u"x "_s, std::nullopt, 17, true), mathCacheKey(u"x"_s, std::nullopt, 17, true));
}

TEST(MathRenderingTest, FullSizeCacheForgetsTheLeastRecentlyUsedFormula)
{
    // Sizes only this test uses, so that other tests' entries do not count.
    const double size = 13.25;
    auto formula = [](int i) { return inlineMath(u"a_{"_s + QString::number(i) + u"}+b"_s); };
    for (int i = 0; i < int(mathCacheCapacity); ++i)
        formula(i)->measure(size);
    formula(0)->measure(size); // the oldest becomes the newest
    resetMathCacheStatistics();
    formula(int(mathCacheCapacity))->measure(size); // the 513th: one entry goes
    formula(0)->measure(size);
    EXPECT_EQ(mathCacheStatistics().sizeHits, 1);
    formula(1)->measure(size); // the least recently used one went
    const MathCacheStatistics statistics = mathCacheStatistics();
    EXPECT_EQ(statistics.sizeMisses, 2);
    EXPECT_LE(statistics.sizeCount, qsizetype(mathCacheCapacity));
}

TEST(MathRenderingTest, MeasuringOnAnotherThreadNeverWaitsForTheMainThread)
{
    // The main thread blocks on the answer: measuring must not need it.
    auto math = inlineMath(u"\\sqrt{x_{thread}}"_s);
    std::future<MathSize> answer = std::async(std::launch::async, [math] { return math->measure(21); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GT(answer.get().width, 0);
}

TEST(MathRenderingTest, PdfDrawingUsesTheLastLayout)
{
    auto math = inlineMath(u"x"_s);
    math->resolvedPointSize = 30;
    math->resolvedColor = QColor(Qt::blue);
    const QRectF rect = math->inlineBounds(30);
    QImage page(rect.size().toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    math->draw(painter, QRectF(QPointF(0, 0), rect.size()));
    painter.end();
    bool blue = false;
    for (int y = 0; y < page.height() && !blue; ++y)
        for (int x = 0; x < page.width() && !blue; ++x)
            blue = page.pixelColor(x, y).blue() > 200 && page.pixelColor(x, y).red() < 100;
    EXPECT_TRUE(blue);

    // LaTeX that does not typeset: the pale red box with the raw text.
    auto broken = inlineMath(u"\\frac{1}{"_s);
    const QRectF box(QPointF(0, 0), broken->inlineBounds(17).size());
    QImage boxPage(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    boxPage.fill(Qt::white);
    QPainter boxPainter(&boxPage);
    broken->draw(boxPainter, box);
    boxPainter.end();
    EXPECT_GT(reddishShare(boxPage), 0.02);
}

} // namespace
} // namespace lumivarka
