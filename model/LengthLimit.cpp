/*
 * Reads and writes a length limit as a JSON object, with the same two keys in both directions.
 */
#include "model/LengthLimit.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString valueKey = u"value"_s;
const QString unitKey = u"unit"_s;

} // namespace

std::optional<LengthLimit> LengthLimit::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    // A missing key arrives as an undefined value, so absent and wrongly typed members are both
    // handled by the one check below.
    const std::optional<qint64> value = json::toInt64(object.value(valueKey));
    const std::optional<LengthUnit> unit = enumFromJson<LengthUnit>(object.value(unitKey));
    if (!value || !unit)
        return std::nullopt;
    return LengthLimit{.value = *value, .unit = *unit};
}

QJsonObject LengthLimit::toJson() const
{
    return QJsonObject{
        {valueKey, json::fromInt64(value)},
        {unitKey, enumToJson(unit)},
    };
}

} // namespace lumivarka
