#pragma once

// An append-only array of plain records in chunks that double in size (up to a limit) and
// never move.
//
// The change log gains a few small records per change; with std::vector every doubling
// copies all of them and touches twice the memory, and with hundreds of thousands of
// changes the page faults of that growth cost more than the changes themselves. Here
// nothing is copied, and chunks of 2 MiB or more are offered to the kernel for huge pages,
// which turns hundreds of faults into one.
//
// Copies share their full chunks and copy only the one still being appended to (chunks stop
// doubling at a fixed size, so that one stays small): a fork or a merge into an empty
// document takes a long history's log for little more than a few pointers. Writing to an
// entry of a chunk another copy still shares copies the chunk first. A reference taken from
// a copy stays valid until the next write to that copy.

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumivarka::crdt::internal {

template <class T>
class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ChunkedVector() = default;
    ChunkedVector(ChunkedVector&&) noexcept = default;
    ChunkedVector& operator=(ChunkedVector&&) noexcept = default;
    // Shares the full chunks; the one still being appended to is copied now, so that the
    // copies go on appending without copying anything more.
    ChunkedVector(const ChunkedVector& other)
        : m_chunks(other.m_chunks)
        , m_size(other.m_size)
        , m_capacity(other.m_capacity)
    {
        if (m_size < m_capacity)
            writable(m_chunks.size() - 1);
    }
    ChunkedVector& operator=(const ChunkedVector& other)
    {
        if (this != &other)
            *this = ChunkedVector(other);
        return *this;
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Reading never copies a shared chunk; writing goes through mut().
    T& mut(std::size_t i)
    {
        const auto [k, at] = locate(i);
        return writable(k)[at];
    }
    const T& operator[](std::size_t i) const
    {
        const auto [k, at] = locate(i);
        return m_chunks[k].get()[at];
    }
    const T& back() const { return (*this)[m_size - 1]; }

    void push_back(const T& value)
    {
        if (m_size == m_capacity)
            grow();
        const auto [k, at] = locate(m_size);
        writable(k)[at] = value;
        ++m_size;
    }
    // Drops the last entry; its chunk stays for the next push_back.
    void pop_back() { --m_size; }

private:
    static constexpr int baseShift = 8;
    static constexpr std::size_t base = std::size_t{1} << baseShift;
    static constexpr std::size_t hugePage = std::size_t{2} << 20;
    // Chunks stop doubling at base << maxShift records, so that the chunk a copy takes
    // whole (see the copy constructor) stays small however long the log grows.
    static constexpr int maxShift = 7;
    static constexpr std::size_t maxChunk = base << maxShift;
    static constexpr std::size_t doubling = (base << (maxShift + 1)) - base; // records before the first full-size chunk

    struct Free {
        void operator()(T* pointer) const { std::free(pointer); }
    };

    static std::size_t chunkCapacity(std::size_t k) { return base << std::min<std::size_t>(k, maxShift); }
    static std::size_t chunkStart(std::size_t k)
    {
        return k <= maxShift ? (base << k) - base : doubling + (k - maxShift - 1) * maxChunk;
    }

    static std::pair<std::size_t, std::size_t> locate(std::size_t i)
    {
        if (i >= doubling) {
            const std::size_t rest = i - doubling;
            return {maxShift + 1 + rest / maxChunk, rest % maxChunk};
        }
        const std::size_t j = i + base;
        const int k = std::bit_width(j) - 1 - baseShift;
        return {static_cast<std::size_t>(k), j - (base << k)};
    }

    // Chunk k, copied first when a copy of this vector still shares it.
    T* writable(std::size_t k)
    {
        std::shared_ptr<T>& chunk = m_chunks[k];
        if (chunk.use_count() > 1) {
            std::shared_ptr<T> own = allocate(k);
            const std::size_t used = std::min(chunkCapacity(k), m_size > chunkStart(k) ? m_size - chunkStart(k) : 0);
            std::memcpy(own.get(), chunk.get(), used * sizeof(T));
            chunk = std::move(own);
        } else {
            // Another copy may just have let go of the chunk, from another thread: what it
            // read there must be done before this writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return chunk.get();
    }

    void grow()
    {
        m_chunks.push_back(allocate(m_chunks.size()));
        m_capacity += chunkCapacity(m_chunks.size() - 1);
    }

    static std::shared_ptr<T> allocate(std::size_t k)
    {
        std::size_t bytes = chunkCapacity(k) * sizeof(T);
        void* memory = nullptr;
        if (bytes >= hugePage) {
            bytes = (bytes + hugePage - 1) / hugePage * hugePage;
            memory = std::aligned_alloc(hugePage, bytes);
            if (memory)
                madvise(memory, bytes, MADV_HUGEPAGE); // advice only: failure changes nothing
        } else {
            memory = std::malloc(bytes);
        }
        if (!memory)
            throw std::bad_alloc();
        return std::shared_ptr<T>(static_cast<T*>(memory), Free{});
    }

    std::vector<std::shared_ptr<T>> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace lumivarka::crdt::internal
