#pragma once

// Names of the in-process notifications that travel between a paper, its
// editors, its window and the element views, and the user-info keys they carry.
// Posted through NotificationCenter; the object is the paper's id or the
// element the notification is about, and every observer checks that it is its own.
// What each one carries is written and read through its payload struct
// (PaperNotificationPayloads.h).

#include <QString>

namespace lumivarka::notifications {

// Every editor of the paper writes its pending text into the document at once.
// User info: "documentID" (the settings id of the paper).
inline const QString paperFlushPendingEdits = QStringLiteral("paperFlushPendingEdits");
// A save the user asked for (or that closing or quitting implies).
// User info: "isSpeculative", "isClosing" (booleans).
inline const QString paperExplicitSaveSignal = QStringLiteral("paperExplicitSaveSignal");

namespace keys {
inline const QString documentID = QStringLiteral("documentID");
inline const QString isSpeculative = QStringLiteral("isSpeculative");
inline const QString isClosing = QStringLiteral("isClosing");
} // namespace keys

} // namespace lumivarka::notifications
