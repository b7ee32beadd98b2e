#pragma once

// BoundedTextUndo — a plain-text editor's own undo history, kept apart from
// the window's and bounded to a number of steps. QTextDocument's built-in
// history has no bound, so the document's own is switched off and each
// change of the text is recorded here as a replacement of one range
// (found by comparing with the text as it was), typing and deleting in one
// run merged into one step. Formatting changes (a syntax highlighter's) are
// not steps.
//
// Made by and owned by the editor it serves (a child of it); lives as long
// as that editor. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

class QTextEdit;

namespace lumivarka {

class BoundedTextUndo final : public QObject {
    Q_OBJECT
public:
    BoundedTextUndo(QTextEdit* editor, int limit);

    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    int count() const { return m_stack.count(); }
    void undo();
    void redo();

    // Forgets every step: the text was replaced from outside (a new source
    // from the file or a collaborator), so no step of it applies any more.
    void reset();

private:
    class Step;

    void textChanged();
    void apply(int position, int removedLength, const QString& inserted);

    QPointer<QTextEdit> m_editor;
    QUndoStack m_stack;
    QString m_text; // the text as of the last recorded step
    bool m_applying = false;
};

} // namespace lumivarka
