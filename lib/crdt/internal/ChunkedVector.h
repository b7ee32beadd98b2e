#pragma once

// An append-only array of plain records in chunks that double in size and never move.
//
// The change log gains a few small records per change; with std::vector every doubling
// copies all of them and touches twice the memory, and with hundreds of thousands of
// changes the page faults of that growth cost more than the changes themselves. Here
// nothing is copied, and chunks of 2 MiB or more are offered to the kernel for huge pages,
// which turns hundreds of faults into one.

#include <sys/mman.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace lumivarka::crdt::internal {

template <class T>
class ChunkedVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ChunkedVector() = default;
    ChunkedVector(ChunkedVector&&) noexcept = default;
    ChunkedVector& operator=(ChunkedVector&&) noexcept = default;
    ChunkedVector(const ChunkedVector& other) { *this = other; }
    ChunkedVector& operator=(const ChunkedVector& other)
    {
        if (this == &other)
            return *this;
        m_chunks.clear();
        m_size = 0;
        m_capacity = 0;
        for (std::size_t k = 0; k < other.m_chunks.size() && m_size < other.m_size; ++k) {
            grow();
            const std::size_t count = std::min(chunkCapacity(k), other.m_size - m_size);
            std::memcpy(m_chunks[k].get(), other.m_chunks[k].get(), count * sizeof(T));
            m_size += count;
        }
        return *this;
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T& operator[](std::size_t i)
    {
        const std::size_t j = i + base;
        const int k = std::bit_width(j) - 1 - baseShift;
        return m_chunks[static_cast<std::size_t>(k)].get()[j - (base << k)];
    }
    const T& operator[](std::size_t i) const { return const_cast<ChunkedVector&>(*this)[i]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    void push_back(const T& value)
    {
        if (m_size == m_capacity)
            grow();
        (*this)[m_size++] = value;
    }

private:
    static constexpr int baseShift = 8;
    static constexpr std::size_t base = std::size_t{1} << baseShift;
    static constexpr std::size_t hugePage = std::size_t{2} << 20;

    struct Free {
        void operator()(T* pointer) const { std::free(pointer); }
    };

    static std::size_t chunkCapacity(std::size_t k) { return base << k; }

    void grow()
    {
        const std::size_t k = m_chunks.size();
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
        m_chunks.emplace_back(static_cast<T*>(memory));
        m_capacity += chunkCapacity(k);
    }

    std::vector<std::unique_ptr<T, Free>> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace lumivarka::crdt::internal
