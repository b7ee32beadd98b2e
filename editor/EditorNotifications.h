#pragma once

// Names of the in-process notifications that the editor posts or handles
// beside those of model/PaperNotifications.h, and their user-info keys. What
// each one carries is written and read through its payload struct
// (EditorNotificationPayloads.h).

#include "richtext/TextAttachment.h"

#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

namespace lumivarka::notifications {

// The compute runtime's configuration changed. Object: a language's raw value
// ("python", "r", "latex") to restart that language only; anything else
// restarts the whole runtime. User info: "documentID" (optional; without it,
// or with a value that is no UUID, every editor acts).
inline const QString paperComputeRuntimeConfigurationChanged
    = QStringLiteral("paperComputeRuntimeConfigurationChanged");

} // namespace lumivarka::notifications

namespace lumivarka {

// The object of an element notification: the element's text attachment, and
// back; none when the object is something else.
inline QVariant elementNotificationObject(const std::shared_ptr<TextAttachment>& attachment)
{
    return QVariant::fromValue(attachment);
}

inline std::shared_ptr<TextAttachment> elementNotificationAttachment(const QVariant& object)
{
    if (object.metaType() != QMetaType::fromType<std::shared_ptr<TextAttachment>>())
        return nullptr;
    return object.value<std::shared_ptr<TextAttachment>>();
}

} // namespace lumivarka
