#include "codecells/EditorComputeEngines.h"

#include "computeweb/ComputeWebEngineFactory.h"
#include "runtime/NativeProcessRuntimeLaunchers.h"
#include "runtime/NativeProcessTransportFactory.h"
#include "runtime/RuntimeResolution.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

ComputeConfiguration editorComputeConfiguration()
{
    return ComputeConfiguration{
        .pyodideBaseURL = u"https://cdn.jsdelivr.net/pyodide/v0.27.2/full/"_s,
        .webRBaseURL = u"https://webr.r-wasm.org/v0.4.2/"_s,
    };
}

std::shared_ptr<ComputeEngineFactory> editorComputeEngineFactory()
{
    // The resolution reads the interpreter choices from the preferences when
    // a worker is prepared, so a choice made meanwhile is the one used.
    static const std::shared_ptr<ComputeEngineFactory> factory
        = std::make_shared<NativeProcessTransportFactory>(std::make_shared<ComputeWebEngineFactory>(),
            std::make_shared<NativeProcessRuntimeLaunchers>(RuntimeResolution::system()));
    return factory;
}

} // namespace lumivarka
