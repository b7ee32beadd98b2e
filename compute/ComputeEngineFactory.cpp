#include "compute/ComputeEngineFactory.h"

#include "compute/WasmKernel.h"

namespace lumivarka {

std::unique_ptr<ComputeKernel> ComputeEngineFactory::makeKernel(
    ComputeLanguage language, std::shared_ptr<ComputeTransport> transport)
{
    return std::make_unique<WasmKernel>(language, std::move(transport));
}

} // namespace lumivarka
