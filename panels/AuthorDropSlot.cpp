/*
 * Turns Qt drag events that carry the author MIME type into signals tagged with this slot's
 * target, and paints the insertion line. The drag handlers only emit: whether the gap is open or
 * highlighted changes solely through setOpen and setActive, so those calls have to follow the
 * signals from outside.
 */
#include "panels/AuthorDropSlot.h"

#include "panels/AuthorDrag.h"
#include "theme/PlatformColors.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace lumivarka {

AuthorDropSlot::AuthorDropSlot(AuthorDropTarget target, QWidget* parent)
    : QWidget(parent)
    , m_target(target)
{
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
}

QSize AuthorDropSlot::sizeHint() const
{
    return {0, m_open ? 14 : 0};
}

void AuthorDropSlot::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    // The fixed height is what makes the gap appear in the layout; it must stay equal to the 14 in
    // sizeHint.
    setFixedHeight(open ? 14 : 0);
    update();
}

void AuthorDropSlot::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void AuthorDropSlot::dragEnterEvent(QDragEnterEvent* event)
{
    // Returning without accepting refuses the drag, so Qt offers this slot no drop for foreign
    // data.
    if (!event->mimeData()->hasFormat(authorDrag::mimeType))
        return;
    event->acceptProposedAction();
    Q_EMIT entered(m_target);
}

void AuthorDropSlot::dragLeaveEvent(QDragLeaveEvent*)
{
    Q_EMIT left(m_target);
}

void AuthorDropSlot::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(authorDrag::mimeType))
        return;
    event->acceptProposedAction();
    // Text that is not valid UTF-8 still arrives, with replacement characters,
    // and then names nobody.
    Q_EMIT dropped(m_target, QString::fromUtf8(event->mimeData()->data(authorDrag::mimeType)));
}

void AuthorDropSlot::paintEvent(QPaintEvent*)
{
    if (!m_open)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_active ? PlatformColors::controlAccentColor()
                                   : PlatformColors::withAlpha(PlatformColors::tertiaryLabelColor(), 0.3);
    const double thickness = m_active ? 3 : 1;
    // Centred vertically: in a 14-high slot the 3-thick active line starts at 5.5, the 1-thick
    // idle one at 6.5.
    const QRectF line(8, (height() - thickness) / 2, width() - 16, thickness);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(line, thickness / 2, thickness / 2);
}

} // namespace lumivarka
