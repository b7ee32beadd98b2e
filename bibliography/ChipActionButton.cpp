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
    QColor fill = chipPrimaryColor(this);
    fill.setAlphaF(0.05);
    QColor edge = chipPrimaryColor(this);
    edge.setAlphaF(0.08);
    setIcon(QIcon(chipSymbolPixmap(symbol, color, 11, this)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hint);
    setAccessibleName(title);
    setAccessibleDescription(hint);
    QFont font = this->font();
    font.setPointSize(12);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                  " padding: 8px 0px; }"_s.arg(
                      color.name(QColor::HexArgb), fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
}

} // namespace lumivarka
