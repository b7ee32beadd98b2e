#include "editor/CaretPopupPlace.h"

#include <QScreen>
#include <QTextEdit>

#include <algorithm>

namespace lumivarka {

QPoint caretPopupPlace(QRect caret, QSize size, QRect frame, int gap)
{
    const QPoint below(caret.left(), caret.bottom() + 1 + gap);
    const QPoint above(caret.left(), caret.top() - gap - size.height());
    QPoint place = below;
    if (below.y() + size.height() > frame.bottom() + 1 && above.y() >= frame.top())
        place = above;
    // A popup wider or taller than the frame keeps its top left corner in it.
    place.setX(std::max(frame.left(), std::min(place.x(), frame.right() + 1 - size.width())));
    place.setY(std::max(frame.top(), std::min(place.y(), frame.bottom() + 1 - size.height())));
    return place;
}

QPoint caretPopupPlace(const QTextEdit& text, QSize size, int gap)
{
    QRect caret = text.cursorRect();
    caret.setWidth(std::max(caret.width(), 1));
    caret.setHeight(std::max(caret.height(), 1));
    const QWidget* window = text.window();
    const QRect caretOnScreen(text.viewport()->mapToGlobal(caret.topLeft()), caret.size());
    QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    // A window reaching past its screen's edge still gets a popup the writer
    // can see.
    if (const QScreen* screen = window->screen()) {
        const QRect visible = frame.intersected(screen->availableGeometry());
        if (!visible.isEmpty())
            frame = visible;
    }
    return caretPopupPlace(caretOnScreen, size, frame, gap);
}

} // namespace lumivarka
