/*
 * Measures and draws the attachment characters of a text document on behalf of Qt's layout. The
 * layout asks intrinsicSize for the room an object needs and later drawObject to paint it; both
 * find the attachment through the document's registry. Inline chips and pictures bring their own
 * image and bounds, while formulas, code, figures, tables and abstracts are built for the
 * available width by makeElementPicture. Measuring and painting share results through m_cache,
 * where an entry holds a whole picture or just its size. installAttachmentHandlers ties a handler
 * to the document's layout.
 */
#include "richtext/AttachmentRendering.h"

#include "model/LanguageLabels.h"
#include "platform/LongWork.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/ElementCaption.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/MathChip.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StaticCodeBlock.h"
#include "richtext/StaticFigure.h"
#include "richtext/StyledTextBox.h"
#include "richtext/TableChip.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A document without a text width (zero or less) gets the full maxWidth. Otherwise the margins on
// both sides come off: a text width of 600 with margins of 4 leaves 592, cut to maxWidth if that
// is less. maxWidth must be at least 1, as std::clamp needs ordered limits.
double availableWidth(const QTextDocument* document, double maxWidth)
{
    const double textWidth = document->textWidth();
    if (textWidth <= 0)
        return maxWidth;
    return std::clamp(textWidth - 2 * document->documentMargin(), 1.0, maxWidth);
}

// The heading word follows the abstract's language, with English for an unknown code, and the
// Markdown text is set below it as it is written. The height is that of the laid-out text, rounded
// up to a whole point.
AttachmentImage abstractPicture(const AbstractTextAttachment& abstract, double width, QPaintDevice* device)
{
    const PaperTheme& theme = abstract.theme ? *abstract.theme : PaperTheme::standard();
    const DocumentLanguage language
        = enumFromRawValue<DocumentLanguage>(abstract.languageRaw).value_or(DocumentLanguage::english);
    QTextCharFormat heading;
    heading.setFont(theme.font(true, true, theme.headingPointSize(2)), QTextCharFormat::FontPropertiesSpecifiedOnly);
    heading.setForeground(theme.bodyColor());
    QTextCharFormat body;
    body.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    body.setForeground(theme.bodyColor());
    StyledText text(exportLabels(language).abstract, heading, theme.paragraphStyle(2, false).toBlockFormat());
    if (!abstract.contentMarkdown.isEmpty())
        text.append(u'\n' + abstract.contentMarkdown, body, theme.paragraphStyle(0, true).toBlockFormat());
    const StyledTextBox box(text, width, QTextOption::WrapAtWordBoundaryOrAnywhere, device);
    return AttachmentImage{
        QSizeF(width, std::ceil(box.height())), [box](QPainter& painter) { box.draw(painter, QPointF(0, 0)); }};
}

AttachmentImage tablePicture(const TableTextAttachment& table, const PaperTheme& theme, double width)
{
    const TableRows& rows = table.table.rows;
    AttachmentImage picture;
    // When no column widths fit, the table is laid out at its minimum widths in 10.5 points, which
    // may come out wider than the room given; the scaling further down then brings it in.
    if (const std::optional<FittedColumns> fitted = fitColumnWidths(rows, theme, width))
        picture = renderTablePiece(rows, fitted->widths, theme, fitted->fontSize, fitted->widestLines);
    else
        picture = renderTablePiece(rows, minimumColumnWidths(rows, theme, 10.5), theme, 10.5);
    const StyledText caption = makeTableCaption(
        table.referenceLabel + u' ' + QString::number(table.number), table.caption, table.captionStyle);
    QPaintDevice* device = pictureTextDevice(theme);
    AttachmentImage captioned = captionedPicture(picture, caption, table.captionStyle.above, 0, device);
    if (captioned.size.width() > width) {
        // A captioned table of 800 by 300 in a width of 600 gets the scale 0.75 and the size 600
        // by 225, so the caption's text shrinks with the cells.
        const double scale = width / captioned.size.width();
        captioned.size = QSizeF(width, captioned.size.height() * scale);
        const AttachmentImage unscaled = captionedPicture(picture, caption, table.captionStyle.above, 0, device);
        captioned.draw = [unscaled, scale](QPainter& painter) {
            painter.save();
            painter.scale(scale, scale);
            unscaled.draw(painter);
            painter.restore();
        };
    }
    return captioned;
}

} // namespace

AttachmentObjectHandler::AttachmentObjectHandler(const PaperTheme& theme, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
{
}

namespace {

// What an element picture depends on, beyond the attachment's identity and a
// table's cells.
QString fingerprint(const TextAttachment& attachment, const QTextFormat& format, double width)
{
    QString key = QString::number(width) + u'|';
    switch (attachment.kind()) {
    case AttachmentKind::math: {
        const auto& math = static_cast<const MathTextAttachment&>(attachment);
        // The colour too: a selection draws the formula in its own text
        // colour, which must not outlast it.
        const QBrush foreground = format.toCharFormat().foreground();
        // Caption and equation number come from the character format, not from the attachment, so
        // they have to be in the key too. A missing number counts as 1.
        key += math.latex + u'|' + QString::number(format.toCharFormat().font().pointSizeF()) + u'|'
            + (foreground.style() != Qt::NoBrush ? foreground.color().name(QColor::HexArgb) : QString()) + u'|'
            + QString::number(intAttribute(format, TextAttribute::paperEquationNumber).value_or(1)) + u'|'
            + stringAttribute(format, TextAttribute::paperMathCaption).value_or(QString());
        break;
    }
    case AttachmentKind::codeBlock: {
        const auto& code = static_cast<const CodeBlockTextAttachment&>(attachment);
        key += rawValue(code.language) + u'|' + code.source;
        break;
    }
    case AttachmentKind::figure: {
        const auto& figure = static_cast<const FigureTextAttachment&>(attachment);
        // cacheKey changes when the image is modified or another one is set, which spares
        // comparing pixels. The has_value digit tells a missing image from a null one, as both
        // give the key 0.
        key += figure.figurePath + u'|' + figure.figureAlt + u'|' + QString::number(figure.figureNumber) + u'|'
            + figure.referenceLabel + u'|' + figure.captionStyle.punctuation + u'|'
            + QString::number(figure.captionStyle.above) + QString::number(figure.captionStyle.stacked)
            + QString::number(figure.captionStyle.italicTitle) + QString::number(figure.figureImage.has_value()) + u'|'
            + QString::number(figure.figureImage ? figure.figureImage->cacheKey() : 0);
        break;
    }
    case AttachmentKind::table: {
        const auto& table = static_cast<const TableTextAttachment&>(attachment);
        // The cells stay out of the key, since joining them would cost a pass over the whole table
        // at each lookup; cachedPicture compares their storage instead.
        key += table.caption + u'|' + QString::number(table.number) + u'|' + table.referenceLabel + u'|'
            + table.captionStyle.punctuation + u'|' + QString::number(table.captionStyle.above)
            + QString::number(table.captionStyle.stacked) + QString::number(table.captionStyle.italicTitle);
        break;
    }
    case AttachmentKind::abstract: {
        const auto& abstract = static_cast<const AbstractTextAttachment&>(attachment);
        key += abstract.languageRaw + u'|' + abstract.contentMarkdown;
        break;
    }
    case AttachmentKind::inlineChip:
    case AttachmentKind::picture:
        break;
    }
    return key;
}

} // namespace

namespace {

// An element's picture at `width`, made afresh.
AttachmentImage makeElementPicture(
    TextAttachment& attachment, const QTextFormat& format, const PaperTheme& theme, double width)
{
    QPaintDevice* device = pictureTextDevice(theme);
    switch (attachment.kind()) {
    case AttachmentKind::math:
        return mathAttachmentPicture(
            static_cast<MathTextAttachment&>(attachment), format.toCharFormat(), width, device);
    case AttachmentKind::codeBlock: {
        const auto& code = static_cast<const CodeBlockTextAttachment&>(attachment);
        return staticCodeBlockImage(code.source, code.language, width, device);
    }
    case AttachmentKind::figure: {
        const auto& figure = static_cast<const FigureTextAttachment&>(attachment);
        // figurePicture gets its limit through the theme, so a copy is narrowed to this width and
        // the caller's theme stays as it is.
        PaperTheme fitted = theme;
        fitted.figureMaxWidth = width;
        const StyledText caption = makeElementCaption(
            figure.referenceLabel + u' ' + QString::number(figure.figureNumber), figure.figureAlt, figure.captionStyle);
        return captionedPicture(figurePicture(figure.figureImage, figure.figurePath, fitted), caption,
            figure.captionStyle.above, 0, device);
    }
    case AttachmentKind::table:
        return tablePicture(static_cast<const TableTextAttachment&>(attachment), theme, width);
    case AttachmentKind::abstract:
        return abstractPicture(static_cast<const AbstractTextAttachment&>(attachment), width, device);
    case AttachmentKind::inlineChip:
    case AttachmentKind::picture:
        break;
    }
    return {};
}

// Whether making the element's picture or size (every cell measured) keeps
// the main thread for a while.
bool holdsManyCells(const TextAttachment& attachment)
{
    static constexpr qsizetype manyCells = 20'000;
    if (attachment.kind() != AttachmentKind::table)
        return false;
    // The first row stands for the width of all rows: 2,000 rows of 10 cells reach the limit
    // exactly.
    const QList<QStringList>& rows = static_cast<const TableTextAttachment&>(attachment).table.rows;
    return !rows.isEmpty() && rows.size() * rows.first().size() >= manyCells;
}

// Element pictures kept whole: a picture holds the laid-out text it draws,
// so beyond the ones drawn last only their sizes are kept (layout asks for
// the size of every element of the paper).
constexpr qsizetype elementPicturesKeptWhole = 64;
// Pictures of a line's height (formulas in the text) are kept apart and in
// greater number: a screen of a derivation shows more of them than the large
// ones kept, and dropping them all made every paint typeset its formulas again.
constexpr qsizetype smallPicturesKeptWhole = 512;
constexpr double smallPictureArea = 160.0 * 40.0;

// Goes by size alone, so an entry whose drawing function was dropped still falls in the same
// class. 200 by 30 points makes 6,000, under the limit of 6,400; 200 by 40 makes 8,000 and counts
// as large.
bool isSmallPicture(const AttachmentImage& picture)
{
    return picture.size.width() * picture.size.height() <= smallPictureArea;
}
// Elements whose picture or size is kept.
constexpr qsizetype elementPicturesKept = 1024;

} // namespace

const AttachmentRegistry* AttachmentObjectHandler::registryOf(QTextDocument* document) const
{
    if (document == nullptr)
        return nullptr;
    // find searches the document's children, so the last answer is remembered. A null answer is
    // looked up again, because a registry is made on first use and may exist by the next call.
    if (m_registryDocument != document || m_registry == nullptr) {
        m_registry = AttachmentRegistry::find(document);
        m_registryDocument = document;
    }
    return m_registry;
}

namespace {

// The returned QList shares its data with the table. While a cache entry holds it, that storage
// cannot be freed and its address given to other cells, and a write through the table detaches to
// a new address. The pointer test in cachedPicture rests on this.
QList<QStringList> cellsOf(const TextAttachment& attachment)
{
    if (attachment.kind() != AttachmentKind::table)
        return {};
    return static_cast<const TableTextAttachment&>(attachment).table.rows;
}

} // namespace

// Gives an entry only if attachment, key and, for a table, the cell storage all match; equal cells
// in other storage just cost a new picture. The entry may hold a size without a drawing function,
// so a caller that paints must check draw. The pointer is good until m_cache next changes.
const AttachmentObjectHandler::CachedPicture* AttachmentObjectHandler::cachedPicture(
    const TextAttachment& attachment, const QString& fingerprint) const
{
    const auto cached = m_cache.constFind(&attachment);
    if (cached == m_cache.constEnd() || cached->fingerprint != fingerprint)
        return nullptr;
    if (attachment.kind() == AttachmentKind::table) {
        const QList<QStringList>& rows = static_cast<const TableTextAttachment&>(attachment).table.rows;
        if (cached->cells.constData() != rows.constData() || cached->cells.size() != rows.size())
            return nullptr;
    }
    return &*cached;
}

AttachmentImage AttachmentObjectHandler::pictureFor(QTextDocument* document, const QTextFormat& format) const
{
    const AttachmentRegistry* registry = registryOf(document);
    if (registry == nullptr)
        return {};
    const std::shared_ptr<TextAttachment> attachment = registry->attachment(format);
    if (attachment == nullptr)
        return {};
    switch (attachment->kind()) {
    case AttachmentKind::inlineChip:
        return static_cast<const InlineChipAttachment&>(*attachment).image();
    case AttachmentKind::picture:
        return static_cast<const PictureAttachment&>(*attachment).image;
    default:
        break;
    }
    std::optional<longWork::Scope> manyCells;
    if (holdsManyCells(*attachment))
        manyCells.emplace();
    const double width = availableWidth(document, m_theme.figureMaxWidth);
    const QString key = fingerprint(*attachment, format, width);
    // An entry with a null draw was left by boundsFor or by the trimming below; its picture is
    // made again.
    if (const CachedPicture* cached = cachedPicture(*attachment, key); cached != nullptr && cached->picture.draw)
        return cached->picture;
    const AttachmentImage picture = makeElementPicture(*attachment, format, m_theme, width);
    const bool small = isSmallPicture(picture);
    qsizetype whole = 0;
    for (const CachedPicture& kept : std::as_const(m_cache))
        whole += kept.picture.draw && isSmallPicture(kept.picture) == small ? 1 : 0;
    // Large and small pictures are trimmed apart. When 64 large ones are whole, the next large one
    // takes the drawing functions from all of them and is then stored whole itself; their sizes
    // stay, so layout need not measure them again.
    if (whole >= (small ? smallPicturesKeptWhole : elementPicturesKeptWhole)) {
        for (CachedPicture& kept : m_cache) {
            if (isSmallPicture(kept.picture) == small)
                kept.picture.draw = nullptr;
        }
    }
    // An attachment already in the cache replaces its own entry and adds none, so the cache is
    // emptied just for a new one.
    if (m_cache.size() >= elementPicturesKept && !m_cache.contains(attachment.get()))
        m_cache.clear();
    m_cache.insert(attachment.get(), CachedPicture{key, cellsOf(*attachment), picture});
    return picture;
}

QRectF AttachmentObjectHandler::boundsFor(QTextDocument* document, const QTextFormat& format) const
{
    // Asked for every object each time a paragraph is laid out: one lookup,
    // no copies of the attachment's pointer.
    const AttachmentRegistry* registry = registryOf(document);
    TextAttachment* attachment = registry != nullptr ? registry->attachmentPointer(format) : nullptr;
    if (attachment != nullptr) {
        switch (attachment->kind()) {
        case AttachmentKind::picture:
            return static_cast<const PictureAttachment&>(*attachment).bounds;
        case AttachmentKind::inlineChip:
            return static_cast<const InlineChipAttachment&>(*attachment).bounds;
        case AttachmentKind::math:
            // A formula in the text gives its own bounds, which may reach below the baseline, and
            // needs no width; a block formula goes on to the element path.
            if (auto& math = static_cast<MathTextAttachment&>(*attachment); !math.isBlock)
                return math.inlineBounds(mathPointSize(format.toCharFormat()));
            break;
        default:
            break;
        }
        // An element: its size, without keeping the picture it was read from.
        std::optional<longWork::Scope> manyCells;
        if (holdsManyCells(*attachment))
            manyCells.emplace();
        const double width = availableWidth(document, m_theme.figureMaxWidth);
        const QString key = fingerprint(*attachment, format, width);
        if (const CachedPicture* cached = cachedPicture(*attachment, key))
            return QRectF(QPointF(0, 0), cached->picture.size);
        // A table of many cells is drawn right after it is laid out: its
        // picture, every row measured, is kept rather than made twice.
        if (manyCells.has_value())
            return QRectF(QPointF(0, 0), pictureFor(document, format).size);
        const QSizeF size = makeElementPicture(*attachment, format, m_theme, width).size;
        if (m_cache.size() >= elementPicturesKept)
            m_cache.clear();
        // Stored with a null draw: the picture made for measuring is let go, and pictureFor makes
        // it again once the element is painted.
        m_cache.insert(attachment, CachedPicture{key, cellsOf(*attachment), AttachmentImage{size, nullptr}});
        return QRectF(QPointF(0, 0), size);
    }
    return QRectF(QPointF(0, 0), pictureFor(document, format).size);
}

QSizeF AttachmentObjectHandler::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    Q_UNUSED(position);
    // The layout sets objects on the baseline; the part of an object below
    // the baseline (bounds with a negative y) is drawn into the line's
    // descent.
    const QRectF bounds = boundsFor(document, format);
    // Bounds of height 20 and y -4 reserve 16 above the baseline; the other 4 hang below. The
    // limit of 0 serves an object that lies wholly under the baseline.
    return QSizeF(bounds.width(), std::max(bounds.height() + bounds.y(), 0.0));
}

void AttachmentObjectHandler::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int position, const QTextFormat& format)
{
    // A chip's look depends on its place: equal chips share one attachment.
    if (const AttachmentRegistry* registry = AttachmentRegistry::find(document); registry != nullptr) {
        const std::shared_ptr<TextAttachment> attachment = registry->attachment(format);
        if (attachment != nullptr && attachment->kind() == AttachmentKind::inlineChip) {
            const auto& chip = static_cast<const InlineChipAttachment&>(*attachment);
            if (chip.bounds.width() <= 0 || chip.bounds.height() <= 0)
                return;
            // Chips are drawn directly and not through the cache, as the selected and stale looks
            // come from the position, which a picture kept per attachment cannot know.
            chip.drawAt(*painter, rect.topLeft(), registry->isChipSelected(position), registry->isChipStale(position));
            return;
        }
    }
    const AttachmentImage picture = pictureFor(document, format);
    if (picture.isNull())
        return;
    // rect has just the height that intrinsicSize reserved, so the full size is asked for again:
    // with 16 reserved of 20, the picture starts at the top of rect and runs 4 below it.
    const QRectF bounds = boundsFor(document, format);
    picture.drawInto(*painter, QRectF(rect.topLeft(), bounds.size()));
}

void installAttachmentHandlers(QTextDocument& document, const PaperTheme& theme)
{
    auto* handler = new AttachmentObjectHandler(theme, &document);
    // Qt makes a default layout if the document has none. Handlers are registered with this
    // layout, so a document given another layout needs this call again.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Relies on the kinds counting up from 0 with abstract last; a kind added after it would get
    // no handler.
    for (int kind = 0; kind <= static_cast<int>(AttachmentKind::abstract); ++kind)
        layout->registerHandler(objectType(static_cast<AttachmentKind>(kind)), handler);
}

} // namespace lumivarka
