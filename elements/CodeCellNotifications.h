#pragma once

// Names of the notifications about one code cell that the cell's own view
// observes. What the cell's view asks of its editor (run, edit, remove,
// script links, the package drawer, the data files…) goes through
// editor/ElementRequest.h. The object is the cell's text attachment.

#include <QString>

namespace lumivarka::notifications {

// The cell's run state or stored output changed.
inline const QString paperCodeOutputChanged = QStringLiteral("paperCodeOutputChanged");
// A run or a script handler replaced the cell's source from its linked file;
// the attachment already holds the new source.
inline const QString paperCodeSourceReplaced = QStringLiteral("paperCodeSourceReplaced");

} // namespace lumivarka::notifications
