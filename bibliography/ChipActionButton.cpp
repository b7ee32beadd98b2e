/*
 * Builds a popover button whose look is settled at construction: the emphasis flag picks one
 * colour for both symbol and title, and the fill and edge go into a style sheet.
 */
#include "bibliography/ChipActionButton.h"

namespace lumivarka {

using namespace Qt::StringLiterals;

ChipActionButton::ChipActionButton(
    const QString& title, ChipSymbol symbol, bool emphasized, const QString& hint, QWidget* parent)
    : QPushButton(title, parent)
    , m_symbol(symbol)
    , m_emphasized(emphasized)
{
    const QColor color = emphasized ? chipAccentColor(this) : chipSecondaryColor(this);
    const QColor fill = chipPrimaryColor(this, 0.05);
    const QColor edge = chipPrimaryColor(this, 0.08);
    setIcon(QIcon(chipSymbolPixmap(symbol, color, 11, this)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setUpChipButton(*this, hint, QFont::DemiBold);
    // HexArgb keeps each colour's alpha, which the default name() format drops, so a translucent
    // fill stays translucent.
    setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                  " padding: 8px 0px; }"_s.arg(
                      color.name(QColor::HexArgb), fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
}

} // namespace lumivarka
