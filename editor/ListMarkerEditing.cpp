#include "editor/ListMarkerEditing.h"

#include "editor/ControllerMirroring.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/RangeSnapshotEdit.h"
#include "richtext/ListStyling.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

// The marker of the item at `location` when `location` stands before or
// inside it.
std::optional<TextRange> markerCovering(const QTextDocument& document, int location)
{
    const std::optional<TextRange> marker = listMarkerAt(document, location);
    if (marker.has_value() && location >= marker->location && location < marker->end())
        return marker;
    return std::nullopt;
}

bool isParagraphStart(const QTextDocument& document, int location)
{
    return location <= 0 || isLineBreak(document, location - 1);
}

// Renumbers the ordered list (if any) that starts at or runs through the
// paragraph at `location`; returns `caret` moved by the change.
int renumberFrom(QTextDocument& document, int location, int caret)
{
    if (location < 0 || location >= textLength(document) || listKind(document, location) != ListKind::ordered)
        return caret;
    return renumberOrderedList(document, location, caret);
}

// The item at `marker` becomes a body paragraph; the caret goes where its
// text starts.
void endListItem(MarkdownTextViewCoordinator& coordinator, TextRange marker)
{
    QTextDocument& document = coordinator.core().document();
    const std::optional<ListKind> kind = listKind(document, marker.location);
    if (!kind.has_value())
        return;
    int caret = marker.location;
    rangeSnapshotEdit(coordinator, paragraphRange(document, marker.location, 0), [&] {
        toggleList(document, *kind, {marker.location, 0}, coordinator.core().theme);
        const TextRange paragraph = paragraphRangeAt(document, marker.location);
        caret = renumberFrom(document, paragraph.end(), caret);
    });
    coordinator.textView()->setSelection({std::clamp(caret, 0, textLength(document)), 0});
    coordinator.mirroring().refresh();
}

// Replaces [from, to) with `replacement` in the typing attributes; when
// `joining`, the paragraph at `from` keeps its own paragraph format, whatever
// the paragraph it is joined to had.
void replaceKeepingParagraph(
    MarkdownTextViewCoordinator& coordinator, int from, int to, const QString& replacement, bool joining)
{
    QTextDocument& document = coordinator.core().document();
    PaperColumnTextView* view = coordinator.textView();
    const QTextCharFormat typing = view->typingAttributes().character;
    int caret = from + int(replacement.size());
    rangeSnapshotEdit(coordinator, paragraphRange(document, from, to - from), [&] {
        QTextCursor cursor(&document);
        cursor.setPosition(from);
        const QTextBlockFormat own = cursor.blockFormat();
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        if (!replacement.isEmpty())
            cursor.insertText(replacement, typing);
        if (joining)
            cursor.setBlockFormat(own);
        cursor.endEditBlock();
        // The item taken into the paragraph may have split an ordered list.
        const TextRange paragraph = paragraphRangeAt(document, from);
        caret = renumberFrom(document, paragraph.end(), caret);
        if (paragraph.location > 0)
            caret = renumberFrom(document, paragraph.location - 1, caret);
    });
    view->setSelection({std::clamp(caret, 0, textLength(document)), 0});
    coordinator.mirroring().refresh();
}

} // namespace

std::optional<TextRange> listMarkerAt(const QTextDocument& document, int location)
{
    const int length = textLength(document);
    if (length == 0)
        return std::nullopt;
    const TextRange paragraph = paragraphRangeAt(document, std::clamp(location, 0, length));
    const std::optional<int> marker = listMarkerEnd(document, {paragraph.location, contentLength(document, paragraph)});
    if (!marker.has_value())
        return std::nullopt;
    return TextRange{paragraph.location, *marker};
}

TextRange selectionOffListMarkers(
    const QTextDocument& document, std::optional<TextRange> previous, TextRange proposed, CaretTravel travel)
{
    // Selections are left as they are: the edit that replaces one keeps the
    // markers whole (editAroundListMarkers()).
    if (proposed.length != 0)
        return proposed;
    const std::optional<TextRange> marker = markerCovering(document, proposed.location);
    if (!marker.has_value())
        return proposed;
    // Stepping left from the start of the item's text passes over the
    // marker to the end of the paragraph before.
    const bool leavingItem = travel == CaretTravel::otherKey && previous.has_value() && previous->length == 0
        && previous->location == marker->end() && marker->location > 0;
    return {leavingItem ? marker->location - 1 : marker->end(), 0};
}

bool editAroundListMarkers(
    MarkdownTextViewCoordinator& coordinator, int location, int length, const QString& replacement)
{
    if (coordinator.textView() == nullptr)
        return false;
    const QTextDocument& document = coordinator.core().document();
    int from = location;
    int to = location + length;
    bool changed = false;

    if (const std::optional<TextRange> first = markerCovering(document, from)) {
        const int contentEnd = paragraphContentEnd(document, from).value_or(from);
        if (replacement.isEmpty() && to > from && to <= first->end()) {
            endListItem(coordinator, *first);
            return true;
        }
        // A range through whole paragraphs takes the item with it; anything
        // else starts after the marker.
        if (to <= contentEnd || from > first->location) {
            from = first->end();
            to = std::max(to, from);
            changed = true;
        }
    }

    bool joining = false;
    if (const std::optional<TextRange> last = markerCovering(document, to);
        last.has_value() && last->location > from && !isParagraphStart(document, from)) {
        to = last->end();
        joining = true;
        changed = true;
    }
    if (!changed)
        return false;
    if (to == from && replacement.isEmpty()) {
        coordinator.textView()->setSelection({from, 0});
        return true;
    }
    replaceKeepingParagraph(coordinator, from, to, replacement, joining);
    return true;
}

} // namespace lumivarka
