// Replacing what the find bar found (MarkdownTextViewCoordinator.h).

#include "editor/DocumentFind.h"
#include "editor/EditorFind.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

// Replaces either the selected match or every prose match of the query, then answers with a fresh
// find step. Matches of other kinds are passed over, and without a view, with an empty query or in
// a read-only view nothing is changed. The targets are gathered before the edit and replaced as
// one recorded undo step, after which the view is told of the change and the caret is set.
FindResult MarkdownTextViewCoordinator::replaceFind(const QString& query, const QString& replacement, bool all)
{
    if (m_textView == nullptr || query.isEmpty() || m_textView->isReadOnly())
        return m_find->navigate(query, std::nullopt);
    QList<TextRange> targets;
    const TextRange selection = m_textView->selection();
    for (const EditorFindMatch& match : m_find->findMatches(query)) {
        if (match.kind != EditorFindMatch::Kind::prose)
            continue;
        // A single replace needs the selection to cover the match exactly; a caret or a partly
        // selected match replaces nothing.
        if (all || match.range == selection)
            targets.append(match.range);
    }
    // Nothing selected to replace yet: the first press shows what it will
    // replace.
    if (targets.isEmpty())
        return m_find->navigate(query, all ? std::nullopt : std::optional(FindDirection::next));

    QTextDocument& document = m_core->document();
    int caret = targets.constLast().location;
    const bool changed = m_textView->undoRecorder().recordEdit(
        targets.constFirst().location, targets.constLast().end(),
        [&] {
            QTextCursor cursor(&document);
            cursor.beginEditBlock();
            // Back to front, so the ranges still ahead stay where they were.
            for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
                // charFormat() describes the character before the cursor, so one past the start
                // gives the format of the match's first character.
                cursor.setPosition(it->location + 1);
                const QTextCharFormat format = cursor.charFormat();
                cursor.setPosition(it->location);
                cursor.setPosition(it->end(), QTextCursor::KeepAnchor);
                cursor.insertText(replacement, format);
            }
            cursor.endEditBlock();
            // The caret goes after the last replacement, shifted by what the earlier ones added or
            // removed. Two-character matches at 2 and 10 replaced by three characters: 10 + 3,
            // plus 1 for the first, gives 14.
            caret = targets.constLast().location + int(replacement.size());
            for (qsizetype i = 0; i + 1 < targets.size(); ++i)
                caret += int(replacement.size()) - targets.at(i).length;
        },
        all ? u"Replace All"_s : u"Replace"_s);
    if (changed) {
        m_textView->notifyTextChanged();
        m_textView->setSelection({std::clamp(caret, 0, textLength(document)), 0});
    }
    return m_find->navigate(query, std::nullopt);
}

} // namespace lumivarka
