#pragma once

// Names of the in-process notifications that the editor posts or handles
// beside those of model/PaperNotifications.h, and their user-info keys.

#include <QString>

namespace lumivarka::notifications {

// The editor's editable state changed; object: the text view. Element
// containers switch their own editing with it.
inline const QString paperEditableChanged = QStringLiteral("paperEditableChanged");
// An element's container view hands the keyboard back to the text (an arrow
// at the edge of its editor, Escape in a table); object: the container view.
inline const QString paperElementExitRequested = QStringLiteral("paperElementExitRequested");
// The compute runtime's configuration changed. Object: a language's raw value
// ("python", "r", "latex") to restart that language only; anything else
// restarts the whole runtime. User info: "documentID" (optional; without it,
// or with a value that is no UUID, every editor acts).
inline const QString paperComputeRuntimeConfigurationChanged
    = QStringLiteral("paperComputeRuntimeConfigurationChanged");

} // namespace lumivarka::notifications
