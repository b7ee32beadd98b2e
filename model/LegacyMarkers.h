#pragma once

// Older manuscripts wrote their comment markers with the prefix "varkel-";
// migrating rewrites that prefix right after a comment opener to "lumivarka-",
// so every reader of the manuscript sees one prefix.

#include <QString>

namespace lumivarka {

// "<!--", optional white space, then "varkel-" becomes the same opener and
// white space followed by "lumivarka-". Nothing else changes; a text without
// "varkel-" is returned as it is. Running it twice changes nothing more.
QString migrateLegacyMarkers(const QString& manuscript);

} // namespace lumivarka
