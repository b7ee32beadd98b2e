/*
 * Paints an add button whose symbol and title are centred together as one block inside a rounded
 * box. sizeHint() and paintLabel() use the same font and measures, so the suggested width holds
 * the whole block plus the row padding.
 */
#include "formkit/GroupAddRow.h"

#include "formkit/FormGroupStyle.h"
#include "formkit/FormSymbols.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace lumivarka {

namespace {
constexpr int symbolSize = 11;
constexpr int spacing = 6;
constexpr int paddingY = 9;

QFont titleFont()
{
    return SystemFonts::systemFont(FormMetrics::bodyPointSize, QFont::DemiBold);
}
} // namespace

GroupAddRow::GroupAddRow(const QString& title, QWidget* parent)
    : PressableButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GroupAddRow::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    return {symbolSize + spacing + metrics.horizontalAdvance(text()) + 2 * FormMetrics::rowPaddingX,
        metrics.height() + 2 * paddingY};
}

void GroupAddRow::paintLabel(QPainter& painter, const QRectF& rect)
{
    QPainterPath box;
    // The inset is half the 0.5 pen width, so the outline lies wholly within the rectangle and is
    // not cut at its edges.
    box.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), FormMetrics::cornerRadius, FormMetrics::cornerRadius);
    painter.fillPath(box, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.035));
    painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.08), 0.5));
    painter.drawPath(box);

    const QColor accent = PlatformColors::controlAccentColor();
    const QFontMetrics metrics(titleFont());
    // For a title 100 px wide, the block is 11 + 6 + 100 = 117 wide; in a rectangle 300 wide
    // starting at 0, it begins at 150 - 58.5 = 91.5.
    const double contentWidth = symbolSize + spacing + metrics.horizontalAdvance(text());
    const double left = rect.center().x() - contentWidth / 2;
    FormSymbols::draw(painter, FormSymbols::Symbol::plus,
        QRectF(left, rect.center().y() - symbolSize / 2.0, symbolSize, symbolSize), symbolSize, accent);
    painter.setFont(titleFont());
    painter.setPen(accent);
    // This rectangle is wider than the title by the symbol and the spacing, which does no harm
    // because the text is aligned left.
    painter.drawText(QRectF(left + symbolSize + spacing, rect.top(), contentWidth, rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace lumivarka
