/*
 * Reads and writes the record naming a paper's brand, accepting it only as a whole. Both
 * directions use the key constants below.
 */
#include "model/DocumentBrand.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString brandIdKey = u"id"_s;
const QString brandNameKey = u"name"_s;
const QString digestKey = u"digest"_s;

} // namespace

std::optional<DocumentBrand> DocumentBrand::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<QUuid> id = json::toUuid(object.value(brandIdKey));
    std::optional<QString> name = json::toString(object.value(brandNameKey));
    std::optional<QString> digest = json::toString(object.value(digestKey));
    // The dereferences below need all three present. An object with an id and a name but no digest
    // gives nothing, so a partly filled brand does not reach the caller.
    if (!id || !name || !digest)
        return std::nullopt;
    return DocumentBrand{.id = *id, .name = std::move(*name), .digest = std::move(*digest)};
}

QJsonObject DocumentBrand::toJson() const
{
    return QJsonObject{
        {brandIdKey, json::fromUuid(id)},
        {brandNameKey, name},
        {digestKey, digest},
    };
}

} // namespace lumivarka
