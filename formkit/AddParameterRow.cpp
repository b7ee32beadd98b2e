/*
 * Pops up the caller's menu under the row on a click, and takes both size and drawing from
 * GroupAddRowLabel with the same text.
 */
#include "formkit/AddParameterRow.h"

#include "formkit/GroupAddRowLabel.h"

#include <QMenu>
#include <QPainter>

namespace lumivarka {

AddParameterRow::AddParameterRow(const QString& title, QMenu* menu, QWidget* parent)
    : QAbstractButton(parent)
    , m_menu(menu)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // popup() returns at once, without waiting for a choice. The point is the row's lower left
        // corner; with a null menu a click does nothing.
        if (m_menu != nullptr)
            m_menu->popup(mapToGlobal(QPoint(0, height())));
    });
}

QSize AddParameterRow::sizeHint() const
{
    return GroupAddRowLabel::sizeHint(*this, text());
}

void AddParameterRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    GroupAddRowLabel::paint(painter, *this, rect(), text());
}

} // namespace lumivarka
