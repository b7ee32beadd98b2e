/*
 * Draws the popover symbols as vector strokes into transparent pixmaps and derives the shared
 * colours from a widget's palette. A symbol's size follows the cap height of the widget's font and
 * the screen's pixel ratio, and the stroke and box are worked out from that size, so the shapes
 * scale together. The two question mark symbols share one helper for the glyph.
 */
#include "bibliography/ChipSymbol.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Leaves its own font and pen set on `painter`, so the outline around the mark has to be drawn
// before this call.
void drawQuestionMark(QPainter& painter, const QRectF& box, const QColor& color)
{
    QFont font = painter.font();
    font.setBold(true);
    // The glyph takes 80 % of the box height but at least 4 pixels: a box 10 high gives 8, one 4
    // high gives 3 and is raised to 4.
    font.setPixelSize(std::max(4, int(std::lround(box.height() * 0.8))));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, u"?"_s);
}

} // namespace

QColor chipPrimaryColor(const QWidget* widget, qreal opacity)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    // Replaces the palette colour's own alpha instead of multiplying it.
    color.setAlphaF(opacity);
    return color;
}

QColor chipSecondaryColor(const QWidget* widget)
{
    return chipPrimaryColor(widget, 0.6);
}

QColor chipTertiaryColor(const QWidget* widget)
{
    return chipPrimaryColor(widget, 0.4);
}

QColor chipAccentColor(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

void setUpChipButton(QAbstractButton& button, const QString& hint, QFont::Weight weight)
{
    button.setCursor(Qt::PointingHandCursor);
    button.setToolTip(hint);
    // Copies the title as it is now, so the button needs its text before this call.
    button.setAccessibleName(button.text());
    button.setAccessibleDescription(hint);
    QFont font = button.font();
    font.setPixelSize(12);
    font.setWeight(weight);
    button.setFont(font);
}

QPixmap chipSymbolPixmap(ChipSymbol symbol, const QColor& color, int pixelSize, const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    // A cap height of 7 gives ceil(8.75) + 2 = 11 logical pixels.
    const qreal side = std::ceil(QFontMetricsF(font).capHeight() * 1.25) + 2;
    const qreal ratio = widget->devicePixelRatioF();
    // Allocated in device pixels; the ratio set next lets the drawing below use logical ones. A
    // side of 11 at ratio 2 gives 22 by 22 pixels.
    QPixmap pixmap(QSize(int(side * ratio), int(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(1.2, side / 8);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Inset by one stroke, because round caps and joins reach half a stroke past the path and
    // would be cut off at the pixmap's edge.
    const QRectF box(stroke, stroke, side - 2 * stroke, side - 2 * stroke);
    switch (symbol) {
    case ChipSymbol::checkmark: {
        QPainterPath path;
        path.moveTo(box.left(), box.center().y());
        path.lineTo(box.left() + box.width() * 0.38, box.bottom() - box.height() * 0.1);
        path.lineTo(box.right(), box.top() + box.height() * 0.1);
        painter.drawPath(path);
        break;
    }
    case ChipSymbol::plus:
        painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case ChipSymbol::xmark: {
        const QRectF inner
            = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1);
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    }
    case ChipSymbol::questionmarkCircle:
        // A thinner outline leaves room for the glyph. The painter holds a copy of the pen, so the
        // changed pen must be set again.
        pen.setWidthF(stroke * 0.7);
        painter.setPen(pen);
        painter.drawEllipse(box);
        drawQuestionMark(painter, box.adjusted(0, box.height() * 0.12, 0, -box.height() * 0.12), color);
        break;
    case ChipSymbol::docQuestionmark: {
        pen.setWidthF(stroke * 0.7);
        painter.setPen(pen);
        const QRectF page = box.adjusted(box.width() * 0.12, 0, -box.width() * 0.12, 0);
        painter.drawRoundedRect(page, stroke, stroke);
        drawQuestionMark(painter, page.adjusted(0, page.height() * 0.15, 0, -page.height() * 0.15), color);
        break;
    }
    case ChipSymbol::booksVertical: {
        pen.setWidthF(stroke * 0.7);
        painter.setPen(pen);
        // Three books of a third of the width, drawn at 85 % of it to leave gaps. The outer two
        // start 15 % lower and are 85 % high, so all three stand on the same bottom edge.
        const qreal spine = box.width() / 3;
        for (int i = 0; i < 3; ++i)
            painter.drawRect(QRectF(box.left() + i * spine, box.top() + (i == 1 ? 0 : box.height() * 0.15),
                spine * 0.85, box.height() * (i == 1 ? 1.0 : 0.85)));
        break;
    }
    }
    return pixmap;
}

} // namespace lumivarka
