#include "mathtype/MathDisplay.h"

#include "mathtype/MathFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace lumivarka::mathtype {

namespace {
// Larger pictures than this are refused rather than allocated.
constexpr double maxImageSide = 16'384;
// Numbers of the SVG: at most two decimals, no trailing zeros, no "-0".
QString svgNumber(double value)
{
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    if (text == u"-0")
        return QStringLiteral("0");
    return text;
}

QString svgEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString svgColor(QRgb rgba)
{
    return QColor::fromRgba(rgba).name(QColor::HexRgb);
}

// The outline as path data in whole font units, exact enough at the thousand
// or more units of an em.
QString svgPathData(const QPainterPath& path)
{
    QString data;
    data.reserve(path.elementCount() * 10);
    const auto point = [&](const QPainterPath::Element& at) {
        data += QString::number(qRound(at.x));
        data += u' ';
        data += QString::number(qRound(at.y));
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            data += u'M';
            point(element);
            break;
        case QPainterPath::LineToElement:
            data += u'L';
            point(element);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount()) {
                data += u'C';
                point(element);
                data += u' ';
                point(path.elementAt(i + 1));
                data += u' ';
                point(path.elementAt(i + 2));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return data;
}

// A page repeats few glyphs many times: their path data is written once. An
// outline lives as long as its font and keeps its address, so the address is
// the key; the element count and first point guard against a font that went
// and another that took its place.
QString cachedPathData(const QPainterPath& path)
{
    struct Entry {
        int elements = 0;
        QPointF first;
        QString data;
    };
    static std::mutex mutex;
    static std::unordered_map<const QPainterPath*, Entry> cache;
    const QPointF first = path.elementCount() > 0 ? QPointF(path.elementAt(0)) : QPointF();
    {
        const std::lock_guard lock(mutex);
        if (const auto it = cache.find(&path);
            it != cache.end() && it->second.elements == path.elementCount() && it->second.first == first)
            return it->second.data;
    }
    QString data = svgPathData(path);
    const std::lock_guard lock(mutex);
    if (cache.size() > 8192)
        cache.clear();
    cache[&path] = Entry{int(path.elementCount()), first, data};
    return data;
}

} // namespace

QString MathDisplay::toSVG(double emPoints, const QString& label) const
{
    const double em = emPoints > 0 ? emPoints : 12;
    const double height = ascent() + descent();
    const QString escapedLabel = svgEscaped(label);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + svgNumber(width() / em)
        + QStringLiteral("em\" height=\"") + svgNumber(height / em) + QStringLiteral("em\" viewBox=\"0 ")
        + svgNumber(-ascent()) + u' ' + svgNumber(width()) + u' ' + svgNumber(height)
        + QStringLiteral("\" style=\"vertical-align: ") + svgNumber(-descent() / em)
        + QStringLiteral("em\" fill=\"currentColor\" role=\"img\" aria-label=\"") + escapedLabel
        + QStringLiteral("\"><title>") + escapedLabel + QStringLiteral("</title>");
    const double unitsPerEm = m_font->unitsPerEm();
    for (const LayoutItem& item : m_box.items) {
        const QString fill = item.hasColor ? QStringLiteral(" fill=\"") + svgColor(item.color) + u'"' : QString();
        switch (item.kind) {
        case LayoutItem::Kind::Rule:
            svg += QStringLiteral("<rect x=\"") + svgNumber(item.x) + QStringLiteral("\" y=\"") + svgNumber(item.y)
                + QStringLiteral("\" width=\"") + svgNumber(item.width) + QStringLiteral("\" height=\"")
                + svgNumber(item.size) + u'"' + fill + QStringLiteral("/>");
            break;
        case LayoutItem::Kind::Line:
            svg += QStringLiteral("<line x1=\"") + svgNumber(item.x) + QStringLiteral("\" y1=\"") + svgNumber(item.y)
                + QStringLiteral("\" x2=\"") + svgNumber(item.x + item.width) + QStringLiteral("\" y2=\"")
                + svgNumber(item.y + item.size) + QStringLiteral("\" stroke=\"")
                + (item.hasColor ? svgColor(item.color) : QStringLiteral("currentColor"))
                + QStringLiteral("\" stroke-width=\"") + svgNumber(item.thickness)
                + QStringLiteral("\" stroke-linecap=\"round\"/>");
            break;
        case LayoutItem::Kind::Glyph: {
            const QPainterPath& outline = m_font->outline(item.glyph);
            if (outline.isEmpty())
                break;
            const double scale = item.size / unitsPerEm;
            svg += QStringLiteral("<path transform=\"matrix(") + QString::number(scale, 'g', 6)
                + QStringLiteral(" 0 0 ") + QString::number(scale, 'g', 6) + u' ' + svgNumber(item.x) + u' '
                + svgNumber(item.y) + QStringLiteral(")\"") + fill + QStringLiteral(" d=\"") + cachedPathData(outline)
                + QStringLiteral("\"/>");
            break;
        }
        }
    }
    return svg + QStringLiteral("</svg>");
}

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
