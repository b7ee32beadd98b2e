#include "mathtype/MathDisplay.h"

#include "mathtype/MathFont.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace lumivarka::mathtype {

namespace {
// Larger pictures than this are refused rather than allocated.
constexpr double maxImageSide = 16'384;
} // namespace

MathDisplay::MathDisplay(std::shared_ptr<const MathFont> font, MathBox box, QColor color)
    : m_font(std::move(font))
    , m_box(std::move(box))
    , m_color(color.isValid() ? color : QColor(Qt::black))
{
}

void MathDisplay::draw(QPainter& painter, QPointF baseline) const
{
    const QTransform saved = painter.transform();
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const QPen pen = painter.pen();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double unitsPerEm = m_font->unitsPerEm();
    for (const LayoutItem& item : m_box.items) {
        const QColor color = item.hasColor ? QColor::fromRgba(item.color) : m_color;
        const double x = baseline.x() + item.x;
        const double y = baseline.y() + item.y;
        if (item.kind == LayoutItem::Kind::Rule) {
            painter.setTransform(saved);
            painter.fillRect(QRectF(x, y, item.width, item.size), color);
            continue;
        }
        if (item.kind == LayoutItem::Kind::Line) {
            painter.setTransform(saved);
            painter.setPen(QPen(color, item.thickness, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x, y), QPointF(x + item.width, y + item.size));
            continue;
        }
        const double scale = item.size / unitsPerEm;
        painter.setTransform(QTransform(scale, 0, 0, scale, x, y) * saved);
        painter.fillPath(m_font->outline(item.glyph), color);
    }
    painter.setTransform(saved);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

QImage MathDisplay::toImage(double devicePixelRatio, double inset) const
{
    if (!(devicePixelRatio > 0) || !(inset >= 0))
        return {};
    const double w = std::ceil((width() + 2 * inset) * devicePixelRatio);
    const double h = std::ceil((ascent() + descent() + 2 * inset) * devicePixelRatio);
    if (!(w >= 1 && h >= 1 && w <= maxImageSide && h <= maxImageSide))
        return {};
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    draw(painter, QPointF(inset, inset + ascent()));
    painter.end();
    return image;
}

} // namespace lumivarka::mathtype
