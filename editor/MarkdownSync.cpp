#include "editor/MarkdownSync.h"

#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "model/PaperNotificationPayloads.h"
#include "richtext/MarkdownRichText.h"

#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <QThread>

namespace lumivarka {

MarkdownSync::MarkdownSync(MarkdownTextViewCoordinator& coordinator, Binding<QString> markdown)
    : m_coordinator(coordinator)
    , m_markdown(std::move(markdown))
    , m_pendingTask(syncDelay, [this] { flushIfPending(); })
    , m_typingTask(typingDelay, [this] {
        if (EditorController* controller = m_coordinator.controller())
            controller->setIsTyping(false);
    })
{
}

void MarkdownSync::schedule(bool immediately)
{
    m_coordinator.mirroring().refresh();
    if (immediately) {
        syncNow();
        return;
    }
    m_hasPending = true;
    m_pendingTask.schedule();
}

void MarkdownSync::syncNow()
{
    cancelPending();
    // Without a paper to write to there is nothing to write: never an empty
    // manuscript in its place.
    if (!m_markdown.alive())
        return;
    const QString markdown = MarkdownRichText::markdown(m_coordinator.core().document());
    m_lastSynced = markdown;
    m_markdown.set(markdown);
}

void MarkdownSync::flushIfPending()
{
    if (m_hasPending)
        syncNow();
}

void MarkdownSync::cancelPending()
{
    m_pendingTask.cancel();
    m_hasPending = false;
}

void MarkdownSync::noteTyping()
{
    if (EditorController* controller = m_coordinator.controller())
        controller->setIsTyping(true);
    m_typingTask.schedule();
}

void MarkdownSync::endTyping()
{
    if (EditorController* controller = m_coordinator.controller())
        controller->setIsTyping(false);
    m_typingTask.cancel();
}

void MarkdownSync::flushRequested(const Notification& notification)
{
    if (!notifications::FlushPendingEdits::decode(notification).concerns(m_coordinator.documentID()))
        return;
    if (QThread::currentThread() == m_coordinator.thread()) {
        flushIfPending();
        return;
    }
    // Posted from another thread: the flush happens on the main thread, later.
    QMetaObject::invokeMethod(
        &m_coordinator, [this] { flushIfPending(); }, Qt::QueuedConnection);
}

std::optional<qint64> MarkdownSync::caretMarkdownOffset() const
{
    const PaperColumnTextView* textView = m_coordinator.textView();
    const QTextDocument& document = m_coordinator.core().document();
    if (textView == nullptr || document.isEmpty())
        return std::nullopt;
    const QWidget* window = textView->window();
    if (window == nullptr || window->focusWidget() != textView)
        return std::nullopt;
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(document);
    return written.offsetMap.markdownScalarOffset(textView->selection().location);
}

} // namespace lumivarka
