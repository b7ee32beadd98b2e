/*
 * Paints a text link by hand while QPushButton keeps handling the clicks. restyle() turns the
 * emphasis and enabled state into a colour and a symbol pixmap; the size hints and paintEvent()
 * read those cached values. It therefore runs at the end of the constructor, and again when the
 * enabled state or palette changes.
 */
#include "bibliography/ChipFooterLink.h"

#include <QEvent>
#include <QPainter>

namespace lumivarka {

namespace {

constexpr int symbolSpacing = 4;
constexpr int verticalPadding = 2;

} // namespace

ChipFooterLink::ChipFooterLink(
    const QString& title, std::optional<ChipSymbol> symbol, bool emphasized, const QString& hint, QWidget* parent)
    : QPushButton(title, parent)
    , m_symbol(symbol)
    , m_emphasized(emphasized)
{
    setFlat(true);
    // Preferred, not the button's usual Minimum: the title may give way.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setUpChipButton(*this, hint, QFont::Medium);
    restyle();
}

QSize ChipFooterLink::sizeHint() const
{
    int width = fontMetrics().horizontalAdvance(text());
    if (!m_symbolImage.isNull())
        width += int(m_symbolImage.deviceIndependentSize().width()) + symbolSpacing;
    return QSize(width, fontMetrics().height() + 2 * verticalPadding);
}

QSize ChipFooterLink::minimumSizeHint() const
{
    // The row may shorten the title to an ellipsis, never below the symbol.
    const int symbol = m_symbolImage.isNull() ? 0 : int(m_symbolImage.deviceIndependentSize().width()) + symbolSpacing;
    // Room for three ellipsis widths after the symbol: with a 12 px symbol and a 10 px ellipsis,
    // 12 + 4 + 30 = 46 px.
    return QSize(symbol + fontMetrics().horizontalAdvance(u'\u2026') * 3, sizeHint().height());
}

void ChipFooterLink::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // A disabled link is drawn faded, symbol included.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        restyle();
}

// The base paintEvent() is not called, so the style draws no button frame or background.
void ChipFooterLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect area = rect();
    if (!m_symbolImage.isNull()) {
        const QSizeF size = m_symbolImage.deviceIndependentSize();
        painter.drawPixmap(QPointF(area.left(), area.center().y() - size.height() / 2 + 1), m_symbolImage);
        // In a 200 px row with a 10 px symbol the title starts at 14 and is elided to 186 px.
        area.setLeft(area.left() + int(size.width()) + symbolSpacing);
    }
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(
        area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

void ChipFooterLink::restyle()
{
    m_color = m_emphasized ? chipAccentColor(this) : chipSecondaryColor(this);
    // Being disabled overrides even the accent. The colour must be final before the pixmap below
    // is made in it.
    if (!isEnabled())
        m_color = chipTertiaryColor(this);
    m_symbolImage = m_symbol.has_value() ? chipSymbolPixmap(*m_symbol, m_color, 10, this) : QPixmap();
    update();
}

} // namespace lumivarka
