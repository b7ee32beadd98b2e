#pragma once

// What the runtime asks of the paper's editor: the paper's pinned
// environment, whether its code may run on this machine, and the figure
// context file for a language's native worker.

#include "model/ComputeEnvironment.h"
#include "model/ComputeLanguage.h"

#include <QString>

#include <optional>

namespace lumivarka {

class ComputeRuntimeHost {
public:
    virtual ~ComputeRuntimeHost() = default;

    virtual ComputeEnvironment environment() const = 0;
    virtual bool mayRunCode() const = 0;
    // The path of the figure context for a native worker of `language`.
    virtual std::optional<QString> hostContextPath(ComputeLanguage language) = 0;
};

} // namespace lumivarka
