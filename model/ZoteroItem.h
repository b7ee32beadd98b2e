#pragma once

// An item of the reference manager's library as offered for citing, and the
// bibliography entry it becomes when the user picks it.

#include "model/Reference.h"
#include "model/ZoteroLibraryRef.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace lumivarka {

struct ZoteroItem {
    // The item's key as the reference manager gives it.
    QString key;
    // 0 when the manager's answer had none.
    qint64 version = 0;
    ZoteroLibraryRef library;
    // The citation key the user gave the item in the manager, if any.
    std::optional<QString> citationKey;
    // The library part of the item's URI, "users/12345" or "groups/77".
    std::optional<QString> libraryURI;
    // One CSL-JSON object, serialised as compact JSON.
    QByteArray csl;

    bool operator==(const ZoteroItem&) const = default;
};

// The bibliography entry made from the item's CSL-JSON, with a new random id
// and `updatedAt` now. A record with neither title nor DOI still gives an entry:
// type "misc", the record's title text if any, nothing else. The key is the
// item's own citation key (trimmed) when that is a valid key not in `taken`,
// otherwise Reference::makeKey() of the entry's author and year with `taken`.
Reference referenceFromZoteroItem(const ZoteroItem& item, const QSet<QString>& taken);

} // namespace lumivarka
