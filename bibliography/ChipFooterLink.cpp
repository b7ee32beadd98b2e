#include "bibliography/ChipFooterLink.h"

#include <QEvent>

namespace lumivarka {

using namespace Qt::StringLiterals;

ChipFooterLink::ChipFooterLink(
    const QString& title, std::optional<ChipSymbol> symbol, bool emphasized, const QString& hint, QWidget* parent)
    : QPushButton(title, parent)
    , m_symbol(symbol)
    , m_emphasized(emphasized)
{
    setFlat(true);
    setUpChipButton(*this, hint, QFont::Medium);
    restyle();
}

void ChipFooterLink::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // A disabled link is drawn faded, symbol included.
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

void ChipFooterLink::restyle()
{
    QColor color = m_emphasized ? chipAccentColor(this) : chipSecondaryColor(this);
    if (!isEnabled())
        color = chipTertiaryColor(this);
    if (m_symbol.has_value())
        setIcon(QIcon(chipSymbolPixmap(*m_symbol, color, 10, this)));
    setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 2px 0px; color: %1; }"_s.arg(
        color.name(QColor::HexArgb)));
}

} // namespace lumivarka
