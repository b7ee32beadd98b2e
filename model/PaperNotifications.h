#pragma once

// Names of the in-process notifications for every open paper, and the
// user-info keys the notifications of the process carry. Posted through
// NotificationCenter; what each one carries is written and read through its
// payload struct (PaperNotificationPayloads.h). What concerns one paper only
// goes through that paper's own signals (PaperDocument.h).

#include <QString>

namespace lumivarka::notifications {

// A save the user asked for (or that closing or quitting implies).
// User info: "isSpeculative", "isClosing" (booleans).
inline const QString paperExplicitSaveSignal = QStringLiteral("paperExplicitSaveSignal");

namespace keys {
inline const QString documentID = QStringLiteral("documentID");
inline const QString isSpeculative = QStringLiteral("isSpeculative");
inline const QString isClosing = QStringLiteral("isClosing");
} // namespace keys

} // namespace lumivarka::notifications
