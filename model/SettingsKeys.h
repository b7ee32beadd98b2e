#pragma once

// Settings keys that more than one reader of settings.json must agree on.

#include <QString>

namespace lumivarka::settingsKeys {

inline const QString paperSize = QStringLiteral("paperSize");

} // namespace lumivarka::settingsKeys
