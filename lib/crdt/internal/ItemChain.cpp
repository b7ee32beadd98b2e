/*
 * Replays the insertions and deletions of a sequence into a linked chain of slot ranges, then lays
 * the result out for a RunTree. Insertion and deletion both turn ids into content slots through
 * the inserted runs; insertion goes on from the slot to its fragment through a two-level bitmap of
 * fragment starts. Runs and fragments are appended and never removed, so their indices stay valid,
 * while references into the vectors may not outlive an append. Slots have to arrive densely from
 * 0. Deletions touch only their own bitmap, which is first combined with the chain when the tree
 * is built.
 */
#include "crdt/internal/ItemChain.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace lumivarka::crdt::internal {

namespace {

// Rounds up, so a partly used word counts: 64 bits take 1 word, 65 take 2, and 0 take none.
std::size_t wordsFor(std::size_t bits)
{
    return (bits + 63) / 64;
}

bool bitAt(const std::vector<std::uint64_t>& bits, std::uint32_t i)
{
    return ((bits[i >> 6] >> (i & 63)) & 1) != 0;
}

// The first index in [from, to) whose bit is `value`, or `to`.
std::uint32_t findBit(const std::vector<std::uint64_t>& bits, std::uint32_t from, std::uint32_t to, bool value)
{
    while (from < to) {
        std::uint64_t word = bits[from >> 6];
        // Inverting the word lets the same lowest-set-bit search find a 0.
        if (!value)
            word = ~word;
        // Drops the bits below `from`. With from = 70 the word is 1 and its bits 0 to 5 go, so an
        // earlier match in that word is not reported. The match found can still lie past `to`,
        // hence the min below.
        word &= ~std::uint64_t{0} << (from & 63);
        if (word != 0)
            return std::min(to, (from & ~63u) + static_cast<std::uint32_t>(std::countr_zero(word)));
        from = (from & ~63u) + 64;
    }
    return to;
}

} // namespace

void ItemChain::reserve(std::size_t items)
{
    // The size of m_fragmentAt is the capacity of all four slot-indexed arrays, so they have to
    // grow together. A smaller request leaves them alone.
    if (items <= m_fragmentAt.size())
        return;
    m_fragmentAt.resize(items);
    m_starts.resize(wordsFor(items), 0);
    m_startWords.resize(wordsFor(m_starts.size()), 0);
    m_deleted.resize(wordsFor(items), 0);
}

std::uint32_t ItemChain::fragmentOf(std::uint32_t item) const
{
    // The last fragment start at or before the item; slot 0 always starts one.
    std::size_t word = item >> 6;
    // Keeps bits 0 up to the item's own, so a fragment starting exactly at the item counts. The
    // item must be below m_items.
    std::uint64_t bits = m_starts[word] & (~std::uint64_t{0} >> (63 - (item & 63)));
    if (bits == 0) {
        std::size_t summary = word >> 6;
        // Only words before this one are of interest. The first word of a summary has none, and is
        // handled apart because a shift by 64 would be undefined.
        std::uint64_t words = word % 64 == 0 ? 0 : m_startWords[summary] & (~std::uint64_t{0} >> (64 - word % 64));
        // Ends without a bounds check because slot 0 starts a fragment as soon as the chain holds
        // anything.
        while (words == 0)
            words = m_startWords[--summary];
        // Takes the highest marked word. For item 200 with starts at 0 and 130, word 3 is empty,
        // the summary has bits 0 and 2, and word 2 has bit 2 as its highest: 2 * 64 + 2 = 130.
        word = summary * 64 + 63 - static_cast<std::size_t>(std::countl_zero(words));
        bits = m_starts[word];
    }
    return m_fragmentAt[word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits))];
}

// Records the fragment and its start but does not link it: the caller has to store the returned
// index in m_head or in the `next` of the fragment before. The append may move m_fragments, so
// references into it must be taken anew afterwards.
std::uint32_t ItemChain::addFragment(const Fragment& fragment)
{
    const auto index = static_cast<std::uint32_t>(m_fragments.size());
    m_fragments.push_back(fragment);
    const std::uint32_t at = fragment.first;
    m_fragmentAt[at] = index;
    m_starts[at >> 6] |= std::uint64_t{1} << (at & 63);
    // One summary bit covers a word of 64 slots, so one summary word covers 4096, hence the shift
    // by 12. Without this bit fragmentOf would skip the new start when searching back from a later
    // word.
    m_startWords[at >> 12] |= std::uint64_t{1} << ((at >> 6) & 63);
    return index;
}

std::optional<std::uint32_t> ItemChain::runOf(Ref id) const
{
    auto holds = [&](std::uint32_t index) {
        const Inserted& run = m_inserted[index];
        // The comparison comes before the subtraction, which would wrap for a counter below the
        // run's first.
        return run.id.actor == id.actor && id.counter >= run.id.counter && id.counter - run.id.counter < run.len;
    };
    // Edits cluster: many lookups name the run found last or the actor's latest.
    if (m_lastRun != none && holds(m_lastRun))
        return m_lastRun;
    if (id.actor >= m_byActor.size())
        return std::nullopt;
    const ActorRuns& actor = m_byActor[id.actor];
    if (!actor.runs.empty() && holds(actor.runs.back())) {
        m_lastRun = actor.runs.back();
        return m_lastRun;
    }
    // Finds the first run starting after the counter; the one before it is the only run of this
    // actor that can hold the id.
    auto after = std::upper_bound(actor.starts.begin(), actor.starts.end(), std::uint64_t{id.counter});
    if (after == actor.starts.begin())
        return std::nullopt;
    const std::uint32_t index = actor.runs[static_cast<std::size_t>(after - actor.starts.begin()) - 1];
    // The counter may fall in a gap. With runs of 5 from counter 1 and of 3 from counter 10,
    // counter 7 leads to the first run, but 7 - 1 = 6 is not below 5.
    if (!holds(index))
        return std::nullopt;
    m_lastRun = index;
    return index;
}

std::optional<std::uint32_t> ItemChain::itemOf(Ref id) const
{
    auto run = runOf(id);
    if (!run)
        return std::nullopt;
    const Inserted& inserted = m_inserted[*run];
    return inserted.content + static_cast<std::uint32_t>(id.counter - inserted.id.counter);
}

// All checks come before the first change to the chain, so a refusal leaves it as it was and the
// caller can still build a tree from it. Only the remembered run may differ.
ItemChain::Placed ItemChain::insert(const Run& run)
{
    // The left neighbour, its fragment, and the item after it with the run it belongs to.
    std::uint32_t left = none;
    std::uint32_t leftFragment = none;
    std::uint32_t following = none;
    std::uint32_t followingRun = none;
    std::uint32_t nextFragment = m_head;
    bool splits = false; // the left neighbour is not the last item of its fragment
    if (!run.originLeft.isNull()) {
        auto item = itemOf(run.originLeft);
        if (!item)
            return Placed::BadOrigin;
        left = *item;
        leftFragment = fragmentOf(left);
        const Fragment& fragment = m_fragments[leftFragment];
        nextFragment = fragment.next;
        if (left + 1 < fragment.first + fragment.len) {
            splits = true;
            following = left + 1;
            followingRun = fragment.inserted;
        }
    }
    // With the left neighbour at the end of its fragment, or no left neighbour at all, the item
    // that follows is the first of the next fragment or of the head.
    if (following == none && nextFragment != none) {
        following = m_fragments[nextFragment].first;
        followingRun = m_fragments[nextFragment].inserted;
    }
    // At the end of the chain only a null right origin fits; elsewhere the right origin must be
    // exactly the item that follows.
    const bool adjacent = following == none
        ? run.originRight.isNull()
        : !run.originRight.isNull() && idOf(following, followingRun) == run.originRight;
    // A right origin that is null or known means the run belongs elsewhere among the items, while
    // an unknown one is an error in the input.
    if (!adjacent)
        return run.originRight.isNull() || itemOf(run.originRight) ? Placed::NotBetweenNeighbours : Placed::BadOrigin;
    // Content slots are handed out in order, and an actor's ids reach the object ascending;
    // anything else is not a replay this can follow.
    const std::uint32_t first = run.content;
    // The length bound also keeps the new slot count below `none`, so neither the sum nor a slot
    // number can collide with that marker.
    if (first != m_items || run.len == 0 || run.len >= none - first
        || (run.id.actor < m_byActor.size() && !m_byActor[run.id.actor].starts.empty()
            && run.id.counter < m_byActor[run.id.actor].starts.back()))
        return Placed::NotBetweenNeighbours;

    // Typing, one change per keystroke, continues the latest run: it grows, as if the
    // characters had been inserted in one go.
    auto index = static_cast<std::uint32_t>(m_inserted.size()) - 1;
    Inserted* latest = m_inserted.empty() ? nullptr : &m_inserted.back();
    // The run may grow only if build() can later derive the same origins from it: each further
    // item has the one before as left origin and shares the right origin. After a run from counter
    // 5 with 3 items at slot 10, the next must start at counter 8 and slot 13, with counter 7 of
    // the same actor as left origin.
    if (latest && latest->id.actor == run.id.actor && latest->id.counter + latest->len == run.id.counter
        && latest->content + latest->len == first && latest->originRight == run.originRight
        && run.originLeft == Ref{run.id.counter - 1, run.id.actor} && latest->len < none - run.len) {
        latest->len += run.len;
    } else {
        index = static_cast<std::uint32_t>(m_inserted.size());
        m_inserted.push_back({run.id, run.originLeft, run.originRight, run.len, first});
        if (run.id.actor >= m_byActor.size())
            m_byActor.resize(run.id.actor + 1);
        // The two lists run in parallel, and the counter check above keeps `starts` sorted for the
        // binary search in runOf.
        m_byActor[run.id.actor].starts.push_back(run.id.counter);
        m_byActor[run.id.actor].runs.push_back(index);
    }

    m_items = first + run.len;
    if (m_items > m_fragmentAt.size()) {
        // Grown ahead of need; slots past m_items are never read.
        const std::size_t size = std::max<std::size_t>(m_items, 2 * m_fragmentAt.size());
        m_fragmentAt.resize(size);
        m_starts.resize(wordsFor(size), 0);
        m_startWords.resize(wordsFor(m_starts.size()), 0);
        m_deleted.resize(wordsFor(size), 0);
    }
    if (left != none) {
        Fragment& fragment = m_fragments[leftFragment];
        if (!splits) {
            // Right after the end of the left neighbour's fragment; straight on from it when
            // the run continues its slots.
            if (fragment.inserted == index && fragment.first + fragment.len == first) {
                // No start has to be recorded: fragmentOf searches back from the new slots to the
                // existing one.
                fragment.len += run.len;
                return Placed::Yes;
            }
        } else {
            // Into the middle of a fragment: its tail becomes a fragment of its own.
            const std::uint32_t tailLen = fragment.first + fragment.len - following;
            // For a fragment of slots 0 to 9 and an insertion after slot 3, `following` is 4 and
            // the tail takes 6, leaving 4 in front. The links then go front, new run, tail.
            fragment.len -= tailLen;
            const std::uint32_t tail = addFragment({following, tailLen, fragment.next, fragment.inserted});
            // Goes through the index again, since addFragment may have moved the fragments and
            // left `fragment` dangling.
            m_fragments[leftFragment].next = tail;
            nextFragment = tail;
        }
        const std::uint32_t added = addFragment({first, run.len, nextFragment, index});
        m_fragments[leftFragment].next = added;
    } else {
        // Without a left neighbour the run goes before everything; in an empty chain m_head is
        // `none`, which ends the new chain.
        m_head = addFragment({first, run.len, m_head, index});
    }
    return Placed::Yes;
}

bool ItemChain::collect(Ref first, std::uint64_t count) const
{
    m_pieces.clear();
    std::uint64_t counter = first.counter;
    const std::uint64_t end = first.counter + count;
    // A sum that wrapped past the largest counter is refused, as the loop would otherwise see an
    // empty range and report success.
    if (end < counter)
        return false;
    while (counter < end) {
        auto index = runOf({counter, first.actor});
        if (!index)
            return false;
        const Inserted& run = m_inserted[*index];
        // Each pass covers one run's share and moves forward by at least one id, since runOf
        // returned a run holding the counter. With counters 1 to 5 at slot 0 and 6 to 8 at slot 9,
        // four ids from 4 give slots 3 and 4, then 9 and 10.
        const std::uint64_t stop = std::min<std::uint64_t>(end, run.id.counter + run.len);
        m_pieces.push_back({run.content + static_cast<std::uint32_t>(counter - run.id.counter),
            static_cast<std::uint32_t>(stop - counter)});
        counter = stop;
    }
    return true;
}

bool ItemChain::containsAll(Ref first, std::uint64_t count) const
{
    return collect(first, count);
}

std::optional<std::uint64_t> ItemChain::erase(Ref first, std::uint64_t count)
{
    // All ids are resolved before a bit is set, so an unknown one leaves the bitmap untouched.
    if (!collect(first, count))
        return std::nullopt;
    std::uint64_t steps = 0;
    for (const Piece& piece : m_pieces) {
        for (std::uint32_t item = piece.item, end = piece.item + piece.count; item < end;) {
            const std::uint32_t word = item >> 6;
            const std::uint32_t stop = std::min(end, (word + 1) * 64);
            const std::uint64_t width = stop - item;
            // Marks up to a word at a time: slots 60 to 69 become 4 bits in word 0 and 6 in word
            // 1. A full word is handled apart because shifting by 64 is undefined.
            const std::uint64_t bits = width == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1);
            m_deleted[word] |= bits << (item & 63);
            item = stop;
        }
        // Every item marked is a step: deleting a range again costs what it covers.
        steps += 1 + piece.count;
    }
    return steps;
}

void ItemChain::build(RunTree& tree, RunTree::Room room) const
{
    std::vector<Run> runs;
    // The run starting at each slot that starts one: written there only, and found through
    // the bitmap of those slots.
    std::unique_ptr<std::uint32_t[]> runAt(new std::uint32_t[m_items]);
    std::vector<std::uint64_t> runStarts(wordsFor(m_items), 0);
    Run current;
    // Files the finished run under its first slot, so that the runs can be read back in slot order
    // without sorting.
    auto emit = [&] {
        runAt[current.content] = static_cast<std::uint32_t>(runs.size());
        runStarts[current.content >> 6] |= std::uint64_t{1} << (current.content & 63);
        runs.push_back(current);
    };
    for (std::uint32_t at = m_head; at != none; at = m_fragments[at].next) {
        const Fragment& fragment = m_fragments[at];
        const Inserted& inserted = m_inserted[fragment.inserted];
        const std::uint32_t end = fragment.first + fragment.len;
        for (std::uint32_t item = fragment.first; item < end;) {
            // A stretch of the fragment in one state, deleted or not.
            const bool deleted = bitAt(m_deleted, item);
            // Starts one past the item, whose state is already known, and stops at the first slot
            // in the other state or at the fragment's end.
            const std::uint32_t stop = findBit(m_deleted, item + 1, end, !deleted);
            const std::uint32_t offset = item - inserted.content;
            Run piece;
            piece.id = {inserted.id.counter + offset, inserted.id.actor};
            // Only the first item of an inserted run has the origin it was given; one further in
            // follows the item before it by id, even when a later insertion now stands between
            // them.
            piece.originLeft = offset == 0 ? inserted.originLeft : Ref{piece.id.counter - 1, inserted.id.actor};
            piece.originRight = inserted.originRight;
            piece.len = stop - item;
            piece.content = item;
            piece.deleted = deleted;
            // Joins pieces across fragment borders too, so splits and neighbouring runs do not by
            // themselves cut the result. A length of 0 means no run is pending yet.
            if (current.len > 0 && canAppend(current, piece)) {
                current.len += piece.len;
            } else {
                if (current.len > 0)
                    emit();
                current = piece;
            }
            item = stop;
        }
    }
    // The loop emits a run only when the next one begins, so the last is still pending here; an
    // empty chain has none.
    if (current.len > 0)
        emit();
    // Content slots were handed out in arrival order, in which each actor's ids ascend.
    std::vector<std::uint32_t> idOrder;
    idOrder.reserve(runs.size());
    for (std::size_t word = 0; word < runStarts.size(); ++word) {
        // Clearing the lowest set bit each time visits the starts in ascending slot order.
        for (std::uint64_t bits = runStarts[word]; bits != 0; bits &= bits - 1)
            idOrder.push_back(runAt[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
    }
    tree.build(runs, idOrder, room);
}

} // namespace lumivarka::crdt::internal

namespace lumivarka::crdt::internal {

bool ItemChain::checkInvariants(std::string& why) const
{
    auto fail = [&](const std::string& what) {
        why = "item chain: " + what;
        return false;
    };
    // The chain from the head passes every content slot exactly once, each fragment inside
    // the run that inserted it and findable from any of its slots.
    std::vector<bool> seen(m_items, false);
    std::size_t fragments = 0;
    std::uint32_t items = 0;
    for (std::uint32_t at = m_head; at != none; at = m_fragments[at].next) {
        // Counting the fragments passed bounds the walk, so a circular chain fails instead of
        // looping forever.
        if (at >= m_fragments.size() || ++fragments > m_fragments.size())
            return fail("the chain leaves the fragments or runs in a circle");
        const Fragment& fragment = m_fragments[at];
        if (fragment.len == 0 || fragment.first >= m_items || fragment.len > m_items - fragment.first)
            return fail("a fragment outside the content slots");
        if (fragment.inserted >= m_inserted.size())
            return fail("a fragment of a run that was never inserted");
        const Inserted& run = m_inserted[fragment.inserted];
        if (fragment.first < run.content || fragment.first + fragment.len > run.content + run.len)
            return fail("a fragment reaches past the run that inserted it");
        if (!bitAt(m_starts, fragment.first) || m_fragmentAt[fragment.first] != at)
            return fail("a fragment's start is not recorded");
        // Together with the start check this tests the backward search across the whole fragment:
        // a stray start inside it would be found first.
        if (fragmentOf(fragment.first + fragment.len - 1) != at)
            return fail("a fragment's last slot is found in another fragment");
        for (std::uint32_t item = fragment.first; item < fragment.first + fragment.len; ++item) {
            if (seen[item])
                return fail("a content slot is in the chain twice");
            seen[item] = true;
        }
        items += fragment.len;
    }
    // No slot was seen twice, so an equal total means that none was left out.
    if (items != m_items)
        return fail("content slots missing from the chain");
    std::size_t starts = 0;
    for (std::uint32_t item = 0; item < m_items; ++item)
        starts += bitAt(m_starts, item) ? 1 : 0;
    // Each fragment's own start was confirmed above, so a surplus here is a bit left without a
    // fragment.
    if (starts != fragments)
        return fail("fragment starts recorded for no fragment of the chain");

    // Each actor's runs are listed by ascending first counter, and name themselves.
    std::size_t listed = 0;
    for (std::uint32_t actor = 0; actor < m_byActor.size(); ++actor) {
        const ActorRuns& runs = m_byActor[actor];
        if (runs.starts.size() != runs.runs.size())
            return fail("an actor's run list and its counters differ in length");
        for (std::size_t k = 0; k < runs.runs.size(); ++k) {
            if (runs.runs[k] >= m_inserted.size())
                return fail("an actor's run list names no inserted run");
            const Inserted& run = m_inserted[runs.runs[k]];
            if (run.id.actor != actor || run.id.counter != runs.starts[k])
                return fail("an actor's run list disagrees with the run");
            // The next run may start right where the previous one ends, but not before.
            if (k > 0 && runs.starts[k] < runs.starts[k - 1] + m_inserted[runs.runs[k - 1]].len)
                return fail("an actor's runs overlap or are out of order");
        }
        listed += runs.runs.size();
    }
    if (listed != m_inserted.size())
        return fail("inserted runs missing from their actor's list");
    return true;
}

// Counts marked slots one by one, in time linear in the items. An item erased twice counts once
// here, unlike in the steps erase() returns.
std::uint64_t ItemChain::deletedItems() const
{
    std::uint64_t deleted = 0;
    for (std::uint32_t item = 0; item < m_items; ++item)
        deleted += bitAt(m_deleted, item) ? 1 : 0;
    return deleted;
}

} // namespace lumivarka::crdt::internal
