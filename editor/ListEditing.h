#pragma once

// ListEditing — the numbering of ordered lists in the editor: the markers of
// every list an edit put out of sequence are repaired around the edit, and
// the context menu's and the command's "List Numbering" (restart, continue,
// a chosen start) is applied as one undo step.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

#include <QtGlobal>

class QDialog;
class QMenu;
class QWidget;

namespace lumivarka {

class MarkdownTextViewCoordinator;
struct ListNumbering;

class ListEditing {
public:
    explicit ListEditing(MarkdownTextViewCoordinator& coordinator);
    ListEditing(const ListEditing&) = delete;
    ListEditing& operator=(const ListEditing&) = delete;

    // Repairs the markers of every ordered list an edit of [location,
    // location + length) put out of sequence, each list once, as its own undo
    // step; the caret stays in front of the same character.
    void renumberListsAroundEdit(int location, int length);

    // Numbers the ordered list holding `location` as asked, as one undo step
    // "List Numbering"; beeps and changes nothing outside an ordered list or,
    // continuing, without an earlier ordered list. chooseStart asks for the
    // number in a window-modal prompt first.
    void applyListNumbering(const ListNumbering& numbering, int location);
    // The prompt of chooseStart: "Set" applies its number as startAt.
    static QDialog* makeListStartPrompt(QWidget* parent, qint64 currentStart);
    // The numbering items of the context menu, inserted at `index`, for a
    // caret in an ordered list; false outside one.
    bool addListNumberingItems(QMenu* menu, int index);

private:
    MarkdownTextViewCoordinator& m_coordinator;
};

} // namespace lumivarka
