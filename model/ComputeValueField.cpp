/*
 * Converts one named value to and from a JSON object with two text members, checking both before
 * it builds a result.
 */
#include "model/ComputeValueField.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<ComputeValueField> ComputeValueField::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    std::optional<QString> name = json::toString(object.value(u"name"_s));
    std::optional<QString> value = json::toString(object.value(u"value"_s));
    // Tests presence, not content: an empty text returned by json::toString() still counts as
    // given.
    if (!name || !value)
        return std::nullopt;
    return ComputeValueField{.name = std::move(*name), .value = std::move(*value)};
}

QJsonObject ComputeValueField::toJson() const
{
    return QJsonObject{{u"name"_s, name}, {u"value"_s, value}};
}

} // namespace lumivarka
