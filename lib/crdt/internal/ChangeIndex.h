#pragma once

// Change hash -> change index, as an open-addressing table. The hashes live in the
// document's own list; a slot holds the index and 32 bits of the hash, so that probing and
// growing never have to look the full hashes up, and an insertion allocates nothing.

#include "crdt/Types.h"
#include "crdt/internal/ChunkedVector.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace lumivarka::crdt::internal {

class ChangeIndex {
public:
    using Hashes = ChunkedVector<ChangeHash>;

    std::optional<std::uint32_t> find(const ChangeHash& hash, const Hashes& hashes) const
    {
        if (m_slots.empty())
            return std::nullopt;
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            const Slot slot = m_slots[i];
            if (slot.index == 0)
                return std::nullopt;
            if (slot.tag == tag && hashes[slot.index - 1] == hash)
                return slot.index - 1;
        }
    }
    bool contains(const ChangeHash& hash, const Hashes& hashes) const { return find(hash, hashes).has_value(); }

    // Room for `count` changes in all without growing again.
    void reserve(std::size_t count)
    {
        std::size_t size = m_slots.empty() ? 64 : m_slots.size();
        while (count * 2 > size)
            size *= 2;
        if (size > m_slots.size())
            rehashTo(size);
    }

    // `index` must be new, and hashes[index] == hash.
    void insert(const ChangeHash& hash, std::uint32_t index, const Hashes&)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash();
        place({index + 1, tagOf(hash)});
        ++m_count;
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

    void place(Slot slot)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = slot.tag & mask;
        while (m_slots[i].index != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void rehash() { rehashTo(m_slots.empty() ? 64 : m_slots.size() * 2); }

    void rehashTo(std::size_t size)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(size, Slot{});
        for (const Slot& slot : old) {
            if (slot.index != 0)
                place(slot);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

} // namespace lumivarka::crdt::internal
