/*
 * Works out structure from a flat list of heading levels, in which a section's subsections are the
 * deeper entries right after it. Menu moves and drops both rest on blockRange, so a section is
 * treated as one with its subsections. Nothing is changed here; callers get operations to send.
 * Apart from the dragged index in dropSlot, indexes are not checked and must be valid.
 */
#include "inspector/outline/OutlineEditing.h"

#include <cmath>

namespace lumivarka::OutlineEditing {

namespace {
constexpr double upperDropZone = 14;
constexpr double contentInset = 8;
constexpr double levelIndent = 10;
} // namespace

Block blockRange(int index, const QList<int>& levels)
{
    // With levels 1, 2, 3, 2 the block of index 1 is [1, 3): the 3 belongs to it, the next 2 ends
    // it.
    int end = index + 1;
    while (end < levels.size() && levels[end] > levels[index])
        ++end;
    return {index, end};
}

std::optional<int> previousSibling(int index, const QList<int>& levels)
{
    for (int i = index - 1; i >= 0; --i) {
        if (levels[i] == levels[index])
            return i;
        if (levels[i] < levels[index])
            return std::nullopt;
    }
    return std::nullopt;
}

MenuCommands menuCommands(int index, const QList<int>& levels)
{
    MenuCommands commands;
    const int level = levels[index];
    // A heading may be one level deeper than the one before it, to level 3 at most; the first has
    // no parent and stays at 1.
    const int deepest = index == 0 ? 1 : std::min(levels[index - 1] + 1, 3);
    if (level >= 2)
        commands.promote = StructureOp{StructureOp::SetLevel{index, level - 1}};
    if (level < 3 && deepest >= level + 1)
        commands.demote = StructureOp{StructureOp::SetLevel{index, level + 1}};
    commands.canAddSubsection = level < 3;
    if (const std::optional<int> sibling = previousSibling(index, levels))
        commands.moveUp = StructureOp{StructureOp::Move{index, *sibling, level}};
    const int end = blockRange(index, levels).end;
    if (end < levels.size() && levels[end] == level) {
        // Moving down means landing before whatever follows the next sibling's block, or at the
        // end if nothing does.
        const int after = blockRange(end, levels).end;
        commands.moveDown
            = StructureOp{StructureOp::Move{index, after < levels.size() ? std::optional(after) : std::nullopt, level}};
    }
    return commands;
}

std::optional<DropSlot> dropSlot(int row, QPointF position, int dragged, const QList<int>& levels)
{
    if (dragged < 0 || dragged >= levels.size())
        return std::nullopt;
    const Block block = blockRange(dragged, levels);
    const int gap = position.y() < upperDropZone ? row : row + 1;
    int above = gap - 1;
    // The block leaves its place with the drag, so its own sections cannot be the parent; the one
    // before it sets the depth.
    if (above >= block.index && above < block.end)
        above = dragged - 1;
    const int deepest = above < 0 || above >= levels.size() ? 1 : std::min(levels[above] + 1, 3);
    // Halves round away from zero, as std::round does.
    const int pointerLevel = int(std::round((position.x() - contentInset) / levelIndent)) + 1;
    const int level = std::max(1, std::min(pointerLevel, deepest));
    if (block.index < gap && gap < block.end)
        return std::nullopt;
    // The same place at another level is still a change and passes.
    if ((gap == block.index || gap == block.end) && level == levels[dragged])
        return std::nullopt;
    return DropSlot{gap, level};
}

StructureOp dropMove(int dragged, DropSlot slot, int sectionCount)
{
    return {StructureOp::Move{dragged, slot.gap < sectionCount ? std::optional(slot.gap) : std::nullopt, slot.level}};
}

} // namespace lumivarka::OutlineEditing
