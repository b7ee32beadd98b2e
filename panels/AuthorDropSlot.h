#pragma once

// AuthorDropSlot — the place between two author cards where a dragged card
// can land. It takes no room until a card is dragged, then opens to a thin
// gap that shows an accent line while the pointer is over it. It accepts only
// the author drag (AuthorDrag.h) and hands the dropped text to the drawer.
// Main thread only.

#include "panels/AuthorListEditing.h"

#include <QWidget>

namespace lumivarka {

class AuthorDropSlot final : public QWidget {
    Q_OBJECT
public:
    AuthorDropSlot(AuthorDropTarget target, QWidget* parent = nullptr);

    AuthorDropTarget target() const { return m_target; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // Open while any card is dragged.
    void setOpen(bool open);

    QSize sizeHint() const override;

Q_SIGNALS:
    void entered(const lumivarka::AuthorDropTarget& target);
    void left(const lumivarka::AuthorDropTarget& target);
    void dropped(const lumivarka::AuthorDropTarget& target, const QString& droppedID);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AuthorDropTarget m_target;
    bool m_active = false;
    bool m_open = false;
};

} // namespace lumivarka
