#pragma once

// The engines the editors' runtimes run code on: a native worker per paper
// and language, prepared by the runtime manager (a per-paper Python
// environment or R library) off the main thread, and the one web page with
// the WebAssembly engines for what has no native runtime. One factory for the
// whole program; every editor's runtime shares it.

#include "compute/ComputeConfiguration.h"
#include "compute/ComputeEngineFactory.h"

#include <memory>

namespace lumivarka {

// Where the web engine fetches packages beyond the shipped engines from.
ComputeConfiguration editorComputeConfiguration();

// The program's factory: native workers where the preference and the machine
// allow, the web engine otherwise.
std::shared_ptr<ComputeEngineFactory> editorComputeEngineFactory();

} // namespace lumivarka
