#include "app/ClickCountNormalizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace lumivarka {

namespace {

// A press event keeps everything it carries (position, buttons, modifiers,
// timestamp, device, and whether the system sent it, which decides focus on
// click) when only its type changes. QEvent keeps the type in a protected
// member; a pointer to it formed in a derived class reaches it in any event.
struct EventTypeAccess : QEvent {
    static void setType(QEvent& event, QEvent::Type type) { event.*(&EventTypeAccess::t) = static_cast<quint16>(type); }
};

bool areRelated(const QWidget* first, const QWidget* second)
{
    return first == second || first->isAncestorOf(second) || second->isAncestorOf(first);
}

} // namespace

ClickCountNormalizer::ClickCountNormalizer(QObject* parent)
    : QObject(parent)
{
}

int ClickCountNormalizer::normalizeMouseDown(QWidget* hitView, int clickCount)
{
    const QWidget* previous = m_lastMouseDownView;
    m_lastMouseDownView = hitView;
    if (clickCount >= 2 && hitView && previous && !areRelated(hitView, previous))
        return 1;
    return clickCount;
}

QWidget* ClickCountNormalizer::hitView(QWindow* window, QPointF position)
{
    if (!window)
        return nullptr;
    const QList<QWidget*> topLevels = QApplication::topLevelWidgets();
    for (QWidget* topLevel : topLevels) {
        if (topLevel->windowHandle() != window)
            continue;
        const QPoint point = position.toPoint();
        if (QWidget* child = topLevel->childAt(point))
            return child;
        return topLevel->rect().contains(point) ? topLevel : nullptr;
    }
    return nullptr;
}

bool ClickCountNormalizer::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees every press first and hands it on to its widgets; the
    // filter hears those handings-on as well, and they must not count twice.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !watched->isWindowType())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    auto* window = static_cast<QWindow*>(watched);
    const int clickCount = type == QEvent::MouseButtonDblClick ? 2 : 1;
    if (clickCount == 1) {
        m_lastPress = PressRecord{window, mouse->timestamp(), m_lastMouseDownView};
    } else {
        if (m_lastPress && m_lastPress->window == window && m_lastPress->timestamp == mouse->timestamp())
            m_lastMouseDownView = m_lastPress->viewBefore;
        m_lastPress.reset();
    }
    QWidget* hit = hitView(window, mouse->position());
    if (normalizeMouseDown(hit, clickCount) != clickCount)
        EventTypeAccess::setType(*event, QEvent::MouseButtonPress);
    return false;
}

void installClickCountNormalizer()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new ClickCountNormalizer(qApp));
}

} // namespace lumivarka
