#include "editor/MarkdownSync.h"

#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/ManuscriptSpliceTarget.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "platform/Logging.h"
#include "richtext/MarkdownRichText.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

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
    , m_pendingTask(syncDelay,
          [this] {
              // A whole write under way comes first; the write follows when it is done.
              if (m_hasPending && !writesWait())
                  write(true);
          })
    , m_typingTask(typingDelay,
          [this] {
              if (EditorController* controller = m_coordinator.controller())
                  controller->setIsTyping(false);
              // This is a pause too: a write still due is made as the delay
              // timer makes it, a long whole one on a worker thread, rather
              // than by the check's flush, which keeps the main thread for it.
              if (m_hasPending && !writesWait())
                  write(true);
              // Out of the way of the keystrokes: the burst's writes are checked
              // once it has ended.
              verifyIncrementalWrites(true);
          })
    , m_checkCopyTask(std::chrono::milliseconds(0), [this] { copyCheckStep(); })
{
    QTextDocument* document = &m_coordinator.core().document();
    QObject::connect(document, &QTextDocument::contentsChange, &m_coordinator,
        [this, document](
            int position, int removed, int added) { m_incremental.noteChange(*document, position, removed, added); });
    QObject::connect(&m_rewriteWatcher, &QFutureWatcher<void>::finished, &m_coordinator, [this] { rewriteFinished(); });
}

MarkdownSync::~MarkdownSync()
{
    // The worker holds its own copy and result: it finishes on its own.
    m_rewriteWatcher.disconnect();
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

void MarkdownSync::setLastSynced(const QString& markdown, const StyledText* filledFrom)
{
    // A text loaded or kept from elsewhere is no write of this record.
    m_lastSynced = markdown;
    m_incremental.invalidate();
    m_rewrite.reset();
    // Without a record the next write is a whole one.
    m_needsWholeWrite = false;
    m_unverified = false;
    // A long text's record is written away from the keystrokes; a short
    // one's at once, which costs a fraction of the load. Either way the
    // first edit after opening is spliced, rather than the whole text
    // written and the paper's CRDT copy made to compare all of it.
    const QTextDocument& document = m_coordinator.core().document();
    if (document.characterCount() >= m_backgroundThreshold) {
        startRewrite(RewritePurpose::record, filledFrom);
        return;
    }
    // Kept only when the loaded Markdown is what the editor writes, and then
    // holding the loaded text itself rather than an equal copy of it.
    m_incremental.rebuild(document);
    if (!m_incremental.shareMarkdown(m_lastSynced))
        m_incremental.invalidate();
}

void MarkdownSync::write(bool mayDefer)
{
    cancelPending();
    // Without a paper to write to there is nothing to write: never an empty
    // manuscript in its place. Nor while a text is being read in, which is
    // only part of the paper until the reading ends.
    if (!m_markdown.alive() || m_coordinator.inputs().isLoading())
        return;
    // Later edits reach the paper after the whole write under way.
    if (writesWait())
        finishBackgroundWrite();
    if (!m_needsWholeWrite && writeIncrementally(mayDefer))
        return;
    // A whole write of a long text keeps the main thread for tens of
    // milliseconds: one due after a pause is made on a worker thread, from a
    // copy of the text as it is now, so that a key typed meanwhile is not
    // held. One asked for at once is made here.
    if (mayDefer && m_coordinator.core().document().characterCount() >= m_backgroundThreshold) {
        m_needsWholeWrite = false;
        m_unverified = false;
        startRewrite(RewritePurpose::edit);
        return;
    }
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

bool MarkdownSync::writeIncrementally(bool mayDefer)
{
    // The record must describe the text last written, or its splices
    // describe nothing the paper holds.
    if (!m_incremental.isValid() || m_incremental.markdown().constData() != m_lastSynced.constData())
        return false;
    const QTextDocument& document = m_coordinator.core().document();
    // An edit all over a long text costs about a whole write: it is made on
    // a worker thread.
    if (m_incremental.changedCharacters(document) >= m_backgroundThreshold) {
        startRewrite(RewritePurpose::edit);
        // Asked for at once: the write is done when this returns.
        if (!mayDefer)
            finishBackgroundWrite();
        return true;
    }
    const std::optional<QList<TextSplice>> splices = m_incremental.update(document);
    if (!splices)
        return false;
    m_unverified = true;
    if (verifiesEveryWrite && !verifyNow())
        return true;
    handOn(*splices);
    return true;
}

void MarkdownSync::handOn(const QList<TextSplice>& splices)
{
    if (splices.isEmpty())
        return;
    m_lastSynced = m_incremental.markdown();
    ManuscriptSpliceTarget* target = m_coordinator.provider<ManuscriptSpliceTarget>();
    if (target == nullptr || !target->spliceManuscript(m_coordinator.documentID(), m_lastSynced, splices))
        m_markdown.set(m_lastSynced);
}

void MarkdownSync::verifyIncrementalWrites(bool inSteps)
{
    // Never waits: a whole write under way is itself no spliced one.
    if (writesWait())
        return;
    flushIfPending();
    if (m_rewrite != nullptr && IncrementalMarkdown::isCopying(*m_rewrite) && !inSteps)
        copyCheckStep(true);
    if (!m_unverified || m_rewrite != nullptr)
        return;
    m_unverified = false;
    verifyInBackground(inSteps);
}

void MarkdownSync::verifyInBackground(bool inSteps)
{
    if (writesWait() || !m_incremental.isValid() || m_incremental.hasChanges())
        return;
    m_checkedMarkdown = m_incremental.markdown();
    const QTextDocument& document = m_coordinator.core().document();
    if (!inSteps || document.characterCount() < m_backgroundThreshold) {
        startRewrite(RewritePurpose::check);
        return;
    }
    m_rewrite = m_incremental.beginRewriteInSteps(document);
    m_rewritePurpose = RewritePurpose::check;
    copyCheckStep();
}

void MarkdownSync::copyCheckStep(bool all)
{
    // A stretch is some tens of paragraphs; a key waits for one at most.
    constexpr qsizetype paragraphs = 32;
    constexpr qint64 budgetNanoseconds = 2'000'000;
    m_checkCopyTask.cancel();
    if (m_rewrite == nullptr || !IncrementalMarkdown::isCopying(*m_rewrite))
        return;
    const QTextDocument& document = m_coordinator.core().document();
    QElapsedTimer timer;
    timer.start();
    bool whole = false;
    while (!whole && m_incremental.isRewriting() && (all || timer.nsecsElapsed() < budgetNanoseconds))
        whole = m_incremental.copyRewriteStep(document, *m_rewrite, paragraphs);
    if (whole) {
        runRewriteInBackground();
        return;
    }
    if (!m_incremental.isRewriting()) {
        // An edit came between two stretches: its write is checked later.
        m_rewrite.reset();
        m_checkedMarkdown = QString();
        m_unverified = true;
        return;
    }
    m_checkCopyTask.schedule();
}

void MarkdownSync::startRewrite(RewritePurpose purpose, const StyledText* filledFrom)
{
    const QTextDocument& document = m_coordinator.core().document();
    // An edit's splices start from the Markdown the paper holds.
    m_rewrite = filledFrom != nullptr
        ? m_incremental.beginRewriteOfFilled(document, *filledFrom)
        : m_incremental.beginRewrite(
            document, purpose == RewritePurpose::edit ? std::optional<QString>(m_lastSynced) : std::nullopt);
    m_rewritePurpose = purpose;
    runRewriteInBackground();
}

void MarkdownSync::runRewriteInBackground()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_rewriteWatcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, rewrite = m_rewrite] {
        IncrementalMarkdown::runRewrite(*rewrite);
        promise->finish();
    });
}

void MarkdownSync::finishBackgroundWrite()
{
    if (m_rewrite == nullptr)
        return;
    if (IncrementalMarkdown::isCopying(*m_rewrite))
        copyCheckStep(true);
    if (m_rewrite == nullptr)
        return;
    m_rewriteWatcher.waitForFinished();
    rewriteFinished();
}

void MarkdownSync::rewriteFinished()
{
    // Taken already (a wait), replaced by a later one still running, or
    // still being copied.
    if (m_rewrite == nullptr || !m_rewriteWatcher.isFinished() || IncrementalMarkdown::isCopying(*m_rewrite))
        return;
    const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite = std::exchange(m_rewrite, nullptr);
    const QString& written = IncrementalMarkdown::rewrittenMarkdown(*rewrite);
    const QTextDocument& document = m_coordinator.core().document();
    switch (m_rewritePurpose) {
    case RewritePurpose::record:
        // The loaded Markdown is what the editor writes: the record describes
        // it and the next edit is spliced into it, the record holding the
        // loaded text itself rather than an equal copy of it. Otherwise the
        // next write is a whole one, which makes its own record: this one
        // would only keep a second copy of the text until then.
        if (m_incremental.adoptRewrite(*rewrite) && !m_incremental.shareMarkdown(m_lastSynced))
            m_incremental.invalidate();
        break;
    case RewritePurpose::edit: {
        if (!m_incremental.adoptRewrite(*rewrite)) {
            writeWhole();
            break;
        }
        // The edits made while it was written follow it in the same write.
        std::optional<QList<TextSplice>> later = m_incremental.update(document);
        if (!later) {
            writeWhole();
            break;
        }
        m_unverified = m_unverified || !later->isEmpty();
        QList<TextSplice> splices = IncrementalMarkdown::rewriteSplices(*rewrite);
        splices += *later;
        handOn(splices);
        break;
    }
    case RewritePurpose::check: {
        const QString checked = std::exchange(m_checkedMarkdown, QString());
        if (written == checked) {
            m_incremental.dropRewrite();
            break;
        }
        qCWarning(lcDocument)
            << "The Markdown written paragraph by paragraph differs from a whole write; writing the whole "
               "text";
        // The whole write becomes the record; the edits made since are
        // written again on it.
        std::optional<QList<TextSplice>> later;
        if (m_incremental.adoptRewrite(*rewrite))
            later = m_incremental.update(document);
        if (!later) {
            m_incremental.invalidate();
            writeWhole();
            break;
        }
        m_unverified = !later->isEmpty();
        m_lastSynced = m_incremental.markdown();
        m_markdown.set(m_lastSynced);
        break;
    }
    }
    // A write that came while this one was under way waits for a pause in
    // the typing like any other: this may be the turn of a key.
    if (m_hasPending && !writesWait())
        m_pendingTask.schedule();
}

bool MarkdownSync::verifyNow()
{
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
    if (hasPending())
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

void MarkdownSync::flushRequested()
{
    // A flush comes before the text is kept: a whole write under way is
    // waited for, and what was spliced is checked. The record of a text just
    // loaded is no write the paper waits for (it holds that text), unless an
    // edit waits for it: a megabyte's record takes seconds on a busy machine,
    // which a program told to end has not got.
    const auto flush = [this] {
        if (m_coordinator.inputs().isLoading())
            return;
        if (m_rewritePurpose != RewritePurpose::record || m_hasPending)
            finishBackgroundWrite();
        verifyIncrementalWrites();
    };
    if (QThread::currentThread() == m_coordinator.thread()) {
        flush();
        return;
    }
    // Asked on another thread: the flush happens on the editor's, later.
    QMetaObject::invokeMethod(&m_coordinator, flush, Qt::QueuedConnection);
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
