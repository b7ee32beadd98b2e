/*
 * Carries an optional language through a notification's object; no language travels as an invalid
 * QVariant, which decodes to no language again.
 */
#include "editor/EditorNotificationPayloads.h"

#include "platform/RawEnum.h"

namespace lumivarka::notifications {

QVariant RuntimeConfigurationChanged::object() const
{
    return language.has_value() ? QVariant(rawValue(*language)) : QVariant();
}

RuntimeConfigurationChanged RuntimeConfigurationChanged::decode(const Notification& notification)
{
    RuntimeConfigurationChanged change;
    // Tests the exact type because toString() would also turn a number into text.
    if (notification.object.metaType() == QMetaType::fromType<QString>())
        change.language = enumFromRawValue<ComputeLanguage>(notification.object.toString());
    return change;
}

} // namespace lumivarka::notifications
