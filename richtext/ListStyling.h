#pragma once

// ListStyling — bullet and numbered lists on the editor's text: toggling,
// renumbering the visible markers, and Return inside a list item.
//
// A list item is a paragraph whose block carries paperListKind and whose text
// begins with its visible marker: U+2022 and a tab for a bullet item, the
// number, a full stop and a tab for an ordered one. A list that starts above 1
// carries paperListStart on the marker characters of its first item.
//
// Each operation changes the document in place as one edit (one undo step);
// the caller registers undo names and moves the selection. Main thread.

#include "richtext/ListKind.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <optional>

class QTextDocument;

namespace lumivarka {

// Removes the list from the paragraphs of `range` when every one of them is
// a non-empty item of exactly `kind`; otherwise makes every one of them an
// item of `kind` with a fresh marker (numbered 1, 2, 3 ... in selection
// order; renumber afterwards). Old markers go, headings and quotes end, the
// fonts of the text stay.
void toggleList(QTextDocument& text, ListKind kind, TextRange range, const PaperTheme& theme);

// Rewrites the markers of the ordered list holding `location` to count from
// the list's start (paperListStart of its first item, else 1); a lone line
// break inside the list uses up a number. Returns `caret` moved by the change
// in length of every marker rewritten before it. An empty text or a location
// outside an ordered list changes nothing.
int renumberOrderedList(QTextDocument& text, int location, int caret);

// Return in a list item with the caret (and selection) inside its text: an
// item holding only its marker ends the list there (the caret goes to the
// paragraph start); otherwise a new item with the next marker opens, above
// when the caret is inside the marker, else at the caret. Ordered lists are
// renumbered. The new caret, or nothing when the caret is not in a list
// item's text (the caller then inserts the line break itself).
std::optional<int> continueListOnReturn(QTextDocument& text, int caret, int selectionLength, const PaperTheme& theme);

} // namespace lumivarka
