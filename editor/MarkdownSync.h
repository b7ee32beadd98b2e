#pragma once

// MarkdownSync — the editor's text written back into the paper's Markdown.
//
// An edit schedules a write 0.35 s after the last change and marks the
// window as typing for 1.5 s; a flush request for the paper
// (paperFlushPendingEdits) writes pending text at once, from any thread (a
// post from another thread is carried out on the main thread later). The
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
// when there is one. Every other write (an element's data changed, a load,
// a command) writes the whole text, as the editor cannot see what changed.
// A spliced Markdown is compared with a whole write: after every write in
// debug builds, otherwise once a burst of typing ends and on every flush
// request; a difference is logged and the whole text written.

#include "editor/Binding.h"
#include "platform/DelayedTask.h"
#include "richtext/IncrementalMarkdown.h"

#include <QString>

#include <chrono>
#include <optional>

namespace lumivarka {

class MarkdownTextViewCoordinator;
struct Notification;

class MarkdownSync {
public:
    static constexpr std::chrono::milliseconds syncDelay{350};
    static constexpr std::chrono::milliseconds typingDelay{1500};

    MarkdownSync(MarkdownTextViewCoordinator& coordinator, Binding<QString> markdown);
    MarkdownSync(const MarkdownSync&) = delete;
    MarkdownSync& operator=(const MarkdownSync&) = delete;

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
    bool hasPending() const { return m_hasPending; }

    // The Markdown last written or loaded.
    const QString& lastSynced() const { return m_lastSynced; }
    void setLastSynced(const QString& markdown);

    // The window types from now until 1.5 s after the last call.
    void noteTyping();
    // The typing ends now (the selection moved).
    void endTyping();

    // A flush request; one for another paper is ignored.
    void flushRequested(const Notification& notification);

    // The caret's scalar offset in the Markdown written from the text, when
    // the text view has the keyboard focus and the text is not empty.
    std::optional<qint64> caretMarkdownOffset() const;

    // Compares the Markdown written since the last check with a whole
    // write; on a difference writes the whole text. False when it did.
    bool verifyIncrementalWrites();

private:
    void write();
    bool writeIncrementally();
    void writeWhole();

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
};

} // namespace lumivarka
