#pragma once

// EditorComputeState — the editor's compute side as its coordinator sees it:
// the runtime that runs the paper's code cells and the per-language package
// and data caches kept beside it. The code execution layer provides it; the
// coordinator only tears it down when the editor goes or the runtime
// configuration changes.

#include "model/ComputeLanguage.h"

namespace lumivarka {

class EditorComputeState {
public:
    virtual ~EditorComputeState() = default;
    // Forgets one language's package and data state and restarts its kernel:
    // its pending work fails with "Runtime configuration changed."; the next
    // run of that language makes a new kernel.
    virtual void resetLanguage(ComputeLanguage language) = 0;
    // Cancels every package refresh, empties every cache and shuts the runtime
    // down (pending work fails with "Runtime shut down."); the next run makes
    // a new runtime.
    virtual void resetAll() = 0;
};

} // namespace lumivarka
