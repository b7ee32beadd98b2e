#include "crdt/internal/HugeBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace lumivarka::crdt::internal::hugeBlocks {

namespace {

// A block that pieces are taken from, with a bit for each piece in use.
struct Slab {
    std::uintptr_t block = 0;
    std::uint8_t used = 0;
};
constexpr std::uint8_t allPieces = (1u << piecesPerBlock) - 1;

// Trivially destructible, so that documents destroyed late at exit still find it: the list
// of slabs is made on first use and never freed.
struct Kept {
    std::mutex mutex;
    std::array<void*, keptLimit> blocks{};
    std::size_t count = 0;
    std::vector<Slab>* slabs = nullptr;
};

constinit Kept kept;
constinit std::atomic<std::size_t> blocksInUse{0};

void* mapAligned(std::size_t count)
{
    // A block more, so that an aligned run lies within; the rest is unmapped again.
    const std::size_t bytes = count * blockBytes;
    const std::size_t span = bytes + blockBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + blockBytes - 1) & ~(std::uintptr_t{blockBytes} - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    auto* block = reinterpret_cast<void*>(aligned);
    madvise(block, bytes, MADV_HUGEPAGE); // advice only: failure changes nothing
    return block;
}

// `count` blocks, and whether they were kept ones (else they are mapped afresh, all zero).
std::pair<void*, bool> takeBlocks(std::size_t count)
{
    void* block = nullptr;
    if (count == 1) {
        const std::lock_guard lock(kept.mutex);
        if (kept.count > 0)
            block = kept.blocks[--kept.count];
    }
    const bool reused = block != nullptr;
    if (!block)
        block = mapAligned(count);
    blocksInUse.fetch_add(count, std::memory_order_relaxed);
    return {block, reused};
}

} // namespace

void* take(std::size_t count)
{
    return takeBlocks(count).first;
}

void* takeZeroed(std::size_t count)
{
    const auto [block, reused] = takeBlocks(count);
    if (reused)
        std::memset(block, 0, count * blockBytes);
    return block;
}

void give(void* block, std::size_t count) noexcept
{
    if (!block)
        return;
    blocksInUse.fetch_sub(count, std::memory_order_relaxed);
    if (count == 1) {
        const std::lock_guard lock(kept.mutex);
        if (kept.count < keptLimit) {
            kept.blocks[kept.count++] = block;
            return;
        }
    }
    munmap(block, count * blockBytes);
}

void* takePiece()
{
    {
        const std::lock_guard lock(kept.mutex);
        if (!kept.slabs)
            kept.slabs = new std::vector<Slab>();
        // The first slab with a piece free: pieces given back are taken again before a block
        // is filled further, which keeps the blocks that are partly used few.
        for (Slab& slab : *kept.slabs) {
            if (slab.used == allPieces)
                continue;
            const int piece = std::countr_one(slab.used);
            slab.used = static_cast<std::uint8_t>(slab.used | (1u << piece));
            return reinterpret_cast<void*>(slab.block + static_cast<std::size_t>(piece) * pieceBytes);
        }
    }
    void* block = take();
    try {
        const std::lock_guard lock(kept.mutex);
        kept.slabs->push_back({reinterpret_cast<std::uintptr_t>(block), 1});
    } catch (...) {
        give(block);
        throw;
    }
    return block;
}

void givePiece(void* piece) noexcept
{
    if (!piece)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(piece);
    const std::uintptr_t block = address & ~(std::uintptr_t{blockBytes} - 1);
    const auto bit = static_cast<unsigned>((address - block) / pieceBytes);
    {
        const std::lock_guard lock(kept.mutex);
        if (!kept.slabs)
            return;
        std::vector<Slab>& slabs = *kept.slabs;
        auto slab = std::find_if(slabs.begin(), slabs.end(), [&](const Slab& s) { return s.block == block; });
        if (slab == slabs.end())
            return;
        slab->used = static_cast<std::uint8_t>(slab->used & ~(1u << bit));
        if (slab->used != 0)
            return;
        *slab = slabs.back();
        slabs.pop_back();
    }
    // Its last piece: the block goes back as any other.
    give(reinterpret_cast<void*>(block));
}

std::size_t keptCount() noexcept
{
    const std::lock_guard lock(kept.mutex);
    return kept.count;
}

std::size_t bytesInUse() noexcept
{
    return blocksInUse.load(std::memory_order_relaxed) * blockBytes;
}

} // namespace lumivarka::crdt::internal::hugeBlocks
