/*
 * Reduces a paper's preview inputs to one hex digest by feeding length-prefixed fields to a single
 * running hash. Media bytes enter only as digests of their own, which the cache reuses while a
 * name keeps the same bytes. Signing with a cache also prunes it to the signed media, so a cache
 * shared by two papers would keep losing entries.
 */
#include "document/QuickLookSignature.h"

#include "document/TextDigest.h"
#include "platform/Json.h"

#include <QList>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace lumivarka {

namespace {

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Media maps hand the same shared buffer around; skip the byte walk then.
    if (a.size() == b.size() && a.constData() == b.constData())
        return true;
    return a == b;
}

// The prefix fixes where a field ends: "ab" then "c" hashes differently from "a" then "bc".
// Big-endian order gives the same signature on every machine.
void addLength(TextDigest& hash, qsizetype length)
{
    const quint64 bigEndian = qToBigEndian(quint64(length));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&bigEndian), sizeof bigEndian));
}

void addMeasured(TextDigest& hash, const QByteArray& bytes)
{
    addLength(hash, bytes.size());
    hash.addData(bytes);
}

} // namespace

QByteArray MediaDigestCache::digest(const QString& name, const QByteArray& data)
{
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_entries.constFind(name);
        if (found != m_entries.cend() && sameBytes(found->data, data))
            return found->digest;
    }
    // The lock is free while hashing, so two threads may compute the same digest at once; the
    // later insert then replaces the earlier entry.
    QByteArray computed = TextDigest::hash(data);
    QMutexLocker locker(&m_lock);
    // Keeping the bytes beside the digest shares the QByteArray buffer and holds it alive, so the
    // pointer test in sameBytes() compares live buffers.
    m_entries.insert(name, Entry{data, computed});
    return computed;
}

void MediaDigestCache::retainOnly(const FileMap& media)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (media.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}

qsizetype MediaDigestCache::size() const
{
    QMutexLocker locker(&m_lock);
    return m_entries.size();
}

bool MediaDigestCache::contains(const QString& name) const
{
    QMutexLocker locker(&m_lock);
    return m_entries.contains(name);
}

QByteArray quickLookSettingsJSON(const PaperSettings& settings)
{
    // The maps are cleared on a copy, leaving the caller's settings intact.
    PaperSettings shown = settings;
    shown.computeCache.sourceHashes.clear();
    shown.computeCache.outputImages.clear();
    shown.computeCache.outputFigures.clear();
    return json::toCompactBytes(shown.toJson());
}

std::optional<QString> quickLookSignature(
    const QString& manuscript, const PaperSettings& settings, const FileMap& media, MediaDigestCache* cache)
{
    const QByteArray settingsJSON = quickLookSettingsJSON(settings);
    if (settingsJSON.isEmpty())
        return std::nullopt;

    TextDigest hash;
    addMeasured(hash, manuscript.toUtf8());
    addMeasured(hash, settingsJSON);
    // Names in code point order, which is the order of their UTF-8 bytes
    // (QMap's UTF-16 order differs for characters beyond the first plane).
    QList<std::pair<QByteArray, QString>> names;
    names.reserve(media.size());
    for (auto it = media.keyBegin(); it != media.keyEnd(); ++it)
        names.append({it->toUtf8(), *it});
    // Pairs sort by their UTF-8 half: U+FF5E (EF BD 9E) comes before U+1F600 (F0 9F 98 80), while
    // UTF-16 order would put the surrogate D83D first.
    std::sort(names.begin(), names.end());
    for (const auto& [utf8Name, name] : names) {
        const QByteArray& data = media.find(name).value();
        addMeasured(hash, utf8Name);
        const QByteArray digest = cache ? cache->digest(name, data) : TextDigest::hash(data);
        addMeasured(hash, digest);
    }
    if (cache)
        cache->retainOnly(media);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace lumivarka
