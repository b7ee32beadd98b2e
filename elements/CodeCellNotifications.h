#pragma once

// Names of the package and data file requests a code cell's menu posts. The
// requests the editor handles (run, edit, remove, script links…) are named in
// editor/EditorNotifications.h and model/PaperNotifications.h; what changes on
// the cell reaches its view through its editor (editor/CodeCellChanges.h).

#include <QString>

namespace lumivarka::notifications {

// Object: a language's raw name. User info: "documentID" when known.
inline const QString paperOpenPackageManager = QStringLiteral("paperOpenPackageManager");
// No object. User info: "documentID" when known.
inline const QString paperOpenDataFiles = QStringLiteral("paperOpenDataFiles");

} // namespace lumivarka::notifications
