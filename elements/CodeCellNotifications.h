#pragma once

// Names of the notifications about one code cell that the cell's own view
// observes, and of the package and data file requests its menu posts. The
// requests the editor handles (run, edit, remove, script links…) are named in
// editor/EditorNotifications.h and model/PaperNotifications.h. The object is
// the cell's text attachment unless said otherwise.

#include <QString>

namespace lumivarka::notifications {

// The cell's run state or stored output changed.
inline const QString paperCodeOutputChanged = QStringLiteral("paperCodeOutputChanged");
// A run or a script handler replaced the cell's source from its linked file;
// the attachment already holds the new source.
inline const QString paperCodeSourceReplaced = QStringLiteral("paperCodeSourceReplaced");
// Object: a language's raw name. User info: "documentID" when known.
inline const QString paperOpenPackageManager = QStringLiteral("paperOpenPackageManager");
// No object. User info: "documentID" when known.
inline const QString paperOpenDataFiles = QStringLiteral("paperOpenDataFiles");

} // namespace lumivarka::notifications
