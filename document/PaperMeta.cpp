#include "document/PaperMeta.h"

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

} // namespace

std::optional<PaperMeta> PaperMeta::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    PaperMeta meta;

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
    return QJsonObject{
        {u"formatVersion"_s, json::fromInt64(formatVersion)},
        {u"documentID"_s, json::fromUuid(documentID)},
        {u"revisions"_s, json::encodeList(revisions, [](const SavedRevision& revision) { return revision.toJson(); })},
        {u"trackHistory"_s, trackHistory},
        {u"participants"_s, participantsObject},
    };
}

} // namespace lumivarka
