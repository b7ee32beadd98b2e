#pragma once

// CodeRunProvider — the code cells' run queue as the editor and the window see
// it. Implemented by the code execution; registered on the window's
// EditorProviderRegistry. A cell's ▶, its Ctrl+Return and a value's
// Recompute ask the provider of the editor that shows them, so a run never
// reaches another paper's queue. Main thread.

#include <QStringList>

#include <functional>
#include <memory>

namespace lumivarka {

class TextAttachment;

// How a run request treats a cell that runs or waits already.
enum class CellRunRequest {
    // The run button's toggle: a waiting cell is withdrawn, a running one
    // interrupted.
    toggle,
    // A running cell starts again once interrupted; a waiting one stays.
    rerun,
};

class CodeRunProvider {
public:
    virtual ~CodeRunProvider() = default;
    // A code cell of this editor's text asks to run (LaTeX cells are
    // typeset at once); anything but a code cell is ignored.
    virtual void runCell(const std::shared_ptr<TextAttachment>& cell, CellRunRequest request) = 0;
    // Runs every code cell of the paper.
    virtual void runAllCodeCells() = 0;
    // Recomputes the stale value at the caret; false when there is none, so
    // that the caller runs everything instead.
    virtual bool recomputeAtCaret() = 0;
    // A code cell left the text: a run or a queued run of it stops.
    virtual void cancelRemovedCodeCell(const std::shared_ptr<TextAttachment>& cell) = 0;
    // Runs the code cells before an export; `finished` gets the failures.
    virtual void runCodeForExport(
        std::function<void(int done, int total)> progress, std::function<void(const QStringList& failures)> finished)
        = 0;
    virtual void cancelExportRun() = 0;
};

} // namespace lumivarka
