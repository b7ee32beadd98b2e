#pragma once

// EditorCommandPerformer — how the editor carries out the commands that the
// window's chrome sends through EditorController::send.
//
// Routing, in this order:
//   - without a text view the command is dropped;
//   - focusBody puts the caret at the very start of the text, focused and
//     scrolled into view;
//   - while an abstract's own editor has the focus, addComment starts a
//     comment on the abstract's selection, and every other command is offered
//     to the abstract first; a command it consumes ends there;
//   - with exactly one block element selected, formatting commands and
//     addComment do nothing, and insertions first move the caret behind the
//     block: behind the last leading abstract for an abstract among them,
//     else behind the block's paragraph;
//   - then each command goes to its operation.
//
// Formatting is done here: inline styles ("Bold", "Italic", "Underline",
// "Code"), headings ("Heading N", "Body Text"), lists ("Bulleted List",
// "Numbered List") and block quotes ("Block Quote"), each one undo step over
// the paragraphs it touches (RangeSnapshotEdit.h) that is registered only
// when the text changed; an inline style at a caret changes only the typing
// attributes. The comment anchor is worked out here too. List numbering goes
// to the coordinator's list numbering; the outline, scrolling, block element
// insertion, inline insertions and pickers go to their providers
// (EditorProviderRegistry.h). A command whose provider is missing is logged
// as a warning and dropped.
//
// Main thread.

#include "editor/EditorCommand.h"
#include "richtext/TextStorage.h"

namespace lumivarka {

class MarkdownTextViewCoordinator;

// Carries out one command on the coordinator's text view.
void performEditorCommand(MarkdownTextViewCoordinator& coordinator, const EditorCommand& command);

// Starts a comment on `selection`: beeps for an empty selection; otherwise
// writes the text into the paper at once and sets the controller's
// pendingCommentQuote (the selected text) and pendingCommentAnchor (the
// selection in Unicode-scalar offsets of the Markdown).
void beginCommentOnSelection(MarkdownTextViewCoordinator& coordinator, TextRange selection);

} // namespace lumivarka
