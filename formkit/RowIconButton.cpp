/*
 * Draws one symbol, centred on the press feedback of PressableButton, with a colour and point size
 * fixed at construction.
 */
#include "formkit/RowIconButton.h"

#include "theme/PlatformColors.h"

namespace lumivarka {

// The tint's own alpha is scaled, so a tint at 0.5 is drawn at 0.4.
RowIconButton::RowIconButton(FormSymbols::Symbol symbol, const QString& help, const QColor& tint, QWidget* parent)
    : PressableButton(parent)
    , m_symbol(symbol)
    , m_colour(PlatformColors::withAlpha(tint, tint.alphaF() * 0.8))
    , m_pointSize(11)
{
    setToolTip(help);
    setAccessibleName(help);
    setFixedSize(22, 22);
}

RowIconButton* RowIconButton::removeCircle(const QString& help, QWidget* parent)
{
    // The empty tint is a placeholder; colour and size are both replaced below, before the button
    // is returned.
    auto* button = new RowIconButton(FormSymbols::Symbol::minusCircleFill, help, QColor(), parent);
    button->m_colour = PlatformColors::withAlpha(
        PlatformColors::secondaryLabelColor(), PlatformColors::secondaryLabelColor().alphaF() * 0.5);
    button->m_pointSize = 13;
    return button;
}

void RowIconButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    FormSymbols::draw(painter, m_symbol, rect, m_pointSize, m_colour);
}

} // namespace lumivarka
