/*
 * Posts one language's install phase or package listing as a notification object, and reads it
 * back only when the object holds exactly this type.
 */
#include "codecells/PackageStatusPayload.h"

#include "platform/NotificationCenter.h"

namespace lumivarka {

void PackageStatusPayload::post() const
{
    NotificationCenter::defaultCenter().post(notifications::paperPackageStatus, QVariant::fromValue(*this));
}

std::optional<PackageStatusPayload> PackageStatusPayload::decode(const QVariant& object)
{
    if (object.metaType() != QMetaType::fromType<PackageStatusPayload>())
        return std::nullopt;
    return object.value<PackageStatusPayload>();
}

} // namespace lumivarka
