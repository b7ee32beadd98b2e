/*
 * Defines the one logging category behind lcCompute; log filter rules match its name.
 */
#include "compute/ComputeLog.h"

namespace lumivarka {

Q_LOGGING_CATEGORY(lcCompute, "lumivarka.compute")

} // namespace lumivarka
