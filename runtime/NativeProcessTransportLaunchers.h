#pragma once

// What the native runtime manager offers the worker transports: whether a
// language has a native runtime, a paper's worker launch for its pinned
// environment, and installs of a Python project's declared requirements.

#include "compute/ComputeKernel.h"
#include "model/ComputeEnvironment.h"
#include "model/ComputeLanguage.h"
#include "runtime/NativeProcessTransportLaunch.h"

#include <QUuid>

namespace lumivarka {

class NativeProcessTransportLaunchers {
public:
    virtual ~NativeProcessTransportLaunchers() = default;

    virtual bool isAvailable(ComputeLanguage language) const = 0;
    // Main thread; `done` runs there too.
    virtual void prepareWorker(ComputeLanguage language, const QUuid& documentID, const ComputeEnvironment& environment,
        NativeWorkerPreparation::Done done)
        = 0;
    virtual void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done)
        = 0;
};

} // namespace lumivarka
