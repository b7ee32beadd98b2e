#pragma once

// The record stored as meta.json: the package's format version, the paper's
// document id, its version history, whether history is tracked, and the names
// of the people who wrote in it (by CRDT actor id).
//
// Reading is strict like the other small records of the package: a present
// member of the wrong type, or one revision that does not read, fails the
// whole record, so that a meta.json this version cannot fully understand is
// kept as a damaged sidecar instead of being rewritten without its history.
// Absent (or null) members take their defaults; only "documentID" is required.

#include "document/SavedRevision.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct PaperMeta {
    qint64 formatVersion = 1;
    QUuid documentID;
    QList<SavedRevision> revisions;
    bool trackHistory = false;
    QMap<QString, QString> participants; // CRDT actor id -> display name

    bool operator==(const PaperMeta&) const = default;

    static std::optional<PaperMeta> fromJson(const QJsonValue& value);
    // The bytes of a meta.json; nothing when they are no JSON object or the
    // object does not read.
    static std::optional<PaperMeta> decode(const QByteArray& bytes);
    // All five keys, always.
    QJsonObject toJson() const;
};

} // namespace lumivarka
