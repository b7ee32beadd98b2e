#pragma once

#include <QLoggingCategory>

namespace lumivarka {

// The native worker's diagnostic lines; each begins "[Lumivarka native]".
Q_DECLARE_LOGGING_CATEGORY(lcNativeProcess)

} // namespace lumivarka
