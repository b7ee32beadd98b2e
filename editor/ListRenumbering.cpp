// Repairing the markers of ordered lists after an edit
// (MarkdownTextViewCoordinator.h).

#include "editor/ListNumbering.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/ListStyling.h"
#include "richtext/ParagraphQueries.h"

#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

void MarkdownTextViewCoordinator::renumberListsAroundEdit(int location, int length)
{
    if (m_textView == nullptr)
        return;
    QTextDocument& document = m_core->document();
    const int textEnd = textLength(document);
    if (textEnd == 0)
        return;
    // The edit's start and end, and the paragraph after it: an edit that
    // ends a paragraph may have joined a list to the one below.
    const int end = std::clamp(location + std::max(length, 0), 0, textEnd);
    QList<int> probes{std::clamp(location, 0, textEnd), end};
    const TextRange endParagraph = paragraphRangeAt(document, end);
    if (endParagraph.end() < textEnd)
        probes.append(endParagraph.end());

    QList<int> handled;
    for (const int probe : probes) {
        const std::optional<int> first = orderedListStart(document, probe);
        if (!first.has_value() || handled.contains(*first))
            continue;
        handled.append(*first);
        if (!orderedListNeedsRenumbering(document, *first))
            continue;
        int caret = m_textView->selection().location;
        const TextRange block = paragraphRange(document, *first, 0);
        TextUndoRecorder& recorder = m_textView->undoRecorder();
        recorder.breakCoalescing();
        const bool changed = recorder.recordEdit(
            block.location, block.end(), [&] { caret = renumberOrderedList(document, *first, caret); });
        if (!changed)
            continue;
        m_textView->setSelection({std::clamp(caret, 0, textLength(document)), 0});
        scheduleMarkdownSync(false);
    }
}

} // namespace lumivarka
