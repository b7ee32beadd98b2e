#pragma once

// CodeRunProvider — the code cells' run queue as the editor and the window see
// it. Implemented by the code execution; registered on the window's
// EditorProviderRegistry. Main thread.

#include <QStringList>

#include <functional>
#include <memory>

namespace lumivarka {

class TextAttachment;

class CodeRunProvider {
public:
    virtual ~CodeRunProvider() = default;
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
