#pragma once

// One author of the title page as a record: name, affiliation, ORCID, the
// corresponding-author mark, the author's own metadata fields (city, country,
// e-mail and so on, recognised by label) and the part they play.

#include "model/ContributorRole.h"
#include "model/MetadataField.h"
#include "model/MetadataKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct AuthorEntry {
    QUuid id = QUuid::createUuid();
    QString name;
    QString affiliation;
    // Empty when the author has none.
    QString orcid;
    bool isCorresponding = false;
    QList<MetadataField> fields;
    ContributorRole role = ContributorRole::author;

    bool operator==(const AuthorEntry&) const = default;

    // The value of the first field of this kind, trimmed of white space and line
    // breaks; nothing when there is no such field or its value is blank. Later
    // fields of the same kind are not consulted.
    std::optional<QString> value(MetadataKind kind) const;

    // Affiliation (trimmed of spaces and tabs), city and country, the empty ones
    // left out, joined with ", ": "Charité, Berlin, Germany".
    QString affiliationLine() const;

    // Each key on its own with its fallback: a new id; empty texts; not
    // corresponding; no fields (the list is read as a whole, so one element that
    // is not an object empties it); role author, also for an unknown role text.
    // Only a value that is not an object fails.
    static std::optional<AuthorEntry> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

// A copy that belongs to nobody else: a new id, the author role, and new ids
// for its custom fields; names, affiliation, ORCID and the corresponding mark
// stay.
AuthorEntry freshCopy(const AuthorEntry& person);

// Whether `people` already holds this person: by ORCID when both have one,
// otherwise by name (spaces and tabs trimmed, letter case ignored). A person
// without a name matches nobody.
bool matchesAny(const AuthorEntry& person, const QList<AuthorEntry>& people);

} // namespace lumivarka
