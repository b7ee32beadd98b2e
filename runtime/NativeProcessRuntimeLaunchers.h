#pragma once

// The worker transports' launches made by the native runtime manager: a
// paper's Python worker in its uv environment (or on the interpreter chosen
// for it), its R worker with the paper's library. The preparations block,
// so they run on the thread pool; answers come back on the main thread.

#include "runtime/NativeProcessTransportLaunchers.h"
#include "runtime/RuntimeResolution.h"
#include "runtime/RuntimeWorkerLaunch.h"

namespace lumivarka {

// What the transport starts for a prepared launch: its interpreter, worker
// script and variables, in its working folder.
PreparedNativeRuntime preparedNativeRuntime(const RuntimeWorkerLaunch& launch);

class NativeProcessRuntimeLaunchers : public NativeProcessTransportLaunchers {
public:
    explicit NativeProcessRuntimeLaunchers(RuntimeResolution resolution);

    bool isAvailable(ComputeLanguage language) const override;
    void prepareWorker(ComputeLanguage language, const QUuid& documentID, const ComputeEnvironment& environment,
        NativeWorkerPreparation::Done done) override;
    void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done) override;

    // The same, blocking the calling thread.
    static std::expected<RuntimeWorkerLaunch, ComputeError> prepare(const RuntimeResolution& resolution,
        ComputeLanguage language, const QUuid& documentID, const ComputeEnvironment& environment);
    static std::expected<void, ComputeError> installProject(const RuntimeResolution& resolution,
        const QString& projectFolder, const QUuid& documentID, const ComputeEnvironment& environment);

private:
    RuntimeResolution m_resolution;
};

} // namespace lumivarka
