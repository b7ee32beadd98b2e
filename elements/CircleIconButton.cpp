/*
 * Paints a small round header button from plain shapes and keeps its look in three values: symbol,
 * tint and chip. The setters store a value and ask for a repaint; paintEvent() then draws the
 * disc, if one is due, and the symbol over it. The base class's painting is not called, so nothing
 * shows but what is drawn here.
 */
#include "elements/CircleIconButton.h"

#include "elements/BlockElementStyle.h"

#include <QPainter>

#include <algorithm>

namespace lumivarka {

CircleIconButton::CircleIconButton(QWidget* parent, bool chip)
    : QToolButton(parent)
    , m_tint(BlockElementStyle::outputText())
    , m_chip(chip)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Without focus of its own, a click leaves the keyboard where it was, for example in the
    // cell's source.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void CircleIconButton::setSymbol(Symbol symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void CircleIconButton::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void CircleIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A chip button has its white disc at rest, at 0.08 opacity, and at 0.16 while pressed; a
    // button without a chip gets a disc only while pressed, in the tint.
    if (m_chip || isDown()) {
        QColor fill = m_chip ? QColor(255, 255, 255) : m_tint;
        fill.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }
    const QPointF c = QRectF(rect()).center();
    // Sizes follow the shorter side: a 22 by 22 button gives r = 4.84. Y grows downwards, so the
    // chevron that points down has its middle point at the larger y.
    const double r = std::min(width(), height()) * 0.22;
    painter.setPen(QPen(m_tint, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (m_symbol) {
    case Symbol::play: {
        QPolygonF triangle{{c.x() - r * 0.7, c.y() - r}, {c.x() + r, c.y()}, {c.x() - r * 0.7, c.y() + r}};
        painter.setBrush(m_tint);
        painter.drawPolygon(triangle);
        break;
    }
    case Symbol::stop:
        painter.setBrush(m_tint);
        painter.drawRoundedRect(QRectF(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6), 1.5, 1.5);
        break;
    case Symbol::more:
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        for (const double dx : {-r, 0.0, r})
            painter.drawEllipse(QPointF(c.x() + dx, c.y()), 1.4, 1.4);
        break;
    case Symbol::chevronDown:
        painter.drawPolyline(
            QPolygonF{{c.x() - r, c.y() - r * 0.4}, {c.x(), c.y() + r * 0.5}, {c.x() + r, c.y() - r * 0.4}});
        break;
    case Symbol::checkmark:
        painter.drawPolyline(
            QPolygonF{{c.x() - r, c.y()}, {c.x() - r * 0.2, c.y() + r * 0.7}, {c.x() + r, c.y() - r * 0.7}});
        break;
    case Symbol::chevronUp:
        painter.drawPolyline(
            QPolygonF{{c.x() - r, c.y() + r * 0.4}, {c.x(), c.y() - r * 0.5}, {c.x() + r, c.y() + r * 0.4}});
        break;
    }
}

} // namespace lumivarka
