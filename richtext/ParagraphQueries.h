#pragma once

// ParagraphQueries — what the styling operations, the editor and its drag
// and drop ask about the paragraphs of the editor's text: heading, list and
// quote state, the paragraphs a selection touches, list markers, and where a
// block may go.
//
// Locations and lengths are UTF-16 offsets (TextStorage.h). A paragraph key
// is read at a location by clamping it to the text's characters; an empty
// text has none. None of these fails: an empty text or a location beyond the
// text gives the neutral answer each one names. Main thread.

#include "richtext/ListKind.h"
#include "richtext/TextStorage.h"

#include <QList>

#include <optional>

class QTextDocument;

namespace lumivarka {

// The heading level of the paragraph at `location`.
std::optional<int> headingLevel(const QTextDocument& text, int location);
// The list kind of the paragraph at `location`: bullet for 1, ordered for 2,
// nothing for anything else.
std::optional<ListKind> listKind(const QTextDocument& text, int location);
// Whether the paragraph at `location` carries paperQuote at all.
bool isQuote(const QTextDocument& text, int location);

// Whether the paragraph holding location - 1 is an ordered item; false below 1.
bool previousParagraphIsOrderedList(const QTextDocument& text, int location);

// The end of the paragraph at `location` (clamped to the text) without its
// line break; nothing for an empty text.
std::optional<int> paragraphContentEnd(const QTextDocument& text, int location);

// One (start, content length) pair per paragraph of the selection, in text
// order, leaving out paragraphs that begin with a block element. A caret gives
// its one paragraph; a selection that ends right at a paragraph start leaves
// that paragraph out; the empty last paragraph after a final line break is
// listed with content length 0.
QList<TextRange> paragraphContentRanges(const QTextDocument& text, int location, int length);

// The range a list command may touch: the selection's paragraphs (a
// selection ending at a paragraph start includes it) widened over the list
// items directly before and after them.
TextRange paragraphRange(const QTextDocument& text, int location, int length);

// The length of the list marker (up to and including its first tab) of a
// list item given as (start, length); nothing when the paragraph is no list
// item, has no tab or is empty.
std::optional<int> listMarkerEnd(const QTextDocument& text, TextRange paragraph);
// The number of the ordered marker given as (start, marker length): the
// marker without its tab and one trailing full stop, read as a decimal
// integer with an optional sign; nothing when that fails.
std::optional<qint64> orderedListMarkerNumber(const QTextDocument& text, TextRange marker);

// The start of the paragraph at `location` when the location is that start,
// else the paragraph's end (after its line break). 0 for an empty text.
int paragraphBoundary(const QTextDocument& text, int location);
// Where a block dropped or inserted near `location` goes: the location itself
// inside the text of an ordinary body paragraph, else the nearest paragraph
// boundary (headings, list items and element paragraphs are never split).
int blockInsertionLocation(const QTextDocument& text, int location);

} // namespace lumivarka
