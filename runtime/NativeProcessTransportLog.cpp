/*
 * Defines the logging category that the native process code shares.
 */
#include "runtime/NativeProcessTransportLog.h"

namespace lumivarka {

Q_LOGGING_CATEGORY(lcNativeProcess, "lumivarka.native")

} // namespace lumivarka
