/*
 * Paints the bubble icon in code and keeps the button's label in step with its comments. The
 * constructor fixes the look once, with one tint for icon and count; after that setCommentIDs
 * changes only the identifier, the title and the button style. The ids are stored solely as the
 * joined identifier, which commentIDs splits again, so an id must not contain a comma.
 */
#include "editor/CommentBadge.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// A filled speech bubble with three text lines cut out of it.
QIcon bubbleIcon(const QColor& tint)
{
    constexpr int side = 16;
    constexpr qreal ratio = 2;
    QPixmap pixmap(int(side * ratio), int(side * ratio));
    // With the ratio set, the 32 by 32 pixels are drawn in 16 by 16 coordinates, which keeps the
    // shapes sharp on dense screens.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1, 1.5, 14, 10.5), 3, 3);
    QPainterPath tail;
    tail.moveTo(4, 11);
    tail.lineTo(4, 15);
    tail.lineTo(8.5, 11);
    tail.closeSubpath();
    // The tail begins at y 11, inside the bubble that ends at 12, so the union is a single outline
    // without a seam.
    bubble = bubble.united(tail);
    QPainterPath lines;
    lines.addRoundedRect(QRectF(4, 4, 8, 1.3), 0.65, 0.65);
    lines.addRoundedRect(QRectF(4, 6.2, 8, 1.3), 0.65, 0.65);
    lines.addRoundedRect(QRectF(4, 8.4, 5, 1.3), 0.65, 0.65);
    painter.fillPath(bubble.subtracted(lines), tint);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

CommentBadge::CommentBadge(QWidget* parent)
    : QToolButton(parent)
{
    const QColor tint = tintColor();
    setIcon(bubbleIcon(tint));
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    // A click on the badge leaves the keyboard focus in the text.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(u"Comments on this text"_s);
    setToolTip(u"Show this comment in Review"_s);
    QFont font = QApplication::font();
    font.setPointSizeF(10.5);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, tint);
    palette.setColor(QPalette::WindowText, tint);
    setPalette(palette);
    // No border or panel behind the bubble.
    setStyleSheet(u"QToolButton { border: none; background: transparent; padding: 1px; }"_s);
}

QColor CommentBadge::tintColor()
{
    return QColor::fromRgbF(0.85f, 0.6f, 0.0f, 1.0f);
}

void CommentBadge::setCommentIDs(const QSet<QString>& ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    // A set has no fixed order; sorting gives equal sets the same identifier.
    std::ranges::sort(sorted);
    m_identifier = sorted.join(u',');
    const QString title = ids.size() >= 2 ? QString::number(ids.size()) : QString();
    setText(title);
    setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

QSet<QString> CommentBadge::commentIDs() const
{
    const QStringList pieces = m_identifier.split(u',', Qt::SkipEmptyParts);
    return QSet<QString>(pieces.cbegin(), pieces.cend());
}

} // namespace lumivarka
