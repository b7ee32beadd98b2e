#pragma once

// StructureEditProvider — carries out the outline's commands on the text:
// an edit of the section headings (restructure, with its own undo names) and a
// section structure added to the text (appendStructure, "Insert Structure").
// Implemented by the outline; registered on the window's
// EditorProviderRegistry. Main thread.

#include "editor/EditorCommand.h"

#include <QString>

namespace lumivarka {

class StructureEditProvider {
public:
    virtual ~StructureEditProvider() = default;
    virtual void applyStructureOp(const StructureOp& op) = 0;
    virtual void appendStructure(const QString& markdown) = 0;
};

} // namespace lumivarka
