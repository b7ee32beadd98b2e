/*
 * Checks the outline's rules for blocks, menu commands and drops on one shared list of heading
 * levels. No editor or text is involved: sections are indexes into that list, and commands come
 * back as StructureOp values to compare. A block is a section with the deeper ones after it, given
 * as a half-open range.
 */
#include "inspector/outline/OutlineEditing.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using OutlineEditing::DropSlot;

// 0 Intro (1), 1 Methods (1), 2 Data (2), 3 Detail (3), 4 Analysis (2), 5 Results (1)
const QList<int> levels{1, 1, 2, 3, 2, 1};

TEST(OutlineEditing, BlocksAndSiblings)
{
    // Section 1 owns 2, 3 and 4, because 5 is the next at level 1 or above. Going back from 4, the
    // walk passes the deeper 3 and finds 2.
    EXPECT_EQ(OutlineEditing::blockRange(1, levels).end, 5);
    EXPECT_EQ(OutlineEditing::blockRange(2, levels).end, 4);
    EXPECT_EQ(OutlineEditing::blockRange(5, levels).end, 6);
    EXPECT_EQ(OutlineEditing::previousSibling(4, levels), 2);
    EXPECT_EQ(OutlineEditing::previousSibling(2, levels), std::nullopt) << "the walk stops at a shallower section";
    EXPECT_EQ(OutlineEditing::previousSibling(0, levels), std::nullopt);
}

TEST(OutlineEditing, MenuOffersOnlyWhatKeepsTheOutlineSound)
{
    // Wraps a Move or SetLevel as the optional StructureOp that the table holds.
    const auto op = [](auto value) { return std::optional<StructureOp>(StructureOp{value}); };
    const struct {
        int index;
        std::optional<StructureOp> promote, demote, moveUp, moveDown;
        bool subsection;
    } cases[] = {
        {0, std::nullopt, std::nullopt, std::nullopt, op(StructureOp::Move{0, 5, 1}), true},
        {1, std::nullopt, op(StructureOp::SetLevel{1, 2}), op(StructureOp::Move{1, 0, 1}),
            op(StructureOp::Move{1, std::nullopt, 1}), true},
        {2, op(StructureOp::SetLevel{2, 1}), std::nullopt, std::nullopt, op(StructureOp::Move{2, 5, 2}), true},
        {3, op(StructureOp::SetLevel{3, 2}), std::nullopt, std::nullopt, std::nullopt, false},
        {5, std::nullopt, op(StructureOp::SetLevel{5, 2}), op(StructureOp::Move{5, 1, 1}), std::nullopt, true},
    };
    // Moving 0 down means passing the whole block of 1, hence before 5. Moving 1 down passes the
    // last block, so the target is nullopt, the end. Section 3 is at level 3 and takes no
    // subsection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const OutlineEditing::MenuCommands commands = OutlineEditing::menuCommands(c.index, levels);
        EXPECT_EQ(commands.promote, c.promote);
        EXPECT_EQ(commands.demote, c.demote);
        EXPECT_EQ(commands.moveUp, c.moveUp);
        EXPECT_EQ(commands.moveDown, c.moveDown);
        EXPECT_EQ(commands.canAddSubsection, c.subsection);
    }
}

TEST(OutlineEditing, DropSlotFollowsThePointer)
{
    const struct {
        const char* name;
        int row;
        QPointF position;
        int dragged;
        std::optional<DropSlot> slot;
    } cases[] = {
        {"upper part of a row drops above it", 0, {8, 5}, 5, DropSlot{0, 1}},
        {"lower part drops below it, at most one level deeper than the section above", 0, {60, 20}, 5, DropSlot{1, 2}},
        {"right below its own block at its own level changes nothing", 5, {8, 5}, 1, std::nullopt},
        {"one level deeper there is a real move", 5, {18, 5}, 1, DropSlot{5, 2}},
        {"into its own block is refused", 3, {8, 5}, 1, std::nullopt},
        {"below the last row goes to the end", 5, {8, 20}, 0, DropSlot{6, 1}},
        {"a level beyond three is held at three", 3, {200, 20}, 0, DropSlot{4, 3}},
    };
    // The y coordinate picks the gap above or below the row, x the level. Dragging 1 (block 1 to
    // 5) to gap 5 at level 1 is no move, while gap 3 lies inside the block.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutlineEditing::dropSlot(c.row, c.position, c.dragged, levels), c.slot);
    }
    // A slot equal to the section count, 6, has no section to stand before and becomes nullopt.
    EXPECT_EQ(OutlineEditing::dropMove(0, DropSlot{6, 1}, 6), (StructureOp{StructureOp::Move{0, std::nullopt, 1}}));
    EXPECT_EQ(OutlineEditing::dropMove(5, DropSlot{0, 1}, 6), (StructureOp{StructureOp::Move{5, 0, 1}}));
}

} // namespace
} // namespace lumivarka
