#include "app/window/FindBarOverlay.h"

#include "editor/EditorController.h"
#include "editor/EditorFindBar.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace lumivarka {

FindBarOverlay::FindBarOverlay(EditorController* controller, QWidget* pane, QWidget* text)
    : QObject(pane)
    , m_controller(controller)
    , m_pane(pane)
    , m_text(text)
{
    pane->installEventFilter(this);
    connect(controller, &EditorController::isFindPresentedChanged, this, &FindBarOverlay::presentedChanged);
    presentedChanged();
}

EditorFindBar* FindBarOverlay::bar() const
{
    return m_bar;
}

void FindBarOverlay::presentedChanged()
{
    const bool presented = m_controller != nullptr && m_controller->isFindPresented();
    if (presented == (m_bar != nullptr))
        return;
    if (!presented) {
        // A key handler of the bar may be what dismissed it.
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
        if (m_text != nullptr)
            m_text->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_bar = new EditorFindBar(m_controller, m_pane);
    m_bar->installEventFilter(this);
    place();
    m_bar->raise();
    m_bar->show();
}

void FindBarOverlay::place()
{
    if (m_bar == nullptr)
        return;
    const QSize size = m_bar->sizeHint();
    m_bar->setGeometry(
        std::max(0, m_pane->width() - size.width()), 0, std::min(size.width(), m_pane->width()), size.height());
}

bool FindBarOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pane && event->type() == QEvent::Resize)
        place();
    // The bar is placed at the size its contents ask for; a count that grows
    // ("1/2066" after nothing) asks for more, and kept at the old size the
    // count would be cut off.
    if (watched == m_bar && event->type() == QEvent::LayoutRequest)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace lumivarka
