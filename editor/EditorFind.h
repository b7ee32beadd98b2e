#pragma once

// EditorFind — the editor's find, for the window's find bar (DocumentFind.h
// has the matching rules): every match of a query in the text and inside its
// block elements, in text order; navigating chooses one relative to the caret
// and the previous choice, reveals it (in the main text, a code cell's source
// or an abstract's editor) and highlights the text's matches. 0 of 0 without a
// match, an empty query or a text view.
//
// Owned by the editor's coordinator (MarkdownTextViewCoordinator.h), which it
// reads the text and the element views from. Main thread.

#include "editor/DocumentFind.h"
#include "editor/FindResult.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace lumivarka {

class AbstractTextAttachment;
class MarkdownTextViewCoordinator;

class EditorFind {
public:
    explicit EditorFind(MarkdownTextViewCoordinator& coordinator);
    EditorFind(const EditorFind&) = delete;
    EditorFind& operator=(const EditorFind&) = delete;

    QList<EditorFindMatch> findMatches(const QString& query) const;
    FindResult navigate(const QString& query, std::optional<FindDirection> direction);
    // Replaces the selected prose match, or every prose match, as one undo
    // step "Replace" or "Replace All"; with nothing selected to replace yet,
    // the first press shows what it will replace.
    FindResult replace(const QString& query, const QString& replacement, bool all);
    void reveal(const EditorFindMatch& match);
    // Forgets the current match, clears the highlighting and gives the focus
    // back to the editor the last match was revealed in.
    void dismiss();
    // The plain text of an abstract: its editor's, when it has one, else its
    // Markdown rendered in the standard theme.
    QString abstractSearchText(const AbstractTextAttachment& abstract) const;

private:
    MarkdownTextViewCoordinator& m_coordinator;
    std::optional<qsizetype> m_lastIndex;
    QPointer<QWidget> m_focusTarget;
};

} // namespace lumivarka
