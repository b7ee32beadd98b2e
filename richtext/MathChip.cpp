/*
 * Typesets LaTeX for inline chips and numbered block equations, and renders it on its own as an
 * image or a PDF. The chip makers pair a MathTextAttachment with a character format that carries
 * the LaTeX and, for a block, its number and caption. When a picture is wanted,
 * mathAttachmentPicture() reads the format, stores the resolved colour, size, number and caption
 * in the attachment for draw(), and returns the picture. Measuring and pictures go through
 * process-wide caches, and LaTeX that does not typeset is shown as its source in a monospaced
 * font.
 */
#include "richtext/MathChip.h"

#include "mathtype/LruCache.h"
#include "mathtype/MathTypesetter.h"
#include "platform/Unicode.h"
#include "richtext/ElementCaption.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TextAttributes.h"
#include "theme/ParagraphStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lumivarka {

// For body text the heading level is passed on as nothing, so headingLevel has no effect when
// isBody is true.
StyledText makeMathChip(const QString& latex, const PaperTheme& theme, int headingLevel, bool isBody)
{
    return makeMathChip(
        latex, theme.labels, chipStyle(theme, isBody ? std::nullopt : std::optional<int>(headingLevel)));
}

StyledText makeMathChip(const QString& latex, const DocumentLabels& labels, const ChipStyle& style)
{
    StyledText chip;
    appendMathChip(chip, latex, labels, style);
    return chip;
}

// The labels are copied into a shared constant object, so the attachment does not depend on how
// long the caller keeps its own.
void appendMathChip(StyledText& out, const QString& latex, const DocumentLabels& labels, const ChipStyle& style)
{
    out.appendAttachment(inlineMathAttachment(latex, std::make_shared<const DocumentLabels>(labels)),
        mathChipFormat(latex, style), style.paragraph);
}

// The source goes into the format as well as into the attachment. appendMathChip() gives both the
// same string; code that changes one has to change the other.
QTextCharFormat mathChipFormat(const QString& latex, const ChipStyle& style)
{
    QTextCharFormat format = style.mathFormat;
    setAttribute(format, TextAttribute::paperMathLatex, latex);
    return format;
}

std::shared_ptr<MathTextAttachment> inlineMathAttachment(
    const QString& latex, std::shared_ptr<const DocumentLabels> labels)
{
    auto attachment = std::make_shared<MathTextAttachment>();
    attachment->latex = latex;
    // Selects text style in styleOf(), the compact form for formulas within a line;
    // makeBlockMathChip() sets false for display style.
    attachment->labelModeIsText = true;
    attachment->isBlock = false;
    attachment->labels = std::move(labels);
    return attachment;
}

// The number and the caption are put into the format alone. The attachment receives its resolved
// forms of them in mathAttachmentPicture(), so drawing a fresh attachment directly shows neither.
StyledText makeBlockMathChip(const QString& latex, const QString& caption, qint64 number,
    const std::optional<QString>& elementID, const PaperTheme& theme)
{
    auto attachment = std::make_shared<MathTextAttachment>();
    attachment->latex = latex;
    attachment->labelModeIsText = false;
    attachment->isBlock = true;
    attachment->labels = std::make_shared<const DocumentLabels>(theme.labels);
    QTextCharFormat format;
    // Copies just the properties the font sets explicitly, so the others stay unset in the format.
    format.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    setAttribute(format, TextAttribute::paperMathLatex, latex);
    setAttribute(format, TextAttribute::paperEquationNumber, number);
    setAttribute(format, TextAttribute::paperMathCaption, caption);
    // Without an ID the attribute is left off, which keeps "no ID" distinct from an empty one.
    if (elementID)
        setAttribute(format, TextAttribute::paperElementID, *elementID);
    return StyledText::attachmentCharacter(
        std::move(attachment), format, PaperTheme::centeredTitleParagraphStyle().toBlockFormat());
}

// MARK: - Typesetting and pictures

namespace {

using mathtype::MathStyle;
using mathtype::MathTypesetter;

MathStyle styleOf(bool isText)
{
    return isText ? MathStyle::Text : MathStyle::Display;
}

bool isBlank(const QString& latex)
{
    return unicode::trimmingWhitespaceAndNewlines(latex).isEmpty();
}

// The source is set at 85% of the text size but not below 10 points: 20 gives 17, while 11 would
// give 9.35 and is raised to 10.
QFont fallbackFont(double pointSize)
{
    return SystemFonts::monospacedSystemFont(std::max(0.85 * pointSize, 10.0));
}

// The process-wide caches. The typesetter keeps the displays; sizes and
// pictures are kept here. Each cache locks itself, so measuring may come
// from any thread.
struct MathCaches {
    mathtype::LruCache<QString, MathSize> sizes{mathCacheCapacity};
    mathtype::LruCache<QString, QImage> pictures{mathCacheCapacity};
    // Atomic because measure() may count from several threads at once; the locks inside the caches
    // do not cover these counters.
    std::atomic<qint64> sizeHits{0};
    std::atomic<qint64> sizeMisses{0};
    std::atomic<qint64> pictureHits{0};
    std::atomic<qint64> pictureMisses{0};
};

// A local static is built on first use, and the language makes that initialisation safe when
// several threads arrive together.
MathCaches& caches()
{
    static MathCaches instance;
    return instance;
}

// The null characters keep neighbouring parts from running together, so "x1" at size 2 and "x" at
// size 12 have different keys. Seventeen significant digits tell any two different doubles apart.
// Colour is left out because it does not change the size.
QString sizeKey(const QString& latex, double pointSize, bool isText)
{
    return latex + QChar(0) + QString::number(pointSize, 'g', 17) + QChar(0)
        + (isText ? QStringLiteral("text") : QStringLiteral("display"));
}

void drawPill(QPainter& painter, const QString& text, const QFont& font, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 wide and centred on its path; moving the path in by half of that keeps the
    // whole stroke inside the picture.
    const QRectF pill = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes both ends semicircles.
    const double radius = pill.height() / 2;
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    painter.fillPath(path, PlatformColors::withAlpha(PlatformColors::systemRedColor(), 0.09));
    painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::systemRedColor(), 0.55), 1));
    painter.drawPath(path);
    painter.setFont(font);
    painter.setPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.82));
    // 2 points up from the lower edge to the text's lower edge.
    const QFontMetricsF metrics(font);
    // drawText() takes the baseline, so the descent is subtracted as well. The 7 on the left is
    // half of the 14 that mathFallbackImage() adds to the text's width.
    painter.drawText(QPointF(7, size.height() - 2 - metrics.descent()), text);
    painter.restore();
}

} // namespace

double mathTypesetSize(double pointSize)
{
    // Text is set at the screen's logical resolution, as QFont point sizes
    // are; the typesetter draws in the painter's own units. The screen is
    // only asked on the main thread; other threads take what it last said.
    static std::atomic<double> dpi{96};
    // Checked before the screen is touched, and also covers a process without an application
    // object. Until a screen has been read, the value stays at 96.
    if (QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr && screen->logicalDotsPerInchY() > 0)
            dpi.store(screen->logicalDotsPerInchY(), std::memory_order_relaxed);
    }
    // At 96 dots per inch, 12 points become 16 units. Relaxed order is enough because no other
    // data is published through this value.
    return pointSize * dpi.load(std::memory_order_relaxed) / 72;
}

// A missing colour and an invalid one share the key "nil", just as typesetMathDisplay() treats
// them alike. Converting to RGB first lets the same colour given in another colour model find the
// same entry.
QString mathColorKey(const std::optional<QColor>& color)
{
    if (!color.has_value() || !color->isValid())
        return QStringLiteral("nil");
    const QColor rgb = color->toRgb();
    return QString::number(rgb.redF(), 'g', 9) + u',' + QString::number(rgb.greenF(), 'g', 9) + u','
        + QString::number(rgb.blueF(), 'g', 9) + u',' + QString::number(rgb.alphaF(), 'g', 9);
}

// Unlike the key for sizes this one includes the colour, since a stored picture has its colour
// painted in.
QString mathCacheKey(const QString& latex, const std::optional<QColor>& color, double pointSize, bool isText)
{
    return latex + QChar(0) + QString::number(pointSize, 'g', 17) + QChar(0) + mathColorKey(color) + QChar(0)
        + (isText ? QStringLiteral("text") : QStringLiteral("display"));
}

// Gives null when the LaTeX does not typeset; callers take that as the sign to show the source
// instead. An invalid colour is passed on as none.
std::shared_ptr<const mathtype::MathDisplay> typesetMathDisplay(
    const QString& latex, const std::optional<QColor>& color, bool isText, double pointSize)
{
    std::optional<QColor> valid = color;
    if (valid.has_value() && !valid->isValid())
        valid.reset();
    auto display = MathTypesetter::shared().typeset(latex, mathTypesetSize(pointSize), styleOf(isText), valid);
    if (!display)
        return nullptr;
    return *display;
}

// Looks in the size cache first, then asks the typesetter, and falls back to the size of the
// source text. Failures are cached like successes, so broken LaTeX is not measured afresh on each
// layout. Blank LaTeX returns early and touches neither the cache nor the counters.
MathSize MathTextAttachment::measure(double pointSize) const
{
    if (isBlank(latex))
        return {};
    MathCaches& shared = caches();
    const QString key = sizeKey(latex, pointSize, labelModeIsText);
    if (const std::optional<MathSize> hit = shared.sizes.find(key)) {
        ++shared.sizeHits;
        return *hit;
    }
    ++shared.sizeMisses;
    MathSize size;
    if (const auto metrics
        = MathTypesetter::shared().measure(latex, mathTypesetSize(pointSize), styleOf(labelModeIsText))) {
        size = MathSize{metrics->width, metrics->ascent + metrics->descent, metrics->descent};
    } else {
        const QFontMetricsF text(fallbackFont(pointSize));
        // The blanks around the source, the 8 in width and the 4 in height have to match what
        // drawFallback() draws. A descent of 0 stands the box on the baseline.
        size = MathSize{std::ceil(text.horizontalAdvance(u' ' + latex + u' ')) + 8, std::ceil(text.height()) + 4, 0};
    }
    // Two threads may measure the same formula; the later one stores the
    // same answer again.
    shared.sizes.insert(key, size);
    return size;
}

QRectF MathTextAttachment::inlineBounds(double pointSize)
{
    // Set before the early return, so that draw() uses the size last asked for even when the
    // bounds are reused.
    resolvedPointSize = pointSize;
    // A null rectangle means that nothing has been computed yet. Comparing the LaTeX makes an edit
    // of the formula take effect without an explicit reset.
    if (m_boundsPointSize == pointSize && m_boundsLatex == latex && !m_bounds.isNull())
        return m_bounds;
    const MathSize size = measure(pointSize);
    // Adds a margin of 1 on all sides, with y counted upwards from the baseline. A formula 20 wide
    // and 14 high with a descent of 4 gives (0, -5, 22, 16): from 5 below the baseline to 11 above
    // it.
    m_bounds = QRectF(0, -(size.descent + 1), size.width + 2, size.height + 2);
    m_boundsPointSize = pointSize;
    m_boundsLatex = latex;
    return m_bounds;
}

void MathTextAttachment::drawFallback(QPainter& painter, const QRectF& rect, double pointSize) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(path, PlatformColors::withAlpha(PlatformColors::systemRedColor(), 0.1));
    const QFont font = fallbackFont(pointSize);
    painter.setFont(font);
    painter.setPen(PlatformColors::systemRedColor());
    // The text starts 4 in and 2 down, half of the extra width and height that measure() reserved,
    // so it sits centred in the box.
    painter.drawText(QPointF(rect.x() + 4, rect.y() + 2 + QFontMetricsF(font).ascent()), u' ' + latex + u' ');
    painter.restore();
}

// Draws from the typeset display at the painter's own resolution, not from the cached pictures.
// Colour, size, number and caption come from the resolved fields, so these have to be filled
// first; without them black and 17 points are used, and no number or caption appears.
void MathTextAttachment::draw(QPainter& painter, const QRectF& rect) const
{
    if (isBlank(latex))
        return;
    const double pointSize = resolvedPointSize > 0 ? resolvedPointSize : 17;
    const QColor color = resolvedColor.value_or(QColor(Qt::black));
    const auto display = typesetMathDisplay(latex, color, labelModeIsText, pointSize);
    if (display == nullptr) {
        drawFallback(painter, rect, pointSize);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isBlock) {
        const double height = display->ascent() + display->descent();
        const double x = rect.x() + std::round((rect.width() - display->width()) / 2);
        // The display is placed by its baseline, so the ascent is added to the top edge.
        display->draw(painter, QPointF(x, rect.y() + display->ascent()));
        if (!resolvedNumber.isEmpty()) {
            QFont font = painter.font();
            font.setPointSizeF(pointSize);
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            painter.setPen(color);
            // Puts the middle of the number level with the middle of the formula. For a formula 40
            // high and a font with ascent 12 and descent 4 the baseline is at 24, so the digits'
            // line runs from 12 to 28, centred on 20.
            painter.drawText(QPointF(rect.right() - metrics.horizontalAdvance(resolvedNumber),
                                 rect.y() + height / 2 + (metrics.ascent() - metrics.descent()) / 2),
                resolvedNumber);
        }
        if (resolvedCaption && !resolvedCaption->isEmpty()) {
            const StyledTextBox box(*resolvedCaption, rect.width());
            // The gap of 8 is the one numberedFormula() uses; change both together.
            box.draw(painter, QPointF(rect.x(), rect.y() + height + 8));
        }
    } else {
        // The formula stands one point in from the rectangle's edges.
        display->draw(painter, QPointF(rect.x() + 1, rect.y() + 1 + display->ascent()));
    }
    painter.restore();
}

// Adds 7 on either side and 2 above and below, the margins drawPill() draws with. Empty LaTeX is
// measured as one blank, so the pill still has some width.
AttachmentImage mathFallbackImage(const QString& latex, double pointSize)
{
    const QFont font = fallbackFont(pointSize);
    const QFontMetricsF metrics(font);
    const QString text = latex.isEmpty() ? QStringLiteral(" ") : latex;
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 14, std::ceil(metrics.height()) + 4);
    return mathFallbackImage(latex, pointSize, size);
}

AttachmentImage mathFallbackImage(const QString& latex, double pointSize, QSizeF size)
{
    const QFont font = fallbackFont(pointSize);
    const QString text = latex.isEmpty() ? QStringLiteral(" ") : latex;
    // The picture is painted after this function has returned, so the closure holds copies of the
    // text, the font and the size.
    return AttachmentImage{size, [=](QPainter& painter) { drawPill(painter, text, font, size); }};
}

// Gives the formula as a bitmap from the cache, or the pill with its source when it is blank, does
// not typeset or gives no image. The pill is not cached, so a failing formula is tried again on
// the next call.
AttachmentImage mathFormulaPicture(
    const QString& latex, double pointSize, const QColor& color, bool isText, double inset)
{
    if (isBlank(latex))
        return mathFallbackImage(latex, pointSize);
    MathCaches& shared = caches();
    // The inset is not part of the key. The callers here use 1 for inline chips, which are made in
    // text style, and 0 for block equations in display style, so the style keeps the two apart; a
    // new caller has to keep to that pairing.
    const QString key = mathCacheKey(latex, color, pointSize, isText);
    std::optional<QImage> bitmap = shared.pictures.find(key);
    if (bitmap.has_value()) {
        ++shared.pictureHits;
    } else {
        const auto display = typesetMathDisplay(latex, color, isText, pointSize);
        if (display == nullptr)
            return mathFallbackImage(latex, pointSize);
        // Counted once the formula has typeset, so LaTeX that fails adds neither a hit nor a miss.
        ++shared.pictureMisses;
        bitmap = display->toImage(2, inset);
        if (bitmap->isNull())
            return mathFallbackImage(latex, pointSize);
        shared.pictures.insert(key, *bitmap);
    }
    // The layout works in logical units, not pixels: a bitmap 200 pixels wide with a ratio of 2 is
    // 100 wide.
    const QSizeF size(bitmap->width() / bitmap->devicePixelRatio(), bitmap->height() / bitmap->devicePixelRatio());
    return AttachmentImage::fromImage(*bitmap, size);
}

QColor mathTextColor(const PaperTheme& theme)
{
    return theme.explicitForegroundColor.value_or(PlatformColors::textColor());
}

QString mathEquationNumber(qint64 number)
{
    return u'(' + QString::number(number) + u')';
}

StyledText mathEquationCaption(const QString& caption)
{
    const QString title = unicode::trimmingWhitespaceAndNewlines(caption);
    // An empty text tells numberedFormula() and draw() to reserve no room for a caption.
    if (title.isEmpty())
        return StyledText();
    // The caption's words without a lead: the number stands beside the
    // formula, as every export prints it. The look of element captions.
    ParagraphStyle paragraph;
    paragraph.lineHeightMultiple = 1.15;
    paragraph.alignment = ParagraphStyle::Alignment::center;
    QTextCharFormat format;
    format.setFont(SystemFonts::systemFont(12.5), QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setForeground(PlatformColors::secondaryLabelColor());
    return StyledText(title, format, paragraph.toBlockFormat());
}

namespace {

// The formula centred in the column, its number at the right edge, level
// with the formula's middle; the caption, when there is one, under both.
AttachmentImage numberedFormula(const AttachmentImage& formula, const QString& number, const QFont& font,
    const QColor& color, const StyledText& caption, double width, QPaintDevice* device)
{
    // Measures for the device the text will be set on, since the same font can have other widths
    // there; the caption's box below gets the same device.
    const QFontMetricsF metrics = device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const double numberWidth = std::ceil(metrics.horizontalAdvance(number));
    const double gap = 12;
    // Room for the number and its gap is kept on both sides, because the formula is centred. A
    // formula 300 wide with a number 20 wide needs 364: it then runs from 32 to 332, and the
    // number starts at 344, 12 further on. A wider formula makes the column exceed the given
    // width.
    const double columnWidth = std::max({240.0, width, formula.size.width() + 2 * (numberWidth + gap)});
    // A low formula does not cut off its number: the line is at least as high as the number's
    // font.
    const double lineHeight = std::max(formula.size.height(), std::ceil(metrics.ascent() + metrics.descent()));
    const double formulaTop = std::round((lineHeight - formula.size.height()) / 2);
    const double baseline = lineHeight / 2 + (metrics.ascent() - metrics.descent()) / 2;
    const double x = std::round((columnWidth - formula.size.width()) / 2);
    std::optional<StyledTextBox> box;
    double captionHeight = 0;
    if (!caption.isEmpty()) {
        box.emplace(caption, columnWidth, QTextOption::WrapAtWordBoundaryOrAnywhere, device);
        captionHeight = 8 + std::ceil(box->height());
    }
    // The closure copies the formula, the fonts and the caption's box, so the picture can be
    // painted after the arguments are gone. The caption starts 8 below the line, the same 8 that
    // captionHeight includes.
    return AttachmentImage{QSizeF(columnWidth, lineHeight + captionHeight), [=](QPainter& painter) {
                               formula.drawInto(painter, QRectF(QPointF(x, formulaTop), formula.size));
                               painter.save();
                               painter.setFont(font);
                               painter.setPen(color);
                               painter.drawText(QPointF(columnWidth - numberWidth, baseline), number);
                               painter.restore();
                               if (box)
                                   box->draw(painter, QPointF(0, lineHeight + 8));
                           }};
}

QFont numberFont(const QFont& base, double pointSize)
{
    QFont font = base;
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

// Makes the picture from a theme and plain values, without an attachment; layout and caption
// follow the same path as in mathAttachmentPicture().
AttachmentImage blockMathImage(const QString& latex, const QString& caption, qint64 number, const PaperTheme& theme,
    double pointSize, double width)
{
    const QColor color = mathTextColor(theme);
    return numberedFormula(mathFormulaPicture(latex, pointSize, color, false, 0), mathEquationNumber(number),
        numberFont(theme.bodyFont(), pointSize), color, mathEquationCaption(caption), width, pictureTextDevice(theme));
}

double mathPointSize(const QTextCharFormat& format)
{
    const double size = format.font().pointSizeF();
    // Qt gives -1 as the point size of a font that was set in pixels; 17 then stands in, as in
    // draw().
    return size > 0 ? size : 17;
}

// Besides returning the picture, this fills the attachment's resolved fields, so a later draw()
// shows the same colour, size, number and caption. The width matters for block equations alone.
AttachmentImage mathAttachmentPicture(
    MathTextAttachment& math, const QTextCharFormat& format, double width, QPaintDevice* device)
{
    const double pointSize = mathPointSize(format);
    // A format without a foreground brush has no colour of its own, so the platform's text colour
    // is used.
    const QColor color
        = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : PlatformColors::textColor();
    math.resolvedColor = color;
    if (!math.isBlock) {
        // Also sets resolvedPointSize, which the block path below sets by itself.
        const QRectF bounds = math.inlineBounds(pointSize);
        if (isBlank(math.latex))
            return mathFallbackImage(math.latex, pointSize, bounds.size());
        const AttachmentImage formula = mathFormulaPicture(math.latex, pointSize, color, math.labelModeIsText, 1);
        // LaTeX that does not typeset was laid out with the fallback size;
        // its pill fills that.
        if (formula.size != bounds.size() && typesetMathDisplay(math.latex, color, true, pointSize) == nullptr)
            return mathFallbackImage(math.latex, pointSize, bounds.size());
        return formula;
    }
    math.resolvedPointSize = pointSize;
    // An equation whose format carries no number is shown as (1).
    const qint64 number = intAttribute(format, TextAttribute::paperEquationNumber).value_or(1);
    const QString caption = stringAttribute(format, TextAttribute::paperMathCaption).value_or(QString());
    math.resolvedCaption = std::make_shared<const StyledText>(mathEquationCaption(caption));
    math.resolvedNumber = mathEquationNumber(number);
    return numberedFormula(mathFormulaPicture(math.latex, pointSize, color, math.labelModeIsText, 0),
        math.resolvedNumber, numberFont(format.font(), pointSize), color, *math.resolvedCaption, width, device);
}

// The counters are read one after another, so while other threads are measuring the figures need
// not belong to a single moment.
MathCacheStatistics mathCacheStatistics()
{
    MathCaches& shared = caches();
    return MathCacheStatistics{shared.sizeHits.load(), shared.sizeMisses.load(), shared.pictureHits.load(),
        shared.pictureMisses.load(), qsizetype(shared.sizes.size()), qsizetype(shared.pictures.size())};
}

// Clears the counters alone; the cached sizes and pictures stay, so a formula seen before still
// counts as a hit afterwards.
void resetMathCacheStatistics()
{
    MathCaches& shared = caches();
    shared.sizeHits = 0;
    shared.sizeMisses = 0;
    shared.pictureHits = 0;
    shared.pictureMisses = 0;
}

// MARK: - Stand-alone renderers

namespace {

// Shared by both image renderers, which get nothing for LaTeX that is blank or gives no image.
// These images bypass the picture cache and its counters.
std::optional<QImage> renderTrimmed(const QString& latex, bool isBlock, double fontSize, const QColor& color)
{
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(latex);
    if (trimmed.isEmpty())
        return std::nullopt;
    auto image = MathTypesetter::shared().renderImage(trimmed, mathTypesetSize(fontSize), styleOf(!isBlock), color, 2);
    if (!image || image->isNull())
        return std::nullopt;
    // An image no more than 1 logical unit wide or high counts as empty: 2 pixels at a ratio of 2
    // are refused.
    if (image->width() / image->devicePixelRatio() <= 1 || image->height() / image->devicePixelRatio() <= 1)
        return std::nullopt;
    return *image;
}

} // namespace

std::optional<QImage> renderMathImage(const QString& latex, bool isBlock, double fontSize)
{
    return renderTrimmed(latex, isBlock, fontSize, PlatformColors::textColor());
}

// Sets the formula in black on a white card with rounded corners, so the result does not depend on
// the platform's text colour.
std::optional<QImage> renderLatexImage(const QString& latex, double pointSize)
{
    const std::optional<QImage> formula = renderTrimmed(latex, true, pointSize, Qt::black);
    if (!formula.has_value())
        return std::nullopt;
    // The padding grows with the formula: 7 at 11 points, 14 at 22.
    const double padding = pointSize * 7 / 11;
    const QSizeF size(formula->width() / formula->devicePixelRatio(), formula->height() / formula->devicePixelRatio());
    // The card is made in pixels, two to a logical unit, and rounded up so that no edge is lost. A
    // formula of 100 by 30 at 11 points gives a card of 114 by 44, or 228 by 88 pixels.
    QImage card(
        QSize(int(std::ceil((size.width() + 2 * padding) * 2)), int(std::ceil((size.height() + 2 * padding) * 2))),
        QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so that the drawing below is in logical units.
    card.setDevicePixelRatio(2);
    // A new QImage has undefined contents; without this the corners outside the card would show
    // them.
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width() + 2 * padding, size.height() + 2 * padding), 8, 8);
    painter.fillPath(path, Qt::white);
    painter.drawImage(QRectF(QPointF(padding, padding), size), *formula);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return card;
}

std::optional<QByteArray> renderLatexPDF(const QString& latex, double pointSize)
{
    if (isBlank(latex))
        return std::nullopt;
    // A PDF page measures in points already.
    const auto typeset = MathTypesetter::shared().typeset(latex, pointSize, MathStyle::Display, QColor(Qt::black));
    // Refuses a display that is no more than 1 point wide, in line with the image renderers.
    if (!typeset || (*typeset)->width() <= 1)
        return std::nullopt;
    const std::shared_ptr<const mathtype::MathDisplay>& display = *typeset;
    const double padding = pointSize * 7 / 11;
    const QSizeF page(display->width() + 2 * padding, display->ascent() + display->descent() + 2 * padding);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        // The writer has a block of its own so that it is destroyed before the buffer is closed
        // and the bytes are looked at.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the sizes from the typesetter need
        // no scaling.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(page, QPageSize::Point));
        // Without margins the painter's origin is the corner of the page, and the card fills the
        // page exactly.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), page), 8, 8);
        painter.fillPath(path, Qt::white);
        display->draw(painter, QPointF(padding, padding + display->ascent()));
        painter.end();
    }
    buffer.close();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace lumivarka
