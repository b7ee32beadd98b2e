/*
 * Packs package messages into a notification's object and userInfo map, and unpacks them on the
 * receiving side. Each decode() checks the stored type before it reads, so a notification with a
 * foreign object gives nothing instead of a half-filled message. The requests carry the paper's ID
 * in userInfo, apart from the object.
 */
#include "codecells/PackageManagerMessages.h"

#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
#include "platform/RawEnum.h"

namespace lumivarka::notifications {

namespace {

// The type must match exactly: value<T>() alone would turn a foreign object into a
// default-constructed T, which looks like a real message.
template <typename T>
std::optional<T> objectOf(const Notification& notification)
{
    if (notification.object.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return notification.object.value<T>();
}

std::optional<QString> textObject(const Notification& notification)
{
    if (notification.object.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return notification.object.toString();
}

QVariantMap paperInfo(const std::optional<QUuid>& documentID)
{
    // Without an ID the key is left out altogether, so no null ID travels.
    if (!documentID.has_value())
        return {};
    return {{keys::documentID, QVariant::fromValue(*documentID)}};
}

} // namespace

QVariant PackageStatusPayload::object() const
{
    return QVariant::fromValue(*this);
}

std::optional<PackageStatusPayload> PackageStatusPayload::decode(const Notification& notification)
{
    return objectOf<PackageStatusPayload>(notification);
}

QVariantMap InstallPackagesRequest::userInfo() const
{
    return paperInfo(documentID);
}

std::optional<InstallPackagesRequest> InstallPackagesRequest::decode(const Notification& notification)
{
    // Only the language is required; a request without a paper ID still decodes.
    const std::optional<QString> language = textObject(notification);
    if (!language.has_value())
        return std::nullopt;
    return InstallPackagesRequest{*language, paperIDValue(notification.userInfo.value(keys::documentID))};
}

QVariant InstallDeclaredRequirementsRequest::object() const
{
    return QVariant::fromValue(project);
}

QVariantMap InstallDeclaredRequirementsRequest::userInfo() const
{
    return paperInfo(documentID);
}

std::optional<InstallDeclaredRequirementsRequest> InstallDeclaredRequirementsRequest::decode(
    const Notification& notification)
{
    // Both the paper and the project are required here: one without the other gives no request.
    const std::optional<QUuid> paper = paperIDValue(notification.userInfo.value(keys::documentID));
    std::optional<PythonProject> project = objectOf<PythonProject>(notification);
    if (!paper.has_value() || !project.has_value())
        return std::nullopt;
    return InstallDeclaredRequirementsRequest{std::move(*project), *paper};
}

} // namespace lumivarka::notifications
