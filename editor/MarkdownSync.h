#pragma once

// MarkdownSync — the editor's text written back into the paper's Markdown.
//
// An edit schedules a write 0.35 s after the last change and marks the
// window as typing for 1.5 s; the paper's flush request
// (PaperDocument::editorFlushRequested) writes pending text at once, on the
// editor's thread (a request from another thread is carried out there
// later). The
// Markdown last written, or last loaded, is kept: an outside change that
// equals it is the editor's own and is not loaded again.
//
// Without a paper to write to nothing is written: never an empty manuscript
// in the place of one. Owned by the MarkdownTextViewCoordinator; main thread
// only.
//
// Typed edits are written back at the cost of the edit: the paragraphs the
// text's changes touched are written again (IncrementalMarkdown) and the
// paper is handed the splices, through the window's ManuscriptSpliceTarget
// when there is one. Every other write (an element's data changed, a
// command) writes the whole text, as the editor cannot see what changed.
//
// Whole writes of a long text run on a worker thread, from a copy of the
// text, where they can:
//   - after a load, the paragraph record the spliced writes need, so that
//     the first word typed into a long paper costs what any other does;
//   - an edit that touched more than backgroundWriteCharacters of the text
//     (a replace-all): the paper gets the result, split into the stretches
//     that changed, before any write of a later edit. A write due meanwhile
//     waits for it: one from the delay timer until the typing pauses again
//     after it is done (its return may be a key's turn), one asked for at
//     once (a flush, a save) by waiting;
//   - a whole write due after a pause in the typing (an element's data
//     changed, or there is no paragraph record to splice into), handed on
//     the same way;
//   - the check of the spliced Markdown against a whole write: after every
//     write in debug builds (on the main thread), otherwise once a burst of
//     typing ends and on every flush request. A difference is logged and the
//     whole text written. After a burst of typing, the copy of a long text
//     the check writes is taken a stretch at a time between the editor's
//     other events, so that a key typed then waits for one stretch; an edit
//     meanwhile drops it, and a flush takes the rest at once.

#include "editor/Binding.h"
#include "platform/DelayedTask.h"
#include "richtext/IncrementalMarkdown.h"

#include <QFutureWatcher>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class StyledText;

class MarkdownSync {
public:
    static constexpr std::chrono::milliseconds syncDelay{350};
    static constexpr std::chrono::milliseconds typingDelay{1500};
    // Whole writes of texts this long, and of edits touching this much, go
    // to a worker thread.
    static constexpr qsizetype backgroundWriteCharacters = 100'000;

    MarkdownSync(MarkdownTextViewCoordinator& coordinator, Binding<QString> markdown);
    MarkdownSync(const MarkdownSync&) = delete;
    MarkdownSync& operator=(const MarkdownSync&) = delete;
    ~MarkdownSync();

    // Refreshes the controller's state, then writes the whole text at once
    // or after the delay.
    void schedule(bool immediately);
    // The same after an edit of the text alone (typing): only what it
    // touched is written again, unless a whole write is pending anyway.
    void scheduleTextEdit();
    // Writes the whole text now.
    void syncNow();
    // Writes only when a write is pending.
    void flushIfPending();
    // Drops a pending write (a load replaces the text).
    void cancelPending();
    // A write is due, or a whole write under way has not reached the paper.
    bool hasPending() const { return m_hasPending || writesWait(); }
    // An edit of the text has not reached the paper yet. The record of a
    // text just loaded, written on a worker thread, is none: the paper holds
    // that text.
    bool hasEditsToWrite() const
    {
        return m_hasPending || (m_rewrite != nullptr && m_rewritePurpose == RewritePurpose::edit);
    }

    // The Markdown last written or loaded.
    const QString& lastSynced() const { return m_lastSynced; }
    // With `filledFrom`, the text the document holds just as it was filled
    // in from it, with no edit since: a long text's record is written from
    // it rather than from a copy of the document.
    void setLastSynced(const QString& markdown, const StyledText* filledFrom = nullptr);

    // The window types from now until 1.5 s after the last call.
    void noteTyping();
    // The typing ends now (the selection moved).
    void endTyping();

    // The paper asked its editors to flush; from any thread.
    void flushRequested();

    // The caret's scalar offset in the Markdown written from the text, when
    // the text view has the keyboard focus and the text is not empty.
    std::optional<qint64> caretMarkdownOffset() const;

    // Writes what is pending and starts the comparison of the Markdown
    // written since the last check with a whole write on a worker thread;
    // on a difference the whole text is written when it is done.
    // With `inSteps`, a long text's copy is taken a stretch at a time
    // between other events (after a burst of typing); otherwise at once.
    void verifyIncrementalWrites(bool inSteps = false);
    // Compares the Markdown the paragraph record holds with a whole write,
    // on a worker thread, whatever was checked before. With `inSteps`, a
    // long text's copy is taken a stretch at a time between other events.
    void verifyInBackground(bool inSteps = false);
    // A whole write on a worker thread is under way.
    bool isWritingInBackground() const { return m_rewrite != nullptr; }
    // Waits for the whole write under way and takes its result.
    void finishBackgroundWrite();
    // Paragraphs written on the main thread so far.
    qsizetype paragraphsWritten() const { return m_incremental.paragraphsWritten(); }
    // Edits touching at least this many characters are written on a worker
    // thread; backgroundWriteCharacters unless changed.
    void setBackgroundWriteThreshold(qsizetype characters) { m_backgroundThreshold = characters; }

private:
    enum class RewritePurpose {
        record, // the paragraph record of a text just loaded
        edit, // an edit touching much of the text
        check, // the check of the spliced Markdown
    };

    // With `mayDefer`, an edit all over a long text is written on a worker
    // thread and reaches the paper later; otherwise before this returns.
    void write(bool mayDefer = false);
    bool writeIncrementally(bool mayDefer);
    void writeWhole();
    void handOn(const QList<TextSplice>& splices);
    // The comparison on the main thread; false when it wrote the whole text.
    bool verifyNow();
    void startRewrite(RewritePurpose purpose, const StyledText* filledFrom = nullptr);
    // Writes the rewrite, its copy whole, on a worker thread.
    void runRewriteInBackground();
    // Copies the next stretch of the check's text, then lets other events
    // run; the check is written once the copy is whole. With `all`, the
    // rest at once.
    void copyCheckStep(bool all = false);
    void rewriteFinished();
    // A whole write under way that later writes wait for.
    bool writesWait() const { return m_rewrite != nullptr && m_rewritePurpose != RewritePurpose::check; }

    MarkdownTextViewCoordinator& m_coordinator;
    Binding<QString> m_markdown;
    QString m_lastSynced;
    IncrementalMarkdown m_incremental;
    bool m_hasPending = false;
    // A change the text's changes do not show may be pending.
    bool m_needsWholeWrite = true;
    // Spliced writes not yet compared with a whole write.
    bool m_unverified = false;
    DelayedTask m_pendingTask;
    DelayedTask m_typingTask;
    qsizetype m_backgroundThreshold = backgroundWriteCharacters;
    std::shared_ptr<IncrementalMarkdown::Rewrite> m_rewrite;
    RewritePurpose m_rewritePurpose = RewritePurpose::check;
    // For a check: the Markdown of the record when the copy was taken.
    QString m_checkedMarkdown;
    QFutureWatcher<void> m_rewriteWatcher;
    DelayedTask m_checkCopyTask;
};

} // namespace lumivarka
