/*
 * Follows renames from a cited key to one that exists, and reads and writes a single rename as a
 * JSON object.
 */
#include "model/CitationKeyRename.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<QString> CitationKeyRename::resolve(
    const QString& key, const QMap<QString, CitationKeyRename>& renames, const QSet<QString>& existing)
{
    if (existing.contains(key))
        return std::nullopt;
    QString current = key;
    for (int hop = 0; hop < maximumHops; ++hop) {
        const auto rename = renames.constFind(current);
        if (rename == renames.constEnd())
            return std::nullopt;
        current = rename->newKey;
        // Tested after each hop, so the nearest existing key wins: with A renamed to B and B to C,
        // and both B and C present, A resolves to B.
        if (existing.contains(current))
            return current;
    }
    return std::nullopt;
}

std::optional<CitationKeyRename> CitationKeyRename::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<QString> newKey = json::toString(object.value(u"newKey"_s));
    const std::optional<Date> renamedAt = json::toDate(object.value(u"renamedAt"_s));
    // A record with one readable member is refused whole, so no default key or date is made up.
    if (!newKey || !renamedAt)
        return std::nullopt;
    return CitationKeyRename{.newKey = *newKey, .renamedAt = *renamedAt};
}

QJsonObject CitationKeyRename::toJson() const
{
    return QJsonObject{
        {u"newKey"_s, newKey},
        {u"renamedAt"_s, json::fromDate(renamedAt)},
    };
}

} // namespace lumivarka
