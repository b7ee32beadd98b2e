#pragma once

// ChipPopoverSession — the life of one chip popover: who gets the keyboard
// back when it closes, whether the user already settled it (picked, removed,
// chose an action), and the way to close it from its content. Owned by its
// ChipPopoverHost; a content widget reaches it through the host. Main thread.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lumivarka {

class ChipPopoverSession final : public QObject {
    Q_OBJECT
public:
    explicit ChipPopoverSession(QWidget* popover);

    // Takes the keyboard when the popover closes, however it closes.
    void setFocusReturnTarget(QWidget* target) { m_focusReturnTarget = target; }
    QWidget* focusReturnTarget() const { return m_focusReturnTarget; }

    bool isSettled() const { return m_isSettled; }
    // What a close the user did not settle commits (a click outside, another
    // chip's popover opening): run once, by the first such close. None by
    // default.
    void setCommitOnDismiss(std::function<void()> commit) { m_commitOnDismiss = std::move(commit); }
    // Decides the outcome: the first call on an unsettled session marks it
    // settled and runs the commit; later calls do nothing.
    void settle();
    // Marks the popover settled and closes it: what the content calls when
    // the user is done.
    void dismiss();
    // Closes the popover, settled or not; nothing once it is closed.
    void close();

    // Called by the host as it closes: settles, then returns the keyboard.
    void popoverClosed();

Q_SIGNALS:
    void closed();

private:
    QPointer<QWidget> m_popover;
    QPointer<QWidget> m_focusReturnTarget;
    bool m_isSettled = false;
    bool m_hasClosed = false;
    std::function<void()> m_commitOnDismiss;
};

} // namespace lumivarka
