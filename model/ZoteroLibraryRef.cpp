/*
 * Converts a library reference to and from its JSON object and hashes it for Qt's hashed
 * containers.
 */
#include "model/ZoteroLibraryRef.h"

#include "platform/Json.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<ZoteroLibraryRef> ZoteroLibraryRef::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    const std::optional<Kind> kind = enumFromJson<Kind>(object.value(u"kind"_s));
    const std::optional<qint64> id = json::toInt64(object.value(u"id"_s));
    const std::optional<QString> name = json::toString(object.value(u"name"_s));
    // One unreadable field rejects the whole object, so no library comes back with a default kind
    // or id in place of the stored one.
    if (!kind || !id || !name)
        return std::nullopt;
    return ZoteroLibraryRef{.kind = *kind, .id = *id, .name = *name};
}

QJsonObject ZoteroLibraryRef::toJson() const
{
    return QJsonObject{
        {u"kind"_s, enumToJson(kind)},
        {u"id"_s, json::fromInt64(id)},
        {u"name"_s, name},
    };
}

size_t qHash(const ZoteroLibraryRef& library, size_t seed)
{
    // Uses exactly the fields the defaulted operator== compares, so equal libraries give equal
    // hashes for one seed.
    return qHashMulti(seed, static_cast<int>(library.kind), library.id, library.name);
}

} // namespace lumivarka
