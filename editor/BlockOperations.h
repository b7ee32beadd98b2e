#pragma once

// BlockOperations — what the editor does to its block elements (figures,
// tables, code cells, abstracts) as whole paragraphs: deleting, running,
// entering and moving a selected block from the keyboard, moving a block one
// paragraph up or down or to a dropped location, deleting a block's
// characters, and the empty gap paragraph between two adjacent blocks.
//
// Every change is one undo step and is written into the paper's Markdown at
// once; element numbers are renewed through the registered
// ElementRenumbering. Abstracts stay the leading blocks of the text: a move
// that would take one out of them, or another block in among them, beeps or
// stops at their end.
//
// Owned by the editor's coordinator (MarkdownTextViewCoordinator.h), whose
// text and text view it works on. Main thread.

#include <QString>

#include <memory>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class TextAttachment;

class BlockOperations {
public:
    explicit BlockOperations(MarkdownTextViewCoordinator& coordinator);
    BlockOperations(const BlockOperations&) = delete;
    BlockOperations& operator=(const BlockOperations&) = delete;

    // The keyboard's operations on a selected block only; each answers
    // whether it handled the key.
    bool deleteSelectedBlock(int location, int length);
    bool runSelectedCodeBlock(int location, int length);
    bool enterSelectedBlock(int location, int length);
    bool moveSelectedBlock(bool down);

    // Swaps the block's paragraph with the neighbouring one as one undo step
    // named `actionName`. Beeps when an abstract would leave the leading
    // abstracts or another block would enter them; nothing at the text's
    // ends. True when it moved.
    bool moveBlockOneParagraph(const std::shared_ptr<TextAttachment>& attachment, bool down, const QString& actionName);
    // Moves the paragraph of the block `attachment` to `location`, keeping an
    // abstract among the leading abstracts and any other block after them, as
    // one undo step "Move"; the caret goes to the block. False when the
    // attachment is not in the text or the move changes nothing.
    bool moveBlockAttachment(const std::shared_ptr<TextAttachment>& attachment, int location);
    // Deletes [location, location + length) and a line feed right after it
    // as one undo step, renumbers the elements, puts the caret at the
    // location and writes the Markdown.
    bool deleteBlockCharacters(int location, int length);
    // Puts an empty body paragraph at `location` between two adjacent blocks
    // (not undoable) with the caret in it; it goes again when left empty.
    void insertTransientGapParagraph(int location);

private:
    MarkdownTextViewCoordinator& m_coordinator;
};

} // namespace lumivarka
