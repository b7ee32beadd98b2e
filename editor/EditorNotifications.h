#pragma once

// Names of the in-process notifications that the editor posts or handles
// beside those of model/PaperNotifications.h, and their user-info keys. What
// each one carries is written and read through its payload struct
// (EditorNotificationPayloads.h).

#include <QString>

namespace lumivarka::notifications {

// The compute runtime's configuration changed for every paper (the
// interpreters this computer runs, the managed runtimes). Object: a
// language's raw value ("python", "r", "latex") to restart that language
// only; anything else restarts the whole runtime. A change of one paper's
// runtime goes to that paper's editor instead
// (MarkdownTextViewCoordinator::runtimeConfigurationChanged()).
inline const QString paperComputeRuntimeConfigurationChanged
    = QStringLiteral("paperComputeRuntimeConfigurationChanged");

} // namespace lumivarka::notifications
