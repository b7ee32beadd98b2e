#include "bibliography/ChipPopoverHost.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivarka {

ChipPopoverHost::ChipPopoverHost(QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_session(new ChipPopoverSession(this))
    , m_layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(0);
}

void ChipPopoverHost::setContent(QWidget* content)
{
    if (m_content != nullptr)
        m_content->deleteLater();
    m_content = content;
    if (content != nullptr)
        m_layout->addWidget(content);
}

void ChipPopoverHost::showBelow(const QRect& globalRect)
{
    adjustSize();
    QPoint origin(globalRect.left(), globalRect.bottom() + 4);
    if (const QScreen* screen = QWidget::screen()) {
        const QRect area = screen->availableGeometry();
        if (origin.y() + height() > area.bottom())
            origin.setY(std::max(area.top(), globalRect.top() - height() - 4));
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(origin);
    show();
    if (m_content != nullptr)
        m_content->setFocus(Qt::PopupFocusReason);
}

bool ChipPopoverHost::event(QEvent* event)
{
    const bool handled = QFrame::event(event);
    // The layout has just taken in a change of the content's size: the popup
    // follows, which a top-level widget does not do by itself. An empty
    // size (content not laid out yet) keeps the current one.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const QSize wanted = sizeHint();
        if (wanted.width() > 0 && wanted.height() > 0 && wanted != size())
            resize(wanted);
    }
    return handled;
}

void ChipPopoverHost::keyPressEvent(QKeyEvent* event)
{
    // A field inside may ignore Escape; it still ends the popover.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ChipPopoverHost::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
    m_session->popoverClosed();
}

} // namespace lumivarka
