#pragma once

// Change hash -> change index, as open-addressing tables. The hashes live in the
// document's own list; a slot holds the index and 32 bits of the hash, so that probing and
// growing never have to look the full hashes up, and an insertion allocates nothing.
//
// A long history's table is far larger than the processor's caches, and the hashes of new
// changes fall all over it: inserted one by one, each would cost a miss. So new entries go
// into a small table of recent ones, which stays in cache. When it is full it becomes the
// older of two such tables and a new one starts; the entries the older one held before are
// left for the main table, which takes them only once a lookup needs it: a few thousand at
// a time in the main table's order. Lookups mostly ask for
// recent changes (the dependencies of what is received, the heads handed in), so a document
// that only types and exchanges its latest changes never builds the main table at all, and
// every copy of a long history is spared its memory. A hash's first slot is where its 32
// bits fall in the table's range (the table is in hash order, but for the runs of probing),
// so that such a batch, and growing, write the main table front to back. A main table of a
// long history is held in huge-page blocks (HugeBlocks.h): looking hashes up all over it then
// misses no TLB entry.

#include "crdt/Types.h"
#include "crdt/internal/ChunkedVector.h"
#include "crdt/internal/HugeBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace lumivarka::crdt::internal {

class ChangeIndex {
public:
    using Hashes = ChunkedVector<ChangeHash>;

    // `hashes` holds every hash inserted so far, at its index.
    std::optional<std::uint32_t> find(const ChangeHash& hash, const Hashes& hashes) const
    {
        const std::uint32_t tag = tagOf(hash);
        if (auto found = m_recent.find(tag, hash, hashes))
            return found;
        if (auto found = m_older.find(tag, hash, hashes))
            return found;
        fillMain(hashes);
        return m_main.find(tag, hash, hashes);
    }
    bool contains(const ChangeHash& hash, const Hashes& hashes) const { return find(hash, hashes).has_value(); }

    // Room for `count` changes in all, once the main table is built, without growing again.
    void reserve(std::size_t count) { m_reserved = std::max(m_reserved, count); }

    // Fetches the memory that inserting `hash` next writes to, ahead of the insertion.
    void prefetch(const ChangeHash& hash) const { m_recent.prefetch(tagOf(hash)); }

    // Indices are inserted in order, from 0: `index` is the number inserted before, and
    // hashes[index] == hash.
    void insert(const ChangeHash& hash, std::uint32_t index, const Hashes&)
    {
        if (m_recent.count() == recentLimit) {
            std::swap(m_older, m_recent);
            m_recent.clear();
            m_olderFrom = m_recentFrom;
            m_recentFrom = index;
        }
        m_recent.reserve(m_recent.count() + 1);
        m_recent.place({index + 1, tagOf(hash)});
    }

private:
    struct Slot {
        std::uint32_t index = 0; // change index + 1; 0 is empty
        std::uint32_t tag = 0; // the hash's first 32 bits: uniform, since hashes are SHA-256
    };

    static std::uint32_t tagOf(const ChangeHash& hash)
    {
        std::uint32_t tag;
        std::memcpy(&tag, hash.bytes.data(), sizeof tag);
        return tag;
    }

    // Open addressing with linear probing, at most half full.
    class Table {
    public:
        Table() = default;
        Table(const Table& other)
            : m_count(other.m_count)
        {
            if (other.m_size > 0) {
                // A copy (a fork, a merge into an empty document) is left in the C library's
                // memory, where it faults in no more than it copies.
                allocate(other.m_size, false, false);
                std::memcpy(static_cast<void*>(m_slots), other.m_slots, m_size * sizeof(Slot));
            }
        }
        Table(Table&& other) noexcept
            : m_slots(std::exchange(other.m_slots, nullptr))
            , m_size(std::exchange(other.m_size, 0))
            , m_count(std::exchange(other.m_count, 0))
            , m_inBlocks(std::exchange(other.m_inBlocks, false))
        {
        }
        Table& operator=(Table other) noexcept
        {
            std::swap(m_slots, other.m_slots);
            std::swap(m_size, other.m_size);
            std::swap(m_count, other.m_count);
            std::swap(m_inBlocks, other.m_inBlocks);
            return *this;
        }
        ~Table() { release(m_slots, m_size, m_inBlocks); }

        std::size_t count() const { return m_count; }
        std::size_t size() const { return m_size; }
        const Slot& operator[](std::size_t i) const { return m_slots[i]; }

        std::optional<std::uint32_t> find(std::uint32_t tag, const ChangeHash& hash, const Hashes& hashes) const
        {
            if (m_count == 0)
                return std::nullopt;
            const std::size_t mask = m_size - 1;
            for (std::size_t i = home(tag);; i = (i + 1) & mask) {
                const Slot slot = m_slots[i];
                if (slot.index == 0)
                    return std::nullopt;
                if (slot.tag == tag && hashes[slot.index - 1] == hash)
                    return slot.index - 1;
            }
        }

        // Room for `count` entries without growing again.
        void reserve(std::size_t count)
        {
            std::size_t size = m_size == 0 ? 64 : m_size;
            while (count * 2 > size)
                size *= 2;
            if (size > m_size)
                rehashTo(size);
        }

        void prefetch(std::uint32_t tag) const
        {
            if (m_size > 0)
                __builtin_prefetch(&m_slots[home(tag)], 1);
        }

        // Needs room (reserve).
        void place(Slot slot)
        {
            const std::size_t mask = m_size - 1;
            std::size_t i = home(slot.tag);
            while (m_slots[i].index != 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
            ++m_count;
        }

        // Empties the table and keeps its room.
        void clear()
        {
            if (m_count > 0)
                std::memset(static_cast<void*>(m_slots), 0, m_size * sizeof(Slot));
            m_count = 0;
        }

    private:
        // Tables of a huge page and more take whole blocks; a table of half of one does too,
        // as it soon grows into it.
        static constexpr std::size_t blockSlots = hugeBlocks::blockBytes / sizeof(Slot);
        static constexpr std::size_t smallestInBlocks = blockSlots / 2;

        std::size_t home(std::uint32_t tag) const
        {
            return static_cast<std::size_t>((std::uint64_t{tag} * m_size) >> 32);
        }

        static std::size_t blocksFor(std::size_t size) { return (size + blockSlots - 1) / blockSlots; }

        // Slots for a table of `size` (a power of two) in place of the current ones, which the
        // caller has taken: empty, or left as they come for a copy to fill; a large table in
        // huge-page blocks unless told otherwise. Empty slots come zeroed from the system
        // where it has just mapped them, rather than written over once more: a growing
        // index's new table is the larger part of what it writes.
        void allocate(std::size_t size, bool empty = true, bool mayUseBlocks = true)
        {
            const bool inBlocks = mayUseBlocks && size >= smallestInBlocks;
            void* slots = nullptr;
            if (inBlocks)
                slots = empty ? hugeBlocks::takeZeroed(blocksFor(size)) : hugeBlocks::take(blocksFor(size));
            else
                slots = empty ? std::calloc(size, sizeof(Slot)) : std::malloc(size * sizeof(Slot));
            if (!slots)
                throw std::bad_alloc();
            m_slots = static_cast<Slot*>(slots);
            m_size = size;
            m_inBlocks = inBlocks;
        }

        static void release(Slot* slots, std::size_t size, bool inBlocks)
        {
            if (!slots)
                return;
            if (inBlocks)
                hugeBlocks::give(slots, blocksFor(size));
            else
                std::free(slots);
        }

        void rehashTo(std::size_t size)
        {
            Slot* old = m_slots;
            const std::size_t oldSize = m_size;
            const bool oldInBlocks = m_inBlocks;
            allocate(size);
            m_count = 0;
            for (std::size_t i = 0; i < oldSize; ++i) {
                if (old[i].index != 0)
                    place(old[i]);
            }
            release(old, oldSize, oldInBlocks);
        }

        Slot* m_slots = nullptr;
        std::size_t m_size = 0;
        std::size_t m_count = 0;
        bool m_inBlocks = false;
    };

    // Entries in a recent table, at most (its table stays within 32 KiB).
    static constexpr std::size_t recentLimit = 2048;

    // Gives the main table the entries the recent tables have let go of since it last did.
    void fillMain(const Hashes& hashes) const
    {
        if (m_mainTo == m_olderFrom)
            return;
        m_main.reserve(std::max<std::size_t>(m_olderFrom, m_reserved));
        Slot waiting[recentLimit];
        while (m_mainTo < m_olderFrom) {
            const std::size_t n = std::min<std::size_t>(recentLimit, m_olderFrom - m_mainTo);
            for (std::size_t i = 0; i < n; ++i) {
                const auto index = static_cast<std::uint32_t>(m_mainTo + i);
                waiting[i] = {index + 1, tagOf(hashes[index])};
            }
            std::sort(waiting, waiting + n, [](const Slot& a, const Slot& b) { return a.tag < b.tag; });
            for (std::size_t i = 0; i < n; ++i)
                m_main.place(waiting[i]);
            m_mainTo += static_cast<std::uint32_t>(n);
        }
    }

    // The main table holds the entries of indices below m_mainTo; the recent one those from
    // m_recentFrom on, and the older one those from m_olderFrom up to m_recentFrom (the
    // recent table's before it last started over: the changes just before are asked for as
    // often as those just after). The main table takes those between when a lookup needs it.
    mutable Table m_main;
    mutable std::uint32_t m_mainTo = 0;
    std::uint32_t m_olderFrom = 0;
    std::uint32_t m_recentFrom = 0;
    std::size_t m_reserved = 0;
    Table m_recent;
    Table m_older;
};

} // namespace lumivarka::crdt::internal
