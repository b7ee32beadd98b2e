// Copies of the change log's chunked arrays share their chunks until written: every write,
// in the middle or appended at the end, must stay in the copy it was made to.

#include "crdt/internal/ChunkedVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using lumivarka::crdt::internal::ChunkedVector;

namespace {

ChunkedVector<std::uint64_t> filled(std::size_t size)
{
    ChunkedVector<std::uint64_t> out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(i);
    return out;
}

void expectHolds(const ChunkedVector<std::uint64_t>& vector, const std::vector<std::uint64_t>& expected)
{
    ASSERT_EQ(vector.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(vector[i], expected[i]) << "at " << i;
}

TEST(CrdtChunkedVector, CopiesNeverSeeEachOthersWrites)
{
    // Sizes at and around chunk boundaries (chunks of 256, 512, 1024, ... records, then all
    // of 32768 from record 65280 on).
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 767u, 768u, 5000u, 65279u, 65280u, 65281u, 98048u, 100000u}) {
        ChunkedVector<std::uint64_t> original = filled(size);
        std::vector<std::uint64_t> expectedOriginal(size);
        for (std::size_t i = 0; i < size; ++i)
            expectedOriginal[i] = i;

        const std::vector<std::uint64_t> start = expectedOriginal;
        ChunkedVector<std::uint64_t> copy = original;
        ChunkedVector<std::uint64_t> copyOfCopy = copy;
        std::vector<std::uint64_t> expectedCopy = expectedOriginal;
        if (size > 0) {
            copy.mut(0) = 1000;
            copy.mut(size - 1) = 1001;
            expectedCopy[0] = 1000;
            expectedCopy[size - 1] = 1001;
        }
        for (std::uint64_t extra = 0; extra < 300; ++extra) {
            copy.push_back(2000 + extra);
            expectedCopy.push_back(2000 + extra);
        }
        original.push_back(7);
        expectedOriginal.push_back(7);
        if (size > 1) {
            original.mut(size / 2) = 9;
            expectedOriginal[size / 2] = 9;
        }

        SCOPED_TRACE(size);
        expectHolds(original, expectedOriginal);
        expectHolds(copy, expectedCopy);
        // The third copy still holds what all three started from.
        expectHolds(copyOfCopy, start);
    }
}

} // namespace
