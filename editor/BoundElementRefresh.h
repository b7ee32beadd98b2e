#pragma once

// BoundElementRefresh — bringing the elements bound to a language's code up to
// date after a run of that language: the code execution calls it at the end
// of a cell's run that ended without error and was not cancelled, while the
// editor exists. Implemented by the element layer (tables bound to a code
// variable); registered on the window's EditorProviderRegistry. Main thread.

#include "model/ComputeLanguage.h"

#include <functional>

namespace lumivarka {

class BoundElementRefresh {
public:
    virtual ~BoundElementRefresh() = default;
    // Refills every table bound to a variable of `language`, one after the
    // other, each from a capture run of its own; `finished` is called once
    // all are handled (at once when there is none). A failed capture leaves
    // its table as it was and is not reported. No undo step is recorded.
    virtual void refreshTablesFromCodeOutputs(ComputeLanguage language, std::function<void()> finished) = 0;
};

} // namespace lumivarka
