#pragma once

// What the column text view asks of the object behind it — the editor's
// coordinator (MarkdownTextViewCoordinator.h). Without a delegate the view
// behaves as a plain QTextEdit: every edit is allowed, the clipboard is the
// system's, selections are not corrected.
//
// The view calls these on the main thread, in this order for a user edit:
// shouldChangeText() before the edit (false: the edit does not happen;
// the delegate may have made an edit of its own), then selectionDidChange()
// for the caret the edit moved, then textDidChange().

#include "richtext/TextStorage.h"

#include <QString>

#include <optional>

class QByteArray;
class QClipboard;
class QMenu;
class QUrl;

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

    // The editor's own clipboard, asked first; false leaves the action to
    // QTextEdit's own copy, cut and paste.
    virtual bool copyFragment(QClipboard* clipboard) = 0;
    virtual bool cutFragment(QClipboard* clipboard) = 0;
    virtual bool pasteFragment(QClipboard* clipboard) = 0;

    // What the editor adds to a plain text view; the defaults are a plain
    // text view's answers.
    // An image file or picture dropped on the view; true when it was taken.
    virtual bool dropImageFile(const QUrl& file)
    {
        (void)file;
        return false;
    }
    virtual bool dropImageData(const QByteArray& data, const QString& fileExtension)
    {
        (void)data;
        (void)fileExtension;
        return false;
    }
    // Appends the list-numbering items for the ordered list at a character
    // index to the context menu; false when the index is in no ordered list.
    virtual bool addListNumberingItems(QMenu* menu, int index)
    {
        (void)menu;
        (void)index;
        return false;
    }
    // The context menu of the figure character at `figure`; none leaves the
    // standard menu.
    virtual QMenu* figureMenu(TextRange figure)
    {
        (void)figure;
        return nullptr;
    }
    // The recompute key: true when a stale value at the caret was recomputed;
    // otherwise the view asks for every code block to run.
    virtual bool recomputeShortcut() { return false; }
    virtual void runAllCodeBlocks() { }
};

} // namespace lumivarka
