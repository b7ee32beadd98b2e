/*
 * A text button, sized closely to its title, that gives its window an Escape shortcut.
 */
#include "formkit/EditorDismissButton.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QPainter>
#include <QShortcut>

namespace lumivarka {

EditorDismissButton::EditorDismissButton(const QString& title, QWidget* parent)
    : PressableButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setFont(SystemFonts::systemFont(13, QFont::Medium));
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WindowShortcut);
    // Escape goes through click(), so whatever responds to the button's clicks also runs for the
    // key. While the button is disabled or hidden, the key does nothing here.
    connect(cancel, &QShortcut::activated, this, [this] {
        if (isEnabled() && isVisible())
            click();
    });
}

QSize EditorDismissButton::sizeHint() const
{
    // Leaves 4 px on the left and right of the title and 3 px above and below it.
    return {fontMetrics().horizontalAdvance(text()) + 8, fontMetrics().height() + 6};
}

void EditorDismissButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    painter.setFont(font());
    painter.setPen(PlatformColors::secondaryLabelColor());
    painter.drawText(rect, Qt::AlignCenter, text());
}

} // namespace lumivarka
