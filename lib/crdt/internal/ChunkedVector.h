#pragma once

// An append-only array of plain records in chunks that double in size (up to a limit) and
// never move.
//
// The change log gains a few small records per change; with std::vector every doubling
// copies all of them and touches twice the memory, and with hundreds of thousands of
// changes the page faults of that growth cost more than the changes themselves. Here
// nothing is copied, and once the chunks stop doubling, records of 16 bytes or more go in
// chunks of a quarter of a huge page each, pieces of blocks that every such array shares
// (HugeBlocks.h): hundreds of faults become one for four chunks, and no array leaves most of
// a huge page cleared and unused behind its last record.
//
// Copies share their full chunks and copy only the one still being appended to (chunks stop
// growing at a fixed size, so that one stays small): a fork or a merge into an empty
// document takes a long history's log for little more than a few pointers. Writing to an
// entry of a chunk another copy still shares copies the chunk first. A reference taken from
// a copy stays valid until the next write to that copy.

#include "crdt/internal/HugeBlocks.h"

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
    ChunkedVector(ChunkedVector&& other) noexcept
        : m_chunks(std::move(other.m_chunks))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_tail(std::exchange(other.m_tail, nullptr))
        , m_tailEnd(std::exchange(other.m_tailEnd, nullptr))
    {
        other.m_chunks.clear();
    }
    ChunkedVector& operator=(ChunkedVector&& other) noexcept
    {
        if (this != &other) {
            m_chunks = std::move(other.m_chunks);
            other.m_chunks.clear();
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_tail = std::exchange(other.m_tail, nullptr);
            m_tailEnd = std::exchange(other.m_tailEnd, nullptr);
        }
        return *this;
    }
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
    // Entries i and i + 1 (null past the end), located once where they share a chunk.
    std::pair<const T*, const T*> adjacent(std::size_t i) const
    {
        const auto [k, at] = locate(i);
        const T* entry = m_chunks[k].get() + at;
        if (i + 1 >= m_size)
            return {entry, nullptr};
        return {entry, at + 1 < chunkCapacity(k) ? entry + 1 : m_chunks[k + 1].get()};
    }

    void push_back(const T& value)
    {
        if (m_tail != m_tailEnd) {
            *m_tail++ = value;
            ++m_size;
            return;
        }
        if (m_size == m_capacity)
            grow();
        const auto [k, at] = locate(m_size);
        T* chunk = writable(k);
        chunk[at] = value;
        ++m_size;
        // The rest of this chunk, which this copy alone holds now, takes the next records.
        m_tail = chunk + at + 1;
        m_tailEnd = chunk + chunkCapacity(k);
    }
    // Drops the last entry; its chunk stays for the next push_back.
    void pop_back()
    {
        --m_size;
        m_tail = m_tailEnd = nullptr;
    }

private:
    static constexpr int baseShift = 8;
    static constexpr std::size_t base = std::size_t{1} << baseShift;
    // Records of 16 bytes or more go, past the doubling chunks, in pieces of huge pages (a
    // long log's chunks then take a quarter of a page fault and share a TLB entry each), as
    // soon as a doubling chunk would pass a piece: the last chunk never holds much more than
    // what comes before it.
    static constexpr bool huge = sizeof(T) >= 16;
    static constexpr int doublings()
    {
        int shift = 7;
        if (huge) {
            while (shift > 0 && (base << shift) * sizeof(T) > hugeBlocks::pieceBytes)
                --shift;
        }
        return shift;
    }
    // Chunks stop doubling at base << maxShift records, so that the chunk a copy takes
    // whole (see the copy constructor) stays small however long the log grows.
    static constexpr int maxShift = doublings();
    static constexpr std::size_t doubling = (base << (maxShift + 1)) - base; // records before the first full-size chunk
    static constexpr std::size_t fullChunk = huge ? hugeBlocks::pieceBytes / sizeof(T) : base << maxShift;

    struct Free {
        bool piece = false;
        void operator()(T* pointer) const
        {
            if (piece)
                hugeBlocks::givePiece(pointer);
            else
                std::free(pointer);
        }
    };

    static std::size_t chunkCapacity(std::size_t k) { return k <= maxShift ? base << k : fullChunk; }
    static std::size_t chunkStart(std::size_t k)
    {
        return k <= maxShift ? (base << k) - base : doubling + (k - maxShift - 1) * fullChunk;
    }

    static std::pair<std::size_t, std::size_t> locate(std::size_t i)
    {
        if (i >= doubling) {
            const std::size_t rest = i - doubling;
            return {maxShift + 1 + rest / fullChunk, rest % fullChunk};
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
            // A copy's own chunk is allocated as the C library's memory: only what is copied
            // into it is touched, and a fork or merge does not fault in whole huge pages.
            std::shared_ptr<T> own = allocate(k, false);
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

    static std::shared_ptr<T> allocate(std::size_t k, bool mayBeHuge = true)
    {
        if (huge && k > maxShift && mayBeHuge)
            return std::shared_ptr<T>(static_cast<T*>(hugeBlocks::takePiece()), Free{true});
        void* memory = std::malloc(chunkCapacity(k) * sizeof(T));
        if (!memory)
            throw std::bad_alloc();
        return std::shared_ptr<T>(static_cast<T*>(memory), Free{false});
    }

    std::vector<std::shared_ptr<T>> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    // Where the next record goes and the end of its chunk, while that chunk is the one
    // appended to last and no other copy holds it (a copy takes its own of the chunk being
    // appended to, so appending goes on here unchecked); both null when not known.
    T* m_tail = nullptr;
    T* m_tailEnd = nullptr;
};

} // namespace lumivarka::crdt::internal
