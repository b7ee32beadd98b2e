#pragma once

// The record that a citation key was renamed, kept in the paper's map under
// the old key. A chain of renames A to B to C is two entries (A and B), so a
// citation of any old key still finds the key's present name.

#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace lumivarka {

struct CitationKeyRename {
    QString newKey;
    Date renamedAt;

    bool operator==(const CitationKeyRename&) const = default;

    // Renames followed from a cited key before giving up, so that a cycle of
    // renames ends.
    static constexpr int maximumHops = 16;

    // The present name of a cited key that is no longer in the bibliography:
    // the first key along the chain of renames that `existing` holds. Nothing
    // when the key itself exists (the citation is not stale), when the chain
    // ends without reaching an existing key, or after `maximumHops` lookups.
    static std::optional<QString> resolve(
        const QString& key, const QMap<QString, CitationKeyRename>& renames, const QSet<QString>& existing);

    // Strict: both keys must be present with their types.
    static std::optional<CitationKeyRename> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

} // namespace lumivarka
