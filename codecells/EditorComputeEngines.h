#pragma once

// The engines the editors' runtimes run code on: a native worker per paper
// and language, prepared by the runtime manager (a per-paper Python
// environment or R library) off the main thread, and the one web page with
// the WebAssembly engines for what has no native runtime. One factory for the
// whole program; every editor's runtime shares it.

#include "compute/ComputeConfiguration.h"
#include "compute/ComputeEngineFactory.h"
#include "runtime/NativeProcessTransportLaunchers.h"
#include "runtime/RuntimeResolution.h"

#include <QObject>

#include <memory>
#include <optional>

namespace lumivarka {

// Where the web engine loads its engines from when it has to fetch them.
ComputeConfiguration editorComputeConfiguration();

// The native worker launches of the runtime manager. The preparations block
// (they may build an environment), so they run on the thread pool and answer
// on the main thread.
class EditorComputeLaunchers final : public QObject, public NativeProcessTransportLaunchers {
public:
    // Without a resolution, the machine's is read afresh for every question:
    // the user may have picked another interpreter meanwhile.
    explicit EditorComputeLaunchers(std::optional<RuntimeResolution> resolution = std::nullopt);

    bool isAvailable(ComputeLanguage language) const override;
    void prepareWorker(ComputeLanguage language, const QUuid& documentID, const ComputeEnvironment& environment,
        NativeWorkerPreparation::Done done) override;
    void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done) override;

private:
    RuntimeResolution resolution() const;

    std::optional<RuntimeResolution> m_resolution;
};

// The program's factory: native workers where the preference and the machine
// allow, the web engine otherwise.
std::shared_ptr<ComputeEngineFactory> editorComputeEngineFactory();

} // namespace lumivarka
