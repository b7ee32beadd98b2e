#pragma once

// ExportRunQueue — what an export run needs of the editor's run queues:
// whether anything runs or waits, queueing one cell, and stopping
// everything. The run queues implement it; ExportRun only counts.

#include <memory>

namespace lumivarka {

class CodeBlockTextAttachment;

class ExportRunQueue {
public:
    virtual ~ExportRunQueue() = default;
    // A cell of some language is running or waiting.
    virtual bool isBusy() const = 0;
    // Marks the cell queued and starts its language's next run.
    virtual void enqueue(const std::shared_ptr<CodeBlockTextAttachment>& cell) = 0;
    // Cancels the running cells, interrupts their kernels and drops the
    // waiting cells' queued marks, telling each cell's view.
    virtual void cancelAll() = 0;
};

} // namespace lumivarka
