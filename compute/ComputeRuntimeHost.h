#pragma once

// What the runtime asks of the paper's editor: the paper's pinned
// environment, whether its code may run on this machine, and the figure
// context file for a language's native worker.

#include "model/ComputeEnvironment.h"
#include "model/ComputeLanguage.h"

#include <QMap>
#include <QString>

#include <memory>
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

// The launch variables of a native worker of `language`: `variables` with
// FENNIK_HOST_CONTEXT set to the paper's figure context when the host has
// one, replacing any value it had.
QMap<QString, QString> nativeLaunchVariables(
    const std::weak_ptr<ComputeRuntimeHost>& host, ComputeLanguage language, QMap<QString, QString> variables);
// The paper's pinned environment for a native launch; empty without host.
ComputeEnvironment nativeLaunchEnvironment(const std::weak_ptr<ComputeRuntimeHost>& host);

} // namespace lumivarka
