/*
 * Checks the chips, captions, figures and value texts that are set into a paper's lines, by
 * building each one and comparing it with values worked out in the test. Sizes are computed again
 * from the same font metrics, so the expected numbers follow whatever system font is installed.
 * Looks are checked in two ways: as colours and formats read from the built object, and as pixels
 * of an image it was painted into. Texts made with attachments are read through their first run,
 * which carries both the attachment and the attributes that identify it. The tests share no state,
 * but within a test the order can matter, as where a chip's selection changes between two calls.
 */
#include "richtext/InlineChip.h"
#include "richtext/CitationChip.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/ElementCaption.h"
#include "richtext/ImagePlaceholderPill.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StaticFigure.h"
#include "richtext/TextAttributes.h"
#include "richtext/ValuePillText.h"
#include "testing/ImageTesting.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::pngBytes;
using lumivarka::testing::withoutResolution;

namespace {

// Looks at the first run alone, so a caption after the picture plays no part. The result is null
// both for a text without runs and for a first run that holds another kind of attachment or none,
// so callers assert on it before reading the bounds.
std::shared_ptr<PictureAttachment> pictureOf(const StyledText& text)
{
    return text.runs().isEmpty() ? nullptr : std::dynamic_pointer_cast<PictureAttachment>(text.runs()[0].attachment);
}

} // namespace

// The label font sets the chip's size and the base font sets its height on the line. Both fonts
// are passed in, and the test keeps them different so that a mix-up of the two would show.
TEST(InlineChipTest, GeometryFollowsTheLabel)
{
    const QFont label = SystemFonts::systemFont(15.3);
    const QFont base = SystemFonts::systemFont(17);
    const QFontMetricsF metrics(label);
    for (const QString& text : {u"Smith 2020"_s, u"Figure 3"_s}) {
        const auto chip = makeInlineChip(text, label, InlineChipTone::accent, base);
        // The text's measures are rounded up before the padding is added, so both sides are whole
        // numbers: a label 70.3 wide and 17.2 high gives a chip of 85 by 22.
        const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 14, std::ceil(metrics.height()) + 4);
        EXPECT_EQ(chip->bounds.size(), size) << text.toStdString();
        EXPECT_EQ(chip->bounds.x(), 0);
        // The middle of the chip lies at half the base font's capital height. With capitals 12
        // high and a chip 22 high, y is -5, the chip reaches from -5 to 17, and its middle is 6.
        // The label font's own capitals would give another place.
        EXPECT_DOUBLE_EQ(chip->bounds.y(), (QFontMetricsF(base).capHeight() - size.height()) / 2)
            << "centred on the capitals";
        EXPECT_FALSE(chip->isSelected);
    }
    const auto empty = makeInlineChip(QString(), label, InlineChipTone::neutral, base);
    // An empty label becomes one blank, so the chip is as wide as a blank plus the padding and
    // still has a label to measure and draw.
    EXPECT_EQ(empty->label, u" "_s);
    EXPECT_EQ(empty->bounds.width(), std::ceil(metrics.horizontalAdvance(u" "_s)) + 14);
}

// Selection is decided before tone. Selected, accent and neutral look the same and only alert
// keeps a colour of its own; unselected, the three tones differ in fill, and only alert has an
// outline.
TEST(InlineChipTest, ColoursByToneAndSelection)
{
    using namespace PlatformColors;
    struct Case {
        const char* name;
        InlineChipTone tone;
        bool selected;
        QColor fill;
        std::optional<QColor> stroke;
        QColor text;
    };
    // The unselected rows share this text colour, so there the tone is told by the fill and
    // outline and not by the label.
    const QColor label82 = withAlpha(labelColor(), 0.82);
    const QList<Case> cases{
        {"selected alert", InlineChipTone::alert, true, systemRedColor(), std::nullopt, QColor(Qt::white)},
        {"selected accent", InlineChipTone::accent, true, controlAccentColor(), std::nullopt, QColor(Qt::white)},
        {"selected neutral", InlineChipTone::neutral, true, controlAccentColor(), std::nullopt, QColor(Qt::white)},
        {"accent", InlineChipTone::accent, false, withAlpha(controlAccentColor(), 0.12), std::nullopt, label82},
        {"neutral", InlineChipTone::neutral, false, withAlpha(labelColor(), 0.07), std::nullopt, label82},
        {"alert", InlineChipTone::alert, false, withAlpha(systemRedColor(), 0.09), withAlpha(systemRedColor(), 0.55),
            label82},
    };
    for (const Case& c : cases) {
        const ChipColors colors = chipColors(c.tone, c.selected);
        EXPECT_EQ(colors.fill, c.fill) << c.name;
        // Both sides are optional, so a row without a stroke also fails if an outline turns up
        // where none belongs.
        EXPECT_EQ(colors.stroke, c.stroke) << c.name;
        EXPECT_EQ(colors.text, c.text) << c.name;
    }
}

// The first call to fileWrapper() fixes the archived picture. The chip is therefore selected
// before that call and deselected after it; with the steps the other way round, nothing would show
// whether the picture was kept or made anew.
TEST(InlineChipTest, TheArchivedPictureIsMadeOnce)
{
    const auto chip = makeInlineChip(
        u"Doe 2020"_s, SystemFonts::systemFont(15), InlineChipTone::accent, SystemFonts::systemFont(17));
    chip->isSelected = true;
    const std::optional<FileWrapper> selected = chip->fileWrapper();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->preferredFileName, u"chip.png"_s);
    const QImage image = QImage::fromData(selected->contents, "PNG");
    // The archived picture has two pixels to each unit of the chip's bounds: a chip of 85 by 22 is
    // stored as 170 by 44.
    EXPECT_EQ(image.size(),
        QSize(static_cast<int>(std::ceil(2 * chip->bounds.width())),
            static_cast<int>(std::ceil(2 * chip->bounds.height()))));

    chip->isSelected = false;
    EXPECT_EQ(chip->fileWrapper(), selected) << "kept with its selected look";
    // image() is asked again after the selection changed, so its bytes must differ from the
    // archived ones. This also proves that the two looks are different at all, without which the
    // check before it would say little.
    EXPECT_NE(pngFileWrapper(chip->image())->contents, selected->contents) << "the live picture follows the selection";

    EXPECT_FALSE(pngFileWrapper(AttachmentImage{QSizeF(0, 0), [](QPainter&) {}})) << "no area, no PNG";
    // One side of zero is enough for there to be no bitmap, even though the other side is 5.
    const AttachmentImage flat{QSizeF(0, 5), [](QPainter&) {}};
    EXPECT_TRUE(flat.bitmapImage2x().isNull());
}

// A stale value's label is amber; selected, the chip keeps its own look.
TEST(InlineChipTest, AStaleLabelIsAmber)
{
    const auto chip
        = makeInlineChip(u"WWWW"_s, SystemFonts::systemFont(15), InlineChipTone::accent, SystemFonts::systemFont(17));
    // Paints the chip on white at twice its size and counts the pixels in the amber range. The
    // look comes in as arguments and not from the chip's isSelected, so one chip serves for all
    // three counts.
    const auto amberPixels = [&](bool selected, bool stale) {
        QImage image(chip->bounds.size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(2, 2);
        chip->draw(painter, selected, stale);
        // Painting is finished before the pixels are read, so the count sees the complete picture.
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The bounds let through pixels that are mostly amber and keep out the rest. White
                // fails on green and blue. A label pixel of (1.0, 0.58, 0.0) counts, but the same
                // pixel half blended with white, (1.0, 0.79, 0.5), does not, so smoothed edges add
                // little.
                if (pixel.redF() > 0.7 && pixel.greenF() > 0.4 && pixel.greenF() < 0.7 && pixel.blueF() < 0.3)
                    ++count;
            }
        }
        return count;
    };
    EXPECT_GT(amberPixels(false, true), 10) << "stale";
    EXPECT_EQ(amberPixels(false, false), 0) << "fresh";
    // Selected and stale together give no amber: selection wins over staleness.
    EXPECT_EQ(amberPixels(true, true), 0) << "selected";
}

// A widget that draws one chip on white, as the editor draws its chips, or
// as the chip draws itself.
class ChipCanvas final : public QWidget {
public:
    // Must be set before the first paint, since paintEvent uses it without a check.
    std::shared_ptr<InlineChipAttachment> chip;
    // In the widget's coordinates, and may be fractional: the place within a pixel is part of what
    // is tested.
    QPointF at;
    bool selected = false;
    bool stale = false;
    // Chooses between the two ways of drawing that are compared: true draws through drawAt, false
    // has the chip draw itself directly.
    bool kept = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The whole widget is painted white first, so what lies under the chip is the same for
        // both ways and a difference can come only from the chip.
        painter.fillRect(rect(), Qt::white);
        if (kept) {
            chip->drawAt(painter, at, selected, stale);
        } else {
            // draw takes no place, so the painter is moved instead; drawAt is given the same place
            // as an argument.
            painter.translate(at);
            chip->draw(painter, selected, stale);
        }
    }
};

// On a screen a chip is drawn from a picture kept for its look and its place
// within a pixel: it must show what drawing it there shows, in each look
// (plain, selected, stale), at whole and fractional places, at two pixel
// ratios, also when the picture was made by the draw before.
TEST(InlineChipTest, AChipDrawnFromItsKeptPictureShowsWhatDrawingItShows)
{
    ChipCanvas canvas;
    canvas.chip = makeInlineChip(
        u"Smith 2020"_s, SystemFonts::systemFont(15), InlineChipTone::accent, SystemFonts::systemFont(17));
    // Leaves 16 units across and 10 down beyond the chip's size. The case farthest to the right
    // starts at 10.25 and the lowest at 4.3, so the chip is never cut off by the widget's edge.
    canvas.resize((canvas.chip->bounds.size() + QSizeF(16, 10)).toSize());
    struct Case {
        QPointF at;
        bool selected;
        bool stale;
        int ratio;
    };
    // The places differ in their fractions and the looks change from row to row, so a picture kept
    // for one row must not be used for another. At ratio 2 a place of 6.3 falls on device pixel
    // 12.6, so the fraction within a pixel depends on the ratio too.
    const Case cases[] = {
        {{4, 3}, false, false, 1},
        {{10.25, 3.5}, false, false, 1},
        {{7.7, 2.6}, true, false, 1},
        {{5.5, 4.3}, false, true, 1},
        {{6.3, 3.1}, false, false, 2},
        {{4, 3}, true, true, 2},
    };
    // Sets the canvas up for one case and renders it into an image. The widget is never shown:
    // render() runs paintEvent straight into the image. Each setting is written on each call, so
    // nothing is left over from the case before.
    const auto drawn = [&](const Case& c, bool kept) {
        canvas.at = c.at;
        canvas.selected = c.selected;
        canvas.stale = c.stale;
        canvas.kept = kept;
        QImage image(canvas.size() * c.ratio, QImage::Format_ARGB32_Premultiplied);
        // Set before rendering, so the widget's units spread over the whole image. Without it, a
        // case at ratio 2 would fill only the upper left quarter.
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::white);
        canvas.render(&image);
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << ", " << c.at.y() << (c.selected ? " selected" : "")
                                          << (c.stale ? " stale" : "") << " at ratio " << c.ratio);
        // The reference is drawn directly, once for each case, and both passes below are held
        // against it.
        const QImage expected = drawn(c, false);
        // Once making the picture, once drawn from it.
        for (int time = 0; time < 2; ++time) {
            const QImage image = drawn(c, true);
            // The loops read both images at the same coordinates, so the sizes have to agree
            // before a pixel is touched.
            ASSERT_EQ(image.size(), expected.size());
            int far = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    // Text may be smoothed per colour channel on the screen and
                    // not in a picture: the grey each pixel shows is compared,
                    // and a few pixels of the label's edges may differ (a look
                    // or a place a pixel off differs in hundreds).
                    const int difference
                        = std::abs(qRed(a) + qGreen(a) + qBlue(a) - qRed(b) - qGreen(b) - qBlue(b)) / 3;
                    // A pixel counts as far off only when its grey differs by more than 24. Pixels
                    // of (200, 210, 190) and (180, 180, 180) differ by 60 in sum, hence 20, and
                    // pass. Channel differences that cancel out, such as red 30 up and blue 30
                    // down, give 0, which is what makes colour smoothing harmless here.
                    far += difference > 24 ? 1 : 0;
                }
            }
            // Fewer than one pixel in a hundred may be far off. An image of 100 by 32 allows at
            // most 31, and one at ratio 2 allows about four times as many, in step with its area.
            EXPECT_LT(far, image.width() * image.height() / 100) << "time " << time;
        }
    }
}

// A caption is a label run followed by a title. The title is trimmed first, so blanks alone count
// as no title, and then neither separator nor line break follows the label.
TEST(InlineChipTest, ElementCaptions)
{
    struct Case {
        const char* name;
        QString caption;
        CaptionStyle style;
        QString text;
        ParagraphStyle::Alignment alignment;
        bool italic;
    };
    // The third value of each style puts the title on a line of its own, sets the caption to the
    // left and drops the separator: "Figure 3: Heights" becomes "Figure 3", a line break and
    // "Heights". The fourth makes the title italic.
    const QList<Case> cases{
        {"centred", u" Heights \n"_s, CaptionStyle{u":"_s, false, false, false}, u"Figure 3: Heights"_s,
            ParagraphStyle::Alignment::center, false},
        {"stacked", u"Heights"_s, CaptionStyle{u":"_s, false, true, true}, u"Figure 3\nHeights"_s,
            ParagraphStyle::Alignment::left, true},
        {"title of blanks", u"   "_s, CaptionStyle{u":"_s, false, true, false}, u"Figure 3"_s,
            ParagraphStyle::Alignment::left, false},
    };
    for (const Case& c : cases) {
        const StyledText caption = makeElementCaption(u"Figure 3"_s, c.caption, c.style);
        EXPECT_EQ(caption.text(), c.text) << c.name;
        // The label is the first run in each case, even when no title follows, so its look can be
        // checked without a condition.
        const StyledRun& lead = caption.runs().first();
        EXPECT_EQ(lead.format.font().weight(), QFont::DemiBold) << c.name;
        EXPECT_EQ(lead.format.font().pointSizeF(), 12.5) << c.name;
        EXPECT_EQ(lead.format.foreground().color(), PlatformColors::secondaryLabelColor()) << c.name;
        const ParagraphStyle paragraph = ParagraphStyle::fromBlockFormat(lead.paragraph);
        EXPECT_EQ(paragraph.alignment, c.alignment) << c.name;
        EXPECT_DOUBLE_EQ(paragraph.lineHeightMultiple, 1.15) << c.name;
        // The caption with a title of blanks may consist of the label alone, so the second run is
        // read only where there is one. That a title is there when it should be is already settled
        // by the comparison of the text.
        if (caption.runs().size() > 1) {
            EXPECT_EQ(caption.runs()[1].format.font().italic(), c.italic) << c.name;
            EXPECT_EQ(caption.runs()[1].format.font().weight(), QFont::Normal) << c.name;
        }
    }
    const StyledText margin = marginNoteCaption(makeElementCaption(u"Table 1"_s, u"x"_s, CaptionStyle{u"."_s}));
    EXPECT_EQ(
        ParagraphStyle::fromBlockFormat(margin.runs().first().paragraph).alignment, ParagraphStyle::Alignment::left);
}

// A table's caption marker holds Markdown; its emphasis once printed as
// literal asterisks under the table.
TEST(InlineChipTest, TableCaptionsSetTheirEmphasis)
{
    // The title's runs after the lead, neighbours of one look joined:
    // "b:" for bold, "i:" for italic.
    const auto titleRuns = [](const StyledText& caption) {
        QStringList runs;
        QString previousLook;
        // Runs carry lengths and no positions, so the place in the text is added up run by run,
        // starting just after the label.
        qsizetype position = caption.runs().first().length;
        for (qsizetype i = 1; i < caption.runs().size(); ++i) {
            const StyledRun& run = caption.runs()[i];
            const QFont font = run.format.font();
            // The look is part of the joined string, so text and style are compared together:
            // plain text starts with ":", bold with "b:", and bold italic with "bi:".
            const QString look
                = (font.weight() == QFont::DemiBold ? u"b"_s : QString()) + (font.italic() ? u"i"_s : QString()) + u':';
            const QString text = caption.text().mid(position, run.length);
            position += run.length;
            // A run that looks like the one before is added to it, so the expected lists do not
            // depend on how the title was divided. Plain runs of " scores" and " by" would give
            // the single entry ": scores by".
            if (!runs.isEmpty() && look == previousLook)
                runs.last() += text;
            else
                runs.append(look + text);
            previousLook = look;
        }
        return runs;
    };
    const CaptionStyle centred{u"."_s, false, false, false};
    // With the whole title italic, emphasis in it makes no new look: "Means by" and "group" join
    // into one entry. The line break that stacks the title belongs to the title's run and so comes
    // first in that entry.
    const CaptionStyle stackedItalic{QString(), false, true, true};
    const struct {
        const char* name;
        QString caption;
        CaptionStyle style;
        QStringList runs;
    } cases[] = {
        {"bold and italic", u"**Mean** scores by *group*"_s, centred,
            {u":. "_s, u"b:Mean"_s, u": scores by "_s, u"i:group"_s}},
        {"both at once", u"***All*** cases"_s, centred, {u":. "_s, u"bi:All"_s, u": cases"_s}},
        {"code keeps its asterisks", u"*p* for `x*y`"_s, centred, {u":. "_s, u"i:p"_s, u": for x*y"_s}},
        {"escaped asterisks are text", u"\\*not\\* emphasis"_s, centred, {u":. *not* emphasis"_s}},
        {"a list item to the parser prints as written", u"1. Results"_s, centred, {u":. 1. Results"_s}},
        {"italic title keeps its emphasis italic", u"Means by *group*"_s, stackedItalic, {u"i:\nMeans by group"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleRuns(makeTableCaption(u"Table 1"_s, c.caption, c.style)), c.runs) << c.name;
}

// The sizes of pictures in print: the pill that stands for a picture by its name, a figure with
// bytes scaled to fit, and a figure without bytes.
TEST(InlineChipTest, PlaceholderPillAndStaticFigureSizes)
{
    const QFontMetricsF metrics(SystemFonts::systemFont(12, QFont::Medium));
    const AttachmentImage pill = makeImagePlaceholderPill(u"plot.png"_s);
    // The 21 is added before rounding and the 24 after it: a name 50.4 wide gives 71.4, then 72,
    // then 96. The height counts as at least 15, so the pill is never lower than 27 even in a font
    // with shorter lines.
    EXPECT_EQ(pill.size,
        QSizeF(std::ceil(21 + metrics.horizontalAdvance(u"plot.png"_s)) + 24,
            std::ceil(std::max(metrics.height(), 15.0)) + 12));

    struct Case {
        const char* name;
        QSize pixels;
        double maxWidth;
        QSizeF shown;
    };
    // A picture is only ever made smaller. 1600 by 900 in a width of 400 gives a height of 900 *
    // 400 / 1600 = 225; 1000 by 333 in 300 gives 99.9, rounded to 100; and 200 by 100 fits into
    // 680 and stays as it is.
    const QList<Case> cases{
        {"scaled to the width", QSize(1600, 900), 400, QSizeF(400, 225)},
        {"rounded height", QSize(1000, 333), 300, QSizeF(300, 100)},
        {"narrow picture kept", QSize(200, 100), 680, QSizeF(200, 100)},
    };
    for (const Case& c : cases) {
        PaperTheme theme = PaperTheme::standard();
        theme.rendersInteractiveChrome = false;
        theme.figureMaxWidth = c.maxWidth;
        theme.captionsInMargin = true;
        // The bytes carry no resolution, so one pixel counts as one unit and the sizes in the
        // cases can be compared directly.
        const StyledText figure = makeStaticFigure(u"media/p.png"_s, u"Alt"_s, theme,
            withoutResolution(pngBytes(c.pixels, Qt::gray)), 4, std::nullopt, std::nullopt);
        ASSERT_NE(pictureOf(figure), nullptr) << c.name;
        EXPECT_EQ(pictureOf(figure)->bounds, QRectF(QPointF(0, 0), c.shown)) << c.name;
        EXPECT_EQ(intAttribute(figure.runs()[0].format, TextAttribute::paperFigureNumber), 4) << c.name;
        // Without an id the attribute is left out altogether and not set to an empty text, so its
        // presence alone tells whether a figure has an id.
        EXPECT_FALSE(hasAttribute(figure.runs()[0].format, TextAttribute::paperElementID)) << c.name;
    }

    // Without bytes: the missing-figure placeholder, as wide as the figure width.
    PaperTheme theme = PaperTheme::standard();
    theme.rendersInteractiveChrome = false;
    theme.captionsInMargin = true;
    const StyledText missing = makeStaticFigure(
        u"media/gone.png"_s, QString(), theme, std::nullopt, 1, FigureSource{u"python"_s, 0}, u"fig1"_s);
    ASSERT_NE(pictureOf(missing), nullptr);
    // The height is five eighths of the width: 680 * 5 / 8 = 425. The maximum width is not set
    // here, so it is the standard theme's.
    EXPECT_EQ(pictureOf(missing)->bounds.size(), QSizeF(680, 425));
    EXPECT_EQ(stringAttribute(missing.runs()[0].format, TextAttribute::paperFigureSource),
        u"<!-- lumivarka-figure: python -->"_s);
    EXPECT_EQ(stringAttribute(missing.runs()[0].format, TextAttribute::paperElementID), u"fig1"_s);
}

// The attributes by which a figure is known, in the editor and in print.
TEST(InlineChipTest, FigureAttributes)
{
    QTextCharFormat bare;
    // What is not given leaves no attribute behind, while path, alternative text and number are
    // set for a figure of either kind.
    setFigureAttributes(bare, u"media/p.png"_s, u"Alt"_s, 2, std::nullopt, std::nullopt);
    EXPECT_EQ(stringAttribute(bare, TextAttribute::paperImagePath), u"media/p.png"_s);
    EXPECT_EQ(stringAttribute(bare, TextAttribute::paperImageAlt), u"Alt"_s);
    EXPECT_EQ(intAttribute(bare, TextAttribute::paperFigureNumber), 2);
    EXPECT_FALSE(hasAttribute(bare, TextAttribute::paperElementID));
    EXPECT_FALSE(hasAttribute(bare, TextAttribute::paperFigureSource));

    QTextCharFormat full;
    setFigureAttributes(full, u"a.png"_s, QString(), 1, FigureSource{u"r"_s, 3}, u"fig9"_s);
    EXPECT_EQ(stringAttribute(full, TextAttribute::paperElementID), u"fig9"_s);
    // The source's number follows the language when it is 3; the source with number 0 in the test
    // before is written with the language alone.
    EXPECT_EQ(stringAttribute(full, TextAttribute::paperFigureSource), u"<!-- lumivarka-figure: r 3 -->"_s);
}

// The label of a cross-reference comes from the id's prefix and the number, that of a citation
// from the author, the year and the suffix. The run's attributes keep the plain values from which
// the label was made.
TEST(InlineChipTest, CrossReferenceAndCitationLabels)
{
    const PaperTheme& theme = PaperTheme::standard();
    struct Case {
        const char* name;
        QString id;
        std::optional<qint64> number;
        QString label;
        InlineChipTone tone;
    };
    // The prefix must be followed by something to count: "fig2" is a figure, but "fig" alone falls
    // back to "Reference", as an unknown kind does. A missing number shows as "?" and turns the
    // tone to alert, whatever the kind. A supplement's number gets an S before it.
    const QList<Case> cases{
        {"figure without number", u"fig2"_s, std::nullopt, u"Figure ?"_s, InlineChipTone::alert},
        {"table with number", u"tbl1"_s, 3, u"Table 3"_s, InlineChipTone::accent},
        {"unknown kind", u"sec1"_s, 1, u"Reference 1"_s, InlineChipTone::accent},
        {"prefix alone", u"fig"_s, std::nullopt, u"Reference ?"_s, InlineChipTone::alert},
        {"supplement", u"supp-data"_s, 2, u"Supplement S2"_s, InlineChipTone::accent},
        {"missing supplement", u"supp-gone"_s, std::nullopt, u"Supplement ?"_s, InlineChipTone::alert},
    };
    for (const Case& c : cases) {
        const StyledText text = makeCrossReferenceChip(c.id, c.number, theme, std::nullopt);
        const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(text.runs()[0].attachment);
        ASSERT_NE(chip, nullptr) << c.name;
        EXPECT_EQ(chip->label, c.label) << c.name;
        EXPECT_EQ(chip->tone, c.tone) << c.name;
        EXPECT_EQ(stringAttribute(text.runs()[0].format, TextAttribute::paperReferenceID), c.id) << c.name;
        // Both sides are optional: a reference without a number must read back as having none, not
        // as zero.
        EXPECT_EQ(intAttribute(text.runs()[0].format, TextAttribute::paperReferenceNumber), c.number) << c.name;
    }
    PaperTheme small = theme;
    small.bodyPointSize = 9;
    const StyledText tiny = makeCrossReferenceChip(u"fig1"_s, 1, small, std::nullopt);
    // At a body size of 9 the label is no smaller than the body text.
    EXPECT_EQ(std::static_pointer_cast<InlineChipAttachment>(tiny.runs()[0].attachment)->labelFont.pointSizeF(), 9);

    struct Label {
        const char* name;
        QString author;
        qint64 year;
        QString suffix;
        QString label;
    };
    // The first author's family name is used, and a year of 0 means no year. The suffix
    // distinguishes works of one year, so it goes when the year does. The key steps in only when
    // author and year are both missing; with a year alone, the blank that would follow the name
    // stays in front.
    const QList<Label> labels{
        {"family and year", u"Doe, Jane; Roe, Richard"_s, 2020, QString(), u"Doe 2020"_s},
        {"with suffix", u"Doe, Jane"_s, 2020, u"a"_s, u"Doe 2020a"_s},
        {"no year drops the suffix", u"Doe, Jane"_s, 0, u"a"_s, u"Doe"_s},
        {"nothing at all", QString(), 0, QString(), u"@key"_s},
        {"year only", QString(), 2020, QString(), u" 2020"_s},
        {"long corporate name", u"{Deutsche Forschungsgemeinschaft}"_s, 2021, u"a"_s, u"DF 2021a"_s},
    };
    for (const Label& c : labels) {
        Reference reference;
        reference.key = u"key"_s;
        reference.author = c.author;
        reference.year = c.year;
        const StyledText text = makeCitationChip(u"key"_s, {reference}, c.suffix, theme, std::nullopt);
        const auto chip = std::static_pointer_cast<InlineChipAttachment>(text.runs()[0].attachment);
        EXPECT_EQ(chip->label, c.label) << c.name;
        // The suffix is kept in the attribute even where the label leaves it out, as in the case
        // without a year.
        EXPECT_EQ(stringAttribute(text.runs()[0].format, TextAttribute::paperCitationYearSuffix), c.suffix) << c.name;
    }
    // Three ways to shorten a long corporate name: a leading word in capitals stands for the
    // whole; otherwise the initials of the capitalised words are joined, passing over words such
    // as "für" and "und"; and with only one capitalised word the name is cut to 21 characters and
    // an ellipsis.
    EXPECT_EQ(shortAuthorName(u"UNESCO Institute for Statistics and Data"_s), u"UNESCO"_s);
    EXPECT_EQ(shortAuthorName(u"Bundesministerium für Bildung und Forschung"_s), u"BBF"_s);
    EXPECT_EQ(shortAuthorName(u"International institute of the world"_s), u"International institu\u2026"_s);
}

// The text is chosen in steps: without fields the raw value is shown, formatted if it is a number;
// with fields the mode decides which of them appear, and the raw "x" in those cases must not show.
TEST(InlineChipTest, ValuePillTexts)
{
    const QList<ComputeValueField> three{{u"mean"_s, u"2.5"_s}, {u"sd"_s, u"0.71"_s}, {u"n"_s, u"30"_s}};
    ValueDisplay scalar;
    ValueDisplay twoDecimals;
    // Rounds to two decimals, but only what reads as a number: "3.14159" becomes "3.14" and "abc"
    // passes through unchanged.
    twoDecimals.format = ValueFormat{ValueFormat::Kind::decimal, 2};
    ValueDisplay all;
    all.mode = ValueDisplay::Mode::all;
    all.join = u", "_s;
    ValueDisplay field;
    field.mode = ValueDisplay::Mode::field;
    field.field = u"sd"_s;
    // The label stands in place of the field's name and is followed by a blank, so "sd" with this
    // label reads as the sign, "=" and 0.71.
    field.label = u"\u03C3 ="_s;
    ValueDisplay labelled;
    labelled.labels.insert(u"mean"_s, u"\u03BC"_s);
    struct Case {
        const char* name;
        ValueDisplay display;
        QString raw;
        QList<ComputeValueField> fields;
        QString pill;
    };
    // The default mode shows two fields and puts an ellipsis for the rest, while the mode for all
    // fields sets no such limit and uses its own joining text. Runs of blanks and line breaks
    // shrink to one blank, and those at the end go. The longest text is 56 characters: 57 are cut
    // to 55 and an ellipsis, which makes 56 again.
    const QList<Case> cases{
        {"scalar", scalar, u"3.14159"_s, {}, u"3.14159"_s},
        {"formatted", twoDecimals, u"3.14159"_s, {}, u"3.14"_s},
        {"not a number", twoDecimals, u"abc"_s, {}, u"abc"_s},
        {"empty", scalar, QString(), {}, QString()},
        {"two fields", scalar, u"x"_s, three.mid(0, 2), u"mean 2.5 \u00B7 sd 0.71"_s},
        {"more fields", scalar, u"x"_s, three, u"mean 2.5 \u00B7 sd 0.71 \u00B7 \u2026"_s},
        {"labelled field", labelled, u"x"_s, three.mid(0, 1), u"\u03BC 2.5"_s},
        {"all mode", all, u"x"_s, three, u"mean 2.5, sd 0.71, n 30"_s},
        {"field mode", field, u"x"_s, three, u"\u03C3 = 0.71"_s},
        {"line breaks", scalar, u"a  b\n  c\n"_s, {}, u"a b c"_s},
        {"56 characters", scalar, QString(56, u'x'), {}, QString(56, u'x')},
        {"57 characters", scalar, QString(57, u'x'), {}, QString(55, u'x') + u"\u2026"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValuePill(c.display, c.raw, c.fields), c.pill) << c.name;
}
