#pragma once

// Block elements in the editor's text, and the caret rules around them.
//
// A block element is an attachment character whose attachment is a figure,
// code cell, table or abstract; inline chips (math, citations,
// cross-references, value pills) are not. The caret never rests right before
// or after a block element, arrow keys select a block whole, and two
// adjacent blocks get an empty "gap" paragraph between them on demand so the
// user can type there.
//
// These are pure functions of the document; the editor's coordinator applies
// them to the text view's selection. Positions are UTF-16 positions of the
// text; a paragraph separator counts as one line feed. Main thread.

#include "editor/TextUndoRecorder.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QList>
#include <QTextCharFormat>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

namespace lumivarka {

// The character format of the character at `index`; an empty format outside
// the text or on a paragraph separator.
QTextCharFormat characterFormatAt(const QTextDocument& document, int index);
// Whether `range` is one character whose format carries `attribute`: a chip
// of that kind (paperMathLatex, paperCitationKey, paperReferenceID ...).
bool isChipAt(const QTextDocument& document, TextRange range, TextAttribute attribute);
// Whether the character at `index` ends a paragraph.
bool isLineFeedAt(const QTextDocument& document, int index);

// Whether the character at `index` is a block element; false outside the text.
bool blockAttachmentAt(const QTextDocument& document, int index);
// The attachment of the block element at `index`.
std::shared_ptr<TextAttachment> blockAttachment(const QTextDocument& document, int index);
// The selected block: the attachment when the selection is exactly one block
// element character.
std::shared_ptr<TextAttachment> selectedBlockAttachment(const QTextDocument& document, TextRange selection);

// A position is next to a block when the character at it or the one before it
// is a block element.
bool isNextToBlock(const QTextDocument& document, int position);

// The end of the leading abstracts: from the text's start, every paragraph
// whose character is an abstract is taken, looking past empty lines between
// them; the end of the last one taken (after its line feed). None when the
// text does not start with an abstract.
std::optional<int> abstractBlockEnd(const QTextDocument& document);

// Whether an empty paragraph is wanted in front of the block at `index`: the
// block starts the text, or one line feed separates it from the block before
// it; never inside the leading abstracts.
bool needsGapParagraph(const QTextDocument& document, int index);
// Whether the line feed at `index` is still an empty gap paragraph between
// two blocks (or before the first one).
bool isTransientGap(const QTextDocument& document, int index);

// Which block an arrow key selects when the caret reaches `caret` moving
// `forward`, given the previous selection; none hands the caret to the plain
// walk off the blocks.
std::optional<int> keyboardBlockSelection(
    const QTextDocument& document, int caret, bool forward, std::optional<TextRange> previous);

// The selection to use instead of a proposed one: a caret that would rest
// against a block element, or inside the leading abstracts, moves off it in
// the direction of travel (or selects the block, while the keyboard moves).
// Anything but a caret is left as proposed.
TextRange correctedSelection(
    const QTextDocument& document, std::optional<TextRange> previous, TextRange proposed, bool keyboardNavigation);

// The ranges of the attachment characters (chips and blocks) inside
// `range`, clipped to the text, in text order.
QList<TextRange> attachmentRanges(const QTextDocument& document, TextRange range);

} // namespace lumivarka
