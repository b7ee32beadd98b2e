#pragma once

// Where the items of a sequence live, by id: for each actor, its counter ranges in
// ascending order, each with a target (the number of the RunTree leaf holding those items).
// An entry takes 16 bytes: a long paper's index holds one for about every run of its text.
//
// Per actor the ranges sit in blocks of at most `blockCapacity` entries plus a list of
// each block's first counter, so a lookup is two binary searches and changing a range in
// the middle (a leaf split moves runs to a new leaf) shifts the entries of one block, not
// all of them. New ids of an actor almost always come after all of its earlier ones,
// which appends to the last block.

#include "crdt/internal/Ref.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivarka::crdt::internal {

class IdIndex {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    // Ids first.counter .. + count (count < 2^32), none of them in the index yet, live in
    // `target`.
    void add(Ref first, std::uint64_t count, std::uint32_t target)
    {
        Actor& actor = actorFor(first.actor);
        const Entry entry{first.counter, static_cast<std::uint32_t>(count), target};
        if (actor.blocks.empty()) {
            actor.blocks.push_back({entry});
            actor.firsts.push_back(entry.start);
            return;
        }
        std::vector<Entry>& last = actor.blocks.back();
        if (entry.start >= last.back().end()) {
            if (last.back().end() == entry.start && last.back().target == target && joins(last.back(), entry)) {
                last.back().length += entry.length;
                return;
            }
            if (last.size() < blockCapacity) {
                last.push_back(entry);
                return;
            }
            actor.blocks.push_back(fullBlock());
            actor.blocks.back().push_back(entry);
            actor.firsts.push_back(entry.start);
            return;
        }
        // Before the actor's latest ids: only when items of one actor reach a sequence out
        // of counter order, which replaying a history never does.
        const Slot at = slotAfter(actor, entry.start);
        std::vector<Entry>& block = actor.blocks[at.block];
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(at.index), entry);
        actor.firsts[at.block] = block.front().start;
        splitIfFull(actor, at.block);
    }

    // Ids first.counter .. + count, all in the index, now live in `target`.
    void assign(Ref first, std::uint64_t count, std::uint32_t target)
    {
        if (first.actor >= m_byActor.size())
            return;
        Actor& actor = m_byActor[first.actor];
        std::uint64_t start = first.counter;
        const std::uint64_t end = start + count;
        while (start < end) {
            const auto at = locate(actor, start);
            if (!at)
                return;
            std::vector<Entry>& block = actor.blocks[at->block];
            const Entry entry = block[at->index];
            if (start >= entry.end())
                return;
            const std::uint64_t pieceEnd = std::min(entry.end(), end);
            if (entry.target != target) {
                // The entry becomes up to three: its part before, the moved piece, its part after.
                Entry pieces[3];
                std::size_t pieceCount = 0;
                if (entry.start < start)
                    pieces[pieceCount++] = {entry.start, static_cast<std::uint32_t>(start - entry.start), entry.target};
                std::size_t moved = pieceCount;
                pieces[pieceCount++] = {start, static_cast<std::uint32_t>(pieceEnd - start), target};
                if (pieceEnd < entry.end())
                    pieces[pieceCount++] = {pieceEnd, static_cast<std::uint32_t>(entry.end() - pieceEnd), entry.target};
                auto position = block.begin() + static_cast<std::ptrdiff_t>(at->index);
                *position = pieces[0];
                block.insert(position + 1, pieces + 1, pieces + pieceCount);
                moved += at->index;
                // Neighbours in the same block that continue the moved piece join it.
                if (moved + 1 < block.size() && block[moved].end() == block[moved + 1].start
                    && block[moved + 1].target == target && joins(block[moved], block[moved + 1])) {
                    block[moved].length += block[moved + 1].length;
                    block.erase(block.begin() + static_cast<std::ptrdiff_t>(moved) + 1);
                }
                if (moved > 0 && block[moved - 1].end() == block[moved].start && block[moved - 1].target == target
                    && joins(block[moved - 1], block[moved])) {
                    block[moved - 1].length += block[moved].length;
                    block.erase(block.begin() + static_cast<std::ptrdiff_t>(moved));
                }
                actor.firsts[at->block] = block.front().start;
                splitIfFull(actor, at->block);
            }
            start = pieceEnd;
        }
    }

    // The target of `item`; `none` when it is not in the index.
    std::uint32_t find(Ref item) const
    {
        if (item.actor >= m_byActor.size())
            return none;
        const Actor& actor = m_byActor[item.actor];
        const auto at = locate(actor, item.counter);
        if (!at)
            return none;
        const Entry& entry = actor.blocks[at->block][at->index];
        return item.counter < entry.end() ? entry.target : none;
    }

    // True when every id first.counter .. + count is in the index.
    bool covers(Ref first, std::uint64_t count) const
    {
        if (first.actor >= m_byActor.size())
            return false;
        const Actor& actor = m_byActor[first.actor];
        const auto at = locate(actor, first.counter);
        if (!at)
            return false;
        std::uint64_t start = first.counter;
        const std::uint64_t end = start + count;
        for (std::size_t b = at->block, i = at->index; b < actor.blocks.size(); ++b, i = 0) {
            for (; i < actor.blocks[b].size(); ++i) {
                const Entry& entry = actor.blocks[b][i];
                if (entry.start > start || start >= entry.end())
                    return false;
                start = entry.end();
                if (start >= end)
                    return true;
            }
        }
        return false;
    }

    // Calls visit(first, count, target) for every range in the index: by actor, each actor's
    // in ascending order of ids.
    template <class Visit>
    void forEachRange(Visit&& visit) const
    {
        for (std::size_t actor = 0; actor < m_byActor.size(); ++actor) {
            for (const std::vector<Entry>& block : m_byActor[actor].blocks) {
                for (const Entry& entry : block)
                    visit(
                        Ref{entry.start, static_cast<std::uint32_t>(actor)}, std::uint64_t{entry.length}, entry.target);
            }
        }
    }

private:
    static constexpr std::size_t blockCapacity = 64;

    struct Entry {
        std::uint64_t start = 0;
        std::uint32_t length = 0;
        std::uint32_t target = none;

        std::uint64_t end() const { return start + length; }
    };
    static_assert(sizeof(Entry) == 16);

    // An empty block with room for all it takes before it is split (a split of an entry adds
    // up to two to a full block). An actor's first block grows as it fills: most sequences
    // hold few ids of most actors. Past it, each block is allocated once.
    static std::vector<Entry> fullBlock()
    {
        std::vector<Entry> block;
        block.reserve(blockCapacity + 2);
        return block;
    }

    // Whether `b`, right after `a`, makes one entry with it.
    static bool joins(const Entry& a, const Entry& b) { return b.length <= UINT32_MAX - a.length; }
    struct Actor {
        std::vector<std::uint64_t> firsts; // each block's first start
        std::vector<std::vector<Entry>> blocks; // never empty
    };
    struct Slot {
        std::size_t block = 0;
        std::size_t index = 0;
    };

    Actor& actorFor(std::uint32_t actor)
    {
        if (actor >= m_byActor.size())
            m_byActor.resize(actor + 1);
        return m_byActor[actor];
    }

    // The entry with the greatest start at or below `counter`, if any.
    static std::optional<Slot> locate(const Actor& actor, std::uint64_t counter)
    {
        auto block = std::upper_bound(actor.firsts.begin(), actor.firsts.end(), counter);
        if (block == actor.firsts.begin())
            return std::nullopt;
        const auto b = static_cast<std::size_t>(block - actor.firsts.begin()) - 1;
        const std::vector<Entry>& entries = actor.blocks[b];
        auto entry = std::upper_bound(entries.begin(), entries.end(), counter,
            [](std::uint64_t value, const Entry& e) { return value < e.start; });
        return Slot{b, static_cast<std::size_t>(entry - entries.begin()) - 1};
    }

    // Where an entry starting at `start` goes: after every entry that starts before it.
    static Slot slotAfter(const Actor& actor, std::uint64_t start)
    {
        if (auto at = locate(actor, start))
            return {at->block, at->index + 1};
        return {0, 0};
    }

    void splitIfFull(Actor& actor, std::size_t b)
    {
        if (actor.blocks[b].size() <= blockCapacity)
            return;
        std::vector<Entry>& block = actor.blocks[b];
        std::vector<Entry> upper = fullBlock();
        upper.assign(block.begin() + blockCapacity / 2, block.end());
        block.resize(blockCapacity / 2);
        const std::uint64_t first = upper.front().start;
        actor.blocks.insert(actor.blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        actor.firsts.insert(actor.firsts.begin() + static_cast<std::ptrdiff_t>(b) + 1, first);
    }

    std::vector<Actor> m_byActor;
};

} // namespace lumivarka::crdt::internal
