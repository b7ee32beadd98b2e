#include "crdt/internal/HugeBlocks.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace lumivarka::crdt::internal::hugeBlocks {

namespace {

// Trivially destructible, so that documents destroyed late at exit still find it.
struct Kept {
    std::mutex mutex;
    std::array<void*, keptLimit> blocks{};
    std::size_t count = 0;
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

} // namespace

void* take(std::size_t count)
{
    void* block = nullptr;
    if (count == 1) {
        const std::lock_guard lock(kept.mutex);
        if (kept.count > 0)
            block = kept.blocks[--kept.count];
    }
    if (!block)
        block = mapAligned(count);
    blocksInUse.fetch_add(count, std::memory_order_relaxed);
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
