#pragma once

// BoundElementRefresh, BoundFigureRefresh — bringing the elements bound to a
// language's code up to date after a run of that language: the code
// execution calls refreshBoundElementsAfterRun() at the end of a cell's run,
// while the editor exists.
// Implemented by the element layer (tables bound to a code variable, figures
// bound to a plot output); registered on the window's
// EditorProviderRegistry. Main thread.

#include "model/ComputeLanguage.h"

#include <functional>

namespace lumivarka {

class CodeBlockTextAttachment;
class MarkdownTextViewCoordinator;

class BoundElementRefresh {
public:
    virtual ~BoundElementRefresh() = default;
    // Refills every table bound to a variable of `language`, one after the
    // other, each from a capture run of its own; `finished` is called once
    // all are handled (at once when there is none). A failed capture leaves
    // its table as it was and is not reported. No undo step is recorded.
    virtual void refreshTablesFromCodeOutputs(ComputeLanguage language, std::function<void()> finished) = 0;
};

class BoundFigureRefresh {
public:
    virtual ~BoundFigureRefresh() = default;
    // Gives every figure bound to a plot of `language` the plot the cells of
    // that language hold now, where its bytes differ from the figure's. A
    // figure whose plot no longer exists stays as it is. No undo step.
    virtual void refreshFiguresFromCodeOutputs(ComputeLanguage language) = 0;
};

// The whole refresh at the end of a run of `cell`: nothing when the run was
// cancelled or the cell holds an error text; else the tables bound to the
// cell's language, then, once every table is handled and while the editor
// still exists, the figures bound to it. A missing provider skips its pass.
void refreshBoundElementsAfterRun(
    MarkdownTextViewCoordinator& coordinator, const CodeBlockTextAttachment& cell, bool cancelled);

} // namespace lumivarka
