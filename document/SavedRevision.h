#pragma once

// One entry of a paper's version history: a point in the CRDT history (its
// heads) with who wrote up to it, when, how many words the manuscript had and
// a hash of its text. Stored in meta.json under "revisions", oldest first.

#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumivarka {

struct SavedRevision {
    QString id; // a UUID's text
    Date timestamp; // the last time the entry was updated
    QString authorID; // the writer's CRDT actor id, upper-case hexadecimal
    qint64 wordCount = 0;
    qint64 textHash = 0; // textHash() of the manuscript
    QString headsBase64; // the CRDT heads bytes at that point, Base64

    bool operator==(const SavedRevision&) const = default;

    // Strict: every key is required with its type, except "headsBase64",
    // which reads as the empty text when absent.
    static std::optional<SavedRevision> fromJson(const QJsonValue& value);
    // All six keys, always.
    QJsonObject toJson() const;
};

} // namespace lumivarka
