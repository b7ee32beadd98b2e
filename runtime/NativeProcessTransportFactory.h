#pragma once

// The engine factory of a paper whose Python and R code may run natively:
// native transports come from here, launched by the runtime manager's
// preparations; the web transport and the kernels come from the factory it
// wraps.

#include "compute/ComputeEngineFactory.h"
#include "runtime/NativeProcessTransportLaunchers.h"

#include <memory>

namespace lumivarka {

class NativeProcessTransportFactory : public ComputeEngineFactory {
public:
    NativeProcessTransportFactory(
        std::shared_ptr<ComputeEngineFactory> web, std::shared_ptr<NativeProcessTransportLaunchers> launchers);

    std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration& configuration) override;
    bool isNativeAvailable(ComputeLanguage language) const override;
    std::shared_ptr<ComputeTransport> makeNativeTransport(
        ComputeLanguage language, const QUuid& documentID, std::weak_ptr<ComputeRuntimeHost> host) override;
    void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done) override;
    std::unique_ptr<ComputeKernel> makeKernel(
        ComputeLanguage language, std::shared_ptr<ComputeTransport> transport) override;

private:
    std::shared_ptr<ComputeEngineFactory> m_web;
    std::shared_ptr<NativeProcessTransportLaunchers> m_launchers;
};

} // namespace lumivarka
