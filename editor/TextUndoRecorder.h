#pragma once

// TextUndoRecorder — the undo of the editor's text, kept on a QUndoStack.
//
// The editor's QTextDocument keeps no undo of its own (its undo is switched
// off: a QTextDocument's undo cannot be limited, named, paused or shared with
// the window's other steps, and it would record the layout's frame margins).
// Instead every edit of the text runs inside a recording scope, opened by the
// text view's edit gate (keys, input method, paste, drop) or by the editor's
// own operations:
//   - the scope is opened over a range that the edit will stay within; the
//     recorder keeps the styled text of that range;
//   - the document reports the edit (contentsChange); the recorder merges
//     everything reported inside the scope into one changed span;
//   - when the scope closes, the span becomes one undo step on the stack,
//     holding the span's old styled text. Undoing puts it back and keeps the
//     new text for redo; both restore the selection of their side.
// An edit reported outside the span's snapshot cannot be undone exactly; the
// recorder then clears the undo history rather than keep steps that would
// restore the wrong text. Changes reported outside any scope (loads, layout
// margins, element views resizing their characters) are not recorded.
//
// Typing coalesces the way a text editor's typing does: consecutive
// insertions at the end of the last typed text, and deletions at either end
// of it, extend the last typing step, until the coalescing is broken (a
// selection change by the user, a named step, breakCoalescing()).
//
// The stack is the window's undo stack when the window gives one, else one of
// the recorder's own; an empty stack is limited to 50 steps. didUndo() and
// didRedo() follow every undo and redo of that stack, whatever the step.
//
// Main thread.

#include "richtext/StyledText.h"
#include "richtext/TextStorage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class QUndoCommand;
class QUndoStack;

namespace lumivarka {

class TextEditStep;

class TextUndoRecorder final : public QObject {
    Q_OBJECT
public:
    static constexpr int levelsOfUndo = 50;

    // `document` must outlive the recorder or be destroyed with it.
    explicit TextUndoRecorder(QTextDocument* document, QObject* parent = nullptr);
    ~TextUndoRecorder() override;

    QTextDocument* document() const { return m_document; }

    // The stack steps go to: the one given, else the recorder's own. Giving
    // a stack (or none, for the own one) limits it to levelsOfUndo when it
    // is empty.
    QUndoStack* undoStack() const;
    void setUndoStack(QUndoStack* stack);

    // How a step reads the selection and how an undo or redo restores it;
    // set by the text view. Without them steps record an empty selection and
    // restore none.
    void setSelectionAccess(std::function<TextRange()> current, std::function<void(TextRange)> restore);

    // followUp: an edit that only repairs the look of what the step before
    // put in (the editor's own touch after a key or a paste). When nothing
    // but the look of that step's new text changes, and nothing broke the
    // coalescing since, it joins that step instead of making one of its own.
    enum class EditKind { typing, other, followUp };

    // Opens a scope over [from, to) of the current text; the edit that
    // follows must stay within it. Scopes nest: only the outermost records.
    void beginEdit(int from, int to, EditKind kind = EditKind::other);
    // Closes the scope; the recorded step (if any) is named `actionName`
    // (empty: a typing step's default name). Returns whether the text
    // changed inside the scope.
    bool endEdit(const QString& actionName = {});
    bool isInEdit() const { return m_scopeDepth > 0; }

    // Runs `edit` in a scope over [from, to); returns whether the text changed.
    bool recordEdit(int from, int to, const std::function<void()>& edit, const QString& actionName = {},
        EditKind kind = EditKind::other);

    // Pushes a step of the caller's own onto the stack; its first redo() is
    // the caller's business (steps of this editor skip it).
    void push(QUndoCommand* command);

    // Pushes the step of an edit that was made outside any scope: `oldText`
    // stood at `location` before, the `newLength` characters there now stand
    // for it. An element view that edits its element in place (a caption, a
    // table's cells) has no scope to record in; the step keeps the positions
    // of the rest of the text, so that the steps before and after it still
    // find their text where they left it. `before` and `after` are the
    // selections of both sides.
    void pushReplacement(int location, const StyledText& oldText, int newLength, TextRange before, TextRange after,
        const QString& actionName);

    // Registration off: edits in scopes are not recorded. Counted: every
    // disable needs its enable before recording resumes.
    void disableRegistration() { ++m_registrationDisabled; }
    void enableRegistration();
    bool isRegistrationEnabled() const { return m_registrationDisabled == 0; }

    // Scaffolding: characters the editor put in without a step, to give the
    // caret a place (an empty paragraph between two blocks), which it takes
    // out again unless they are written into. The first scope that changes
    // the text while they stand takes them into its step, as if it had put
    // them in itself: undoing it takes them out with the rest. An undo or
    // redo of this recorder's steps first takes out scaffolding still
    // standing, so that the step finds the text it left. One at a time.
    void noteScaffolding(TextRange range);
    // Still standing and not taken into a step: none once a step holds it.
    std::optional<TextRange> scaffolding() const { return m_scaffolding; }
    // The caller takes them out (with registration off) or keeps them.
    void forgetScaffolding() { m_scaffolding.reset(); }
    // Takes standing scaffolding out of the text without a step.
    void dropScaffolding();
    // Makes standing scaffolding a step of its own, for an edit that keeps
    // its own snapshot instead of recording in a scope.
    void settleScaffolding();

    void breakCoalescing() { ++m_coalescingGeneration; }
    // Empties the stack (every step, the window's included).
    void removeAllActions();
    // Names the last step on the stack when it is one of the recorder's.
    void setActionName(const QString& name);

    bool isUndoing() const { return m_replaying == Replay::undo; }
    bool isRedoing() const { return m_replaying == Replay::redo; }

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

Q_SIGNALS:
    void didUndo();
    void didRedo();

private:
    std::function<TextRange()> m_currentSelection;
    std::function<void(TextRange)> m_restoreSelection;
    friend class TextEditStep;
    enum class Replay { none, undo, redo };

    void contentsChanged(int position, int removed, int added);
    void stackIndexChanged(int index);
    void attachStack(QUndoStack* stack);
    // False when the edit joined the step before instead of making one.
    bool finishScope(const QString& actionName);
    // Grows the last step by a restyle of [location, location + length) of
    // the text it put in, when it is the top step of this recorder and
    // nothing broke the coalescing since it was made.
    bool joinsLastStep(int location, int length, TextRange after);

    QPointer<QTextDocument> m_document;
    QPointer<QUndoStack> m_givenStack;
    std::unique_ptr<QUndoStack> m_ownStack;
    QMetaObject::Connection m_stackConnection;
    int m_lastIndex = 0;
    int m_lastCount = 0;
    bool m_pushing = false;
    Replay m_replaying = Replay::none;

    int m_scopeDepth = 0;
    int m_registrationDisabled = 0;
    quint64 m_coalescingGeneration = 0;
    EditKind m_scopeKind = EditKind::other;
    // The outermost scope: its snapshot and the span changed so far.
    int m_snapshotFrom = 0;
    int m_snapshotTo = 0;
    int m_oldTextLength = 0;
    StyledText m_snapshot;
    std::optional<QTextBlockFormat> m_snapshotTrailing;
    TextRange m_selectionBefore;
    bool m_changed = false;
    // The coalescing generation right after the last step of this recorder
    // was pushed or grown; a follow-up joins only while it still holds.
    std::optional<quint64> m_lastStepGeneration;
    bool m_overflowed = false;
    std::optional<TextRange> m_scaffolding;
    // The scaffolding the open scope takes into its step if it changes the
    // text; its snapshot already counts without it.
    std::optional<TextRange> m_adopting;
    int m_spanFrom = 0;
    int m_spanEnd = 0; // in current positions
    int m_delta = 0;
};

} // namespace lumivarka
