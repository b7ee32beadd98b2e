/*
 * Supplies the default kernel for factories that do not override it: a new WorkerKernel over the
 * given transport.
 */
#include "compute/ComputeEngineFactory.h"

#include "compute/WorkerKernel.h"

namespace lumivarka {

std::unique_ptr<ComputeKernel> ComputeEngineFactory::makeKernel(
    ComputeLanguage language, std::shared_ptr<ComputeTransport> transport)
{
    return std::make_unique<WorkerKernel>(language, std::move(transport));
}

} // namespace lumivarka
