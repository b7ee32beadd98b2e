/*
 * Paints translucent backgrounds for a set of document ranges on a text edit's viewport, just
 * ahead of the text edit's own painting. Adding or clearing ranges changes the held cursors and
 * schedules a repaint, and the paint event that follows arrives in the event filter. There the
 * geometry is worked out afresh: the cursors' present positions are joined, cut into line pieces
 * in document coordinates and shifted by the scroll offset. No rectangle is kept between paints,
 * so edits, new line breaks and scrolling are taken up by the next one.
 */
#include "editor/CommentHighlightsOverlay.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

namespace lumivarka {

namespace {

// The ranges with overlapping and touching ones joined, in text order, so
// that no spot is filled twice.
QList<TextRange> mergedRanges(QList<TextRange> ranges)
{
    // Ranges whose text has been deleted arrive here empty and are dropped before the joining.
    ranges.removeIf([](const TextRange& range) { return range.length <= 0; });
    std::ranges::sort(ranges, {}, &TextRange::location);
    QList<TextRange> merged;
    for (const TextRange& range : std::as_const(ranges)) {
        // After sorting by start, a range can only meet the last joined one. The `<=` also joins
        // ranges that merely touch: [5, 10) and [10, 14) become [5, 14).
        if (!merged.isEmpty() && range.location <= merged.last().end()) {
            TextRange& last = merged.last();
            // The larger end wins, because a range may lie wholly inside the one before it: [10,
            // 30) followed by [12, 15) must still end at 30.
            last.length = std::max(last.end(), range.end()) - last.location;
        } else {
            merged.append(range);
        }
    }
    return merged;
}

// The line pieces of [from, to) in document coordinates.
void appendLineRects(const QTextDocument& document, int from, int to, QList<QRectF>& rects)
{
    QAbstractTextDocumentLayout* documentLayout = document.documentLayout();
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        // Lays the block out first, when it is not yet; the block's place is
        // the layout's to say, not its text layout's position.
        const QPointF origin = documentLayout->blockBoundingRect(block).topLeft();
        const QTextLayout* layout = block.layout();
        if (layout == nullptr || !block.isVisible())
            continue;
        const int blockStart = block.position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line's textStart() counts from the start of its block, so the block's position is
            // added to compare it with `from` and `to`, and taken off again for cursorToX().
            const int lineStart = blockStart + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int start = std::max(from, lineStart);
            const int end = std::min(to, lineEnd);
            if (end <= start)
                continue;
            const qreal x1 = line.cursorToX(start - blockStart);
            const qreal x2 = line.cursorToX(end - blockStart);
            // In right-to-left text the later position has the smaller x, hence the minimum and
            // the absolute width.
            const qreal left = std::min(x1, x2);
            const qreal width = std::abs(x2 - x1);
            if (width <= 0)
                continue;
            rects.append(QRectF(left, line.y(), width, line.height()).translated(origin));
        }
    }
}

} // namespace

// textEdit must not be null, since its viewport is used at once as parent and as the watched
// object. m_textEdit is a guarded pointer, which the other methods test before use.
CommentHighlightsOverlay::CommentHighlightsOverlay(QTextEdit* textEdit, QColor color)
    : QObject(textEdit->viewport())
    , m_textEdit(textEdit)
    , m_color(color)
{
    // Installed after the scroll area's own viewport filter, so this one sees
    // each paint event first and draws beneath the text.
    textEdit->viewport()->installEventFilter(this);
}

void CommentHighlightsOverlay::addRange(TextRange range)
{
    if (m_textEdit == nullptr || range.length <= 0)
        return;
    QTextCursor cursor(m_textEdit->document());
    // The first call places both anchor and position, and the second moves only the position,
    // leaving the range selected. QTextCursor refuses positions outside the document, so the range
    // must fit the current text.
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    m_cursors.append(cursor);
    repaint();
}

void CommentHighlightsOverlay::clear()
{
    if (m_cursors.isEmpty())
        return;
    m_cursors.clear();
    repaint();
}

QList<TextRange> CommentHighlightsOverlay::ranges() const
{
    QList<TextRange> result;
    result.reserve(m_cursors.size());
    for (const QTextCursor& cursor : m_cursors)
        result.append({cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()});
    return result;
}

QList<QRectF> CommentHighlightsOverlay::highlightRects() const
{
    QList<QRectF> rects;
    if (m_textEdit == nullptr || m_cursors.isEmpty())
        return rects;
    const QTextDocument& document = *m_textEdit->document();
    // Joining happens here and not in addRange(), because the cursors move with edits: two ranges
    // that were apart can meet once the text between them is deleted.
    for (const TextRange& range : mergedRanges(ranges()))
        appendLineRects(document, range.location, range.end(), rects);
    const QPointF scroll(m_textEdit->horizontalScrollBar()->value(), m_textEdit->verticalScrollBar()->value());
    for (QRectF& rect : rects)
        rect.translate(-scroll);
    return rects;
}

bool CommentHighlightsOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_cursors.isEmpty() || m_textEdit == nullptr
        || watched != m_textEdit->viewport())
        return false;
    const QList<QRectF> rects = highlightRects();
    if (rects.isEmpty())
        return false;
    // The painter is local, so it has ended by the time the text edit opens its own on the same
    // viewport.
    QPainter painter(m_textEdit->viewport());
    painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
    for (const QRectF& rect : rects)
        painter.fillRect(rect, m_color);
    // Returning false lets the event go on to the text edit, which then draws the text over the
    // fills; returning true would leave the text unpainted.
    return false;
}

void CommentHighlightsOverlay::repaint()
{
    // update() only schedules a paint, so a series of addRange() calls normally ends in a single
    // repaint.
    if (m_textEdit != nullptr)
        m_textEdit->viewport()->update();
}

} // namespace lumivarka
