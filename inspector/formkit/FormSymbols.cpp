/*
 * Draws small symbols as vector shapes, centred in a frame and scaled from one point size. The
 * circled symbols cut their glyph out of a filled disc, so the background shows through it; the
 * plus is filled bars, and the chevron and magnifying glass are stroked lines. The painter's state
 * is saved and restored around the drawing.
 */
#include "inspector/formkit/FormSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace lumivarka::FormSymbols {

namespace {

// A filled disc with a glyph knocked out of it.
void discWithCutout(QPainter& painter, const QRectF& box, const QColor& colour, const QPainterPath& cutout)
{
    QPainterPath disc;
    disc.addEllipse(box);
    painter.fillPath(disc.subtracted(cutout), colour);
}

// Built around the origin. The transform rotates points before it translates them, so the bar
// turns about its own middle and then moves to `centre`.
QPainterPath bar(const QPointF& centre, double length, double thickness, double angleDegrees)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(-length / 2, -thickness / 2, length, thickness), thickness / 2, thickness / 2);
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(angleDegrees);
    return transform.map(path);
}

} // namespace

void draw(QPainter& painter, Symbol symbol, const QRectF& frame, double pointSize, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = frame.center();
    const double s = pointSize;
    const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
    // The floor keeps thin strokes visible: at 8 points s / 8 would be 1, so 1.2 is used; at 16 it
    // is 2.
    const double stroke = std::max(1.2, s / 8);
    switch (symbol) {
    case Symbol::plusCircleFill:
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
        // The handle starts on the diagonal at about 1.02 r from the lens centre (0.72 times the
        // root of 2), so it meets the ring without a gap.
        painter.drawLine(lens + QPointF(r * 0.72, r * 0.72), QPointF(c.x() + s * 0.45, c.y() + s * 0.45));
        break;
    }
    }
    painter.restore();
}

} // namespace lumivarka::FormSymbols
