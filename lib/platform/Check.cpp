/*
 * Writes the log line of a failed check and defines its category.
 */
#include "platform/Check.h"

namespace lumivarka {

Q_LOGGING_CATEGORY(lcCheck, "lumivarka.check")

void logFailedCheck(const char* condition, const char* file, int line)
{
    qCWarning(lcCheck, "Check failed: %s (%s:%d)", condition, file, line);
}

} // namespace lumivarka
