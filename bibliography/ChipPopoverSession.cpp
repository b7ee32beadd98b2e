/*
 * Moves a popover from open to settled to closed through two flags that are never reset, so the
 * commit and closed() happen at most once.
 */
#include "bibliography/ChipPopoverSession.h"

namespace lumivarka {

ChipPopoverSession::ChipPopoverSession(QWidget* popover)
    : QObject(popover)
    , m_popover(popover)
{
}

void ChipPopoverSession::dismiss()
{
    // Set before closing, so the settle() in popoverClosed() finds the outcome decided and skips
    // the commit.
    m_isSettled = true;
    close();
}

void ChipPopoverSession::close()
{
    if (m_popover != nullptr && !m_hasClosed)
        m_popover->close();
}

void ChipPopoverSession::settle()
{
    if (m_isSettled)
        return;
    m_isSettled = true;
    // Kept: the flag above keeps it from running twice.
    if (m_commitOnDismiss)
        m_commitOnDismiss();
}

void ChipPopoverSession::popoverClosed()
{
    settle();
    if (m_hasClosed)
        return;
    m_hasClosed = true;
    if (m_focusReturnTarget != nullptr)
        m_focusReturnTarget->setFocus(Qt::PopupFocusReason);
    Q_EMIT closed();
}

} // namespace lumivarka
