/*
 * Turns a laid-out formula, a box of rules, lines and glyphs placed relative to a baseline, into
 * SVG text, painter calls or an image. toSVG() refers to glyphs by id without their shapes, and
 * svgGlyphDefinitions() later scans the finished HTML for those references and writes each outline
 * once. Its output must therefore stand in the same page as the pictures. toImage() checks the
 * size and then paints through draw().
 */
#include "mathtype/MathDisplay.h"

#include "mathtype/MathFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegularExpression>

#include <cmath>
#include <mutex>
#include <set>
#include <unordered_map>

namespace lumivarka::mathtype {

namespace {
// Larger pictures than this are refused rather than allocated.
constexpr double maxImageSide = 16'384;
// Numbers of the SVG: at most two decimals, no trailing zeros, no "-0".
QString svgNumber(double value, int decimals = 2)
{
    // The fixed format writes exactly that many decimals, so 1.50 becomes 1.5 and 2.00 first 2.
    // and then 2. At least one decimal is needed, or 10 would lose its zero. A tiny negative such
    // as -0.001 arrives as -0 and is turned into 0.
    QString text = QString::number(value, 'f', decimals);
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
    // Works character by character, so the ampersand of an entity just written is not escaped
    // again. Apostrophes pass through, as the result goes into an attribute in double quotes.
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
    // This form is #rrggbb, so the alpha of the colour does not reach the SVG.
    return QColor::fromRgba(rgba).name(QColor::HexRgb);
}

// The outline as path data in whole font units, exact enough at the thousand
// or more units of an em.
QString svgPathData(const QPainterPath& path)
{
    QString data;
    data.reserve(path.elementCount() * 10);
    // The y axis is not flipped here or in draw(), so outlines must already have y growing
    // downwards.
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
            // A cubic curve takes three elements: the first control point, then the second and the
            // end point as data elements. The index jumps over those two, and a curve cut short
            // writes nothing.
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
        // The curve case has already consumed these, so one met here on its own is passed over.
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // No closing command is needed, as filling closes open subpaths by itself.
    return data;
}

// Every page writes the outlines of the glyphs it uses; most pages use the
// same few dozen. The shared font lives as long as the process.
QString cachedPathData(const MathFont& font, uint32_t glyph)
{
    // Entries are keyed by glyph number alone, which means something in one font only. The address
    // of that font is kept beside them, and both are guarded by the mutex.
    static std::mutex mutex;
    static std::unordered_map<uint32_t, QString> cache;
    static const MathFont* cachedFont = nullptr;
    {
        const std::lock_guard lock(mutex);
        if (cachedFont == &font) {
            if (const auto it = cache.find(glyph); it != cache.end())
                return it->second;
        }
    }
    // The outline is converted without the lock, so other threads are not held up. Two threads may
    // build the same glyph at once; they get equal text.
    QString data = svgPathData(font.outline(glyph));
    const std::lock_guard lock(mutex);
    // Another font takes over the cache, and the old entries must go, or its numbers would fetch
    // the wrong shapes.
    if (cachedFont != &font) {
        cache.clear();
        cachedFont = &font;
    }
    // Keeps an entry that another thread stored in the meantime.
    cache.emplace(glyph, data);
    return data;
}

} // namespace

QString MathDisplay::toSVG(double emPoints, const QString& label) const
{
    // Zero, negative and NaN sizes fall back to 12, which also keeps the divisions below away from
    // zero.
    const double em = emPoints > 0 ? emPoints : 12;
    // Coordinates in whole font units of the em: integers, exact to a
    // thousandth of the text size, and the glyphs of the text size need no
    // scaling of their own.
    const double unitsPerEm = m_font->unitsPerEm();
    // Font units per point: with 1,000 units and an em of 12, a length of 6 points becomes 500.
    const double k = unitsPerEm / em;
    const auto units = [k](double points) { return QString::number(qRound(points * k)); };
    const double height = ascent() + descent();
    // Outer sizes are in em, so the picture grows with the text around it. The baseline is y = 0
    // in the view box, which hence starts at minus the ascent. Shifting by the descent puts that
    // baseline on the line of text: a descent of 3 at 12 points gives -0.25em.
    QString svg = QStringLiteral("<svg width=\"") + svgNumber(width() / em) + QStringLiteral("em\" height=\"")
        + svgNumber(height / em) + QStringLiteral("em\" viewBox=\"0 ") + units(-ascent()) + u' ' + units(width()) + u' '
        + units(height) + QStringLiteral("\" style=\"vertical-align: ") + svgNumber(-descent() / em)
        + QStringLiteral("em\" fill=\"currentColor\" role=\"img\" aria-label=\"") + svgEscaped(label)
        + QStringLiteral("\">");
    for (const LayoutItem& item : m_box.items) {
        // Left empty for an item without its own colour, which then inherits the currentColor of
        // the svg element.
        const QString fill = item.hasColor ? QStringLiteral(" fill=\"") + svgColor(item.color) + u'"' : QString();
        switch (item.kind) {
        case LayoutItem::Kind::Rule:
            svg += QStringLiteral("<rect x=\"") + units(item.x) + QStringLiteral("\" y=\"") + units(item.y)
                + QStringLiteral("\" width=\"") + units(item.width) + QStringLiteral("\" height=\"") + units(item.size)
                + u'"' + fill + QStringLiteral("/>");
            break;
        case LayoutItem::Kind::Line:
            // For a line, width and size are the horizontal and vertical run to its end point. The
            // stroke is spelled out because the svg element sets a fill and no stroke.
            svg += QStringLiteral("<line x1=\"") + units(item.x) + QStringLiteral("\" y1=\"") + units(item.y)
                + QStringLiteral("\" x2=\"") + units(item.x + item.width) + QStringLiteral("\" y2=\"")
                + units(item.y + item.size) + QStringLiteral("\" stroke=\"")
                + (item.hasColor ? svgColor(item.color) : QStringLiteral("currentColor"))
                + QStringLiteral("\" stroke-width=\"") + units(item.thickness)
                + QStringLiteral("\" stroke-linecap=\"round\"/>");
            break;
        case LayoutItem::Kind::Glyph: {
            // Blank glyphs such as spaces write nothing, which also keeps them out of the
            // definitions.
            if (m_font->outline(item.glyph).isEmpty())
                break;
            // svgGlyphDefinitions() searches for exactly this text, so href must stay the first
            // attribute and the quoting must not change.
            svg += QStringLiteral("<use href=\"#") + svgGlyphID(item.glyph) + u'"';
            // Relative to the text size: a script of 8.4 points in 12 point text gives 0.7.
            const double scale = item.size / em;
            // A difference this small would round to 1 at the three decimals written below, so the
            // shorter form loses nothing.
            if (std::abs(scale - 1) < 0.0005) {
                // Absent coordinates are 0, as most glyphs stand on the baseline.
                if (const QString x = units(item.x); x != u"0")
                    svg += QStringLiteral(" x=\"") + x + u'"';
                if (const QString y = units(item.y); y != u"0")
                    svg += QStringLiteral(" y=\"") + y + u'"';
            } else {
                // The last two numbers are the position and are not scaled, so the glyph shrinks
                // around its own origin on the baseline.
                svg += QStringLiteral(" transform=\"matrix(") + svgNumber(scale, 3) + QStringLiteral(" 0 0 ")
                    + svgNumber(scale, 3) + u' ' + units(item.x) + u' ' + units(item.y) + QStringLiteral(")\"");
            }
            svg += fill + QStringLiteral("/>");
            break;
        }
        }
    }
    return svg + QStringLiteral("</svg>");
}

QString svgGlyphID(uint32_t glyph)
{
    // The prefix is repeated in the pattern of svgGlyphDefinitions(), so the two must change
    // together.
    return QStringLiteral("m_") + QString::number(glyph);
}

QString svgGlyphDefinitions(const QString& html)
{
    // Ten digits are enough for the largest 32-bit number, but some ten-digit numbers exceed it.
    // toUInt() reports those and they are left out.
    static const QRegularExpression use(QStringLiteral("<use href=\"#m_(\\d{1,10})\""));
    // A set writes a repeated glyph once and in ascending order, whatever the order of use in the
    // page.
    std::set<uint32_t> glyphs;
    for (const QRegularExpressionMatch& match : use.globalMatch(html)) {
        bool ok = false;
        const uint32_t glyph = match.capturedView(1).toUInt(&ok);
        if (ok)
            glyphs.insert(glyph);
    }
    // Returns before the font is asked for, so a page without formulas does not need it.
    if (glyphs.empty())
        return {};
    // The numbers are looked up in the shared font, so they fit only pictures laid out with it.
    // Without the font the result is empty.
    const auto font = MathFont::shared();
    if (!font)
        return {};
    // Out of the flow and out of the accessibility tree; not display: none,
    // which some engines take as leaving the shapes unrendered for <use>.
    QString defs = QStringLiteral(
        "<svg width=\"0\" height=\"0\" style=\"position: absolute; width: 0; height: 0; overflow: hidden\" "
        "aria-hidden=\"true\" focusable=\"false\"><defs>");
    for (const uint32_t glyph : glyphs) {
        defs += QStringLiteral("<path id=\"") + svgGlyphID(glyph) + QStringLiteral("\" d=\"")
            + cachedPathData(**font, glyph) + QStringLiteral("\"/>");
    }
    return defs + QStringLiteral("</defs></svg>");
}

// Items without a colour of their own are drawn in this one by draw(). An invalid colour becomes
// black.
MathDisplay::MathDisplay(std::shared_ptr<const MathFont> font, MathBox box, QColor color)
    : m_font(std::move(font))
    , m_box(std::move(box))
    , m_color(color.isValid() ? color : QColor(Qt::black))
{
}

void MathDisplay::draw(QPainter& painter, QPointF baseline) const
{
    // The transform, the hint and the pen are changed below and put back at the end, so the caller
    // can go on painting as before.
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
            // The glyph before this item may have left its own scale on the painter, and the rule
            // is given in the caller's coordinates.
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
        // From font units to the caller's units: size 12 with 1,000 units per em gives 0.012.
        const double scale = item.size / unitsPerEm;
        // Qt applies the left factor first, so the glyph is scaled and placed, and then the
        // caller's transform acts on it.
        painter.setTransform(QTransform(scale, 0, 0, scale, x, y) * saved);
        painter.fillPath(m_font->outline(item.glyph), color);
    }
    painter.setTransform(saved);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

QImage MathDisplay::toImage(double devicePixelRatio, double inset) const
{
    // The negated comparisons also refuse NaN, which a plain "<= 0" would let through.
    if (!(devicePixelRatio > 0) || !(inset >= 0))
        return {};
    // Rounded up so that no part of a pixel is cut off: (10.2 + 2 * 1) * 2 is 24.4 and becomes 25.
    const double w = std::ceil((width() + 2 * inset) * devicePixelRatio);
    const double h = std::ceil((ascent() + descent() + 2 * inset) * devicePixelRatio);
    // Tested as doubles before the casts below, because converting NaN, infinity or a huge value
    // to int is undefined. An empty formula without inset has no width and gives a null image.
    if (!(w >= 1 && h >= 1 && w <= maxImageSide && h <= maxImageSide))
        return {};
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    // Set before the painter opens, so that draw() works in the formula's own units while the
    // pixels are finer.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    // draw() takes the baseline, not the top edge, hence the ascent below the upper inset.
    draw(painter, QPointF(inset, inset + ascent()));
    // Ends painting before the image is handed back.
    painter.end();
    return image;
}

} // namespace lumivarka::mathtype
