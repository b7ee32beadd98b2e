/*
 * Converts a paper's metadata to and from JSON, and keeps the bounded list of manuscript digests
 * stored with it. Bytes go through `decode` to `fromJson`, which passes the members to small
 * converters; a present member of the wrong shape rejects the whole record, so a caller gets a
 * complete `PaperMeta` or nothing. `toJson` writes the same keys back, so a key renamed on one
 * side must be renamed on the other.
 */
#include "document/PaperMeta.h"

#include "document/TextDigest.h"
#include "platform/Json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A member that is missing or null counts as absent.
std::optional<QJsonValue> presentMember(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

// One value that is not a string rejects the whole map, so no participant is dropped silently. An
// empty object gives an empty map, which is not a failure.
std::optional<QMap<QString, QString>> participantsFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, QString> participants;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        participants.insert(it.key(), it.value().toString());
    }
    return participants;
}

// Keeps the order of the array, which carries meaning: `joinedMarkdownDigests` drops from the
// front first.
std::optional<QStringList> digestsFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList digests;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        digests.append(item.toString());
    }
    return digests;
}

} // namespace

// Hashes the bytes as given, without normalizing them, so even a changed line ending gives another
// digest.
QString markdownDigest(const QByteArray& manuscriptBytes)
{
    return QString::fromLatin1(TextDigest::hash(manuscriptBytes).toHex());
}

// Joins the lists from oldest to newest without duplicates. With `earlier` a, b, c, `later` a and
// `written` b, the result goes from a, b, c to b, c, a and ends as c, a, b.
QStringList joinedMarkdownDigests(const QStringList& earlier, const QStringList& later, const QString& written)
{
    QStringList joined;
    // Removing before appending moves a repeated digest to the newest place, so the trim below
    // reaches it last.
    const auto add = [&](const QString& digest) {
        joined.removeAll(digest);
        joined.append(digest);
    };
    for (const QStringList* list : {&earlier, &later}) {
        for (const QString& digest : *list)
            add(digest);
    }
    if (!written.isEmpty())
        add(written);
    // The oldest digests go first: a list two over the limit loses its first two.
    if (joined.size() > PaperMeta::maxMarkdownDigests)
        joined.remove(0, joined.size() - PaperMeta::maxMarkdownDigests);
    return joined;
}

std::optional<PaperMeta> PaperMeta::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    PaperMeta meta;

    // The only required member: without a valid ID the record is rejected, while the members below
    // keep their defaults when absent or null.
    const std::optional<QJsonValue> documentID = presentMember(object, u"documentID");
    if (!documentID)
        return std::nullopt;
    const std::optional<QUuid> id = json::toUuid(*documentID);
    if (!id)
        return std::nullopt;
    meta.documentID = *id;

    if (const std::optional<QJsonValue> version = presentMember(object, u"formatVersion")) {
        const std::optional<qint64> number = json::toInt64(*version);
        if (!number)
            return std::nullopt;
        meta.formatVersion = *number;
    }
    if (const std::optional<QJsonValue> revisions = presentMember(object, u"revisions")) {
        std::optional<QList<SavedRevision>> list
            = json::decodeStrictList<SavedRevision>(*revisions, SavedRevision::fromJson);
        if (!list)
            return std::nullopt;
        meta.revisions = std::move(*list);
    }
    if (const std::optional<QJsonValue> trackHistory = presentMember(object, u"trackHistory")) {
        const std::optional<bool> flag = json::toBool(*trackHistory);
        if (!flag)
            return std::nullopt;
        meta.trackHistory = *flag;
    }
    if (const std::optional<QJsonValue> participants = presentMember(object, u"participants")) {
        std::optional<QMap<QString, QString>> names = participantsFromJson(*participants);
        if (!names)
            return std::nullopt;
        meta.participants = std::move(*names);
    }
    // An absent list stays unset, distinct from an empty one.
    if (const std::optional<QJsonValue> digests = presentMember(object, u"markdownDigests")) {
        std::optional<QStringList> list = digestsFromJson(*digests);
        if (!list)
            return std::nullopt;
        meta.markdownDigests = std::move(*list);
    }
    return meta;
}

std::optional<PaperMeta> PaperMeta::decode(const QByteArray& bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

QJsonObject PaperMeta::toJson() const
{
    QJsonObject participantsObject;
    for (auto it = participants.constBegin(); it != participants.constEnd(); ++it)
        participantsObject.insert(it.key(), it.value());
    QJsonObject object{
        {u"formatVersion"_s, json::fromInt64(formatVersion)},
        {u"documentID"_s, json::fromUuid(documentID)},
        {u"revisions"_s, json::encodeList(revisions, [](const SavedRevision& revision) { return revision.toJson(); })},
        {u"trackHistory"_s, trackHistory},
        {u"participants"_s, participantsObject},
    };
    // Left out when unset, so reading the record back gives unset again, while an empty list is
    // written as an empty array.
    if (markdownDigests)
        object.insert(u"markdownDigests"_s, QJsonArray::fromStringList(*markdownDigests));
    return object;
}

} // namespace lumivarka
