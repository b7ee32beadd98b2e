#pragma once

// Removal records of entries that carry their own identity (references,
// supplements, data and script sources): from the entry's identity text to
// the date it was removed. Merges consult them once per entry, so they are
// hash maps; the JSON writer sorts the keys.

#include "platform/Date.h"

#include <QHash>
#include <QString>

namespace lumivarka {

using Tombstones = QHash<QString, Date>;

} // namespace lumivarka
