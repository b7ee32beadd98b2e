/*
 * Paints a design's miniature with its title below, as a button of fixed size. The constructor
 * stores the swatch and the selected flag; sizeHint, titleFont and paintEvent all derive their
 * results from these and the constants below. Vertical positions add up from the top: swatchTop,
 * the swatch's height, titleGap, then the title, so sizeHint and paintEvent must keep using the
 * same sum. paintSwatch is static and takes its origin from the caller, so a swatch can be drawn
 * without a tile.
 */
#include "exportsheet/DesignTile.h"
#include "theme/SystemFonts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace lumivarka {

namespace {

constexpr double titleGap = 5;
// The ring's 2 pt pen is centred on this outset, so the line covers the zone from 2 to 4 pt
// outside the swatch.
constexpr double ringOutset = 3;
// The ring reaches 4 pt beyond the swatch; a widget cannot draw outside
// itself, so the swatch sits that far below the tile's top edge.
constexpr double swatchTop = 4;

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintFolder(QPainter& painter, const QRectF& card, bool runnable)
{
    // A folder outline at about the size of a 16 pt symbol, with a small gear
    // badge for a runnable project.
    const QColor ink = QColor::fromRgbF(0, 0, 0, 0.42F);
    const QSizeF size(18, 14);
    // Subtracting 9 and 6 rather than 9 and 7 puts the middle of the 18 by 14 box one point below
    // the card's centre.
    const QRectF body(card.center() - QPointF(size.width() / 2, size.height() / 2 - 1), size);
    QPainterPath folder;
    folder.moveTo(body.left(), body.top() + 2);
    folder.lineTo(body.left() + 6, body.top() + 2);
    folder.lineTo(body.left() + 7.5, body.top() + 3.5);
    folder.lineTo(body.right(), body.top() + 3.5);
    folder.lineTo(body.right(), body.bottom());
    folder.lineTo(body.left(), body.bottom());
    folder.closeSubpath();
    painter.setPen(QPen(ink, 1.1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(folder);
    if (runnable) {
        const QPointF centre(body.right() - 1, body.bottom() - 1);
        // The pen set for the folder is still active, so the white disc gets an ink outline. Its
        // fill hides the folder's corner beneath it and must be drawn before the dot.
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 4.2, 4.2);
        painter.setBrush(ink);
        painter.drawEllipse(centre, 1.4, 1.4);
    }
}

} // namespace

DesignTile::DesignTile(
    const QString& title, const QString& help, SwatchDrawing swatch, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_swatch(std::move(swatch))
    , m_isSelected(isSelected)
{
    setText(title);
    setToolTip(help);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont DesignTile::titleFont() const
{
    QFont font = SystemFonts::systemFont(10, m_isSelected ? QFont::DemiBold : QFont::Normal);
    const double wide = QFontMetricsF(font).horizontalAdvance(text());
    // The scale is the tile's width over the text's width, but at least 0.8. With a 56 pt tile, a
    // title 64 wide gets 10 × 0.875 = 8.75 pt; one 80 wide would need 0.7 but stops at 8 pt, and
    // paintEvent elides what still doesn't fit.
    if (wide > tileWidth)
        font.setPointSizeF(font.pointSizeF() * std::max(0.8, tileWidth / wide));
    return font;
}

QSize DesignTile::sizeHint() const
{
    // Measures the plain 10 pt font rather than titleFont(), so neither selection nor a shrunken
    // title changes the height. The sum is rounded up so that no fraction of the text's line is
    // lost: 83.3 becomes 84.
    const QFont font = SystemFonts::systemFont(10);
    return {
        tileWidth, static_cast<int>(std::ceil(swatchTop + m_swatch.height + titleGap + QFontMetricsF(font).height()))};
}

void DesignTile::paintSwatch(QPainter& painter, const SwatchDrawing& swatch, QPointF origin)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(origin, QSizeF(SwatchDrawing::width, swatch.height));
    const QPainterPath outline = roundedRect(card, 5);
    painter.setClipPath(outline);
    painter.fillPath(outline, swatch.fill);
    for (const SwatchShape& shape : swatch.shapes) {
        // Shapes are stored relative to the swatch's top-left corner.
        const QRectF rect = shape.rect.translated(origin);
        switch (shape.kind) {
        case SwatchShape::Kind::bar:
            // Without this, the pen left by an earlier outlined box would draw an edge round the
            // bar. The radius of half the height gives fully round ends.
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.color);
            painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
            break;
        case SwatchShape::Kind::band:
            painter.fillRect(rect, shape.color);
            break;
        case SwatchShape::Kind::outlinedBox:
            painter.setPen(QPen(shape.color, 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect, 1.5, 1.5);
            break;
        }
    }
    if (swatch.folderSymbolRunnable)
        paintFolder(painter, card, *swatch.folderSymbolRunnable);
    // The border is centred on the clip path, so with the clip still active its outer half would
    // be cut off.
    painter.setClipping(false);
    QColor line = QApplication::palette().color(QPalette::WindowText);
    line.setAlphaF(0.12F);
    painter.setPen(QPen(line, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void DesignTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF origin((tileWidth - SwatchDrawing::width) / 2, swatchTop);
    paintSwatch(painter, m_swatch, origin);
    if (m_isSelected) {
        const QRectF ring = QRectF(origin, QSizeF(SwatchDrawing::width, m_swatch.height))
                                .adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, 5, 5);
    }
    painter.setFont(titleFont());
    QColor ink = palette().color(QPalette::WindowText);
    if (!m_isSelected)
        ink.setAlphaF(0.65F);
    painter.setPen(ink);
    const double titleTop = swatchTop + m_swatch.height + titleGap;
    const QRectF titleRect(0, titleTop, tileWidth, height() - titleTop);
    const QString shown = QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, tileWidth);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, shown);
}

} // namespace lumivarka
