/*
 * Paints one accent choice from the fill and selection handed over at construction, neither of
 * which has a setter, so a changed choice needs a new dot.
 */
#include "exportsheet/AccentDot.h"

#include <QPainter>
#include <QPainterPath>

namespace lumivarka {

AccentDot::AccentDot(std::optional<QColor> fill, const QString& help, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_fill(std::move(fill))
    , m_isSelected(isSelected)
{
    setToolTip(help);
    // The dot shows no text, so the help string also serves as its name for screen readers.
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AccentDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of 13 is 6.5, which centres the circle: at the hinted 18 by 21 it starts at 2.5, 4.
    const QRectF dot(QPointF(width() / 2.0 - 6.5, height() / 2.0 - 6.5), QSizeF(13, 13));
    QPainterPath circle;
    circle.addEllipse(dot);
    const QColor primary = palette().color(QPalette::WindowText);
    if (m_fill) {
        painter.fillPath(circle, *m_fill);
    } else {
        QColor light = primary;
        light.setAlphaF(0.06F);
        QColor dark = primary;
        dark.setAlphaF(0.18F);
        painter.fillPath(circle, light);
        QPainterPath half;
        half.moveTo(dot.topLeft());
        half.lineTo(dot.topRight());
        half.lineTo(dot.bottomLeft());
        half.closeSubpath();
        // Clipped to the circle, the upper left triangle lies over the light fill, so both tints
        // add up there.
        painter.fillPath(circle.intersected(half), dark);
    }
    QColor ring = primary;
    ring.setAlphaF(0.15F);
    painter.setPen(QPen(ring, 0.5));
    painter.drawEllipse(dot);
    if (m_isSelected) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawEllipse(dot.adjusted(-2.5, -2.5, 2.5, 2.5));
    }
}

} // namespace lumivarka
