/*
 * Turns each change of an editor's text into a step on a QUndoStack by comparing the text with a
 * remembered copy, and replays steps by replacing a range. That copy, m_text, is the shared
 * baseline: textChanged and apply both bring it up to date, and a stale copy would give steps with
 * wrong positions. Whoever sets a new text from outside calls reset afterwards, which also drops
 * the step that the change itself pushed.
 */
#include "elements/BoundedTextUndo.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUndoCommand>

#include <algorithm>

namespace lumivarka {

// One replacement: at `position`, `before` became `after`.
class BoundedTextUndo::Step final : public QUndoCommand {
public:
    Step(BoundedTextUndo& owner, int position, QString before, QString after)
        : m_owner(owner)
        , m_position(position)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

    // QUndoStack offers a merge only to commands with the same id other than -1. Sharing one id
    // among steps is also what makes the static_cast in mergeWith valid.
    int id() const override { return 1; }

    void undo() override { m_owner.apply(m_position, int(m_after.size()), m_before); }
    void redo() override
    {
        // The first redo is the push of an edit already made.
        if (m_done)
            m_owner.apply(m_position, int(m_before.size()), m_after);
        m_done = true;
    }

    // On true the stack discards the newer step, so this one must have absorbed it completely. A
    // step that both removes and inserts text never merges.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const Step*>(other);
        // Typing "a" at 4 and then "b" at 5 fits, since 4 + 1 = 5, and becomes "ab" at 4. A line
        // break starts a new step.
        const bool typing = m_before.isEmpty() && next->m_before.isEmpty()
            && next->m_position == m_position + m_after.size() && !next->m_after.contains(u'\n');
        if (typing) {
            m_after += next->m_after;
            return true;
        }
        // Backspace moves towards the start: "c" removed at 5, then "b" at 4, becomes "bc" at 4.
        const bool backspacing = m_after.isEmpty() && next->m_after.isEmpty()
            && next->m_position + next->m_before.size() == m_position && !next->m_before.contains(u'\n');
        if (backspacing) {
            m_before.prepend(next->m_before);
            m_position = next->m_position;
            return true;
        }
        // Forward deletion stays in place: "b" and then "c", both removed at 4, become "bc" at 4.
        const bool deletingForward = m_after.isEmpty() && next->m_after.isEmpty() && next->m_position == m_position
            && !next->m_before.contains(u'\n');
        if (deletingForward) {
            m_before += next->m_before;
            return true;
        }
        return false;
    }

private:
    BoundedTextUndo& m_owner;
    int m_position;
    QString m_before;
    QString m_after;
    bool m_done = false;
};

BoundedTextUndo::BoundedTextUndo(QTextEdit* editor, int limit)
    : QObject(editor)
    , m_editor(editor)
{
    // QUndoStack takes a limit only while it is empty, so this comes before any push.
    m_stack.setUndoLimit(limit);
    editor->document()->setUndoRedoEnabled(false);
    m_text = editor->toPlainText();
    connect(editor->document(), &QTextDocument::contentsChanged, this, &BoundedTextUndo::textChanged);
}

void BoundedTextUndo::undo()
{
    m_stack.undo();
}

void BoundedTextUndo::redo()
{
    m_stack.redo();
}

void BoundedTextUndo::reset()
{
    m_stack.clear();
    if (m_editor != nullptr)
        m_text = m_editor->toPlainText();
}

void BoundedTextUndo::textChanged()
{
    if (m_applying || m_editor == nullptr)
        return;
    const QString now = m_editor->toPlainText();
    if (now == m_text)
        return;
    const qsizetype shorter = std::min(now.size(), m_text.size());
    qsizetype prefix = 0;
    while (prefix < shorter && now[prefix] == m_text[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps the two matches from overlapping. From "aa" to "aaa" the
    // prefix is 2 and leaves no room for a suffix, so the step is "a" inserted at 2.
    while (suffix < shorter - prefix && now[now.size() - 1 - suffix] == m_text[m_text.size() - 1 - suffix])
        ++suffix;
    QString before = m_text.mid(prefix, m_text.size() - prefix - suffix);
    QString after = now.mid(prefix, now.size() - prefix - suffix);
    m_text = now;
    m_stack.push(new Step(*this, int(prefix), std::move(before), std::move(after)));
}

void BoundedTextUndo::apply(int position, int removedLength, const QString& inserted)
{
    if (m_editor == nullptr)
        return;
    // The edit below emits contentsChanged at once; without the flag, textChanged would record the
    // undo itself as a new step.
    m_applying = true;
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(position);
    cursor.setPosition(position + removedLength, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    m_applying = false;
    m_text = m_editor->toPlainText();
    QTextCursor caret = m_editor->textCursor();
    caret.setPosition(position + int(inserted.size()));
    m_editor->setTextCursor(caret);
    // The editor's listeners learn of the change as of a typed one.
}

} // namespace lumivarka
