#pragma once

// TypingAutoformat — the editor's Markdown-like typing, decided before the
// text system applies a typed change (the coordinator's shouldChangeText)
// and after it (the space shortcuts).
//
//   - Return in a list item ends an empty item's list or opens the next
//     item; Return on an empty quote line turns the line into body text;
//     Return in a quote paragraph opens the next quote line. Each is one
//     undo step without a name, and the typed line break does not happen.
//   - Text typed while one block element is selected goes into a new body
//     paragraph behind the block (behind the last leading abstract for an
//     abstract among them); the block stays.
//   - Text typed next to a block element, or a deletion that would join a
//     paragraph to a block's, lands in a body paragraph of its own: line
//     breaks are added between the text and the block.
//   - A code cell whose character a change removes has its run stopped; a
//     cell that stays (typing over a selected cell) keeps running.
//   - "#", "##", "###", "-", "*", ">" or a number and a full stop at a
//     paragraph start, followed by a typed space, make the paragraph a
//     heading, a list item or a block quote ("Heading N", "Bulleted List",
//     "Numbered List", "Block Quote"); a number of 2 or more becomes the
//     list's start.
//
// Main thread.

#include "richtext/TextStorage.h"

#include <QString>

namespace lumivarka {

class MarkdownTextViewCoordinator;

// Return typed over [location, location + length) in a list item, on an
// empty quote line or in a quote paragraph: makes the editor's own edit and
// answers true (the typed line break must not happen); false elsewhere.
bool continueBlockOnNewline(MarkdownTextViewCoordinator& coordinator, int location, int length);

// Text typed over `range` while one block element is selected, or next to a
// block element (`text` not a lone line break): makes the editor's own edit
// and answers true; false when neither applies.
bool insertTextBesideBlocks(MarkdownTextViewCoordinator& coordinator, const QString& text, TextRange range);

// Text typed with exactly the block element at `range` selected (a range of
// one character): inserts `text` in a new body paragraph behind the block
// and puts the caret after it; false when no block is selected so.
bool insertTextAfterSelectedBlock(MarkdownTextViewCoordinator& coordinator, const QString& text, TextRange range);

// Stops the runs of the code cells in `range`, which a change is about to
// remove.
void cancelRemovedCodeCells(MarkdownTextViewCoordinator& coordinator, TextRange range);

// The shortcut completed by the space just typed before the caret, if any.
void applySpaceAutoformat(MarkdownTextViewCoordinator& coordinator);

} // namespace lumivarka
