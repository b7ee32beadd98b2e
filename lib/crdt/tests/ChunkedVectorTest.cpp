// Copies of the change log's chunked arrays share their chunks until written: every write,
// in the middle or appended at the end, must stay in the copy it was made to.

#include "crdt/internal/ChunkedVector.h"
#include "crdt/internal/HugeBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

using lumivarka::crdt::internal::ChunkedVector;
namespace hugeBlocks = lumivarka::crdt::internal::hugeBlocks;

namespace {

// A record the size of a change record: its full-size chunks are pieces of a huge page,
// which do not divide evenly into records.
struct Wide {
    std::uint64_t value = 0;
    std::uint64_t rest[6] = {};
};

template <class T>
T recordOf(std::uint64_t value)
{
    if constexpr (std::is_same_v<T, Wide>)
        return Wide{value, {value, value, value, value, value, ~value}};
    else
        return value;
}

template <class T>
std::uint64_t valueOf(const T& record)
{
    if constexpr (std::is_same_v<T, Wide>) {
        EXPECT_EQ(record.rest[5], ~record.value);
        return record.value;
    } else {
        return record;
    }
}

template <class T>
ChunkedVector<T> filled(std::size_t size)
{
    ChunkedVector<T> out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(recordOf<T>(i));
    return out;
}

template <class T>
void expectHolds(const ChunkedVector<T>& vector, const std::vector<std::uint64_t>& expected)
{
    ASSERT_EQ(vector.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(valueOf(vector[i]), expected[i]) << "at " << i;
}

template <class T>
void checkCopiesApart(std::size_t size)
{
    ChunkedVector<T> original = filled<T>(size);
    std::vector<std::uint64_t> expectedOriginal(size);
    for (std::size_t i = 0; i < size; ++i)
        expectedOriginal[i] = i;

    const std::vector<std::uint64_t> start = expectedOriginal;
    ChunkedVector<T> copy = original;
    ChunkedVector<T> copyOfCopy = copy;
    std::vector<std::uint64_t> expectedCopy = expectedOriginal;
    if (size > 0) {
        copy.mut(0) = recordOf<T>(1000);
        copy.mut(size - 1) = recordOf<T>(1001);
        expectedCopy[0] = 1000;
        expectedCopy[size - 1] = 1001;
    }
    for (std::uint64_t extra = 0; extra < 300; ++extra) {
        copy.push_back(recordOf<T>(2000 + extra));
        expectedCopy.push_back(2000 + extra);
    }
    original.push_back(recordOf<T>(7));
    expectedOriginal.push_back(7);
    if (size > 1) {
        original.mut(size / 2) = recordOf<T>(9);
        expectedOriginal[size / 2] = 9;
    }

    SCOPED_TRACE(size);
    expectHolds(original, expectedOriginal);
    expectHolds(copy, expectedCopy);
    // The third copy still holds what all three started from.
    expectHolds(copyOfCopy, start);
}

TEST(CrdtChunkedVector, CopiesNeverSeeEachOthersWrites)
{
    // Sizes at and around chunk boundaries (chunks of 256, 512, 1024, ... records, then all
    // of 32768 from record 65280 on).
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 767u, 768u, 5000u, 65279u, 65280u, 65281u, 98048u, 100000u})
        checkCopiesApart<std::uint64_t>(size);
}

TEST(CrdtChunkedVector, CopiesOfWideRecordsInHugeChunksNeverSeeEachOthersWrites)
{
    // Doubling chunks up to record 16128 (the last of 8192 records, under a quarter of a huge
    // page), then chunks of a piece of one: 9362 records of 56 bytes, with bytes left over at
    // each chunk's end.
    constexpr std::size_t doubling = 16128;
    constexpr std::size_t full = hugeBlocks::pieceBytes / sizeof(Wide);
    for (std::size_t size : {std::size_t{8063}, std::size_t{8064}, doubling - 1, doubling, doubling + 1,
             doubling + full - 1, doubling + full, doubling + full + 1, doubling + 2 * full + 17})
        checkCopiesApart<Wide>(size);
}

// Appending goes on where the last record went, also after records were dropped from the
// end (back across a chunk's start, too), after copies were made at either point, and after
// a copy was assigned over the vector.
template <class T>
void checkDropsAndCopies(std::size_t size, std::size_t dropped)
{
    SCOPED_TRACE(::testing::Message() << size << " less " << dropped);
    ChunkedVector<T> vector = filled<T>(size);
    std::vector<std::uint64_t> expected(size);
    for (std::size_t i = 0; i < size; ++i)
        expected[i] = i;
    for (std::size_t i = 0; i < dropped; ++i) {
        vector.pop_back();
        expected.pop_back();
    }
    ChunkedVector<T> copy = vector;
    std::vector<std::uint64_t> expectedCopy = expected;
    for (std::uint64_t i = 0; i < 600; ++i) {
        vector.push_back(recordOf<T>(5000 + i));
        expected.push_back(5000 + i);
        if (i % 3 == 0) {
            copy.push_back(recordOf<T>(9000 + i));
            expectedCopy.push_back(9000 + i);
        }
    }
    ChunkedVector<T> assigned = filled<T>(3);
    assigned = copy;
    assigned.push_back(recordOf<T>(1));
    std::vector<std::uint64_t> expectedAssigned = expectedCopy;
    expectedAssigned.push_back(1);
    copy.push_back(recordOf<T>(2));
    expectedCopy.push_back(2);
    ChunkedVector<T> moved = std::move(vector);
    moved.push_back(recordOf<T>(3));
    expected.push_back(3);

    expectHolds(moved, expected);
    expectHolds(copy, expectedCopy);
    expectHolds(assigned, expectedAssigned);
}

TEST(CrdtChunkedVector, AppendingAfterDropsCopiesAndMoves)
{
    struct Row {
        std::size_t size;
        std::size_t dropped;
    };
    for (const Row& row : {Row{0, 0}, Row{1, 1}, Row{256, 0}, Row{256, 1}, Row{257, 1}, Row{257, 2}, Row{300, 44},
             Row{768, 0}, Row{769, 3}})
        checkDropsAndCopies<std::uint64_t>(row.size, row.dropped);
    constexpr std::size_t doubling = 16128;
    for (const Row& row : {Row{doubling, 0}, Row{doubling + 1, 1}, Row{doubling + 1, 2}, Row{doubling + 5, 300}})
        checkDropsAndCopies<Wide>(row.size, row.dropped);
}

template <class T>
void checkAdjacent(std::size_t size)
{
    SCOPED_TRACE(size);
    const ChunkedVector<T> vector = filled<T>(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto [entry, next] = vector.adjacent(i);
        ASSERT_EQ(entry, &vector[i]) << "at " << i;
        ASSERT_EQ(next, i + 1 < size ? &vector[i + 1] : nullptr) << "at " << i;
    }
}

TEST(CrdtChunkedVector, AdjacentEntriesAcrossChunkBoundaries)
{
    // The last entry of each chunk has its neighbour at the start of the next one.
    for (std::size_t size : {1u, 2u, 256u, 257u, 768u, 769u, 65280u, 65281u, 98048u, 98049u})
        checkAdjacent<std::uint64_t>(size);
    constexpr std::size_t doubling = 16128;
    constexpr std::size_t full = hugeBlocks::pieceBytes / sizeof(Wide);
    for (std::size_t size : {doubling, doubling + 1, doubling + full, doubling + full + 1})
        checkAdjacent<Wide>(size);
}

TEST(CrdtChunkedVector, LogsShareTheBlocksTheirChunksArePiecesOf)
{
    // Four logs of one full-size chunk each fill one block between them; given back, the
    // block goes too.
    constexpr std::size_t doubling = 16128;
    const std::size_t inUseBefore = hugeBlocks::bytesInUse();
    {
        std::vector<ChunkedVector<Wide>> logs(hugeBlocks::piecesPerBlock);
        for (ChunkedVector<Wide>& log : logs) {
            for (std::size_t i = 0; i <= doubling; ++i)
                log.push_back(recordOf<Wide>(i));
        }
        EXPECT_LE(hugeBlocks::bytesInUse(), inUseBefore + hugeBlocks::blockBytes);
        for (ChunkedVector<Wide>& log : logs)
            EXPECT_EQ(valueOf(log[doubling]), doubling);
    }
    EXPECT_EQ(hugeBlocks::bytesInUse(), inUseBefore);
}

TEST(CrdtHugeBlocks, BlocksAreAlignedWritableAndKeptForReuseUpToTheBound)
{
    // Take more than the bound, write every block whole, give them all back: the pool keeps
    // the bound's worth and no more, and hands kept blocks out again.
    const std::size_t keptBefore = hugeBlocks::keptCount();
    const std::size_t inUseBefore = hugeBlocks::bytesInUse();
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < hugeBlocks::keptLimit + 3; ++i) {
        void* block = hugeBlocks::take();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % hugeBlocks::blockBytes, 0u);
        std::memset(block, static_cast<int>(i), hugeBlocks::blockBytes);
        blocks.push_back(block);
    }
    EXPECT_EQ(hugeBlocks::bytesInUse(), inUseBefore + blocks.size() * hugeBlocks::blockBytes);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[hugeBlocks::blockBytes - 1], static_cast<unsigned char>(i));
    for (void* block : blocks)
        hugeBlocks::give(block);
    EXPECT_EQ(hugeBlocks::keptCount(), hugeBlocks::keptLimit);
    EXPECT_EQ(hugeBlocks::bytesInUse(), inUseBefore);

    void* again = hugeBlocks::take();
    EXPECT_EQ(hugeBlocks::keptCount(), hugeBlocks::keptLimit - 1);
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end());
    hugeBlocks::give(again);
    EXPECT_GE(hugeBlocks::keptCount(), keptBefore);
}

TEST(CrdtHugeBlocks, BlocksAskedForZeroedAreZeroAlsoWhenReused)
{
    // A block written all over and kept comes back zero, as one mapped afresh does.
    void* dirty = hugeBlocks::take();
    std::memset(dirty, 0xA5, hugeBlocks::blockBytes);
    hugeBlocks::give(dirty);
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < hugeBlocks::keptLimit + 1; ++i) {
        auto* block = static_cast<unsigned char*>(hugeBlocks::takeZeroed());
        EXPECT_EQ(
            std::count(block, block + hugeBlocks::blockBytes, 0), static_cast<std::ptrdiff_t>(hugeBlocks::blockBytes));
        blocks.push_back(block);
    }
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), dirty), blocks.end());
    for (void* block : blocks)
        hugeBlocks::give(block);
}

TEST(CrdtHugeBlocks, PiecesShareBlocksAndAreTakenAgainBeforeANewBlock)
{
    // Two blocks' worth of pieces and one more, each written whole: they lie apart, aligned,
    // three blocks in use at most. A piece given back in the middle is the next one taken; when every
    // piece is back, so are the blocks.
    const std::size_t inUseBefore = hugeBlocks::bytesInUse();
    std::vector<void*> pieces;
    for (std::size_t i = 0; i < 2 * hugeBlocks::piecesPerBlock + 1; ++i) {
        void* piece = hugeBlocks::takePiece();
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % hugeBlocks::pieceBytes, 0u);
        std::memset(piece, static_cast<int>(i), hugeBlocks::pieceBytes);
        pieces.push_back(piece);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char*>(pieces[i])[0], static_cast<unsigned char>(i));
        EXPECT_EQ(static_cast<unsigned char*>(pieces[i])[hugeBlocks::pieceBytes - 1], static_cast<unsigned char>(i));
    }
    EXPECT_LE(hugeBlocks::bytesInUse(), inUseBefore + 3 * hugeBlocks::blockBytes);

    void* middle = pieces[5];
    hugeBlocks::givePiece(middle);
    EXPECT_EQ(hugeBlocks::takePiece(), middle);
    for (void* piece : pieces)
        hugeBlocks::givePiece(piece);
    EXPECT_EQ(hugeBlocks::bytesInUse(), inUseBefore);
}

} // namespace
