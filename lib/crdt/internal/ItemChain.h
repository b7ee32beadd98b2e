#pragma once

// The items of a list or text while its history is replayed (a load), before they go into
// a RunTree.
//
// A history replayed in its own order inserts almost every run right between the two
// neighbours it names, which are still next to each other. For that case a chain does
// without positions: each item has its own slot in the object's content store, and the
// chain links fragments (stretches of consecutive slots of one inserted run) in document
// order. An insertion splits the fragment it goes into, if it must, and links a new one in
// after its left neighbour; typing straight on only lengthens the last fragment. A deletion
// only marks items, in a bitmap by slot. Ids are found through the runs as they were
// inserted, which never change: per actor in ascending counters, so a binary search (or
// the last run found) names the item, and a bitmap of fragment starts names its fragment.
// build() lays the fragments out as maximal runs and fills the tree in one pass. An
// insertion that would have to be placed among concurrent ones is not done here: the
// caller builds the tree and integrates it there.

#include "crdt/internal/RunTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivarka::crdt::internal {

class ItemChain {
public:
    enum class Placed { Yes, NotBetweenNeighbours, BadOrigin };

    // Links `run` (ids and content slots new to the object) in between its origins, when
    // they are next to each other; nothing changes otherwise.
    Placed insert(const Run& run);
    // Marks the items with ids first.counter .. + count deleted, and gives the number of
    // steps that took; nothing (and nothing changed) when some of those ids are not items.
    std::optional<std::uint64_t> erase(Ref first, std::uint64_t count);
    bool containsAll(Ref first, std::uint64_t count) const;

    // Fills `tree`, which must be empty, with the items in document order.
    void build(RunTree& tree, RunTree::Room room) const;
    // Room for `items` items in all.
    void reserve(std::size_t items);

    // Checks that the chain, the fragment starts and the runs by actor agree; false with a
    // description in `why` where they do not. For tests and fuzzing.
    bool checkInvariants(std::string& why) const;
    std::uint32_t items() const { return m_items; }
    std::uint64_t deletedItems() const;

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    struct Inserted {
        Ref id;
        Ref originLeft;
        Ref originRight;
        std::uint32_t len = 0;
        std::uint32_t content = 0;
    };
    // An actor's inserted runs, ascending: their first counters (searched) and indices.
    struct ActorRuns {
        std::vector<std::uint64_t> starts;
        std::vector<std::uint32_t> runs;
    };
    struct Piece {
        std::uint32_t item;
        std::uint32_t count;
    };

    struct Fragment {
        std::uint32_t first; // content slot
        std::uint32_t len;
        std::uint32_t next; // the next fragment in document order, or none
        std::uint32_t inserted; // index in m_inserted
    };

    // The inserted run holding the item `id` (an index in m_inserted), if any.
    std::optional<std::uint32_t> runOf(Ref id) const;
    std::optional<std::uint32_t> itemOf(Ref id) const;
    Ref idOf(std::uint32_t item, std::uint32_t inserted) const
    {
        const Inserted& run = m_inserted[inserted];
        return {run.id.counter + (item - run.content), run.id.actor};
    }
    // The fragment holding an item.
    std::uint32_t fragmentOf(std::uint32_t item) const;
    std::uint32_t addFragment(const Fragment& fragment);
    // The pieces of content slots that ids first.counter .. + count occupy, into m_pieces;
    // false when some of them are not items.
    bool collect(Ref first, std::uint64_t count) const;

    std::vector<Inserted> m_inserted; // in arrival order
    std::vector<ActorRuns> m_byActor;
    std::vector<Fragment> m_fragments;
    std::uint32_t m_head = none; // the first fragment
    std::uint32_t m_items = 0;
    // By item (content slot).
    std::vector<std::uint64_t> m_starts; // bit set: a fragment starts here
    std::vector<std::uint64_t> m_startWords; // bit set: that word of m_starts is not 0
    std::vector<std::uint32_t> m_fragmentAt; // where a fragment starts: its index
    std::vector<std::uint64_t> m_deleted; // bit set: deleted
    mutable std::uint32_t m_lastRun = none;
    mutable std::vector<Piece> m_pieces;
};

} // namespace lumivarka::crdt::internal
