#pragma once

// RunPreparation — what the run queue asks for before a cell's code goes to
// the runtime: whatever the run needs in place (packages, data files, the
// cell's linked script). The queue holds the cell's language while it waits.
// Implemented by the window's code support (CellRunPreparation.h); without
// one, cells run as they are. Main thread.

#include "compute/ComputeError.h"
#include "model/ComputeLanguage.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class CodeBlockTextAttachment;
class ComputeRuntime;

class RunPreparation {
public:
    virtual ~RunPreparation() = default;
    // `done` gets the error the run must end with, if any; it is called
    // exactly once, also when `cell` went meanwhile.
    using Prepared = std::function<void(std::optional<ComputeError>)>;
    virtual void prepareRun(ComputeLanguage language, ComputeRuntime& runtime,
        const std::shared_ptr<CodeBlockTextAttachment>& cell, Prepared done)
        = 0;
};

} // namespace lumivarka
