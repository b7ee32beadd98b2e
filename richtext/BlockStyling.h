#pragma once

// BlockStyling — headings and block quotes on the editor's text, and Return
// inside a quote.
//
// Each operation changes the document in place as one edit (one undo step);
// the caller registers undo names and moves the selection. Paragraphs whose
// first character is a block element (figure, code cell, table, abstract) are
// never touched. Recolouring leaves attachment characters alone. Main thread.

#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <optional>

class QTextDocument;

namespace lumivarka {

// Makes every non-empty paragraph of `range` a heading of `level`, or body
// text without one: a quote paragraph stops being a quote, a list item stops
// being one (its marker goes; renumber the list after it afterwards); each
// run keeps its inline style and gets the run font of the new level; the
// paragraph gets the heading (or body) paragraph style and is coloured as a
// heading (or as body text).
void setHeadingLevel(QTextDocument& text, std::optional<int> level, TextRange range, const PaperTheme& theme);

// Text in a block quote: the theme's quote font, colour and paragraph style,
// and paperQuote = 1. What the reader gives a quote line, what toggling a
// quote applies, and what the editor types on in a quote.
AttributeSet quoteAttributes(const PaperTheme& theme);

// Removes the quote from the paragraphs of `range` when every one of them is
// a non-empty quote paragraph; otherwise makes them quote paragraphs (list
// markers deleted, headings and lists dropped, runs at the body size, the
// quote colour). Paragraphs left without text are skipped.
void toggleQuote(QTextDocument& text, TextRange range, const PaperTheme& theme);

// Gives the run the body-size font of its inline style (no heading); runs
// with an attachment are left alone.
void resetRunToBodyFont(QTextDocument& text, const AttributeRun& run, const PaperTheme& theme);

// Return in a quote paragraph with the caret (and selection) inside its text:
// deletes the selection and starts a new quote line at the caret. The new
// caret, or nothing when the caret is not in a quote paragraph's text (the
// caller then inserts the line break itself).
std::optional<int> continueQuoteOnReturn(QTextDocument& text, int caret, int selectionLength, const PaperTheme& theme);

// Whether Return at this caret ends a quote: a caret (no selection) whose
// typing attributes carry paperQuote, on an empty paragraph (a lone line
// break, or the empty end of the text).
bool isEmptyQuoteParagraph(
    const QTextDocument& text, int caret, int selectionLength, const AttributeSet& typingAttributes);

} // namespace lumivarka
