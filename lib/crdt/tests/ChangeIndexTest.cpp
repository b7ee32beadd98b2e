// The index from change hash to change: every hash inserted is found under its own index,
// across the batches in which recent entries move to the main table and the main table's
// growth into huge-page blocks, and a hash never inserted is not found.

#include "crdt/internal/ChangeIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

using lumivarka::crdt::ChangeHash;
using lumivarka::crdt::internal::ChangeIndex;

namespace {

ChangeIndex::Hashes randomHashes(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    ChangeIndex::Hashes out;
    for (std::size_t i = 0; i < count; ++i) {
        ChangeHash hash;
        for (auto& byte : hash.bytes)
            byte = static_cast<std::uint8_t>(rng());
        out.push_back(hash);
    }
    return out;
}

void expectIndexes(const ChangeIndex& index, const ChangeIndex::Hashes& hashes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(index.find(hashes[i], hashes), std::optional<std::uint32_t>(static_cast<std::uint32_t>(i)))
            << "change " << i;
    const ChangeIndex::Hashes absent = randomHashes(200, 99);
    for (std::size_t i = 0; i < absent.size(); ++i)
        ASSERT_FALSE(index.contains(absent[i], hashes)) << "absent " << i;
}

TEST(CrdtChangeIndex, FindsEveryInsertedHashAndNoOther)
{
    struct Case {
        const char* name;
        std::size_t count;
        bool reserveFirst; // as a load does, sized for all at once
        // Hashes that share their first 32 bits with the one before, so that they probe past
        // each other.
        bool sharedTags;
        // Lookups of an earlier hash every so many insertions, as received batches make; 0 for
        // none until all are in, which leaves the main table to take them all at once.
        std::size_t lookupEvery = 997;
    };
    const Case cases[] = {
        {"empty", 0, false, false},
        {"one", 1, false, false},
        {"all recent", 2047, false, false},
        {"recent full", 2048, false, false},
        {"first batch moved", 2049, false, false},
        {"several batches", 9000, false, false},
        {"main table in blocks", 70'000, false, false},
        {"reserved up front", 70'000, true, false},
        {"tags shared", 5000, false, true},
        {"looked up only at the end", 9000, false, false, 0},
        {"looked up often", 9000, false, false, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeIndex::Hashes hashes = randomHashes(c.count, 7);
        if (c.sharedTags) {
            for (std::size_t i = 1; i < c.count; i += 2)
                std::copy_n(hashes[i - 1].bytes.begin(), 4, hashes.mut(i).bytes.begin());
        }
        ChangeIndex index;
        if (c.reserveFirst)
            index.reserve(c.count);
        // Interleaved lookups, as received batches make between insertions.
        for (std::size_t i = 0; i < c.count; ++i) {
            index.insert(hashes[i], static_cast<std::uint32_t>(i), hashes);
            if (c.lookupEvery > 0 && i % c.lookupEvery == 0) {
                ASSERT_EQ(
                    index.find(hashes[i / 2], hashes), std::optional<std::uint32_t>(static_cast<std::uint32_t>(i / 2)));
            }
        }
        expectIndexes(index, hashes, c.count);
        // A copy finds the same, and goes on apart from the original.
        ChangeIndex copy = index;
        expectIndexes(copy, hashes, c.count);
        ChangeIndex::Hashes more = hashes;
        const ChangeIndex::Hashes extra = randomHashes(3000, 8);
        for (std::size_t i = 0; i < extra.size(); ++i) {
            more.push_back(extra[i]);
            copy.insert(extra[i], static_cast<std::uint32_t>(c.count + i), more);
        }
        expectIndexes(copy, more, more.size());
        EXPECT_FALSE(index.contains(extra[0], more));
    }
}

} // namespace
