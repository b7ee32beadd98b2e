#include "manuscript/FigurePlaceholder.h"

#include "model/LanguageLabels.h"
#include "platform/MarkupEscaping.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QColor& backgroundGrey()
{
    static const QColor grey = QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    return grey;
}

const QColor& textGrey()
{
    static const QColor grey = QColor::fromRgbF(0.55f, 0.55f, 0.55f);
    return grey;
}

const QColor& iconGrey()
{
    static const QColor grey = QColor::fromRgbF(0.7f, 0.7f, 0.7f);
    return grey;
}

QFont placeholderFont(const QFont& base)
{
    // A family that is not installed is replaced by the system's general font. Either way the size
    // of the font passed in is overridden below.
    QFont font = QFontDatabase::hasFamily(base.family()) ? base : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The picture's units are the points of the layout it was made for, so
    // the size is given in the same units.
    font.setPixelSize(10);
    return font;
}

} // namespace

QString figurePlaceholderText(const std::optional<QString>& fileName, const DocumentLabels& labels)
{
    const ExportLabels& words = exportLabels(labels.language);
    if (fileName)
        return words.imageNotFound + u": "_s + *fileName;
    return words.figurePlaceholder;
}

QString figurePlaceholderHTML(const std::optional<QString>& fileName, const DocumentLabels& labels)
{
    // Escaped once and used twice, in the aria-label and in the span. The file name is part of
    // this text, so a double quote in it does not end the attribute.
    const QString text = escapeHTML(figurePlaceholderText(fileName, labels));
    // These are the shapes of drawFigurePlaceholderIcon(); a change to one drawing must be made in
    // the other too.
    static const QString icon = u"<svg viewBox=\"0 0 24 24\" aria-hidden=\"true\"><rect x=\"3\" y=\"5\" width=\"18\" "
                                u"height=\"14\" rx=\"2\"/><circle cx=\"8.5\" cy=\"10\" r=\"1.5\"/><path "
                                u"d=\"M21 16l-5-5-9 8\"/></svg>"_s;
    return u"<div class=\"figure-placeholder\" role=\"img\" aria-label=\""_s + text + u"\">"_s + icon + u"<span>"_s
        + text + u"</span></div>"_s;
}

QPicture figurePlaceholderImage(
    const std::optional<QString>& fileName, const DocumentLabels& labels, const QFont& font, qreal width)
{
    const QSize size = figurePlaceholderSize(width);
    const int pictureWidth = size.width();
    const int pictureHeight = size.height();
    QPicture picture;
    if (size.isEmpty())
        return picture;

    const QString text = figurePlaceholderText(fileName, labels);
    const QFont textFont = placeholderFont(font);
    const QRectF unbounded(0, 0, 1e6, 1e6);
    const qreal textHeight
        = std::ceil(QFontMetricsF(textFont).boundingRect(unbounded, Qt::AlignHCenter, text).height());
    // Centres icon and text as one block: 24 for the icon, a gap of 6, then the text. At width 320
    // the picture is 200 high; with a text height of 12 the block is 42, so the icon starts at 79
    // and the text at 109.
    const qreal top = (pictureHeight - (30 + textHeight)) / 2;

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, pictureWidth, pictureHeight), backgroundGrey());
    drawFigurePlaceholderIcon(painter, QRectF((pictureWidth - 24) / 2.0, top, 24, 24));
    painter.setFont(textFont);
    painter.setPen(textGrey());
    painter.drawText(QRectF(0, top + 30, pictureWidth, textHeight), Qt::AlignHCenter | Qt::TextWordWrap, text);
    painter.end();
    // Set once recording has ended, so that the picture reports the size from
    // figurePlaceholderSize() and not the extent of what was painted.
    picture.setBoundingRect(QRect(0, 0, pictureWidth, pictureHeight));
    return picture;
}

// A width of 321 gives 321 by 201, from 200.625. If either side rounds to 0, both become 0: a
// width of 0.5 rounds to 1, but its height of 0.3125 to 0.
QSize figurePlaceholderSize(qreal width)
{
    const int pictureWidth = std::max(0, static_cast<int>(std::round(width)));
    const int pictureHeight = std::max(0, static_cast<int>(std::round(width / 1.6)));
    if (pictureWidth == 0 || pictureHeight == 0)
        return QSize(0, 0);
    return QSize(pictureWidth, pictureHeight);
}

void drawFigurePlaceholderIcon(QPainter& painter, const QRectF& rect)
{
    // One grid unit. In a rect 48 wide it is 2, so the frame's corner lies 6 right of and 10 below
    // the origin, and the pen is 2.4 thick.
    const qreal s = rect.width() / 24;
    const QPointF origin = rect.topLeft();
    const auto at = [&](qreal x, qreal y) { return origin + QPointF(x * s, y * s); };

    painter.save();
    QPen pen(iconGrey(), 1.2 * s);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(at(3, 5), QSizeF(18 * s, 14 * s)), 2 * s, 2 * s);
    // The box around the SVG's circle: centre (8.5, 10) and radius 1.5 give the corner (7, 8.5)
    // and a side of 3.
    painter.drawEllipse(QRectF(at(7, 8.5), QSizeF(3 * s, 3 * s)));
    QPainterPath hill(at(21, 16));
    hill.lineTo(at(16, 11));
    hill.lineTo(at(7, 19));
    painter.drawPath(hill);
    painter.restore();
}

} // namespace lumivarka
