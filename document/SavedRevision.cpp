/*
 * Converts one history entry to and from its JSON object, with both directions sharing the same
 * key constants. Reading goes through typed json helpers that yield an empty optional on a
 * mismatch, and one such failure rejects the whole entry rather than filling in a default.
 */
#include "document/SavedRevision.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString idKey = u"id"_s;
const QString timestampKey = u"timestamp"_s;
const QString authorIDKey = u"authorID"_s;
const QString wordCountKey = u"wordCount"_s;
const QString textHashKey = u"textHash"_s;
const QString headsBase64Key = u"headsBase64"_s;

} // namespace

std::optional<SavedRevision> SavedRevision::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    std::optional<QString> id = json::toString(object.value(idKey));
    const std::optional<Date> timestamp = json::toDate(object.value(timestampKey));
    std::optional<QString> authorID = json::toString(object.value(authorIDKey));
    const std::optional<qint64> wordCount = json::toInt64(object.value(wordCountKey));
    const std::optional<qint64> textHash = json::toInt64(object.value(textHashKey));
    // An absent key reads as an undefined value, so a missing field and a wrongly typed one end in
    // the same rejection.
    if (!id || !timestamp || !authorID || !wordCount || !textHash)
        return std::nullopt;
    QString heads;
    const QJsonValue headsValue = object.value(headsBase64Key);
    // Absent and null both leave the heads empty, but a present value of another type, such as a
    // number, still rejects the entry.
    if (!headsValue.isUndefined() && !headsValue.isNull()) {
        std::optional<QString> text = json::toString(headsValue);
        if (!text)
            return std::nullopt;
        heads = std::move(*text);
    }
    return SavedRevision{
        .id = std::move(*id),
        .timestamp = *timestamp,
        .authorID = std::move(*authorID),
        .wordCount = *wordCount,
        .textHash = *textHash,
        .headsBase64 = std::move(heads),
    };
}

// Empty heads are written as "" rather than left out, and fromJson() reads that back as the same
// empty text.
QJsonObject SavedRevision::toJson() const
{
    return QJsonObject{
        {idKey, id},
        {timestampKey, json::fromDate(timestamp)},
        {authorIDKey, authorID},
        {wordCountKey, json::fromInt64(wordCount)},
        {textHashKey, json::fromInt64(textHash)},
        {headsBase64Key, headsBase64},
    };
}

} // namespace lumivarka
