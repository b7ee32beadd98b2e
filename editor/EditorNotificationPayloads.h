#pragma once

// The payloads of the editor's notifications (EditorNotifications.h), one
// struct per notification: what it carries, how it is written into a
// notification's object and user info, and how an observer reads it back.
// Posters and observers go through these, so the keys and value types are
// decided here only.

#include "editor/EditorNotifications.h"
#include "model/ComputeLanguage.h"
#include "platform/NotificationCenter.h"

#include <optional>

namespace lumivarka::notifications {

// paperComputeRuntimeConfigurationChanged: the object is a language's raw
// value to restart that language only (anything else restarts the whole
// runtime) in every editor.
struct RuntimeConfigurationChanged {
    std::optional<ComputeLanguage> language;

    QVariant object() const;
    static RuntimeConfigurationChanged decode(const Notification& notification);
};

} // namespace lumivarka::notifications
