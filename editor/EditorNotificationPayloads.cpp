#include "editor/EditorNotificationPayloads.h"

#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
#include "platform/RawEnum.h"

namespace lumivarka::notifications {

QVariant RuntimeConfigurationChanged::object() const
{
    return language.has_value() ? QVariant(rawValue(*language)) : QVariant();
}

QVariantMap RuntimeConfigurationChanged::userInfo() const
{
    if (!documentID.has_value())
        return {};
    return {{keys::documentID, QVariant::fromValue(*documentID)}};
}

RuntimeConfigurationChanged RuntimeConfigurationChanged::decode(const Notification& notification)
{
    RuntimeConfigurationChanged change;
    if (notification.object.metaType() == QMetaType::fromType<QString>())
        change.language = enumFromRawValue<ComputeLanguage>(notification.object.toString());
    change.documentID = paperIDValue(notification.userInfo.value(keys::documentID));
    return change;
}

std::optional<ElementNotice> ElementNotice::decode(const Notification& notification)
{
    std::shared_ptr<TextAttachment> attachment = elementNotificationAttachment(notification.object);
    if (attachment == nullptr)
        return std::nullopt;
    return ElementNotice{std::move(attachment)};
}

} // namespace lumivarka::notifications
