#pragma once

// The undo pattern of the editor's formatting and insertion commands and of
// its typing autoformat: one named undo step that holds the old styled text
// of a range of paragraphs and the selection from before.
//
// rangeSnapshotEdit() breaks the typing coalescing, keeps the range's styled
// text (and the paragraph that starts right after it, which Qt keeps as a
// block of its own even when it is empty), runs the edit straight on the
// document, and compares: when the text is as long as before and the range
// holds the same characters with the same formats, nothing is registered and
// the delegate hears nothing. Otherwise one step goes onto the text view's
// undo stack, under `actionName` when one is given, and the text view tells
// its delegate that the text changed. Undoing the step puts the saved text
// and selection back; redoing it restores the edited text and the selection
// after the edit.
//
// The edit must stay inside the range. Main thread.

#include "richtext/TextStorage.h"

#include <QString>

#include <functional>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class StyledText;

// Runs `edit` as described above; true when a step was registered. Without a
// text view the edit is not run.
bool rangeSnapshotEdit(MarkdownTextViewCoordinator& coordinator, TextRange range, const std::function<void()>& edit,
    const QString& actionName = {});

// Whether two styled texts hold the same characters with the same
// character and paragraph formats and the same attachments, however their
// runs are cut.
bool sameStyledText(const StyledText& a, const StyledText& b);

} // namespace lumivarka
