#include "model/DocumentBrand.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString idKey = u"id"_s;
const QString nameKey = u"name"_s;
const QString digestKey = u"digest"_s;

} // namespace

std::optional<DocumentBrand> DocumentBrand::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<QUuid> id = json::toUuid(object.value(idKey));
    std::optional<QString> name = json::toString(object.value(nameKey));
    std::optional<QString> digest = json::toString(object.value(digestKey));
    if (!id || !name || !digest)
        return std::nullopt;
    return DocumentBrand{.id = *id, .name = std::move(*name), .digest = std::move(*digest)};
}

QJsonObject DocumentBrand::toJson() const
{
    return QJsonObject{
        {idKey, json::fromUuid(id)},
        {nameKey, name},
        {digestKey, digest},
    };
}

} // namespace lumivarka
