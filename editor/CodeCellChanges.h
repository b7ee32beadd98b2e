#pragma once

// CodeCellChanges — how a change made to a code cell away from its view (a
// run's output, a package install or data file reporting on the cell, a
// renumbered equation, a source read from the cell's linked script) reaches
// the editor whose text holds the cell: whoever changed the attachment tells
// that editor (its MarkdownTextViewCoordinator), which tells the cell's
// hosted view and then what in the editor depends on the cell's output. A
// formula edited away from the text (an inline math chip's) is told to the
// view that edits it over the text only.
//
// CodeCellContainer is the view's side: the code cell's view implements it
// beside EmbeddedElementContainer, and the editor finds it with
// dynamic_cast. Main thread.

#include <memory>

namespace lumivarka {

class CodeBlockTextAttachment;

class CodeCellChanges {
public:
    virtual ~CodeCellChanges() = default;
    // The cell's run state, stored output, error, equation number, linked
    // file mark or collapsed state changed; the attachment already holds it.
    virtual void cellOutputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell) = 0;
    // The cell's source was replaced from outside its view (its linked
    // script); the attachment already holds the new source.
    virtual void cellSourceReplaced(const std::shared_ptr<CodeBlockTextAttachment>& cell) = 0;

protected:
    CodeCellChanges() = default;
    CodeCellChanges(const CodeCellChanges&) = default;
    CodeCellChanges& operator=(const CodeCellChanges&) = default;
};

class CodeCellContainer {
public:
    virtual ~CodeCellContainer() = default;
    // Shows the cell's run state and output as the attachment now holds them.
    virtual void showCellOutput() = 0;
    // Loads the attachment's source into the source editor, whose own undo
    // history starts again from it.
    virtual void loadReplacedSource() = 0;
    // Whether this is the view of `cell`; asked of the views over the text
    // for a cell that is not in it.
    virtual bool showsCell(const CodeBlockTextAttachment& cell) const = 0;

protected:
    CodeCellContainer() = default;
    CodeCellContainer(const CodeCellContainer&) = default;
    CodeCellContainer& operator=(const CodeCellContainer&) = default;
};

} // namespace lumivarka
