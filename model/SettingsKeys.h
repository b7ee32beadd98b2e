#pragma once

// Settings keys that more than one reader of settings.json must agree on.
//
// The paper size is written as "paperSize"; older versions wrote it as
// "vederAize", which is still read (never written back). Where both are
// present the current key wins.

#include <QString>

namespace lumivarka::settingsKeys {

inline const QString paperSize = QStringLiteral("paperSize");
inline const QString legacyPaperSize = QStringLiteral("vederAize");

// The key this program writes a stored key's value under: the current name
// of a key older versions wrote, any other key itself.
inline QString currentName(const QString& key)
{
    return key == legacyPaperSize ? paperSize : key;
}

} // namespace lumivarka::settingsKeys
