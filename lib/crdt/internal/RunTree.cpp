/*
 * Keeps a sequence of runs, each a stretch of items with consecutive ids, in the leaves of a
 * balanced tree whose inner nodes count the items and the visible items under each child.
 * Positions are found by walking those counts down from the root, ids through an index that names
 * the leaf holding them. Inserting or splitting a run goes through insertRunAt, which splits full
 * leaves, hands new siblings up the tree and keeps counts and index in step. build and repack
 * instead lay out packed leaves and stack the inner levels on top. Two remembered leaves, one for
 * ids and one for visible positions, shorten repeated lookups and must be dropped when they no
 * longer hold.
 */
#include "crdt/internal/RunTree.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

namespace lumivarka::crdt::internal {

namespace {

// The slots below `index` (<= 32).
std::uint32_t slotsBelow(std::uint32_t index)
{
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. For index
    // 3 the result is binary 111.
    return index >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << index) - 1;
}

} // namespace

// A run stores origins for its first item only: each later item has the one before it as left
// origin and shares the right origin. So b may continue a only if that holds across the seam. If a
// has ids 5 to 7, b's left origin must be 7.
bool canAppend(const Run& a, const Run& b)
{
    return itemsContinue(a, b) && a.originRight == b.originRight && b.originLeft == a.idAt(a.len - 1);
}

// ---- Neighbours ----

std::size_t RunTree::NeighbourPool::classOf(std::uint32_t wanted)
{
    // Capacities double from class to class, so this finds the first one with room for `wanted`:
    // anything up to `smallest` is class 0, up to twice that class 1.
    std::size_t sizeClass = 0;
    while ((std::uint32_t{smallest} << sizeClass) < wanted)
        ++sizeClass;
    return sizeClass;
}

// Hands out an empty list with room for at least `wanted` entries, a freed one of the same class
// if there is one, otherwise a piece of the current block. The capacity is that of the class and
// may exceed what was asked for.
RunTree::Neighbours* RunTree::NeighbourPool::take(std::uint32_t wanted)
{
    assert(wanted <= leafCapacity);
    const std::size_t sizeClass = classOf(wanted);
    Neighbours* list = m_free[sizeClass];
    if (list) {
        // The first bytes of a freed list hold the pointer to the next free one, so this makes
        // that one the head.
        std::memcpy(static_cast<void*>(&m_free[sizeClass]), static_cast<void*>(list), sizeof(Neighbours*));
    } else {
        const std::size_t bytes = bytesOf(sizeClass);
        if (m_left < bytes) {
            // Blocks double from room for a few short lists to room for dozens of full ones;
            // what is left of the last one serves no other size.
            constexpr std::size_t first = 1024;
            constexpr std::size_t largest = 32 * 1024;
            // Blocks grow 1024, 2048, 4096 and so on up to 32768, reached with the sixth. Capping
            // the shift at 8 keeps it from overflowing however many blocks there are.
            const std::size_t size
                = std::max(bytes, std::min(largest, first << std::min<std::size_t>(m_blocks.size(), 8)));
            m_blocks.emplace_back(
                static_cast<std::byte*>(::operator new (size, std::align_val_t{alignof(Neighbours)})));
            m_next = m_blocks.back().get();
            m_left = size;
        }
        list = reinterpret_cast<Neighbours*>(m_next);
        m_next += bytes;
        m_left -= bytes;
    }
    ::new (static_cast<void*>(list)) Neighbours{0, smallest << sizeClass};
    return list;
}

// Puts a list at the head of its class's free ones. The link overwrites the start of the list, so
// the capacity has to be read first, and callers must have copied out what they still need.
void RunTree::NeighbourPool::give(Neighbours* list)
{
    const std::size_t sizeClass = classOf(list->capacity);
    std::memcpy(static_cast<void*>(list), static_cast<const void*>(&m_free[sizeClass]), sizeof(Neighbours*));
    m_free[sizeClass] = list;
}

// Writes a run into a slot and brings the neighbour list in line. Only slots whose run has at
// least one origin have an entry, and the entries lie packed in slot order: with slots binary
// 1010, slot 1 has entry 0 and slot 3 entry 1. The leaf's count is left to the caller.
void RunTree::Leaf::set(std::uint32_t index, const Run& run, NeighbourPool& pool)
{
    runs[index] = {run.id, run.len, run.content, run.deleted};
    const bool wanted = !run.originLeft.isNull() || !run.originRight.isNull();
    if (!wanted) {
        if (neighbours && neighbours->has(index)) {
            Origins* entries = neighbours->entries();
            const std::uint32_t at = neighbours->entryOf(index);
            // The entries close up before the bit is cleared, because the list's size follows from
            // its bits: cleared first, the last entry would be left behind.
            std::copy(entries + at + 1, entries + neighbours->size(), entries + at);
            neighbours->slots &= ~(std::uint32_t{1} << index);
        }
        return;
    }
    if (!neighbours)
        neighbours = pool.take(1);
    const std::uint32_t at = neighbours->entryOf(index);
    if (!neighbours->has(index)) {
        const std::uint32_t size = neighbours->size();
        if (size == neighbours->capacity) {
            // A full list is replaced by one of a larger class. Entries are copied before the old
            // list is given back, since giving it back overwrites its start. The place `at` stays
            // right, as the order does not change.
            Neighbours* larger = pool.take(size + 1);
            larger->slots = neighbours->slots;
            std::copy(neighbours->entries(), neighbours->entries() + size, larger->entries());
            pool.give(neighbours);
            neighbours = larger;
        }
        Origins* entries = neighbours->entries();
        // Later entries move up before the new bit is set, while `size` still counts the old ones.
        std::copy_backward(entries + at, entries + size, entries + size + 1);
        neighbours->slots |= std::uint32_t{1} << index;
    }
    neighbours->entries()[at] = {run.originLeft, run.originRight};
}

// Makes room at `index` by moving later runs up one slot; the leaf must not be full, and the
// caller raises the count. Entries stay put because they are packed, only their bits move: opening
// slot 2 with slots binary 0110 gives 1010. The new slot's bit is clear until set() fills it.
void RunTree::Leaf::openSlot(std::uint32_t index)
{
    std::copy_backward(runs.begin() + index, runs.begin() + count, runs.begin() + count + 1);
    if (neighbours) {
        const std::uint32_t below = slotsBelow(index);
        neighbours->slots = (neighbours->slots & below) | ((neighbours->slots & ~below) << 1);
    }
}

// The reverse of openSlot: removes a run and its entry, then moves the later bits down. Closing
// slot 1 with slots binary 0110 gives 0010, the former slot 2. The caller lowers the count
// afterwards, since the old one bounds the copy here.
void RunTree::Leaf::closeSlot(std::uint32_t index)
{
    std::copy(runs.begin() + index + 1, runs.begin() + count, runs.begin() + index);
    if (neighbours) {
        if (neighbours->has(index)) {
            Origins* entries = neighbours->entries();
            const std::uint32_t at = neighbours->entryOf(index);
            std::copy(entries + at + 1, entries + neighbours->size(), entries + at);
        }
        const std::uint32_t below = slotsBelow(index);
        neighbours->slots = (neighbours->slots & below) | ((neighbours->slots >> 1) & ~below);
    }
}

// Copies the runs from `keep` on, with their neighbours, to the front of `right`, which must be a
// new leaf. Neither count changes here: the caller sets both afterwards, as this still reads the
// old one.
void RunTree::Leaf::moveTail(std::uint32_t keep, Leaf& right, NeighbourPool& pool)
{
    std::copy(runs.begin() + keep, runs.begin() + count, right.runs.begin());
    if (!neighbours)
        return;
    // Entries are packed in slot order, so those that stay come first and those that move are one
    // stretch behind them.
    const auto kept = Neighbours::bitsIn(neighbours->slots & slotsBelow(keep));
    const std::uint32_t moved = neighbours->size() - kept;
    if (moved > 0) {
        right.neighbours = pool.take(moved);
        right.neighbours->slots = keep >= 32 ? 0 : neighbours->slots >> keep;
        std::copy(neighbours->entries() + kept, neighbours->entries() + kept + moved, right.neighbours->entries());
    }
    neighbours->slots &= slotsBelow(keep);
}

// Fills a new leaf in one go. Counting the runs with origins first lets it take one list of the
// right class instead of growing through several.
void RunTree::Leaf::fill(std::span<const Run> filled, NeighbourPool& pool)
{
    assert(count == 0 && !neighbours && filled.size() <= leafCapacity);
    std::uint32_t withNeighbours = 0;
    for (const Run& run : filled)
        withNeighbours += !run.originLeft.isNull() || !run.originRight.isNull() ? 1 : 0;
    if (withNeighbours > 0)
        neighbours = pool.take(withNeighbours);
    for (const Run& run : filled) {
        runs[count] = {run.id, run.len, run.content, run.deleted};
        if (!run.originLeft.isNull() || !run.originRight.isNull()) {
            // The entry is written before its bit is set: size() counts the bits, so it still
            // names the next free place.
            neighbours->entries()[neighbours->size()] = {run.originLeft, run.originRight};
            neighbours->slots |= std::uint32_t{1} << count;
        }
        ++count;
    }
}

// ---- RunTree ----

void RunTree::build(std::span<const Run> runs, std::span<const std::uint32_t> idOrder, Room room)
{
    // Only a tree that holds nothing can be built into: the counts are added to, and the leaves
    // are numbered on from the single first one.
    assert(m_total == 0 && m_first->count == 0 && m_leaves.size() == 1);
    m_seekLeaf = nullptr;
    if (runs.empty())
        return;
    const std::uint32_t leafFill = leafFillFor(room);
    std::vector<Counted> level;
    // The division rounds up: 25 runs at a fill of 12 make three leaves, the last with one run.
    level.reserve((runs.size() + leafFill - 1) / leafFill);
    Leaf* leaf = m_first;
    for (std::size_t start = 0; start < runs.size(); start += leafFill) {
        if (start > 0) {
            Leaf* next = newLeaf();
            leaf->next = next;
            leaf = next;
        }
        const std::span<const Run> filled = runs.subspan(start, std::min<std::size_t>(leafFill, runs.size() - start));
        leaf->fill(filled, m_neighbourPool);
        Counted counted{leaf, 0, 0};
        for (const Run& run : filled) {
            counted.len += run.len;
            counted.vis += run.visible();
        }
        level.push_back(counted);
    }
    // The inner levels need each leaf's sums, so they come after all the leaves are filled.
    buildLevels(std::move(level));

    std::vector<std::uint32_t> sorted;
    // An order passed in must be the one idOrderOf gives, by actor and then counter, as it is used
    // without a check.
    if (idOrder.empty()) {
        sorted = idOrderOf(runs);
        idOrder = sorted;
    }
    // The leaves were made one after another, numbered from the first one's on.
    const std::uint32_t firstNumber = m_first->number;
    // Runs were dealt out evenly, so a run's place gives its leaf: at a fill of 12, run 30 is in
    // the third leaf, numbered firstNumber + 2.
    for (std::uint32_t i : idOrder)
        m_index.add(runs[i].id, runs[i].len, firstNumber + i / leafFill);
}

// Gives the places of the runs sorted by actor, then by counter. Short inputs, and ids too wide
// for one 64-bit key, are compared run by run; the others go through a radix sort.
std::vector<std::uint32_t> RunTree::idOrderOf(std::span<const Run> runs)
{
    std::vector<std::uint32_t> order(runs.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::uint64_t counters = 0;
    std::uint32_t actors = 0;
    for (const Run& run : runs) {
        // Or-ing all values gives the bit width of the largest without looking for it: 5 and 9
        // make 13, which takes four bits as 9 does.
        counters |= run.id.counter;
        actors |= run.id.actor;
    }
    const auto counterBits = static_cast<unsigned>(std::bit_width(counters));
    const auto keyBits = counterBits + static_cast<unsigned>(std::bit_width(actors));
    if (keyBits > 64 || runs.size() < 64) {
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const Ref x = runs[a].id;
            const Ref y = runs[b].id;
            return x.actor != y.actor ? x.actor < y.actor : x.counter < y.counter;
        });
        return order;
    }
    // The actor and the counter make one key of a few dozen bits at most, sorted by a few
    // bits at a time (a long paper's ids take two or three passes): no comparison of runs at all.
    struct Keyed {
        std::uint64_t key;
        std::uint32_t run;
    };
    std::vector<Keyed> keyed(runs.size());
    for (std::uint32_t i = 0; i < keyed.size(); ++i) {
        const Ref id = runs[i].id;
        // The actor takes the high bits, so that keys sort by actor first. With 64-bit counters
        // the shift would be undefined, but then keyBits leaves no bits for actors and all of them
        // are 0, so the counter alone is the key.
        keyed[i] = {counterBits == 64 ? id.counter : (std::uint64_t{id.actor} << counterBits) | id.counter, i};
    }
    constexpr unsigned digitBits = 11;
    constexpr std::size_t digits = std::size_t{1} << digitBits;
    std::vector<Keyed> spare(keyed.size());
    std::vector<std::uint32_t> starts(digits);
    // Goes from the lowest digit to the highest, 11 bits a pass: 25 bits take three passes, at
    // shifts 0, 11 and 22.
    for (unsigned shift = 0; shift < keyBits; shift += digitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const Keyed& k : keyed)
            ++starts[(k.key >> shift) & (digits - 1)];
        std::uint32_t sum = 0;
        // Turns the counts per digit into the place where each digit's keys start: counts 2, 0, 3
        // become 0, 2, 2.
        for (std::uint32_t& start : starts)
            sum += std::exchange(start, sum);
        // Keys with the same digit keep their order, which the sort rests on: it preserves what
        // the passes over lower digits have settled.
        for (const Keyed& k : keyed)
            spare[starts[(k.key >> shift) & (digits - 1)]++] = k;
        keyed.swap(spare);
    }
    for (std::uint32_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].run;
    return order;
}

// Stacks inner nodes over a row of finished leaves until one node is left, which becomes the root.
// The row must not be empty, and the totals and height must start at zero. At a fill of 12, 30
// leaves get three parents and those one root, for a height of 2.
void RunTree::buildLevels(std::vector<Counted> level)
{
    // Nodes are filled to three quarters, so that later inserts find room before they have to
    // split one.
    constexpr std::uint32_t nodeFill = nodeCapacity - nodeCapacity / 4;
    for (const Counted& counted : level) {
        m_total += counted.len;
        m_visible += counted.vis;
    }
    while (level.size() > 1) {
        std::vector<Counted> parents;
        for (std::size_t i = 0; i < level.size(); i += nodeFill) {
            // The height is still 0 only while the first inner level is made, the one whose
            // children are leaves.
            Internal* parent = newInternal(m_height == 0);
            Counted sum{parent, 0, 0};
            for (std::size_t j = i; j < std::min(level.size(), i + nodeFill); ++j) {
                parent->children[parent->count] = level[j].node;
                parent->len[parent->count] = level[j].len;
                parent->vis[parent->count] = level[j].vis;
                ++parent->count;
                level[j].node->parent = parent;
                sum.len += level[j].len;
                sum.vis += level[j].vis;
            }
            parents.push_back(sum);
        }
        level = std::move(parents);
        ++m_height;
    }
    m_root = level.front().node;
}

// Takes over the nodes of `other` by moving the pools that own them. Its pointers are cleared, so
// `other` is afterwards fit only to be destroyed.
void RunTree::takeFrom(RunTree& other)
{
    m_leafPool = std::move(other.m_leafPool);
    m_internalPool = std::move(other.m_internalPool);
    m_neighbourPool = std::move(other.m_neighbourPool);
    m_leaves = std::move(other.m_leaves);
    m_root = other.m_root;
    m_height = other.m_height;
    m_first = other.m_first;
    m_total = other.m_total;
    m_visible = other.m_visible;
    m_index = std::move(other.m_index);
    // The remembered leaves belonged to the tree just replaced and must not be used again.
    m_lastFound = nullptr;
    m_lastIndex = 0;
    m_seekLeaf = nullptr;
    m_seekStart = 0;
    other.m_leaves.clear();
    other.m_root = nullptr;
    other.m_first = nullptr;
    other.m_total = 0;
    other.m_visible = 0;
}

// Lays the same runs out afresh at the fill for `room`, in a second tree that replaces this one
// only when complete. Positions held from before point to leaves that are gone afterwards.
void RunTree::repack(Room room)
{
    if (m_total == 0)
        return;
    const std::uint32_t leafFill = leafFillFor(room);
    RunTree packed;
    // The runs leaf by leaf into the new leaves, and where each old leaf's first run is among
    // all of them (the n-th run lands in the new tree's leaf n / leafFill).
    std::vector<std::uint32_t> firstOf(m_leaves.size());
    std::vector<Counted> level;
    std::array<Run, leafCapacity> filled;
    std::uint32_t pending = 0;
    std::uint32_t before = 0;
    Leaf* target = packed.m_first;
    // Writes the gathered runs into a leaf of the new tree. The first flush uses the leaf that
    // tree started with; later ones chain a new leaf on, so its leaves are numbered in sequence
    // order.
    auto flush = [&]() {
        if (!level.empty()) {
            Leaf* next = packed.newLeaf();
            target->next = next;
            target = next;
        }
        target->fill(std::span<const Run>(filled.data(), pending), packed.m_neighbourPool);
        Counted counted{target, 0, 0};
        for (std::uint32_t k = 0; k < pending; ++k) {
            counted.len += filled[k].len;
            counted.vis += filled[k].visible();
        }
        level.push_back(counted);
        pending = 0;
    };
    for (const Leaf* leaf = m_first; leaf; leaf = leaf->next) {
        // Leaves are numbered in the order they were made, which splits make differ from the
        // sequence order, hence a table by number.
        firstOf[leaf->number] = before;
        before += leaf->count;
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            filled[pending++] = leaf->run(i);
            if (pending == leafFill)
                flush();
        }
    }
    // The last leaf takes whatever is left, which may be less than a full fill.
    if (pending > 0)
        flush();
    packed.buildLevels(std::move(level));

    // The new index in the order of the ids: the old one's ranges, each found among the runs
    // of the leaf it names (a run that several ranges cover comes up once for each). An
    // actor's next ids in a leaf are most often in the run found last there or the one after
    // it: the search in each leaf starts there.
    const std::uint32_t firstNumber = packed.m_first->number;
    std::vector<std::uint8_t> lastFound(m_leaves.size());
    static_assert(leafCapacity <= UINT8_MAX);
    bool whole = true;
    m_index.forEachRange([&](Ref first, std::uint64_t count, std::uint32_t number) {
        const Leaf* leaf = m_leaves[number];
        // Starting from 0 when the remembered slot is out of range keeps the search inside the
        // leaf.
        std::uint32_t i = lastFound[number] < leaf->count ? lastFound[number] : 0;
        std::uint64_t counter = first.counter;
        while (counter < first.counter + count) {
            const Ref item{counter, first.actor};
            // Goes round the leaf once at most, from the slot found last to its end and on from
            // the front. The check after the loop tells a hit from a full round without one.
            for (std::uint32_t tried = 0; tried < leaf->count && !leaf->runs[i].contains(item); ++tried)
                i = i + 1 < leaf->count ? i + 1 : 0;
            const StoredRun& run = leaf->runs[i];
            if (!run.contains(item)) {
                whole = false;
                return;
            }
            // A range may span several runs, so it is added piece by piece: for ids 10 to 19 and a
            // run ending at 13, this adds 10 to 13 and goes on from 14.
            const std::uint64_t end = std::min(first.counter + count, run.id.counter + run.len);
            packed.m_index.add(item, end - counter, firstNumber + (firstOf[number] + i) / leafFill);
            counter = end;
        }
        lastFound[number] = static_cast<std::uint8_t>(i);
    });
    if (!whole) {
        // Not the index of these runs: leave the tree as it is rather than lose any.
        assert(false && "the id index misses items of the tree");
        return;
    }
    // Reached only when each indexed range was matched to runs. Until here this tree has not been
    // touched.
    takeFrom(packed);
}

// Even an empty tree has one leaf, which is its root at height 0, so walks and inserts need no
// case for a missing root.
RunTree::RunTree()
{
    m_first = newLeaf();
    m_root = m_first;
}

// A leaf's number is its place in m_leaves, and the id index stores that number. It must stay the
// same for as long as the leaf is in use.
RunTree::Leaf* RunTree::newLeaf()
{
    Leaf* leaf = m_leafPool.take();
    leaf->number = static_cast<std::uint32_t>(m_leaves.size());
    m_leaves.push_back(leaf);
    return leaf;
}

RunTree::Internal* RunTree::newInternal(bool leafChildren)
{
    Internal* node = m_internalPool.take();
    node->leafChildren = leafChildren;
    return node;
}

// Finds a child by comparing pointers. A child missing from its parent means a broken tree:
// asserts catch it, and without them slot 0 is returned.
std::uint32_t RunTree::slotOf(const Internal* parent, const Node* child)
{
    for (std::uint32_t i = 0; i < parent->count; ++i) {
        if (parent->children[i] == child)
            return i;
    }
    assert(false && "child missing from its parent");
    return 0;
}

// Finds the visible item at an index, stepping over deleted runs, which count as zero. An index at
// or past the end gives the slot after the last run of the last leaf, with offset 0.
RunTree::Pos RunTree::seekVisible(std::uint64_t visibleIndex) const
{
    // Typing asks for positions in the leaf it asked for last: from there no walk is needed.
    if (m_seekLeaf && visibleIndex >= m_seekStart) {
        // m_seekStart is the number of visible items before the remembered leaf. If the index lies
        // beyond what the leaf holds, the loop runs out and the walk from the root takes over.
        std::uint64_t rest = visibleIndex - m_seekStart;
        for (std::uint32_t i = 0; i < m_seekLeaf->count; ++i) {
            const std::uint32_t visible = m_seekLeaf->runs[i].visible();
            if (rest < visible)
                return {m_seekLeaf, i, static_cast<std::uint32_t>(rest)};
            rest -= visible;
        }
    }
    const std::uint64_t wanted = visibleIndex;
    const Node* node = m_root;
    for (int level = m_height; level > 0; --level) {
        const auto* in = static_cast<const Internal*>(node);
        std::uint32_t i = 0;
        // The last child is entered without a test, so an index past the end still reaches a leaf.
        // With visible counts 4 and 6, index 7 goes to the second child as 3.
        for (; i + 1 < in->count; ++i) {
            if (visibleIndex < in->vis[i])
                break;
            visibleIndex -= in->vis[i];
        }
        node = in->children[i];
    }
    auto* leaf = const_cast<Leaf*>(static_cast<const Leaf*>(node));
    m_seekLeaf = leaf;
    // What the walk subtracted on its way down is the number of visible items before this leaf.
    m_seekStart = wanted - visibleIndex;
    for (std::uint32_t i = 0; i < leaf->count; ++i) {
        std::uint32_t visible = leaf->runs[i].visible();
        if (visibleIndex < visible)
            return {leaf, i, static_cast<std::uint32_t>(visibleIndex)};
        visibleIndex -= visible;
    }
    return {leaf, leaf->count, 0};
}

// As seekVisible, but by the count of all items, deleted ones included, and without a remembered
// leaf.
RunTree::Pos RunTree::seekTotal(std::uint64_t index) const
{
    const Node* node = m_root;
    for (int level = m_height; level > 0; --level) {
        const auto* in = static_cast<const Internal*>(node);
        std::uint32_t i = 0;
        for (; i + 1 < in->count; ++i) {
            if (index < in->len[i])
                break;
            index -= in->len[i];
        }
        node = in->children[i];
    }
    auto* leaf = const_cast<Leaf*>(static_cast<const Leaf*>(node));
    for (std::uint32_t i = 0; i < leaf->count; ++i) {
        if (index < leaf->runs[i].len)
            return {leaf, i, static_cast<std::uint32_t>(index)};
        index -= leaf->runs[i].len;
    }
    return {leaf, leaf->count, 0};
}

std::optional<RunTree::Pos> RunTree::findInLeaf(Leaf* leaf, Ref item)
{
    for (std::uint32_t i = 0; i < leaf->count; ++i) {
        const StoredRun& run = leaf->runs[i];
        if (run.contains(item))
            return Pos{leaf, i, static_cast<std::uint32_t>(item.counter - run.id.counter)};
    }
    return std::nullopt;
}

// Finds the run and offset that hold an item, or nothing when the tree lacks it. It tries the
// remembered leaf first, then asks the index for the leaf.
std::optional<RunTree::Pos> RunTree::find(Ref item) const
{
    // Edits cluster, so the leaf of the last lookup often holds the next item too; a leaf
    // only ever holds the items its runs hold, so a hit there is always right.
    if (m_lastFound) {
        // Most often the very run found last, or one beside it.
        for (std::uint32_t i = m_lastIndex > 0 ? m_lastIndex - 1 : 0; i < m_lastFound->count && i <= m_lastIndex + 1;
             ++i) {
            const StoredRun& run = m_lastFound->runs[i];
            if (run.contains(item)) {
                m_lastIndex = i;
                return Pos{m_lastFound, i, static_cast<std::uint32_t>(item.counter - run.id.counter)};
            }
        }
        if (auto found = findInLeaf(m_lastFound, item)) {
            m_lastIndex = found->index;
            return found;
        }
    }
    const std::uint32_t number = m_index.find(item);
    if (number == IdIndex::none)
        return std::nullopt;
    Leaf* leaf = m_leaves[number];
    auto found = findInLeaf(leaf, item);
    if (found) {
        m_lastFound = leaf;
        m_lastIndex = found->index;
    }
    return found;
}

// Whether `count` items with consecutive ids from `first` on are all here. If the run holding the
// first one reaches far enough, that settles it: at offset 4 in a run of 10, up to 6 items.
// Otherwise the index decides, as the items may be spread over several runs.
bool RunTree::containsAll(Ref first, std::uint64_t count) const
{
    if (count == 0)
        return true;
    if (auto at = find(first); at && count <= at->stored().len - at->offset)
        return true;
    return m_index.covers(first, count);
}

// The number of items before the run at `index`, the reverse of seekTotal: first the runs before
// it in the leaf, then, at each level up to the root, the counts of the children to the left.
std::uint64_t RunTree::totalIndex(const Leaf* leaf, std::uint32_t index) const
{
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < index; ++i)
        sum += leaf->runs[i].len;
    const Node* node = leaf;
    for (const Internal* parent = leaf->parent; parent; node = parent, parent = parent->parent) {
        std::uint32_t slot = slotOf(parent, node);
        for (std::uint32_t i = 0; i < slot; ++i)
            sum += parent->len[i];
    }
    return sum;
}

// The same climb as totalIndex over the visible counts, so deleted runs before the position add
// nothing.
std::uint64_t RunTree::visibleIndex(const Leaf* leaf, std::uint32_t index) const
{
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < index; ++i)
        sum += leaf->runs[i].visible();
    const Node* node = leaf;
    for (const Internal* parent = leaf->parent; parent; node = parent, parent = parent->parent) {
        std::uint32_t slot = slotOf(parent, node);
        for (std::uint32_t i = 0; i < slot; ++i)
            sum += parent->vis[i];
    }
    return sum;
}

// The run after the one at `pos`, whatever the offset, crossing into later leaves and passing over
// empty ones; nothing after the last run.
std::optional<RunTree::Pos> RunTree::nextRun(Pos pos)
{
    Leaf* leaf = pos.leaf;
    std::uint32_t index = pos.index + 1;
    while (leaf && index >= leaf->count) {
        leaf = leaf->next;
        index = 0;
    }
    if (!leaf)
        return std::nullopt;
    return Pos{leaf, index, 0};
}

// Turns a position that may stand just past a run or a leaf into one that names an item, or
// nothing at the end of the sequence. Seeks return the slot after a leaf's last run at the end,
// which is the last case here.
std::optional<RunTree::Pos> RunTree::normalise(Pos pos)
{
    if (pos.index < pos.leaf->count && pos.offset < pos.leaf->runs[pos.index].len)
        return pos;
    if (pos.index < pos.leaf->count)
        return nextRun(pos);
    Leaf* leaf = pos.leaf->next;
    while (leaf && leaf->count == 0)
        leaf = leaf->next;
    if (!leaf)
        return std::nullopt;
    return Pos{leaf, 0, 0};
}

// Adds a change in a leaf's items to the totals and to the leaf's slot in each node above it.
// Negative changes work through the unsigned casts because the sums wrap: adding -3 as a 64-bit
// value takes 3 away.
void RunTree::addCounts(Leaf* leaf, std::int64_t len, std::int64_t vis)
{
    // Visible items come or go in another leaf, which may come before the one seekVisible
    // remembers. (Runs moving between leaves never cross it: a split moves a leaf's tail to
    // a new leaf right after it.)
    if (vis != 0 && leaf != m_seekLeaf)
        m_seekLeaf = nullptr;
    m_total += static_cast<std::uint64_t>(len);
    m_visible += static_cast<std::uint64_t>(vis);
    const Node* node = leaf;
    for (Internal* parent = leaf->parent; parent; node = parent, parent = parent->parent) {
        std::uint32_t slot = slotOf(parent, node);
        parent->len[slot] += static_cast<std::uint64_t>(len);
        parent->vis[slot] += static_cast<std::uint64_t>(vis);
    }
}

// Puts a child at a slot of an inner node, splitting the node when it is full. A split hands a new
// sibling to attachSibling, which may come back here one level up, and so on to the root.
void RunTree::insertChild(Internal* parent, std::uint32_t slot, Node* child, std::uint64_t len, std::uint64_t vis)
{
    auto place = [](Internal* node, std::uint32_t at, Node* newChild, std::uint64_t l, std::uint64_t v) {
        // Shifts from the top down, so that no entry is overwritten before it has been moved.
        for (std::uint32_t i = node->count; i > at; --i) {
            node->children[i] = node->children[i - 1];
            node->len[i] = node->len[i - 1];
            node->vis[i] = node->vis[i - 1];
        }
        node->children[at] = newChild;
        node->len[at] = l;
        node->vis[at] = v;
        newChild->parent = node;
        ++node->count;
    };
    if (parent->count < nodeCapacity) {
        place(parent, slot, child, len, vis);
        return;
    }
    // Split: the upper half moves to a new right sibling.
    Internal* right = newInternal(parent->leafChildren);
    const std::uint32_t keep = nodeCapacity / 2;
    for (std::uint32_t i = keep; i < parent->count; ++i) {
        std::uint32_t j = i - keep;
        right->children[j] = parent->children[i];
        right->len[j] = parent->len[i];
        right->vis[j] = parent->vis[i];
        // Children that moved must point to their new parent, as climbs through `parent` look for
        // the child there.
        right->children[j]->parent = right;
    }
    right->count = parent->count - keep;
    parent->count = keep;
    // At slot == keep the child goes to the end of the left half, so neither half needs
    // renumbering beyond the subtraction for the right one.
    if (slot <= keep)
        place(parent, slot, child, len, vis);
    else
        place(right, slot - keep, child, len, vis);
    // Summed after the new child is placed, so that the counts include it if it went to the right.
    std::uint64_t rightLen = 0;
    std::uint64_t rightVis = 0;
    for (std::uint32_t i = 0; i < right->count; ++i) {
        rightLen += right->len[i];
        rightVis += right->vis[i];
    }
    attachSibling(parent, right, rightLen, rightVis);
}

// `right` was split off `left` and holds rightLen/rightVis of the items that the parent
// still counts under `left`.
void RunTree::attachSibling(Node* left, Node* right, std::uint64_t rightLen, std::uint64_t rightVis)
{
    Internal* parent = left->parent;
    if (!parent) {
        // The root itself was split, so the tree grows by a level. The totals still cover both
        // halves, and what is not in the right one belongs to the left. The height is compared
        // before it is raised: 0 means that the children are leaves.
        Internal* root = newInternal(m_height == 0);
        root->children[0] = left;
        root->len[0] = m_total - rightLen;
        root->vis[0] = m_visible - rightVis;
        root->children[1] = right;
        root->len[1] = rightLen;
        root->vis[1] = rightVis;
        root->count = 2;
        left->parent = root;
        right->parent = root;
        m_root = root;
        ++m_height;
        return;
    }
    std::uint32_t slot = slotOf(parent, left);
    // The items move from the left slot's count to the new slot's, so the sums further up stay as
    // they are.
    parent->len[slot] -= rightLen;
    parent->vis[slot] -= rightVis;
    insertChild(parent, slot + 1, right, rightLen, rightVis);
}

// Places a run as a slot of its own, splitting the leaf if it is full, and returns where it ended
// up. `freshIds` says whether the ids are new to the tree or those of a run just cut in two. Other
// positions in this leaf may be out of date afterwards.
RunTree::Pos RunTree::insertRunAt(Leaf* leaf, std::uint32_t index, const Run& run, bool freshIds)
{
    Leaf* const original = leaf;
    if (leaf->count == leafCapacity) {
        // Typing at the very end fills leaves one after another instead of leaving halves.
        const bool atEnd = index == leaf->count && leaf->next == nullptr;
        // At the very end nothing moves and the new leaf starts out empty, to be filled by this
        // run. Elsewhere the upper half moves.
        const std::uint32_t keep = atEnd ? leaf->count : leafCapacity / 2;
        Leaf* right = newLeaf();
        std::uint64_t movedLen = 0;
        std::uint64_t movedVis = 0;
        for (std::uint32_t i = keep; i < leaf->count; ++i) {
            const StoredRun& moved = leaf->runs[i];
            movedLen += moved.len;
            movedVis += moved.visible();
            // The index names leaves by number, so each run that moves has to be entered again
            // under the new leaf.
            m_index.assign(moved.id, moved.len, right->number);
        }
        // Must come before the counts change, since moveTail reads the old count to know how many
        // runs there are.
        leaf->moveTail(keep, *right, m_neighbourPool);
        right->count = leaf->count - keep;
        leaf->count = keep;
        right->next = leaf->next;
        leaf->next = right;
        attachSibling(leaf, right, movedLen, movedVis);
        // With 16 runs kept, index 20 becomes slot 4 on the right, while index 16 still fits at
        // the end of the left leaf. At the end of the sequence the run goes right in any case,
        // because the left leaf is still full.
        if (index > keep || atEnd) {
            leaf = right;
            index -= keep;
        }
    }
    leaf->openSlot(index);
    leaf->set(index, run, m_neighbourPool);
    ++leaf->count;
    addCounts(leaf, run.len, run.visible());
    // Ids from a cut run are in the index already, under the leaf they came from, so they need a
    // new entry only if the run landed in another leaf.
    if (freshIds)
        m_index.add(run.id, run.len, leaf->number);
    else if (leaf != original)
        m_index.assign(run.id, run.len, leaf->number);
    return {leaf, index, 0};
}

// Cuts a run before the item at `offset` and returns the position of the right part; offset 0
// needs no cut. Ids 10 to 14 cut at offset 2 leave 10 and 11, and a run from 12 on with length 3,
// left origin 11 and the same right origin. The offset must be less than the run's length, or the
// right part would be empty.
RunTree::Pos RunTree::splitRun(Pos pos)
{
    if (pos.offset == 0)
        return pos;
    StoredRun& left = pos.leaf->runs[pos.index];
    Run right = pos.leaf->run(pos.index);
    right.id = left.idAt(pos.offset);
    right.originLeft = left.idAt(pos.offset - 1);
    right.len = left.len - pos.offset;
    right.content = left.content + pos.offset;
    left.len = pos.offset;
    // insertRunAt counts the right part as if it were new, so it is taken off first. Otherwise its
    // items would be counted twice.
    addCounts(pos.leaf, -static_cast<std::int64_t>(right.len), -static_cast<std::int64_t>(right.visible()));
    return insertRunAt(pos.leaf, pos.index + 1, right, false);
}

// Inserts a run of new items before the item at `at`, cutting the run there if the position is
// inside it. The ids must not be in the tree yet, as they are added to the index.
RunTree::Pos RunTree::insert(Pos at, const Run& run)
{
    if (at.index < at.leaf->count && at.offset > 0)
        at = splitRun(at);
    return insertRunAt(at.leaf, at.index, run, true);
}

// Lengthens a run by `count` items without a new slot. Nothing here checks that the new items
// continue the run in ids, content and origins: the caller must know that.
void RunTree::extend(Pos pos, std::uint32_t count)
{
    StoredRun& run = pos.leaf->runs[pos.index];
    // Taken before the length changes: for ids 10 to 12 this is 13, the first new one.
    Ref first = run.idAt(run.len);
    run.len += count;
    addCounts(pos.leaf, count, run.deleted ? 0 : count);
    m_index.add(first, count, pos.leaf->number);
}

// Cuts the tree so that one run starts at `pos` and holds at most `count` items, and returns it.
// It is shorter when the run at `pos` ends sooner, so callers wanting more have to go on from
// there. `count` must be at least 1.
RunTree::Pos RunTree::isolate(Pos pos, std::uint32_t count)
{
    pos = splitRun(pos);
    if (count < pos.run().len) {
        // The piece always ends up right before its tail; a leaf split that moved the piece
        // also moved the tail past the new leaf's front.
        Pos tail = splitRun({pos.leaf, pos.index, count});
        // When the tail opened a new last leaf it stands at slot 0 there, and the piece has stayed
        // where `pos` says.
        if (tail.index > 0)
            return {tail.leaf, tail.index - 1, 0};
    }
    return pos;
}

// Marks the whole run at `pos` as deleted, ignoring the offset, so a part of a run has to be
// isolated first. It then joins the run with its neighbours where they fit, and the returned
// position may name a run that starts earlier.
RunTree::Pos RunTree::markDeleted(Pos pos)
{
    Leaf* leaf = pos.leaf;
    std::uint32_t index = pos.index;
    StoredRun& run = leaf->runs[index];
    if (run.deleted)
        return {leaf, index, 0};
    run.deleted = true;
    // Only the visible count drops: deleted items stay in the sequence and in the index.
    addCounts(leaf, 0, -static_cast<std::int64_t>(run.len));
    auto erase = [&](std::uint32_t at) {
        leaf->closeSlot(at);
        --leaf->count;
    };
    // Joins stay within one leaf, so neither the leaf's sums nor the index changes, and the leaf
    // keeps at least one run. Where both sides fit, deleted runs of 3 and 4 items around a newly
    // deleted 2 end up as one run of 9.
    if (index > 0 && leaf->joins(index - 1, index)) {
        leaf->runs[index - 1].len += leaf->runs[index].len;
        erase(index);
        --index;
    }
    if (index + 1 < leaf->count && leaf->joins(index, index + 1)) {
        leaf->runs[index].len += leaf->runs[index + 1].len;
        erase(index + 1);
    }
    return {leaf, index, 0};
}

} // namespace lumivarka::crdt::internal

namespace lumivarka::crdt::internal {

// ---- Self-check ----

bool RunTree::checkInvariants(std::string& why) const
{
    // Records the first rule found broken in `why`, which is left alone when all hold.
    auto fail = [&](const std::string& what) {
        why = "run tree: " + what;
        return false;
    };
    // Breadth by level from the root: each node's counts against its children's, parents
    // against the children's back links, and the leaves in tree order.
    std::vector<const Leaf*> leaves;
    struct Counts {
        std::uint64_t len = 0;
        std::uint64_t vis = 0;
    };
    // Each node is paired with the counts its parent keeps for it; the root is held against the
    // totals of the tree.
    std::vector<std::pair<const Node*, Counts>> level{{m_root, {m_total, m_visible}}};
    for (int height = m_height; height >= 0; --height) {
        std::vector<std::pair<const Node*, Counts>> below;
        for (const auto& [node, expected] : level) {
            if (height == 0) {
                const auto* leaf = static_cast<const Leaf*>(node);
                if (leaf->count > leafCapacity)
                    return fail("a leaf holds more runs than it can");
                // Only a tree of a single leaf may have it empty.
                if (leaf->count == 0 && m_height > 0)
                    return fail("an empty leaf below the root");
                if (const Neighbours* neighbours = leaf->neighbours) {
                    if ((neighbours->slots & ~slotsBelow(leaf->count)) != 0
                        || neighbours->size() > neighbours->capacity)
                        return fail("a leaf keeps neighbours for slots it does not fill, or more than it has room for");
                    for (std::uint32_t k = 0; k < neighbours->size(); ++k) {
                        if (neighbours->entries()[k].left.isNull() && neighbours->entries()[k].right.isNull())
                            return fail("a leaf keeps neighbours that are none");
                    }
                }
                Counts counted;
                for (std::uint32_t i = 0; i < leaf->count; ++i) {
                    const StoredRun& run = leaf->runs[i];
                    if (run.len == 0)
                        return fail("an empty run");
                    // The second test catches ids that wrap round: the sum is then smaller than
                    // the first counter.
                    if (run.id.isNull() || run.id.counter + run.len < run.id.counter)
                        return fail("a run without an id, or whose ids overflow");
                    counted.len += run.len;
                    counted.vis += run.visible();
                }
                if (counted.len != expected.len || counted.vis != expected.vis)
                    return fail("a leaf's items disagree with its parent's counts");
                leaves.push_back(leaf);
                continue;
            }
            const auto* internal = static_cast<const Internal*>(node);
            if (internal->count == 0 || internal->count > nodeCapacity)
                return fail("an inner node with no children or too many");
            if (internal->leafChildren != (height == 1))
                return fail("an inner node that mistakes what its children are");
            Counts counted;
            for (std::uint32_t i = 0; i < internal->count; ++i) {
                const Node* child = internal->children[i];
                if (!child || child->parent != internal)
                    return fail("a child that does not point back at its parent");
                if (internal->vis[i] > internal->len[i])
                    return fail("more visible items than items under a child");
                counted.len += internal->len[i];
                counted.vis += internal->vis[i];
                below.emplace_back(child, Counts{internal->len[i], internal->vis[i]});
            }
            if (counted.len != expected.len || counted.vis != expected.vis)
                return fail("an inner node's counts disagree with its parent's");
        }
        level = std::move(below);
    }
    if (m_root->parent != nullptr)
        return fail("the root has a parent");

    // The leaf chain runs through the same leaves in the same order.
    const Leaf* chained = m_first;
    for (const Leaf* leaf : leaves) {
        // A chain that ends too soon fails here as well, since null equals no leaf, so it is not
        // followed further.
        if (chained != leaf)
            return fail("the chain of leaves differs from the tree's order");
        chained = chained->next;
    }
    if (chained != nullptr)
        return fail("the chain of leaves goes on past the tree's last leaf");

    // The leaf seekVisible remembers has as many visible items before it as it noted.
    if (m_seekLeaf) {
        std::uint64_t before = 0;
        const Leaf* leaf = m_first;
        for (; leaf && leaf != m_seekLeaf; leaf = leaf->next) {
            for (std::uint32_t i = 0; i < leaf->count; ++i)
                before += leaf->runs[i].visible();
        }
        if (!leaf || before != m_seekStart)
            return fail("the position seekVisible remembers is out of date");
    }

    // Every item is in the id index, at the leaf that holds it, and no id is there twice.
    std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> ranges;
    for (const Leaf* leaf : leaves) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const StoredRun& run = leaf->runs[i];
            if (!m_index.covers(run.id, run.len))
                return fail("items missing from the id index");
            // The two ends of each run are looked up by leaf; covers has already shown that
            // nothing between them is missing.
            if (m_index.find(run.id) != leaf->number || m_index.find(run.idAt(run.len - 1)) != leaf->number)
                return fail("the id index names the wrong leaf for an item");
            // Copies: Ref is packed, so its fields cannot be bound to references.
            const std::uint32_t actor = run.id.actor;
            const std::uint64_t counter = run.id.counter;
            ranges.emplace_back(actor, counter, counter + run.len);
        }
    }
    // Sorted by actor and start, overlapping ranges show up between direct neighbours, so one pass
    // is enough: 5 to 7 followed by a range from 7 on fails, as 7 is below the first one's end of
    // 8.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const auto& [actor, start, end] = ranges[i];
        const auto& [lastActor, lastStart, lastEnd] = ranges[i - 1];
        if (actor == lastActor && start < lastEnd)
            return fail("an item id is in the sequence twice");
    }
    return true;
}

} // namespace lumivarka::crdt::internal
