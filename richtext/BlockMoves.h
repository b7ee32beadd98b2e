#pragma once

// BlockMoves — the paragraph arithmetic of moving a block (a paragraph with
// its line break, usually one holding a block element) up, down or to a drop
// location.
//
// Each function only works out the edit and changes nothing; the caller
// applies it with replaceCharacters() (TextStorage.h), under its own undo
// registration, and selects the block at movedBlockLocation. Every line break
// travels with its formats, so the paragraphs keep theirs. Nothing when the
// move's preconditions fail. Main thread.

#include "richtext/StyledText.h"
#include "richtext/TextStorage.h"

#include <optional>

class QTextDocument;

namespace lumivarka {

struct BlockMoveEdit {
    TextRange range; // what to replace
    StyledText replacement;
    int movedBlockLocation = 0; // where the block starts after the replacement
};

// Swaps the block (loc, len) with the paragraph below it (`down`) or above it.
// Needs a neighbour in that direction, and the upper of the two must end
// with a line break. The last paragraph moved up leaves the text ending
// without a line break, as before.
std::optional<BlockMoveEdit> swapParagraphBlock(const QTextDocument& text, TextRange block, bool down);

// Moves the block to `destination`, a paragraph boundary outside it (0 ...
// text length, before the block or after its end). Moving down needs the
// block's line break. A last paragraph (no line break) moved up takes the line
// break before it along.
std::optional<BlockMoveEdit> moveBlockToParagraphBoundary(const QTextDocument& text, TextRange block, int destination);

// Moves the block to any location outside it: at a paragraph boundary as
// above; inside a paragraph, that paragraph is split there by a new line
// break (carrying the attributes at the destination, element keys aside) and
// the block goes between the two halves.
std::optional<BlockMoveEdit> moveBlock(const QTextDocument& text, TextRange block, int destination);

} // namespace lumivarka
