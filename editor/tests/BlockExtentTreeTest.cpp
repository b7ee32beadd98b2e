// The block extents against a plain array doing the same edits: sums,
// lookups by y and the first guess must agree after every step.

#include "editor/internal/BlockExtentTree.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

using namespace lumivarka;
using Extent = BlockExtentTree::Extent;

namespace {

// Walks the array once, keeping running sums, and asks the tree the same questions at each block.
// A fatal assertion only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well.
void expectSame(const BlockExtentTree& tree, const std::vector<Extent>& model)
{
    ASSERT_EQ(tree.size(), int(model.size()));
    double offset = 0;
    double widest = 0;
    int estimated = 0;
    // Starts at the size, which is also the tree's answer when no block is a guess.
    int firstGuess = int(model.size());
    for (int i = 0; i < int(model.size()); ++i) {
        ASSERT_EQ(tree.at(i), model[size_t(i)]) << i;
        ASSERT_DOUBLE_EQ(tree.offsetOf(i), offset) << i;
        const double extent = model[size_t(i)].gap + model[size_t(i)].height;
        // A block without extent holds no y, so a lookup at its start would land on a later block.
        if (extent > 0) {
            // Inside the block's own extent, at its start and just before its end.
            EXPECT_EQ(tree.indexAt(offset), i);
            EXPECT_EQ(tree.indexAt(offset + extent * 0.999), i);
        }
        offset += extent;
        widest = std::max(widest, model[size_t(i)].width);
        if (model[size_t(i)].estimated) {
            ++estimated;
            firstGuess = std::min(firstGuess, i);
        }
    }
    EXPECT_DOUBLE_EQ(tree.totalHeight(), offset);
    EXPECT_DOUBLE_EQ(tree.maximumWidth(), widest);
    EXPECT_EQ(tree.estimatedCount(), estimated);
    EXPECT_EQ(tree.firstEstimatedFrom(0), firstGuess);
    // Below the last block the answer is the size, above the first it is 0; for an empty tree
    // these are the same.
    EXPECT_EQ(tree.indexAt(offset + 1), int(model.size()));
    EXPECT_EQ(tree.indexAt(-5), 0);
}

TEST(BlockExtentTree, FollowsEditsAnywhereLikeAnArray)
{
    // The fixed seed makes a failing step repeatable.
    std::mt19937 random(7);
    const auto randomExtent = [&] {
        // Gaps are whole numbers and heights end in a quarter, so the sums stay exact in a double.
        // The lookup at a block's very start depends on that: a rounding error could put it in the
        // block before.
        return Extent{.gap = double(random() % 3) * 4,
            .height = double(random() % 40) + 0.25,
            .width = double(random() % 700),
            .estimated = random() % 4 == 0};
    };
    std::vector<Extent> model(300);
    for (Extent& extent : model)
        extent = randomExtent();
    BlockExtentTree tree;
    tree.assign(model);
    ASSERT_NO_FATAL_FAILURE(expectSame(tree, model));

    for (int step = 0; step < 200; ++step) {
        const int size = int(model.size());
        switch (random() % 3) {
        case 0: {
            // One past the last block is allowed, which appends.
            const int at = int(random() % (size + 1));
            std::vector<Extent> added(random() % 5 + 1);
            for (Extent& extent : added)
                extent = randomExtent();
            tree.insert(at, added);
            model.insert(model.begin() + at, added.begin(), added.end());
            break;
        }
        case 1: {
            // An empty array has no block to pick, and the remainder by zero below would be
            // undefined.
            if (size == 0)
                break;
            const int at = int(random() % size);
            // Takes zero to three blocks, cut off at the end: at 9 of 10 blocks at most one goes.
            // Erasing zero blocks must change nothing.
            const int count = std::min(int(random() % 4), size - at);
            tree.erase(at, count);
            model.erase(model.begin() + at, model.begin() + at + count);
            break;
        }
        default: {
            if (size == 0)
                break;
            const int at = int(random() % size);
            const Extent extent = randomExtent();
            tree.set(at, extent);
            model[size_t(at)] = extent;
        }
        }
        // Comparing everything after every step ties a failure to the edit that caused it.
        ASSERT_NO_FATAL_FAILURE(expectSame(tree, model)) << "after step " << step;
    }
}

TEST(BlockExtentTree, FindsTheFirstGuessFromAnyBlock)
{
    std::vector<Extent> model(50, Extent{.height = 10});
    for (const int guessed : {3, 17, 18, 49})
        model[size_t(guessed)].estimated = true;
    BlockExtentTree tree;
    tree.assign(model);
    // The search includes its starting block, so 18 finds 18 while 4 runs on to 17. Starting at
    // 50, past the last block, gives the size.
    const struct {
        int from;
        int found;
    } cases[] = {{0, 3}, {3, 3}, {4, 17}, {18, 18}, {19, 49}, {49, 49}, {50, 50}};
    for (const auto& test : cases)
        EXPECT_EQ(tree.firstEstimatedFrom(test.from), test.found) << "from " << test.from;

    // Emptying the tree must leave no stale sums or guesses behind; 0 is now the size.
    tree.erase(0, 50);
    EXPECT_EQ(tree.size(), 0);
    EXPECT_EQ(tree.firstEstimatedFrom(0), 0);
    EXPECT_EQ(tree.totalHeight(), 0);
}

} // namespace
