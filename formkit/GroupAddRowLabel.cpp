/*
 * Measures and paints the content of an add row for a widget that supplies the painter, rectangle
 * and title. Both functions keep no state and must agree on font, padding and symbol frame, or the
 * title would be elided at its suggested width.
 */
#include "formkit/GroupAddRowLabel.h"

#include "formkit/FormGroupStyle.h"
#include "formkit/FormSymbols.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace lumivarka::GroupAddRowLabel {

namespace {
constexpr int symbolFrame = 22;
constexpr int labelSpacing = 10;
} // namespace

QSize sizeHint(const QWidget&, const QString& title)
{
    const QFontMetrics metrics(SystemFonts::systemFont(FormMetrics::bodyPointSize));
    // A title 100 px wide gives 24 + 22 + 10 + 100 = 156. The height is at least 14 + 22 = 36 and
    // grows once the font is taller than the symbol frame.
    const int width = FormMetrics::rowPaddingX * 2 + symbolFrame + labelSpacing + metrics.horizontalAdvance(title);
    const int height = FormMetrics::rowPaddingY * 2 + std::max(symbolFrame, metrics.height());
    return {width, height};
}

void paint(QPainter& painter, const QWidget& widget, const QRectF& rect, const QString& title)
{
    const QColor accent = PlatformColors::controlAccentColor();
    const QRectF inner = rect.adjusted(
        FormMetrics::rowPaddingX, FormMetrics::rowPaddingY, -FormMetrics::rowPaddingX, -FormMetrics::rowPaddingY);
    const QRectF symbol(inner.left(), inner.center().y() - symbolFrame / 2.0, symbolFrame, symbolFrame);
    // The symbol is drawn at 13 in the middle of its 22 px frame, so the space around it adds to
    // the gap before the title.
    FormSymbols::draw(painter, FormSymbols::Symbol::plusCircleFill, symbol, 13, accent);
    painter.setFont(SystemFonts::systemFont(FormMetrics::bodyPointSize));
    painter.setPen(accent);
    const QRectF text = inner.adjusted(symbolFrame + labelSpacing, 0, 0, 0);
    // Elision measures with the painter's font, so the font has to be set before this call.
    painter.drawText(text, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(painter.font()).elidedText(title, Qt::ElideRight, int(text.width())));
    Q_UNUSED(widget);
}

} // namespace lumivarka::GroupAddRowLabel
