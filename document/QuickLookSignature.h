#pragma once

// The signature of what a Quick Look preview shows: a SHA-256 over the
// manuscript, the settings as settings.json codes them (compact, keys sorted,
// with the compute cache's source hashes, output images and output figures
// left out, since the preview does not show them) and each media file's name
// and digest, in ascending name order. Every length is written as an unsigned
// 64-bit big-endian byte count before the bytes it measures:
//
//   len(manuscript) manuscript len(settings) settings
//   { len(name) name len(digest)=32 digest } for each media file
//
// The result is 64 lower-case hexadecimal digits. The open paper computes it to
// tell whether its cached preview is current; the package writer computes it
// again on the save thread to decide whether the preview it carries may be
// written beside the content.
//
// Media digests are cached per file name, because hashing large images on
// every keystroke's signature would cost more than the preview saves. The cache
// is shared between the main thread and the save thread and guards itself
// with a lock; bytes are hashed outside the lock.

#include "document/PackageNode.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace lumivarka {

class MediaDigestCache {
public:
    // The 32-byte SHA-256 of `data`, from the cache when `name` was last seen
    // with the same bytes.
    QByteArray digest(const QString& name, const QByteArray& data);
    // Forgets every name that `media` does not hold.
    void retainOnly(const FileMap& media);

    qsizetype size() const;
    bool contains(const QString& name) const;

private:
    struct Entry {
        QByteArray data;
        QByteArray digest;
    };

    mutable QMutex m_lock;
    QHash<QString, Entry> m_entries;
};

// The settings bytes the signature covers: the compact JSON of `settings` with
// the three compute-cache maps emptied.
QByteArray quickLookSettingsJSON(const PaperSettings& settings);

// The signature of the preview inputs (see the header comment). `cache` may be
// null; with a cache, names missing from `media` are dropped from it. Absent
// only when the settings cannot be coded, which the JSON coder never refuses
// today; the optional keeps the writer's rule in one place should it.
std::optional<QString> quickLookSignature(
    const QString& manuscript, const PaperSettings& settings, const FileMap& media, MediaDigestCache* cache);

} // namespace lumivarka
