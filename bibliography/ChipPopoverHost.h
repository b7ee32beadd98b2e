#pragma once

// ChipPopoverHost — the pop-up frame of a chip's popover: a frameless popup
// window under the chip that holds one content widget. It closes on Escape,
// on a click outside it and when its session is dismissed; closing deletes
// it and gives the keyboard back to the session's focus target (the text the
// chip sits in). Main thread.

#include "bibliography/ChipPopoverSession.h"

#include <QFrame>

class QVBoxLayout;

namespace lumivarka {

class ChipPopoverHost final : public QFrame {
    Q_OBJECT
public:
    // `parent` only places the popup on its screen and window; it does not
    // own the content's data.
    explicit ChipPopoverHost(QWidget* parent);

    ChipPopoverSession& session() { return *m_session; }
    QWidget* content() const { return m_content; }
    // Takes ownership of `content`, replacing the previous one.
    void setContent(QWidget* content);

    // Shows the popover below `globalRect` (the chip on screen), above it
    // when the screen has no room below, kept inside the screen.
    void showBelow(const QRect& globalRect);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ChipPopoverSession* m_session; // child
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

} // namespace lumivarka
