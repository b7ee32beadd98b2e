#pragma once

// What the column text view asks of the object behind it — the editor's
// coordinator (MarkdownTextViewCoordinator.h). Without a delegate the view
// behaves as a plain text view: every edit is allowed, the clipboard is the
// platform's, selections are not corrected.
//
// The view calls these on the main thread, in this order for a user edit:
// shouldChangeText() before the edit (false: the edit does not happen;
// the delegate may have made an edit of its own), then selectionDidChange()
// for the caret the edit moved, then textDidChange().

#include "editor/TextUndoRecorder.h"

#include <QString>

#include <optional>

class QClipboard;

namespace lumivarka {

class PaperColumnTextViewDelegate {
public:
    virtual ~PaperColumnTextViewDelegate() = default;

    // A user edit is about to replace [location, location + length) with
    // `replacement` (none: the edit changes attributes only).
    virtual bool shouldChangeText(int location, int length, const std::optional<QString>& replacement) = 0;
    // A user edit (or one the delegate made through the view) changed the text.
    virtual void textDidChange() = 0;
    // The selection changed; not sent while the mouse still drags one out.
    virtual void selectionDidChange() = 0;
    // The user asks for `proposed` coming from `previous`; the answer is the
    // selection the view takes.
    virtual TextRange willChangeSelection(std::optional<TextRange> previous, TextRange proposed) = 0;
    // The view gained (true) or lost (false) the focus, or the mouse drags a
    // selection (none: focused when the view has the focus).
    virtual void refreshBlockSelection(std::optional<bool> focused) = 0;
    // The view is losing the focus: an empty gap paragraph goes.
    virtual void removeTransientGapParagraph() = 0;
    // After every layout pass of the column.
    virtual void updateCommentAffordance() = 0;

    // The editor's own clipboard, asked first; false leaves the action to the
    // platform's plain clipboard.
    virtual bool copyFragment(QClipboard* clipboard) = 0;
    virtual bool cutFragment(QClipboard* clipboard) = 0;
    virtual bool pasteFragment(QClipboard* clipboard) = 0;
};

} // namespace lumivarka
