// The typesetter's services: displays drawn at a baseline, pictures at a
// device pixel ratio, vector output into PDF, the validity check, the
// least-recently-used caches, font loading and layout off the main thread.

#include "mathtype/MathTypesetter.h"
#include "mathtype/LruCache.h"
#include "mathtype/MathDisplay.h"
#include "mathtype/MathFont.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <thread>

using namespace lumivarka::mathtype;
using namespace Qt::StringLiterals;

namespace {

// The bounding box of the pixels with any ink, in device pixels.
QRect inkBounds(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so the first inked pixel sets the bounds.
    // An image without ink returns the null rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The PDF's content streams, inflated (the writer always compresses them).
QByteArray inflatedStreams(const QByteArray& pdf)
{
    QByteArray out;
    // Moves past each stream in turn; the loop ends when no further start or end marker is found.
    qsizetype from = 0;
    while (true) {
        // The same seven characters also end “endstream” and its newline, so a search must never
        // start inside that word.
        const qsizetype start = pdf.indexOf("stream\n", from);
        if (start < 0)
            break;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        // qUncompress wants the zlib data behind a four-byte size hint.
        QByteArray data = QByteArray::fromHex("00100000") + pdf.mid(start + 7, end - start - 7);
        // The four bytes in front are a big-endian size hint of 0x00100000, one mebibyte. The data
        // begins 7 bytes after the marker, the length of “stream” and its newline.
        const QByteArray inflated = qUncompress(data);
        // qUncompress returns an empty array for data it cannot inflate; such a stream is kept as
        // raw bytes.
        out += inflated.isEmpty() ? pdf.mid(start + 7, end - start - 7) : inflated;
        // Skips the 9 characters of “endstream”, so its tail is not taken for the start of another
        // stream.
        from = end + 9;
    }
    return out;
}

TEST(LruCache, EvictsTheLeastRecentlyUsedEntryOnly)
{
    LruCache<int, int> cache(3);
    cache.insert(1, 10);
    cache.insert(2, 20);
    cache.insert(3, 30);
    // Reading an entry refreshes it: the order from oldest to newest changes from 1, 2, 3 to 2, 3,
    // 1, so the next insertion evicts 2.
    EXPECT_EQ(cache.find(1), 10); // 2 is now the oldest
    cache.insert(4, 40);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(1));
    EXPECT_TRUE(cache.contains(3));
    EXPECT_TRUE(cache.contains(4));
    // The order goes from 3, 1, 4 to 1, 4, 3. If replacing did not refresh, 3 would be the oldest
    // and the next insertion would evict it instead of 1.
    cache.insert(3, 33); // replacing keeps the size and refreshes the entry
    cache.insert(5, 50);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.contains(1));
    // The value is the replacement and not the 30 inserted first.
    EXPECT_EQ(cache.find(3), 33);
}

TEST(MathTypesetter, CachesDisplaysAndSizesButNeverFailures)
{
    // A capacity of 4 is exactly filled by the four variants of x^2 below, which lets the test
    // watch the fifth insertion.
    MathTypesetter typesetter(4);
    auto first = typesetter.typeset(QStringLiteral("x^2"), 12, MathStyle::Text);
    ASSERT_TRUE(first.has_value());
    auto again = typesetter.typeset(QStringLiteral("x^2"), 12, MathStyle::Text);
    // Comparing addresses shows that the second call returned the cached object and not an equal
    // copy laid out again.
    EXPECT_EQ(first->get(), again->get());
    // Size, style and colour are part of the key.
    EXPECT_NE(typesetter.typeset(QStringLiteral("x^2"), 13, MathStyle::Text)->get(), first->get());
    EXPECT_NE(typesetter.typeset(QStringLiteral("x^2"), 12, MathStyle::Display)->get(), first->get());
    EXPECT_NE(typesetter.typeset(QStringLiteral("x^2"), 12, MathStyle::Text, QColor(Qt::red))->get(), first->get());
    // The original, the larger size, the display style and the red one are four entries; the
    // repeated call added none.
    EXPECT_EQ(typesetter.cachedDisplayCount(), 4u);
    // Full: one more evicts one, it does not empty the cache.
    ASSERT_TRUE(typesetter.typeset(QStringLiteral("y"), 12, MathStyle::Text).has_value());
    EXPECT_EQ(typesetter.cachedDisplayCount(), 4u);

    EXPECT_FALSE(typesetter.typeset(QStringLiteral("\\frac{1}{"), 12, MathStyle::Text).has_value());
    EXPECT_FALSE(typesetter.measure(QStringLiteral("\\frac{1}{"), 12, MathStyle::Text).has_value());
    // The failed measure stored nothing. The count also shows that the successful typeset calls
    // above do not fill the cache of sizes.
    EXPECT_EQ(typesetter.cachedSizeCount(), 0u);

    auto size = typesetter.measure(QStringLiteral("x^2"), 12, MathStyle::Text);
    ASSERT_TRUE(size.has_value());
    // The measures are compared exactly, with no tolerance: measuring must give the same numbers
    // as the display. By now y has evicted the original from the cache, and first is what keeps
    // that display alive.
    EXPECT_EQ(*size, (MathMetrics{(*first)->width(), (*first)->ascent(), (*first)->descent()}));
    EXPECT_EQ(typesetter.cachedSizeCount(), 1u);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(typesetter.measure(QStringLiteral("x_%1").arg(i), 12, MathStyle::Text).has_value());
    // Eleven formulas were measured, x^2 and x_0 to x_9, so the sizes are held to the same
    // capacity of 4 as the displays.
    EXPECT_EQ(typesetter.cachedSizeCount(), 4u);
}

TEST(MathTypesetter, CheckNamesTheFault)
{
    // The shared typesetter is enough here, as nothing below depends on what its caches hold.
    MathTypesetter& typesetter = MathTypesetter::shared();
    EXPECT_EQ(typesetter.check(QStringLiteral("\\sum_{i=1}^n \\frac{1}{i^2}")), std::nullopt);
    const auto fault = typesetter.check(QStringLiteral("a + \\frac{1}{"));
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, MathErrorKind::MissingClosingBrace);
    // The index of the second opening brace: “a + ” takes 0 to 3, \frac 4 to 8, {1} 9 to 11.
    EXPECT_EQ(fault->position, 12);
    // Layout faults count too.
    EXPECT_EQ(typesetter.check(QStringLiteral("\u4E2D"))->kind, MathErrorKind::MissingGlyph);
}

TEST(MathDisplay, DrawsWithItsBaselineAtThePointGiven)
{
    // The fraction makes the parentheses grow, so the ink reaches both the ascent and the descent
    // that are compared below.
    auto display
        = MathTypesetter::shared().typeset(QStringLiteral("\\left(\\frac{a}{b}\\right)"), 30, MathStyle::Display);
    ASSERT_TRUE(display.has_value());
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    (*display)->draw(painter, QPointF(20, 100));
    // Ends painting before the pixels are read.
    painter.end();
    const QRect ink = inkBounds(image);
    // y grows downward, so the ascent is subtracted from the baseline at 100. The tolerance of 1.5
    // pixels allows for antialiased edges.
    EXPECT_NEAR(ink.top(), 100 - (*display)->ascent(), 1.5);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the lower edge:
    // a last row of 109 means an edge at 110.
    EXPECT_NEAR(ink.bottom() + 1, 100 + (*display)->descent(), 1.5);
    // The parenthesis keeps its side bearing, a small fraction of an em.
    EXPECT_GE(ink.left(), 19);
    // 20 + 0.2 × 30 = 26 is the furthest right that the ink may start.
    EXPECT_LE(ink.left(), 20 + 0.2 * 30);
    EXPECT_LE(ink.right() + 1, 20 + (*display)->width() + 1);
}

TEST(MathTypesetter, RendersPicturesAtTheDevicePixelRatioInTheColourAsked)
{
    MathTypesetter& typesetter = MathTypesetter::shared();
    const QColor blue(20, 40, 200);
    // Each ratio must give the same picture with more device pixels; the trace names the ratio in
    // a failure.
    for (const double ratio : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        auto display = typesetter.typeset(QStringLiteral("\\frac{x}{y}"), 40, MathStyle::Display, blue);
        // The last argument is a margin of 1 on each side, which is where the + 2 in the expected
        // width and height comes from.
        auto image = typesetter.renderImage(QStringLiteral("\\frac{x}{y}"), 40, MathStyle::Display, blue, ratio, 1);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->devicePixelRatio(), ratio);
        // The margin is added before scaling and the result is rounded up, so no part of a pixel
        // is cut off: a display 30.3 wide at ratio 2 gives 32.3 × 2 = 64.6, hence 65.
        EXPECT_EQ(image->width(), static_cast<int>(std::ceil(((*display)->width() + 2) * ratio)));
        EXPECT_EQ(
            image->height(), static_cast<int>(std::ceil(((*display)->ascent() + (*display)->descent() + 2) * ratio)));
        // The middle of the fraction rule is solid ink of the colour asked for.
        const int y = static_cast<int>((1 + (*display)->ascent() - 0.25 * 40) * ratio);
        // y starts from the margin of 1 plus the ascent, which is the baseline, and goes up by
        // 0.25 × 40 = 10 to the rule. Scaling by the ratio comes last, as pixelColor takes device
        // pixels.
        const QColor middle = image->pixelColor(image->width() / 2, y);
        EXPECT_EQ(middle.alpha(), 255);
        EXPECT_EQ(middle.rgb(), blue.rgb());
    }
    // Spaces are ignored in math, so this formula parses but has nothing to draw, which
    // renderImage reports as an error instead of returning an empty picture.
    const auto blank = typesetter.renderImage(QStringLiteral("   "), 12, MathStyle::Text, Qt::black, 1);
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error().kind, MathErrorKind::EmptyFormula);
    // 900 em at size 200 asks for a width of 180000, or 360000 device pixels at ratio 2.
    const auto huge = typesetter.renderImage(QStringLiteral("a\\hspace{900em}b"), 200, MathStyle::Text, Qt::black, 2);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().kind, MathErrorKind::TooLarge);
}

TEST(MathDisplay, DrawsVectorOutlinesIntoPdf)
{
    auto display = MathTypesetter::shared().typeset(QStringLiteral("\\int_0^1 \\sqrt{x}\\,dx"), 24, MathStyle::Display);
    ASSERT_TRUE(display.has_value());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope matters: leaving it destroys the painter first and then the writer, so
        // the PDF is complete before the buffer is read.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        // At 72 dots per inch one unit of the painter is one point, so the baseline start at (10,
        // 50) lies well inside the page of 200 by 100 points.
        writer.setResolution(72);
        QPainter painter(&writer);
        (*display)->draw(painter, QPointF(10, 50));
    }
    const QByteArray raw = buffer.data();
    ASSERT_TRUE(raw.startsWith("%PDF-"));
    // Searched in the raw file, because an image's dictionary stands outside the compressed stream
    // data.
    EXPECT_FALSE(raw.contains("/Subtype /Image")) << "formulas must not be rasterised";
    const QByteArray pdf = inflatedStreams(raw);
    // Curves (c) and fills (f) from glyph outlines, and at least the radical's rule.
    EXPECT_GT(pdf.count(" c\n"), 20);
    // Matches both fill operators, f and f* (even-odd), at the end of a line.
    EXPECT_GT(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("\\bf\\*?\\n"))), 5);
}

// The SVG a page shows: well-formed, glyphs as uses of outlines the page
// defines once each (a glyph repeated, or in a second formula, adds no
// outline), the fraction's rule as a rectangle, script sizes scaled, its own
// colours kept and the rest in the text's colour, sized in em of the size
// asked for, with the LaTeX as its accessible name.
TEST(MathDisplay, WritesSvgForPagesWithEachOutlineDefinedOnce)
{
    auto display = MathTypesetter::shared().typeset(
        QStringLiteral("\\frac{a}{b} + {\\color{red} x} + x^{a}"), 16, MathStyle::Text);
    ASSERT_TRUE(display.has_value());
    // Holds a less-than sign, quotes and an ampersand, so the label must be escaped in the
    // attribute; reading it back through the XML parser has to give this exact text.
    const QString label = QStringLiteral("a < \"b\" & c");
    const QString svg = (*display)->toSVG(16, label);

    QXmlStreamReader xml(svg);
    QMap<QString, int> elements;
    QSet<QString> used;
    QXmlStreamAttributes root;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The map is still empty at the first start element, so this picks up the attributes of
        // the root and of no later element.
        if (elements.isEmpty())
            root = xml.attributes();
        ++elements[xml.name().toString()];
        // Drops the leading # so that the names can be compared with the ids of the definitions.
        if (xml.name() == u"use")
            used.insert(xml.attributes().value(QStringLiteral("href")).toString().mid(1));
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << svg.toStdString();
    EXPECT_EQ(elements.value(QStringLiteral("svg")), 1);
    // The formula's own SVG carries no outlines; it refers to paths that svgGlyphDefinitions
    // supplies for the page.
    EXPECT_EQ(elements.value(QStringLiteral("path")), 0);
    // Seven symbols are drawn: a, b, +, x, +, x and the exponent a. Repeated letters still need a
    // use each.
    EXPECT_GE(elements.value(QStringLiteral("use")), 7);
    EXPECT_EQ(elements.value(QStringLiteral("rect")), 1);
    EXPECT_EQ(root.value(QStringLiteral("aria-label")).toString(), label);
    EXPECT_EQ(root.value(QStringLiteral("role")).toString(), QStringLiteral("img"));
    // currentColor takes the colour of the surrounding text, so uncoloured parts follow the page.
    EXPECT_EQ(root.value(QStringLiteral("fill")).toString(), QStringLiteral("currentColor"));
    // Two characters are cut off for the unit “em”. The width in em is the display's width divided
    // by the size of 16 passed to toSVG.
    EXPECT_NEAR(root.value(QStringLiteral("width")).toString().chopped(2).toDouble(), (*display)->width() / 16, 0.01);
    // The fraction reaches below the baseline, so the image has to be shifted down, which is a
    // negative value.
    EXPECT_TRUE(root.value(QStringLiteral("style")).toString().startsWith(QStringLiteral("vertical-align: -")));
    EXPECT_TRUE(svg.contains(QStringLiteral("fill=\"#ff0000\""))) << svg.toStdString();
    // The exponent is smaller than the text.
    EXPECT_TRUE(svg.contains(QStringLiteral(" transform=\"matrix(0."))) << svg.toStdString();
    // Whole numbers only: coordinates are rounded to font units.
    static const QRegularExpression fraction(QStringLiteral("(x|y|width|height)=\"-?\\d+\\.\\d+\""));
    EXPECT_FALSE(svg.contains(fraction)) << svg.toStdString();

    // Uses a, b and + again, so a second definition of one of them would show up as a duplicate id
    // below.
    auto other = MathTypesetter::shared().typeset(QStringLiteral("b + a"), 16, MathStyle::Text);
    ASSERT_TRUE(other.has_value());
    const QString page = u"<p>"_s + svg + u" and "_s + (*other)->toSVG(16, u"b + a"_s) + u"</p>"_s;
    // The definitions are worked out from the finished page text, so this has to run after the
    // formulas are in place.
    const QString defs = svgGlyphDefinitions(page);
    QXmlStreamReader defsXml(defs);
    QStringList defined;
    while (!defsXml.atEnd()) {
        defsXml.readNext();
        if (defsXml.isStartElement() && defsXml.name() == u"path") {
            defined.append(defsXml.attributes().value(QStringLiteral("id")).toString());
            EXPECT_FALSE(defsXml.attributes().value(QStringLiteral("d")).isEmpty());
        }
    }
    ASSERT_FALSE(defsXml.hasError()) << defsXml.errorString().toStdString();
    EXPECT_TRUE(defs.contains(u"aria-hidden=\"true\""_s));
    // A set drops duplicates, so equal sizes mean that each id was defined once.
    EXPECT_EQ(QSet<QString>(defined.begin(), defined.end()).size(), defined.size()) << defs.toStdString();
    // Matches href as the first attribute of a use element; the order in which toSVG writes them
    // matters here.
    static const QRegularExpression use(QStringLiteral("<use href=\"#([^\"]+)\""));
    QSet<QString> usedOnPage;
    for (const QRegularExpressionMatch& match : use.globalMatch(page))
        usedOnPage.insert(match.captured(1));
    EXPECT_TRUE(usedOnPage.contains(used));
    // Equality works in both directions: no use lacks its outline, and no outline is defined that
    // the page does not use.
    EXPECT_EQ(QSet<QString>(defined.begin(), defined.end()), usedOnPage) << defs.toStdString();
    // A page without formulas gets no definitions element.
    EXPECT_TRUE(svgGlyphDefinitions(u"<p>no formulas</p>"_s).isEmpty());
}

TEST(MathFont, LoadingFailsWithAClearReason)
{
    auto missing = MathFont::load(QStringLiteral("/nonexistent/font.otf"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, MathErrorKind::FontMissing);
    EXPECT_EQ(missing.error().message, QStringLiteral("Cannot read the math font “/nonexistent/font.otf”"));

    // The macro must be a string literal set by the build, as it is joined to the file name at
    // compile time.
    const QString plain = QStringLiteral(LUMIVARKA_TEST_FIXTURES "/not-a-font.otf");
    auto notMath = MathFont::load(plain);
    ASSERT_FALSE(notMath.has_value());
    // The file can be read but is no math font, so the message differs from the one for a missing
    // file.
    EXPECT_EQ(notMath.error().message, QStringLiteral("“%1” is not an OpenType math font").arg(plain));

    auto shared = MathFont::shared();
    ASSERT_TRUE(shared.has_value()) << shared.error().text().toStdString();
    EXPECT_TRUE((*shared)->path().endsWith(QStringLiteral("latinmodern-math.otf")));
}

TEST(MathTypesetter, LaysOutOnAWorkerThreadWhileTheMainThreadWaits)
{
    MathTypesetter typesetter(64);
    // Sized in advance, so the worker writes to its own slots and the vector never reallocates.
    // The main thread reads them after join(), which makes the writes visible to it.
    std::vector<std::pair<double, double>> sizes(40);
    QImage picture;
    // The main thread blocks in join(): nothing the worker does may need it.
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            // arg() replaces each %1 at once: for i = 3 the upper limit and the top of the
            // binomial are both 3.
            auto display = typesetter.typeset(
                QStringLiteral("\\sum_{k=0}^{%1} \\binom{%1}{k} x^k").arg(i), 14, MathStyle::Display);
            // A failure leaves the slot at zero, which the width check after join() catches on the
            // main thread.
            if (display)
                sizes[static_cast<size_t>(i)] = {(*display)->width(), (*display)->ascent()};
        }
        auto image = typesetter.renderImage(QStringLiteral("\\sqrt{2}"), 14, MathStyle::Text, Qt::black, 2);
        if (image)
            picture = *image;
    });
    worker.join();
    for (const auto& [width, ascent] : sizes)
        EXPECT_GT(width, 0);
    EXPECT_FALSE(picture.isNull());

    // Many threads at once on one typesetter and one font, on shared and distinct formulas.
    std::vector<std::thread> threads;
    // Atomic because six threads may count failures at the same time; the check itself waits until
    // they are joined.
    std::atomic<int> failures = 0;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                // Odd rounds put the thread number into the formula, so the texts differ between
                // threads. Even rounds give the same text in all six, laid out at a different size
                // in each.
                const QString latex = i % 2
                    ? QStringLiteral("\\frac{a_%1}{b^%2}").arg(i).arg(t)
                    : QStringLiteral("\\left[\\begin{matrix}%1&0\\\\0&%1\\end{matrix}\\right]").arg(i);
                // Sizes run from 10 to 15, one for each thread, so 6 × 30 = 180 different entries
                // compete for 64 places and eviction happens while other threads are using the
                // cache.
                auto display = typesetter.typeset(latex, 10 + t, MathStyle::Text);
                // Renders from the display held here, which must stay usable even if another
                // thread has pushed it out of the cache meanwhile.
                if (!display || (*display)->toImage(1.5).isNull())
                    ++failures;
            }
        });
    // Joined before the count is read and before the typesetter that the threads refer to goes out
    // of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
