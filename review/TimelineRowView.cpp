/*
 * Lays out one timeline row as a dot, a column with the author and the word change, and a time
 * pushed to the right edge. The labels are filled once from a copy of the row, so a changed
 * selection or time needs a new view. A click is only signalled; the listener decides what it
 * does.
 */
#include "review/TimelineRowView.h"

#include "review/ReviewStyle.h"
#include "theme/PlatformColors.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

using reviewStyle::Ink;

TimelineRowView::TimelineRowView(const TimelineRow& row, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
{
    setObjectName(u"timelineRow"_s);
    setToolTip(row.help);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(new reviewStyle::AuthorDot(row.authorColor, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_author = reviewStyle::label(row.author, 13, row.isEmphasised ? Ink::primary : Ink::secondary, this);
    column->addWidget(m_author);
    m_delta = reviewStyle::label(row.delta, 11, Ink::secondary, this);
    column->addWidget(m_delta);
    layout->addLayout(column);
    layout->addStretch(1);
    m_time = reviewStyle::label(row.time, 11, Ink::tertiary, this);
    layout->addWidget(m_time, 0, Qt::AlignTop);
}

void TimelineRowView::paintEvent(QPaintEvent*)
{
    if (!m_row.isSelected)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.1));
}

// The pressed widget receives the release wherever the pointer is by then, so the position is
// checked: dragging off the row before letting go cancels the click.
void TimelineRowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

} // namespace lumivarka
