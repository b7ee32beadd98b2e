/*
 * Declares the compute logging category, so including sources can log to it.
 */
#pragma once

#include <QLoggingCategory>

namespace lumivarka {

Q_DECLARE_LOGGING_CATEGORY(lcCompute)

} // namespace lumivarka
