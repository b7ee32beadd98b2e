/*
 * Paints one library row from the model's roles and tells which part of it the pointer is on. The
 * trash and badge rectangles derive from the row rectangle alone, and painting, tooltips and
 * clicks share them, so what is drawn and what is hit stay in step. A left release inside the row
 * ends in the clicked signal with the part that was hit; acting on it is left to the receiver.
 */
#include "bibliography/library/LibraryRowDelegate.h"

#include "bibliography/library/LibraryListModel.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The paddings and the trash size feed both the drawing and the hit areas, and the vertical
// padding also the row height.
constexpr int horizontalPadding = 20;
constexpr int verticalPadding = 10;
constexpr int trashSize = 28;

QFont authorFont()
{
    return SystemFonts::systemFont(13, QFont::DemiBold);
}
QFont keyFont()
{
    return SystemFonts::monospacedSystemFont(11);
}
QFont titleFont()
{
    return SystemFonts::systemFont(12);
}
QFont containerFont()
{
    return SystemFonts::systemFont(11);
}

} // namespace

LibraryRowDelegate::LibraryRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QRect LibraryRowDelegate::trashRect(const QRect& row)
{
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row from x = 0
    // with width 320, right() is 319 and the left edge becomes 272, so the area covers 272 to 299
    // and leaves 20 pixels free.
    return {row.right() - horizontalPadding - trashSize + 1, row.center().y() - trashSize / 2, trashSize, trashSize};
}

QRect LibraryRowDelegate::badgeRect(const QRect& row)
{
    const QRect trash = trashRect(row);
    // A box 36 by 20 with a gap of 12 to the trash area: with the trash at 272 it starts at 224.
    return {trash.left() - 12 - 36, row.center().y() - 10, 36, 20};
}

LibraryRowDelegate::Part LibraryRowDelegate::partAt(const QRect& row, const QPoint& point, bool hasBadge)
{
    if (trashRect(row).contains(point))
        return Part::trash;
    // Without a badge its area counts as plain row, so a click there opens nothing that is not
    // drawn.
    if (hasBadge && badgeRect(row).contains(point))
        return Part::badge;
    return Part::row;
}

// The gaps of 4 and 2 pixels and the doubled title height mirror the steps paint takes downwards.
// Change both together, or the container line no longer fits the row.
QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // One height for every row: the title takes two lines and the container
    // one, present or not, so that the view lays out thousands of rows at once.
    const int height = QFontMetrics(authorFont()).height() + 4 + 2 * QFontMetrics(titleFont()).height() + 2
        + QFontMetrics(containerFont()).height() + 2 * verticalPadding;
    return {320, height};
}

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Font, pen and the antialiasing hint change below; the restore at the end hands the painter
    // on as it came.
    painter->save();
    const QRect row = option.rect;
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (hovered)
        painter->fillRect(row, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.04));
    const int count = index.data(LibraryListModel::countRole).toInt();
    // The text stops 12 pixels before the badge, or before the trash area when there is no badge.
    // The trash area stays free even while it is not drawn, so the text does not move when the
    // pointer enters. In a row 320 wide the text gets 192 pixels with a badge and 240 without.
    const int textRight = (count > 0 ? badgeRect(row).left() : trashRect(row).left()) - 12;
    QRect text(row.left() + horizontalPadding, row.top() + verticalPadding, textRight - row.left() - horizontalPadding,
        row.height() - 2 * verticalPadding);

    const QString authorYear = index.data(LibraryListModel::authorYearRole).toString();
    const QString key = u"@"_s + index.data(LibraryListModel::keyRole).toString();
    const QFontMetrics authorMetrics(authorFont());
    const QFontMetrics keyMetrics(keyFont());
    // The key takes half the width at most, and the author gets the rest less a gap of 8. With 192
    // pixels a long key is held to 96 and leaves the author 88.
    const int keyWidth = std::min(keyMetrics.horizontalAdvance(key), text.width() / 2);
    const QString authorShown = authorMetrics.elidedText(authorYear, Qt::ElideRight, text.width() - keyWidth - 8);
    painter->setFont(authorFont());
    painter->setPen(PlatformColors::labelColor());
    // Both fonts are drawn on the author font's baseline, so the smaller key lines up with the
    // name.
    const int baseline = text.top() + authorMetrics.ascent();
    painter->drawText(text.left(), baseline, authorShown);
    painter->setFont(keyFont());
    painter->setPen(PlatformColors::controlAccentColor());
    // The key follows the author text as drawn, after eliding, and not at a fixed column.
    painter->drawText(text.left() + authorMetrics.horizontalAdvance(authorShown) + 8, baseline,
        keyMetrics.elidedText(key, Qt::ElideRight, keyWidth));

    int top = text.top() + authorMetrics.height() + 4;
    const QFontMetrics titleMetrics(titleFont());
    painter->setFont(titleFont());
    painter->setPen(PlatformColors::secondaryLabelColor());
    const QRect titleRect(text.left(), top, text.width(), 2 * titleMetrics.height());
    QString title = index.data(LibraryListModel::titleRole).toString();
    // Two lines at most: what does not fit ends in an ellipsis.
    const QRect needed = titleMetrics.boundingRect(titleRect, Qt::TextWordWrap, title);
    if (needed.height() > titleRect.height()) {
        // Each pass drops an eighth of what is left, and at least one character, so a long title
        // needs few measurements: 200 characters become 175, then 154. The cut may therefore fall
        // a little earlier than it strictly must.
        while (!title.isEmpty()
            && titleMetrics.boundingRect(titleRect, Qt::TextWordWrap, title + u"\u2026"_s).height()
                > titleRect.height())
            title.chop(std::max<qsizetype>(1, title.size() / 8));
        title += u"\u2026"_s;
    }
    painter->drawText(titleRect, Qt::TextWordWrap, title);
    // Moves on by the height the title really took, so the container sits right below a title of
    // one line while the row height stays the same.
    top += titleMetrics.boundingRect(titleRect, Qt::TextWordWrap, title).height() + 2;
    const QString container = index.data(LibraryListModel::containerRole).toString();
    if (!container.isEmpty()) {
        const QFontMetrics containerMetrics(containerFont());
        painter->setFont(containerFont());
        painter->setPen(PlatformColors::tertiaryLabelColor());
        painter->drawText(text.left(), top + containerMetrics.ascent(),
            containerMetrics.elidedText(container, Qt::ElideRight, text.width()));
    }

    // The same test on the count decides in helpEvent and editorEvent whether the badge can be
    // hit.
    if (count > 0) {
        painter->setFont(SystemFonts::systemFont(11));
        painter->setPen(hovered ? PlatformColors::controlAccentColor() : PlatformColors::tertiaryLabelColor());
        painter->drawText(badgeRect(row), Qt::AlignCenter, QString::number(count) + u"\u00D7"_s);
    }
    if (hovered) {
        // A bin: lid, handle and a body narrowing to its foot.
        const QRectF bin = QRectF(trashRect(row)).adjusted(8, 7, -8, -7);
        QPen pen(PlatformColors::withAlpha(PlatformColors::systemRedColor(), 0.75), 1.4);
        pen.setCapStyle(Qt::RoundCap);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(pen);
        painter->drawLine(QPointF(bin.left(), bin.top() + 2), QPointF(bin.right(), bin.top() + 2));
        painter->drawLine(QPointF(bin.center().x() - 2, bin.top()), QPointF(bin.center().x() + 2, bin.top()));
        // The outline is left open at the top, where the lid line closes it. It narrows from 10
        // units wide to 8.
        QPolygonF body;
        body << QPointF(bin.left() + 1, bin.top() + 3) << QPointF(bin.left() + 2, bin.bottom())
             << QPointF(bin.right() - 2, bin.bottom()) << QPointF(bin.right() - 1, bin.top() + 3);
        painter->drawPolyline(body);
    }
    painter->restore();
}

bool LibraryRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const int count = index.data(LibraryListModel::countRole).toInt();
    switch (partAt(option.rect, event->pos(), count > 0)) {
    case Part::trash:
        QToolTip::showText(event->globalPos(), u"Delete reference"_s, view);
        return true;
    case Part::badge:
        QToolTip::showText(event->globalPos(), LibraryListing::countHelp(count), view);
        return true;
    case Part::row:
        break;
    }
    // Over the plain row a tooltip left from the badge or the trash is taken down. Returning true
    // here too keeps the default tooltip handling out.
    QToolTip::hideText();
    return true;
}

bool LibraryRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Only the release counts as a click; other events are reported as not handled, so the view
    // goes on with them.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A release outside the row, as after dragging away, is no click.
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    const int count = index.data(LibraryListModel::countRole).toInt();
    Q_EMIT clicked(index, partAt(option.rect, mouse->position().toPoint(), count > 0));
    return true;
}

} // namespace lumivarka
