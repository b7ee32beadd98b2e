#pragma once

// The log of the native runtime manager; its lines begin with
// nativeConsolePrefix.

#include "platform/Logging.h"

namespace lumivarka {
Q_DECLARE_LOGGING_CATEGORY(lcNativeRuntime)
}
