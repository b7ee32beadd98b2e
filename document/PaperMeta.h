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
//
// "markdownDigests" lists the SHA-256 (lower-case hexadecimal) of the
// manuscript.md bytes that saves of this paper wrote, oldest first, at most
// maxMarkdownDigests: a manuscript.md whose digest is listed was written by a
// save (maybe an older one, delivered late by a sync client), any other was
// edited outside the program. Packages written before the list existed have
// none (nullopt), which is not the same as an empty list.

#include "document/SavedRevision.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct PaperMeta {
    qint64 formatVersion = 1;
    QUuid documentID;
    QList<SavedRevision> revisions;
    bool trackHistory = false;
    QMap<QString, QString> participants; // CRDT actor id -> display name
    std::optional<QStringList> markdownDigests;

    static constexpr qsizetype maxMarkdownDigests = 64;

    bool operator==(const PaperMeta&) const = default;

    static std::optional<PaperMeta> fromJson(const QJsonValue& value);
    // The bytes of a meta.json; nothing when they are no JSON object or the
    // object does not read.
    static std::optional<PaperMeta> decode(const QByteArray& bytes);
    // The five keys, always, and "markdownDigests" when present.
    QJsonObject toJson() const;
};

// The digest "markdownDigests" holds for these manuscript.md bytes.
QString markdownDigest(const QByteArray& manuscriptBytes);

// `earlier` then `later`, each digest once at its last place, `written` last
// when given, cut to the newest PaperMeta::maxMarkdownDigests.
QStringList joinedMarkdownDigests(const QStringList& earlier, const QStringList& later, const QString& written = {});

} // namespace lumivarka
