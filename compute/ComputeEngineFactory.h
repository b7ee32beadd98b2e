#pragma once

// Makes the transports and kernels a runtime uses: the one web transport all
// languages without a native runtime share, the native worker transport of a
// language, and the kernels over them. The web engine host and the native
// runtime manager provide the real ones; tests give scripted transports.

#include "compute/ComputeConfiguration.h"
#include "compute/ComputeKernel.h"
#include "compute/ComputeRuntimeHost.h"
#include "compute/ComputeTransport.h"
#include "model/ComputeEnvironment.h"
#include "model/ComputeLanguage.h"

#include <QUuid>

#include <memory>

namespace lumivarka {

class ComputeEngineFactory {
public:
    virtual ~ComputeEngineFactory() = default;

    virtual std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration& configuration) = 0;
    // Whether a native runtime is installed for the language. A factory that
    // makes no native transports says false.
    virtual bool isNativeAvailable(ComputeLanguage language) const = 0;
    // The worker transport of one language of the paper `documentID`; none
    // when it cannot be made. Every launch of its worker asks `host` afresh
    // for the paper's environment and figure context (see
    // nativeLaunchVariables()).
    virtual std::shared_ptr<ComputeTransport> makeNativeTransport(
        ComputeLanguage language, const QUuid& documentID, std::weak_ptr<ComputeRuntimeHost> host)
        = 0;
    // Installs the requirements that the Python project in `projectFolder`
    // declares into the native environment of the paper `documentID`.
    virtual void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done)
        = 0;
    // A WorkerKernel unless a factory says otherwise.
    virtual std::unique_ptr<ComputeKernel> makeKernel(
        ComputeLanguage language, std::shared_ptr<ComputeTransport> transport);
};

} // namespace lumivarka
