#pragma once

// The drag of an author card: its MIME type carries the person's id as
// canonical upper-case text (authorList::canonicalIDText). Only the drawer's
// drop slots accept it.

#include <QString>

namespace lumivarka::authorDrag {

inline const QString mimeType = QStringLiteral("application/x-lumivarka-author-id");

} // namespace lumivarka::authorDrag
