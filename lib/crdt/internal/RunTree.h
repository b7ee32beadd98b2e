#pragma once

// The items of one list or text in document order, held as runs in a B-tree.
//
// An item is one list element or one Unicode scalar, named by the id of the operation
// that inserted it. Deleted items stay in the tree as tombstones, because concurrent
// insertions are placed relative to them. A run is a stretch of items inserted one after
// another by one actor with consecutive counters (typing), so a splice costs
// O(log runs), not O(length). Every node counts its items and visible items, which
// turns a visible position into a tree position and back in one walk.
//
// Ids are found through an index from (actor, counter range) to the leaf that holds
// them; leaves are never freed (the tree only grows), so index entries stay valid. Only
// repack() lays the whole tree out anew, with an index of its own, and it is called where
// nothing holds a place in the old one (at the end of a load). Nodes, leaves and their
// lists of neighbours are taken from blocks of the tree's own that grow
// with it (BlockPool, NeighbourPool), all given back with the tree: a text that others'
// edits keep splitting asks the allocator once for dozens of leaves, not once for each.
//
// A leaf keeps its runs without their neighbours at insertion, which a tree built from a
// save's item ids never has and a writer's edits rarely need: those of the runs that have
// any sit in a list of their own, in slot order, sized to them (a few slots of a leaf
// where later saves' changes went in, every slot in a tree replayed from a history). A
// long paper opened for editing then holds half the bytes a run.

#include "crdt/internal/IdIndex.h"
#include "crdt/internal/Ref.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace lumivarka::crdt::internal {

struct Run {
    Ref id; // of the first item; item k has {id.counter + k, id.actor}
    Ref originLeft; // the item right before the first item when it was inserted (null: start)
    Ref originRight; // the item right after the run when it was inserted (null: end)
    std::uint32_t len = 0;
    std::uint32_t content = 0; // where the first item's content sits in the object's store
    bool deleted = false;

    std::uint32_t visible() const { return deleted ? 0 : len; }
    Ref idAt(std::uint32_t offset) const { return {id.counter + offset, id.actor}; }
    // Item k > 0 of a run was inserted right after item k - 1.
    Ref originLeftAt(std::uint32_t offset) const { return offset == 0 ? originLeft : idAt(offset - 1); }
    bool contains(Ref item) const
    {
        return item.actor == id.actor && item.counter >= id.counter && item.counter - id.counter < len;
    }
};

// True when `b` continues `a` as if both had been inserted in one go.
bool canAppend(const Run& a, const Run& b);
// What of that the runs' own fields decide (for Run and StoredRun alike): `b`'s items follow
// `a`'s in ids and in content, deleted alike.
template <class R>
bool itemsContinue(const R& a, const R& b)
{
    return a.id.actor == b.id.actor && a.id.counter + a.len == b.id.counter && a.deleted == b.deleted
        && a.content + a.len == b.content;
}

// A run as a leaf holds it: all of Run but its neighbours at insertion.
struct StoredRun {
    Ref id;
    std::uint32_t len = 0;
    std::uint32_t content = 0;
    bool deleted = false;

    std::uint32_t visible() const { return deleted ? 0 : len; }
    Ref idAt(std::uint32_t offset) const { return {id.counter + offset, id.actor}; }
    bool contains(Ref item) const
    {
        return item.actor == id.actor && item.counter >= id.counter && item.counter - id.counter < len;
    }
};
static_assert(sizeof(StoredRun) == 24);

// Hands out value-initialised objects of a trivially destructible kind from blocks that
// double in size (up to `largest` objects); nothing is given back before the pool goes. A
// block's objects are constructed as they are taken, so the pages of its tail stay untouched
// until needed.
template <class T, std::size_t largest = 32>
class BlockPool {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    T* take()
    {
        if (m_left == 0)
            grow();
        --m_left;
        return ::new (static_cast<void*>(m_next++)) T();
    }

private:
    struct Free {
        void operator()(T* block) const { ::operator delete (static_cast<void*>(block), std::align_val_t{alignof(T)}); }
    };
    void grow()
    {
        const std::size_t count = std::min(largest, std::size_t{1} << std::min<std::size_t>(m_blocks.size(), 30));
        m_blocks.emplace_back(static_cast<T*>(::operator new (count * sizeof(T), std::align_val_t{alignof(T)})));
        m_next = m_blocks.back().get();
        m_left = count;
    }

    std::vector<std::unique_ptr<T, Free>> m_blocks;
    T* m_next = nullptr;
    std::size_t m_left = 0;
};

class RunTree {
public:
    static constexpr std::uint32_t leafCapacity = 32;
    static constexpr std::uint32_t nodeCapacity = 32;

    struct Internal;
    struct Node {
        Internal* parent = nullptr;
    };
    struct Origins {
        Ref left;
        Ref right;
    };
    // The neighbours of those runs of a leaf that have any (a null pair is not kept), in slot
    // order: bit i of `slots` tells whether the run in slot i has some, and they are entry
    // k of the list, k the number of such runs before it. The entries follow this header in
    // the same block, `capacity` of them.
    struct Neighbours {
        std::uint32_t slots = 0;
        std::uint32_t capacity = 0;

        Origins* entries() { return reinterpret_cast<Origins*>(this + 1); }
        const Origins* entries() const { return reinterpret_cast<const Origins*>(this + 1); }
        std::uint32_t size() const { return bitsIn(slots); }
        // Where slot `index` (< leafCapacity)'s entry is, or goes.
        std::uint32_t entryOf(std::uint32_t index) const
        {
            // Most often every run before it has neighbours (a replayed history, typing).
            const std::uint32_t before = (std::uint32_t{1} << index) - 1;
            return (slots & before) == before ? index : bitsIn(slots & before);
        }
        // The bits set in `bits`, in a few instructions of any processor (std::popcount is a
        // call where the build targets processors without an instruction for it, and reading a
        // run asks for it).
        static std::uint32_t bitsIn(std::uint32_t bits)
        {
            bits -= (bits >> 1) & 0x55555555u;
            bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
            return (((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
        }
        bool has(std::uint32_t index) const { return ((slots >> index) & 1) != 0; }
    };
    static_assert(leafCapacity <= 32 && sizeof(Neighbours) % alignof(Origins) == 0);
    // Hands out lists of neighbours in a few sizes from blocks of the tree's own, and takes
    // them back for lists of the same size; nothing goes back to the allocator before the pool.
    class NeighbourPool {
    public:
        // An empty list with room for `wanted` entries at least (wanted <= leafCapacity).
        Neighbours* take(std::uint32_t wanted);
        void give(Neighbours* list);

    private:
        static constexpr std::uint32_t smallest = 4;
        static constexpr std::size_t classes = 4; // 4, 8, 16 and 32 entries
        static std::size_t classOf(std::uint32_t wanted);
        static std::size_t bytesOf(std::size_t sizeClass)
        {
            return sizeof(Neighbours) + (std::size_t{smallest} << sizeClass) * sizeof(Origins);
        }

        struct Free {
            void operator()(std::byte* block) const
            {
                ::operator delete (block, std::align_val_t{alignof(Neighbours)});
            }
        };
        std::vector<std::unique_ptr<std::byte, Free>> m_blocks;
        std::byte* m_next = nullptr;
        std::size_t m_left = 0;
        std::array<Neighbours*, classes> m_free{}; // each links on through its first bytes
    };
    struct Leaf : Node {
        Leaf* next = nullptr;
        std::uint32_t count = 0;
        std::uint32_t number = 0; // where the tree keeps it (m_leaves), as the id index names it
        std::array<StoredRun, leafCapacity> runs;
        // Beside `runs` (from the tree's pool); null while no run of the leaf has had a
        // neighbour to remember.
        Neighbours* neighbours = nullptr;

        Run run(std::uint32_t index) const
        {
            const StoredRun& stored = runs[index];
            const Origins& origins = originsOf(index);
            return {stored.id, origins.left, origins.right, stored.len, stored.content, stored.deleted};
        }
        // The neighbours of the run in slot `index`, null ones when it has none.
        const Origins& originsOf(std::uint32_t index) const
        {
            static constexpr Origins none{};
            return neighbours && neighbours->has(index) ? neighbours->entries()[neighbours->entryOf(index)] : none;
        }
        // Whether the run in slot `b` continues the one in slot `a` (canAppend).
        bool joins(std::uint32_t a, std::uint32_t b) const
        {
            // The runs' own fields first: most runs side by side differ there, and their
            // neighbours are not read.
            if (!itemsContinue(runs[a], runs[b]))
                return false;
            const Origins& before = originsOf(a);
            const Origins& after = originsOf(b);
            return before.right == after.right && after.left == runs[a].idAt(runs[a].len - 1);
        }
        // Puts `run` in slot `index`, its neighbours too (in a list from `pool` if it needs one).
        void set(std::uint32_t index, const Run& run, NeighbourPool& pool);
        // Moves the runs from `index` on one slot up, and from `index + 1` on one down.
        void openSlot(std::uint32_t index);
        void closeSlot(std::uint32_t index);
        // Moves the runs from `keep` on to the front of the empty leaf `right`.
        void moveTail(std::uint32_t keep, Leaf& right, NeighbourPool& pool);
        // Fills an empty leaf with `runs`, their neighbours in a list of just their number.
        void fill(std::span<const Run> runs, NeighbourPool& pool);
    };
    struct Internal : Node {
        std::uint32_t count = 0;
        bool leafChildren = true;
        std::array<Node*, nodeCapacity> children{};
        std::array<std::uint64_t, nodeCapacity> len{};
        std::array<std::uint64_t, nodeCapacity> vis{};
    };

    // Item `offset` of run `index` in `leaf`; {leaf, leaf->count, 0} is past the leaf's end.
    struct Pos {
        Leaf* leaf = nullptr;
        std::uint32_t index = 0;
        std::uint32_t offset = 0;

        // The run with its neighbours at insertion; stored() without them.
        Run run() const { return leaf->run(index); }
        const StoredRun& stored() const { return leaf->runs[index]; }
        Ref id() const { return stored().idAt(offset); }
    };

    RunTree();
    RunTree(const RunTree&) = delete;
    RunTree& operator=(const RunTree&) = delete;

    std::uint64_t size() const { return m_total; }
    std::uint64_t visibleSize() const { return m_visible; }
    Leaf* firstLeaf() const { return m_first; }

    Pos seekVisible(std::uint64_t visibleIndex) const; // requires visibleIndex < visibleSize()
    Pos seekTotal(std::uint64_t index) const; // index == size() gives the end of the last leaf
    std::optional<Pos> find(Ref item) const;
    bool containsAll(Ref first, std::uint64_t count) const;

    std::uint64_t totalIndex(const Leaf* leaf, std::uint32_t index) const; // of the run's first item
    std::uint64_t visibleIndex(const Leaf* leaf, std::uint32_t index) const;
    std::uint64_t totalIndex(Pos pos) const { return totalIndex(pos.leaf, pos.index) + pos.offset; }

    // The position after `pos` normalised to a run start: the next run, possibly in the next
    // leaf; nothing at the end of the sequence.
    static std::optional<Pos> nextRun(Pos pos);
    // The first item at or after `pos` (a run boundary or inside a run); nothing at the end.
    static std::optional<Pos> normalise(Pos pos);

    // Inserts `run` (with ids new to this tree) so that its first item lands at `at`,
    // splitting the run there when `at` is inside one. Returns where it landed.
    Pos insert(Pos at, const Run& run);
    // Appends `count` new items to the run at `pos` (the caller has checked canAppend).
    void extend(Pos pos, std::uint32_t count);
    // Makes items [pos.offset, pos.offset + count) of pos's run a run of their own.
    Pos isolate(Pos pos, std::uint32_t count);
    // Marks the run at `pos` deleted and merges it with equal neighbours; returns its new place.
    Pos markDeleted(Pos pos);

    // How much room a tree filled in one pass leaves in its leaves and nodes: for changes that
    // go on being integrated all over it (a load's later chunks), a quarter of each, which
    // takes them without splitting every leaf they touch; for a writer's edits, which go in
    // at one place at a time, room for one edit a leaf (a run cut in two around it), as
    // more would only be held for as long as the document is open.
    enum class Room { ForChanges, ForEdits };
    // Fills an empty tree with `runs`, in document order, in one pass. `idOrder` lists the
    // runs (by index) in an order in which each actor's ids ascend; empty: sorted here.
    void build(std::span<const Run> runs, std::span<const std::uint32_t> idOrder = {}, Room room = Room::ForChanges);
    // Lays the tree out anew as build() lays out the runs it holds, with `room`: for a tree
    // that changes went into all over, which leaves leaves half full. Linear: the runs are
    // taken leaf by leaf, their order by id from the index.
    void repack(Room room);
    // The runs (by index) in an order in which each actor's ids ascend, as build() takes them.
    static std::vector<std::uint32_t> idOrderOf(std::span<const Run> runs);

    // Checks that node counts, parent links, the leaf chain and the id index agree with
    // the runs; false with a description in `why` where they do not. Linear in the items'
    // runs: for tests and fuzzing, not for every edit.
    bool checkInvariants(std::string& why) const;

private:
    // A node with the items and visible items under it, as a tree is built level by level.
    struct Counted {
        Node* node;
        std::uint64_t len;
        std::uint64_t vis;
    };
    static std::uint32_t leafFillFor(Room room)
    {
        return room == Room::ForEdits ? leafCapacity - 2 : leafCapacity - leafCapacity / 4;
    }
    // Puts inner nodes over `level`, the tree's leaves in order, up to one root.
    void buildLevels(std::vector<Counted> level);
    // Takes the nodes, leaves and index of `other`, which is left empty.
    void takeFrom(RunTree& other);

    static std::optional<Pos> findInLeaf(Leaf* leaf, Ref item);
    Leaf* newLeaf();
    Internal* newInternal(bool leafChildren);
    static std::uint32_t slotOf(const Internal* parent, const Node* child);
    void addCounts(Leaf* leaf, std::int64_t len, std::int64_t vis);
    Pos insertRunAt(Leaf* leaf, std::uint32_t index, const Run& run, bool freshIds);
    void attachSibling(Node* left, Node* right, std::uint64_t rightLen, std::uint64_t rightVis);
    void insertChild(Internal* parent, std::uint32_t slot, Node* child, std::uint64_t len, std::uint64_t vis);
    Pos splitRun(Pos pos);

    BlockPool<Leaf> m_leafPool;
    BlockPool<Internal> m_internalPool;
    NeighbourPool m_neighbourPool;
    std::vector<Leaf*> m_leaves; // by number
    Node* m_root = nullptr;
    int m_height = 0; // 0: the root is a leaf
    Leaf* m_first = nullptr;
    std::uint64_t m_total = 0;
    std::uint64_t m_visible = 0;
    IdIndex m_index; // (actor, counter range) -> leaf number
    mutable Leaf* m_lastFound = nullptr; // where find() last found an item
    mutable std::uint32_t m_lastIndex = 0;
    // The leaf seekVisible last ended in and the number of visible items before it; null
    // once a change elsewhere may have moved that number.
    mutable Leaf* m_seekLeaf = nullptr;
    mutable std::uint64_t m_seekStart = 0;
};

} // namespace lumivarka::crdt::internal
