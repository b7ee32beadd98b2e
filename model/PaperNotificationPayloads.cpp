/*
 * Reads and writes notification payloads by exact value type, so a malformed entry falls back
 * instead of being converted.
 */
#include "model/PaperNotificationPayloads.h"

#include "model/PaperNotifications.h"

namespace lumivarka::notifications {

namespace {

template <typename T>
std::optional<T> valueOf(const QVariantMap& userInfo, const QString& key)
{
    const QVariant value = userInfo.value(key);
    // No conversion takes place: the text "true" is not a bool, and a missing key's invalid
    // QVariant fails here too.
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

std::optional<QUuid> paperIDValue(const QVariant& value)
{
    // fromString() gives a null id for unreadable text, so one isNull() test covers both forms.
    const QUuid id
        = value.metaType() == QMetaType::fromType<QUuid>() ? value.toUuid() : QUuid::fromString(value.toString());
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

QVariantMap ExplicitSaveSignal::userInfo() const
{
    return {{keys::isSpeculative, isSpeculative}, {keys::isClosing, isClosing}};
}

ExplicitSaveSignal ExplicitSaveSignal::decode(const Notification& notification)
{
    return {valueOf<bool>(notification.userInfo, keys::isSpeculative).value_or(false),
        valueOf<bool>(notification.userInfo, keys::isClosing).value_or(false)};
}

} // namespace lumivarka::notifications
