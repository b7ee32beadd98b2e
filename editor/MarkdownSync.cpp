#include "editor/MarkdownSync.h"

#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/ManuscriptSpliceTarget.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "model/PaperNotificationPayloads.h"
#include "platform/Logging.h"
#include "richtext/MarkdownRichText.h"

#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <QThread>

namespace lumivarka {

namespace {

// Debug builds compare every spliced write with a whole write.
#ifdef NDEBUG
constexpr bool verifiesEveryWrite = false;
#else
constexpr bool verifiesEveryWrite = true;
#endif

} // namespace

MarkdownSync::MarkdownSync(MarkdownTextViewCoordinator& coordinator, Binding<QString> markdown)
    : m_coordinator(coordinator)
    , m_markdown(std::move(markdown))
    , m_pendingTask(syncDelay, [this] { flushIfPending(); })
    , m_typingTask(typingDelay, [this] {
        if (EditorController* controller = m_coordinator.controller())
            controller->setIsTyping(false);
        // Out of the way of the keystrokes: the burst's writes are checked
        // once it has ended.
        verifyIncrementalWrites();
    })
{
    QTextDocument* document = &m_coordinator.core().document();
    QObject::connect(document, &QTextDocument::contentsChange, &m_coordinator,
        [this, document](
            int position, int removed, int added) { m_incremental.noteChange(*document, position, removed, added); });
}

void MarkdownSync::schedule(bool immediately)
{
    m_needsWholeWrite = true;
    m_coordinator.mirroring().refresh();
    if (immediately) {
        syncNow();
        return;
    }
    m_hasPending = true;
    m_pendingTask.schedule();
}

void MarkdownSync::scheduleTextEdit()
{
    m_coordinator.mirroring().refresh();
    m_hasPending = true;
    m_pendingTask.schedule();
}

void MarkdownSync::syncNow()
{
    m_needsWholeWrite = true;
    write();
}

void MarkdownSync::setLastSynced(const QString& markdown)
{
    // A text loaded or kept from elsewhere is no write of this record.
    m_lastSynced = markdown;
    m_incremental.invalidate();
    m_needsWholeWrite = true;
    m_unverified = false;
}

void MarkdownSync::write()
{
    cancelPending();
    // Without a paper to write to there is nothing to write: never an empty
    // manuscript in its place.
    if (!m_markdown.alive())
        return;
    if (!m_needsWholeWrite && writeIncrementally())
        return;
    writeWhole();
}

void MarkdownSync::writeWhole()
{
    const QString markdown = m_incremental.rebuild(m_coordinator.core().document());
    m_needsWholeWrite = !m_incremental.isValid();
    m_unverified = false;
    m_lastSynced = markdown;
    m_markdown.set(markdown);
}

bool MarkdownSync::writeIncrementally()
{
    // The record must describe the text last written, or its splices
    // describe nothing the paper holds.
    if (!m_incremental.isValid() || m_incremental.markdown().constData() != m_lastSynced.constData())
        return false;
    const QTextDocument& document = m_coordinator.core().document();
    const std::optional<QList<TextSplice>> splices = m_incremental.update(document);
    if (!splices)
        return false;
    m_unverified = true;
    if (verifiesEveryWrite && !verifyIncrementalWrites())
        return true;
    if (splices->isEmpty())
        return true;
    m_lastSynced = m_incremental.markdown();
    ManuscriptSpliceTarget* target = m_coordinator.provider<ManuscriptSpliceTarget>();
    if (target == nullptr || !target->spliceManuscript(m_coordinator.documentID(), m_lastSynced, *splices))
        m_markdown.set(m_lastSynced);
    return true;
}

bool MarkdownSync::verifyIncrementalWrites()
{
    flushIfPending();
    if (!m_unverified)
        return true;
    m_unverified = false;
    const QString whole = MarkdownRichText::markdown(m_coordinator.core().document());
    if (whole == m_incremental.markdown())
        return true;
    qCWarning(lcDocument)
        << "The Markdown written paragraph by paragraph differs from a whole write; writing the whole "
           "text";
    m_incremental.invalidate();
    writeWhole();
    return false;
}

void MarkdownSync::flushIfPending()
{
    if (m_hasPending)
        write();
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
    // A flush comes before the text is kept: what was spliced is checked.
    if (QThread::currentThread() == m_coordinator.thread()) {
        verifyIncrementalWrites();
        return;
    }
    // Posted from another thread: the flush happens on the main thread, later.
    QMetaObject::invokeMethod(
        &m_coordinator, [this] { verifyIncrementalWrites(); }, Qt::QueuedConnection);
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
