/*
 * Draws each symbol from shapes whose measures are fractions of the point size, placed around the
 * centre of the frame. Filled symbols are built as painter paths with the help of bar() and
 * discWithCutout(), and the others are stroked or drawn as text. The frame only gives the centre:
 * it neither scales nor clips the symbol.
 */
#include "formkit/FormSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace lumivarka::FormSymbols {

namespace {

// A filled disc with a glyph knocked out of it.
void discWithCutout(QPainter& painter, const QRectF& box, const QColor& colour, const QPainterPath& cutout)
{
    QPainterPath disc;
    disc.addEllipse(box);
    // The glyph is a real hole, so whatever was painted beneath shows through and no second colour
    // is needed.
    painter.fillPath(disc.subtracted(cutout), colour);
}

QPainterPath bar(const QPointF& centre, double length, double thickness, double angleDegrees)
{
    QPainterPath path;
    // Built around the origin so that it turns about its own middle. The transform applies the
    // rotation to the points first and the translation last, although translate() is called first;
    // the other order would swing the bar around the origin.
    path.addRoundedRect(QRectF(-length / 2, -thickness / 2, length, thickness), thickness / 2, thickness / 2);
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(angleDegrees);
    return transform.map(path);
}

} // namespace

void draw(QPainter& painter, Symbol symbol, const QRectF& frame, double pointSize, const QColor& colour)
{
    // Pen, brush, font and render hint change below and are put back by restore() at the end, so a
    // case must leave with break and not return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = frame.center();
    const double s = pointSize;
    const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
    // Keeps thin strokes visible at small sizes: 16 gives 2, while 8 would give 1 and is raised to
    // 1.2.
    const double stroke = std::max(1.2, s / 8);
    switch (symbol) {
    case Symbol::plusCircleFill:
        // The bars are united into one outline. As two overlapping subpaths under the default
        // odd-even fill rule, their crossing would count as outside.
        discWithCutout(painter, box, colour, bar(c, s * 0.5, stroke, 0).united(bar(c, s * 0.5, stroke, 90)));
        break;
    case Symbol::minusCircleFill:
        discWithCutout(painter, box, colour, bar(c, s * 0.5, stroke, 0));
        break;
    case Symbol::xmarkCircleFill:
        discWithCutout(painter, box, colour, bar(c, s * 0.45, stroke, 45).united(bar(c, s * 0.45, stroke, -45)));
        break;
    case Symbol::plus:
        painter.fillPath(bar(c, s * 0.8, s / 6, 0).united(bar(c, s * 0.8, s / 6, 90)), colour);
        break;
    case Symbol::chevronDown: {
        QPen pen(colour, std::max(1.2, s / 5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // y grows downwards, so the middle point, lying 0.44 of the size below the two ends, makes
        // the chevron point down.
        const QPolygonF chevron{
            {c.x() - s * 0.45, c.y() - s * 0.22}, {c.x(), c.y() + s * 0.22}, {c.x() + s * 0.45, c.y() - s * 0.22}};
        painter.drawPolyline(chevron);
        break;
    }
    case Symbol::magnifyingGlass: {
        QPen pen(colour, std::max(1.3, s / 8), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const double r = s * 0.32;
        const QPointF lens(c.x() - s * 0.1, c.y() - s * 0.1);
        painter.drawEllipse(lens, r, r);
        // The handle starts at 0.72 of the radius on both axes, about 1.02 radii from the lens
        // centre, so it meets the ring without entering the glass.
        painter.drawLine(lens + QPointF(r * 0.72, r * 0.72), QPointF(c.x() + s * 0.45, c.y() + s * 0.45));
        break;
    }
    case Symbol::arrowUpRightSquare: {
        painter.setPen(QPen(colour, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Keeps the square hollow even if the caller had set a brush.
        painter.setBrush(Qt::NoBrush);
        const QRectF square(c.x() - s * 0.42, c.y() - s * 0.42, s * 0.84, s * 0.84);
        painter.drawRoundedRect(square, s * 0.16, s * 0.16);
        const QPointF tip(c.x() + s * 0.2, c.y() - s * 0.2);
        painter.drawLine(QPointF(c.x() - s * 0.16, c.y() + s * 0.16), tip);
        // The arrowhead's arms run left and down from the tip, each 0.24 of the size long.
        painter.drawPolyline(QPolygonF{{tip.x() - s * 0.24, tip.y()}, tip, {tip.x(), tip.y() + s * 0.24}});
        break;
    }
    case Symbol::arrowDownCircle: {
        painter.setPen(QPen(colour, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawLine(QPointF(c.x(), c.y() - s * 0.24), QPointF(c.x(), c.y() + s * 0.22));
        painter.drawPolyline(QPolygonF{
            {c.x() - s * 0.18, c.y() + s * 0.04}, {c.x(), c.y() + s * 0.22}, {c.x() + s * 0.18, c.y() + s * 0.04}});
        break;
    }
    case Symbol::document: {
        // A page with a folded corner and three lines of text.
        painter.setPen(QPen(colour, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double w = s * 0.72;
        const double left = c.x() - w / 2;
        const double top = c.y() - s / 2;
        const double fold = s * 0.24;
        // Goes clockwise from the top left, cuts the top right corner by the fold and repeats the
        // first point, because a polyline does not close itself.
        const QPolygonF page{{left, top}, {left + w - fold, top}, {left + w, top + fold}, {left + w, top + s},
            {left, top + s}, {left, top}};
        painter.drawPolyline(page);
        painter.drawPolyline(QPolygonF{{left + w - fold, top}, {left + w - fold, top + fold}, {left + w, top + fold}});
        for (int line = 0; line < 3; ++line) {
            // The lines lie at 0.45, 0.62 and 0.79 of the page's height, all below the fold, which
            // ends at 0.24.
            const double y = top + s * (0.45 + 0.17 * line);
            painter.drawLine(QPointF(left + s * 0.14, y), QPointF(left + w - s * 0.14, y));
        }
        break;
    }
    case Symbol::textFormat: {
        // "Aa".
        QFont font = painter.font();
        // The fraction is dropped, so 11 gives 8 px; the lower bound of 1 matters because a font's
        // pixel size must be above zero.
        font.setPixelSize(std::max(1, int(s * 0.8)));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colour);
        // The box is widened by a fifth of the size on each side, since the two letters can be
        // wider than the symbol is tall.
        painter.drawText(box.adjusted(-s * 0.2, 0, s * 0.2, 0), Qt::AlignCenter, QStringLiteral("Aa"));
        break;
    }
    case Symbol::people: {
        // Two heads and shoulders, the second behind the first.
        painter.setPen(QPen(colour, stroke * 0.8));
        painter.setBrush(Qt::NoBrush);
        for (const double dx : {s * 0.16, -s * 0.14}) {
            const QPointF head(c.x() + dx, c.y() - s * 0.2);
            painter.drawEllipse(head, s * 0.16, s * 0.16);
            // Angles are in sixteenths of a degree. Starting at three o'clock and going 180
            // degrees counterclockwise draws just the upper half of the ellipse, as shoulders.
            painter.drawArc(QRectF(head.x() - s * 0.3, c.y() + s * 0.05, s * 0.6, s * 0.6), 0, 180 * 16);
        }
        break;
    }
    case Symbol::speechBubble: {
        // A rounded bubble with its tail down on the left.
        painter.setPen(QPen(colour, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF bubble(box.left(), box.top() + s * 0.08, s, s * 0.66);
        QPainterPath path;
        path.addRoundedRect(bubble, s * 0.2, s * 0.2);
        QPainterPath tail;
        // The tail starts 1 unit inside the bubble so that the two shapes overlap and unite into
        // one outline with no line between them.
        tail.moveTo(bubble.left() + s * 0.22, bubble.bottom() - 1);
        tail.lineTo(bubble.left() + s * 0.18, box.bottom());
        tail.lineTo(bubble.left() + s * 0.45, bubble.bottom() - 1);
        painter.drawPath(path.united(tail).simplified());
        break;
    }
    }
    painter.restore();
}

} // namespace lumivarka::FormSymbols
