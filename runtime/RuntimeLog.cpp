/*
 * Defines the logging category that the header declares for its users.
 */
#include "runtime/RuntimeLog.h"

namespace lumivarka {
Q_LOGGING_CATEGORY(lcNativeRuntime, "lumivarka.native")
}
