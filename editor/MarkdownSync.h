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

#include "editor/Binding.h"
#include "platform/DelayedTask.h"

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

    // Refreshes the controller's state, then writes at once or after the
    // delay.
    void schedule(bool immediately);
    void syncNow();
    // Writes only when a write is pending.
    void flushIfPending();
    // Drops a pending write (a load replaces the text).
    void cancelPending();
    bool hasPending() const { return m_hasPending; }

    // The Markdown last written or loaded.
    const QString& lastSynced() const { return m_lastSynced; }
    void setLastSynced(const QString& markdown) { m_lastSynced = markdown; }

    // The window types from now until 1.5 s after the last call.
    void noteTyping();
    // The typing ends now (the selection moved).
    void endTyping();

    // A flush request; one for another paper is ignored.
    void flushRequested(const Notification& notification);

    // The caret's scalar offset in the Markdown written from the text, when
    // the text view has the keyboard focus and the text is not empty.
    std::optional<qint64> caretMarkdownOffset() const;

private:
    MarkdownTextViewCoordinator& m_coordinator;
    Binding<QString> m_markdown;
    QString m_lastSynced;
    bool m_hasPending = false;
    DelayedTask m_pendingTask;
    DelayedTask m_typingTask;
};

} // namespace lumivarka
