// The index from item id to the leaf holding it: ranges that continue one another in one
// leaf share an entry, as far as an entry's length reaches, and ranges moved to another leaf
// are found there while the rest stays where it was.

#include "crdt/internal/IdIndex.h"

#include <gtest/gtest.h>

#include <cstdint>

using lumivarka::crdt::internal::IdIndex;
using lumivarka::crdt::internal::Ref;

namespace {

Ref id(std::uint64_t counter, std::uint32_t actor = 0)
{
    return Ref{counter, actor};
}

TEST(CrdtIdIndex, RangesThatReachPastAnEntrysLengthAreFoundWhole)
{
    // Two runs of one leaf, each nearly as long as an entry may be: together they do not
    // fit in one entry, and every id of both is still found.
    constexpr std::uint64_t longest = UINT32_MAX;
    IdIndex index;
    index.add(id(1), longest - 1, 7);
    index.add(id(longest), longest - 1, 7);
    index.add(id(2 * longest - 1), 5, 7);
    for (const std::uint64_t counter :
        {std::uint64_t{1}, longest - 1, longest, longest + 1, 2 * longest - 2, 2 * longest - 1, 2 * longest + 3}) {
        SCOPED_TRACE(counter);
        EXPECT_EQ(index.find(id(counter)), 7u);
    }
    EXPECT_EQ(index.find(id(2 * longest + 4)), IdIndex::none);
    EXPECT_EQ(index.find(id(0)), IdIndex::none);
    EXPECT_TRUE(index.covers(id(1), 2 * longest + 3));
    EXPECT_FALSE(index.covers(id(1), 2 * longest + 4));

    // A piece across the two moved elsewhere, and back.
    index.assign(id(longest - 10), 20, 9);
    EXPECT_EQ(index.find(id(longest - 11)), 7u);
    EXPECT_EQ(index.find(id(longest - 10)), 9u);
    EXPECT_EQ(index.find(id(longest + 9)), 9u);
    EXPECT_EQ(index.find(id(longest + 10)), 7u);
    EXPECT_TRUE(index.covers(id(1), 2 * longest + 3));
    index.assign(id(longest - 10), 20, 7);
    EXPECT_EQ(index.find(id(longest)), 7u);
    EXPECT_TRUE(index.covers(id(1), 2 * longest + 3));
}

TEST(CrdtIdIndex, IdsOfSeveralActorsAndLeavesAreFoundWhereTheyWereLastPut)
{
    IdIndex index;
    // Actor 1's ids in runs of 3 over leaves 0..9 in turn, actor 0's in one run.
    for (std::uint32_t k = 0; k < 200; ++k)
        index.add(id(1 + 3 * k, 1), 3, k % 10);
    index.add(id(1, 0), 600, 4);
    // A leaf split moves every other run of actor 1 to leaf 20.
    for (std::uint32_t k = 0; k < 200; k += 2)
        index.assign(id(1 + 3 * k, 1), 3, 20);
    for (std::uint32_t k = 0; k < 200; ++k) {
        for (std::uint64_t offset = 0; offset < 3; ++offset)
            ASSERT_EQ(index.find(id(1 + 3 * k + offset, 1)), k % 2 == 0 ? 20u : k % 10) << k;
    }
    EXPECT_EQ(index.find(id(601, 1)), IdIndex::none);
    EXPECT_EQ(index.find(id(600, 0)), 4u);
    EXPECT_EQ(index.find(id(601, 0)), IdIndex::none);
    EXPECT_EQ(index.find(id(1, 2)), IdIndex::none);
    EXPECT_TRUE(index.covers(id(1, 1), 600));
}

} // namespace
