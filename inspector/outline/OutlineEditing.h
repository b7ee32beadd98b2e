#pragma once

// What the outline list may do with its sections, from their levels alone:
// the block a section heads, its previous sibling, the moves its menu offers
// and where a dragged section would land for a pointer position.
//
// Pure functions of their arguments; any thread.

#include "editor/EditorCommand.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace lumivarka::OutlineEditing {

// The section and its subsections: [index, end).
struct Block {
    int index = 0;
    int end = 0;
};
Block blockRange(int index, const QList<int>& levels);

// The nearest earlier section of the same level, not past a shallower one.
std::optional<int> previousSibling(int index, const QList<int>& levels);

// The section menu's commands for the section at `index`; nothing where the
// menu shows the command disabled.
struct MenuCommands {
    std::optional<StructureOp> promote;
    std::optional<StructureOp> demote;
    bool canAddSubsection = false;
    std::optional<StructureOp> moveUp;
    std::optional<StructureOp> moveDown;
};
MenuCommands menuCommands(int index, const QList<int>& levels);

// Where a drop lands: before section `gap` (the end when it equals the
// number of sections) at heading level `level`.
struct DropSlot {
    int gap = 0;
    int level = 1;
    friend bool operator==(const DropSlot&, const DropSlot&) = default;
};
// Rows are `rowHeight`-independent: the upper 14 points of a row drop above
// it, and each level indents the pointer's level by 10 points from 8 in.
// Nothing for a drop into the dragged block or where nothing would change.
std::optional<DropSlot> dropSlot(int row, QPointF position, int dragged, const QList<int>& levels);

// The move a drop sends.
StructureOp dropMove(int dragged, DropSlot slot, int sectionCount);

} // namespace lumivarka::OutlineEditing
