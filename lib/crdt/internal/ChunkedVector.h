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
        chunks_.clear();
        size_ = 0;
        capacity_ = 0;
        for (std::size_t k = 0; k < other.chunks_.size() && size_ < other.size_; ++k) {
            grow();
            const std::size_t count = std::min(chunkCapacity(k), other.size_ - size_);
            std::memcpy(chunks_[k].get(), other.chunks_[k].get(), count * sizeof(T));
            size_ += count;
        }
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i)
    {
        const std::size_t j = i + base;
        const int k = std::bit_width(j) - 1 - baseShift;
        return chunks_[static_cast<std::size_t>(k)].get()[j - (base << k)];
    }
    const T& operator[](std::size_t i) const { return const_cast<ChunkedVector&>(*this)[i]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void push_back(const T& value)
    {
        if (size_ == capacity_)
            grow();
        (*this)[size_++] = value;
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
        const std::size_t k = chunks_.size();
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
        chunks_.emplace_back(static_cast<T*>(memory));
        capacity_ += chunkCapacity(k);
    }

    std::vector<std::unique_ptr<T, Free>> chunks_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace lumivarka::crdt::internal
