/*
 * Measures the label, looks up the colours and tints the symbol once, up front, then hands back a
 * size with a drawing closure. The closure holds copies of these results, so it can paint after
 * the builder has returned and keeps the colours found then.
 */
#include "richtext/ImagePlaceholderPill.h"

#include "manuscript/FigurePlaceholder.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lumivarka {

QImage tintedPhotoSymbol(const QColor& color, double size)
{
    // Two pixels per point, rounded up so that a fractional size is not cut short: 15 points give
    // 30 pixels.
    const int pixels = static_cast<int>(std::ceil(size * 2));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFigurePlaceholderIcon(painter, QRectF(0, 0, size, size));
    // Source-atop keeps the alpha already drawn, so the fill colours only the icon's ink; a
    // translucent colour lets the icon's own show through.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(0, 0, size, size), color);
    painter.end();
    return image;
}

AttachmentImage makeImagePlaceholderPill(const QString& label)
{
    const QFont font = SystemFonts::systemFont(12, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double labelWidth = metrics.horizontalAdvance(label);
    const double labelHeight = metrics.height();
    // 21 is the symbol and its gap, 24 both side margins: a label 50.3 wide gives 72 + 24 = 96.
    const QSizeF size(std::ceil(21 + labelWidth) + 24, std::ceil(std::max(labelHeight, 15.0)) + 12);
    const QColor labelColor = PlatformColors::secondaryLabelColor();
    const QImage symbol = tintedPhotoSymbol(labelColor, 15);
    const QColor fill = PlatformColors::quaternaryLabelColor();
    const double ascent = metrics.ascent();
    return AttachmentImage{size, [=](QPainter& painter) {
                               painter.save();
                               painter.setRenderHint(QPainter::Antialiasing);
                               QPainterPath path;
                               path.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
                               painter.fillPath(path, fill);
                               painter.drawImage(QRectF(12, (size.height() - 15) / 2, 15, 15), symbol);
                               painter.setFont(font);
                               painter.setPen(labelColor);
                               const double top = (size.height() - labelHeight) / 2;
                               // The point given is the text's baseline, hence the ascent added to
                               // the centred line's top.
                               painter.drawText(QPointF(12 + 15 + 6, top + ascent), label);
                               painter.restore();
                           }};
}

} // namespace lumivarka
