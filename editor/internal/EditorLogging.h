#pragma once

// The editor's log category, "lumivarka.editor".

#include <QLoggingCategory>

namespace lumivarka {

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

} // namespace lumivarka
