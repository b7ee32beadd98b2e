#include "crdt/internal/ItemChain.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace lumivarka::crdt::internal {

namespace {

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
        if (!value)
            word = ~word;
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
    if (items <= fragmentAt_.size())
        return;
    fragmentAt_.resize(items);
    starts_.resize(wordsFor(items), 0);
    startWords_.resize(wordsFor(starts_.size()), 0);
    deleted_.resize(wordsFor(items), 0);
}

std::uint32_t ItemChain::fragmentOf(std::uint32_t item) const
{
    // The last fragment start at or before the item; slot 0 always starts one.
    std::size_t word = item >> 6;
    std::uint64_t bits = starts_[word] & (~std::uint64_t{0} >> (63 - (item & 63)));
    if (bits == 0) {
        std::size_t summary = word >> 6;
        std::uint64_t words = word % 64 == 0 ? 0 : startWords_[summary] & (~std::uint64_t{0} >> (64 - word % 64));
        while (words == 0)
            words = startWords_[--summary];
        word = summary * 64 + 63 - static_cast<std::size_t>(std::countl_zero(words));
        bits = starts_[word];
    }
    return fragmentAt_[word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits))];
}

std::uint32_t ItemChain::addFragment(const Fragment& fragment)
{
    const auto index = static_cast<std::uint32_t>(fragments_.size());
    fragments_.push_back(fragment);
    const std::uint32_t at = fragment.first;
    fragmentAt_[at] = index;
    starts_[at >> 6] |= std::uint64_t{1} << (at & 63);
    startWords_[at >> 12] |= std::uint64_t{1} << ((at >> 6) & 63);
    return index;
}

std::optional<std::uint32_t> ItemChain::runOf(Ref id) const
{
    auto holds = [&](std::uint32_t index) {
        const Inserted& run = inserted_[index];
        return run.id.actor == id.actor && id.counter >= run.id.counter && id.counter - run.id.counter < run.len;
    };
    // Edits cluster: many lookups name the run found last or the actor's latest.
    if (lastRun_ != none && holds(lastRun_))
        return lastRun_;
    if (id.actor >= byActor_.size())
        return std::nullopt;
    const ActorRuns& actor = byActor_[id.actor];
    if (!actor.runs.empty() && holds(actor.runs.back())) {
        lastRun_ = actor.runs.back();
        return lastRun_;
    }
    auto after = std::upper_bound(actor.starts.begin(), actor.starts.end(), std::uint64_t{id.counter});
    if (after == actor.starts.begin())
        return std::nullopt;
    const std::uint32_t index = actor.runs[static_cast<std::size_t>(after - actor.starts.begin()) - 1];
    if (!holds(index))
        return std::nullopt;
    lastRun_ = index;
    return index;
}

std::optional<std::uint32_t> ItemChain::itemOf(Ref id) const
{
    auto run = runOf(id);
    if (!run)
        return std::nullopt;
    const Inserted& inserted = inserted_[*run];
    return inserted.content + static_cast<std::uint32_t>(id.counter - inserted.id.counter);
}

ItemChain::Placed ItemChain::insert(const Run& run)
{
    // The left neighbour, its fragment, and the item after it with the run it belongs to.
    std::uint32_t left = none;
    std::uint32_t leftFragment = none;
    std::uint32_t following = none;
    std::uint32_t followingRun = none;
    std::uint32_t nextFragment = head_;
    bool splits = false; // the left neighbour is not the last item of its fragment
    if (!run.originLeft.isNull()) {
        auto item = itemOf(run.originLeft);
        if (!item)
            return Placed::BadOrigin;
        left = *item;
        leftFragment = fragmentOf(left);
        const Fragment& fragment = fragments_[leftFragment];
        nextFragment = fragment.next;
        if (left + 1 < fragment.first + fragment.len) {
            splits = true;
            following = left + 1;
            followingRun = fragment.inserted;
        }
    }
    if (following == none && nextFragment != none) {
        following = fragments_[nextFragment].first;
        followingRun = fragments_[nextFragment].inserted;
    }
    const bool adjacent = following == none
        ? run.originRight.isNull()
        : !run.originRight.isNull() && idOf(following, followingRun) == run.originRight;
    if (!adjacent)
        return run.originRight.isNull() || itemOf(run.originRight) ? Placed::NotBetweenNeighbours : Placed::BadOrigin;
    // Content slots are handed out in order, and an actor's ids reach the object ascending;
    // anything else is not a replay this can follow.
    const std::uint32_t first = run.content;
    if (first != items_ || run.len == 0 || run.len >= none - first
        || (run.id.actor < byActor_.size() && !byActor_[run.id.actor].starts.empty()
            && run.id.counter < byActor_[run.id.actor].starts.back()))
        return Placed::NotBetweenNeighbours;

    // Typing, one change per keystroke, continues the latest run: it grows, as if the
    // characters had been inserted in one go.
    auto index = static_cast<std::uint32_t>(inserted_.size()) - 1;
    Inserted* latest = inserted_.empty() ? nullptr : &inserted_.back();
    if (latest && latest->id.actor == run.id.actor && latest->id.counter + latest->len == run.id.counter
        && latest->content + latest->len == first && latest->originRight == run.originRight
        && run.originLeft == Ref{run.id.counter - 1, run.id.actor} && latest->len < none - run.len) {
        latest->len += run.len;
    } else {
        index = static_cast<std::uint32_t>(inserted_.size());
        inserted_.push_back({run.id, run.originLeft, run.originRight, run.len, first});
        if (run.id.actor >= byActor_.size())
            byActor_.resize(run.id.actor + 1);
        byActor_[run.id.actor].starts.push_back(run.id.counter);
        byActor_[run.id.actor].runs.push_back(index);
    }

    items_ = first + run.len;
    if (items_ > fragmentAt_.size()) {
        // Grown ahead of need; slots past items_ are never read.
        const std::size_t size = std::max<std::size_t>(items_, 2 * fragmentAt_.size());
        fragmentAt_.resize(size);
        starts_.resize(wordsFor(size), 0);
        startWords_.resize(wordsFor(starts_.size()), 0);
        deleted_.resize(wordsFor(size), 0);
    }
    if (left != none) {
        Fragment& fragment = fragments_[leftFragment];
        if (!splits) {
            // Right after the end of the left neighbour's fragment; straight on from it when
            // the run continues its slots.
            if (fragment.inserted == index && fragment.first + fragment.len == first) {
                fragment.len += run.len;
                return Placed::Yes;
            }
        } else {
            // Into the middle of a fragment: its tail becomes a fragment of its own.
            const std::uint32_t tailLen = fragment.first + fragment.len - following;
            fragment.len -= tailLen;
            const std::uint32_t tail = addFragment({following, tailLen, fragment.next, fragment.inserted});
            fragments_[leftFragment].next = tail;
            nextFragment = tail;
        }
        const std::uint32_t added = addFragment({first, run.len, nextFragment, index});
        fragments_[leftFragment].next = added;
    } else {
        head_ = addFragment({first, run.len, head_, index});
    }
    return Placed::Yes;
}

bool ItemChain::collect(Ref first, std::uint64_t count) const
{
    pieces_.clear();
    std::uint64_t counter = first.counter;
    const std::uint64_t end = first.counter + count;
    if (end < counter)
        return false;
    while (counter < end) {
        auto index = runOf({counter, first.actor});
        if (!index)
            return false;
        const Inserted& run = inserted_[*index];
        const std::uint64_t stop = std::min<std::uint64_t>(end, run.id.counter + run.len);
        pieces_.push_back({run.content + static_cast<std::uint32_t>(counter - run.id.counter),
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
    if (!collect(first, count))
        return std::nullopt;
    std::uint64_t steps = 0;
    for (const Piece& piece : pieces_) {
        for (std::uint32_t item = piece.item, end = piece.item + piece.count; item < end;) {
            const std::uint32_t word = item >> 6;
            const std::uint32_t stop = std::min(end, (word + 1) * 64);
            const std::uint64_t width = stop - item;
            const std::uint64_t bits = width == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1);
            deleted_[word] |= bits << (item & 63);
            item = stop;
        }
        // Every item marked is a step: deleting a range again costs what it covers.
        steps += 1 + piece.count;
    }
    return steps;
}

void ItemChain::build(RunTree& tree) const
{
    std::vector<Run> runs;
    // The run starting at each slot that starts one: written there only, and found through
    // the bitmap of those slots.
    std::unique_ptr<std::uint32_t[]> runAt(new std::uint32_t[items_]);
    std::vector<std::uint64_t> runStarts(wordsFor(items_), 0);
    Run current;
    auto emit = [&] {
        runAt[current.content] = static_cast<std::uint32_t>(runs.size());
        runStarts[current.content >> 6] |= std::uint64_t{1} << (current.content & 63);
        runs.push_back(current);
    };
    for (std::uint32_t at = head_; at != none; at = fragments_[at].next) {
        const Fragment& fragment = fragments_[at];
        const Inserted& inserted = inserted_[fragment.inserted];
        const std::uint32_t end = fragment.first + fragment.len;
        for (std::uint32_t item = fragment.first; item < end;) {
            // A stretch of the fragment in one state, deleted or not.
            const bool deleted = bitAt(deleted_, item);
            const std::uint32_t stop = findBit(deleted_, item + 1, end, !deleted);
            const std::uint32_t offset = item - inserted.content;
            Run piece;
            piece.id = {inserted.id.counter + offset, inserted.id.actor};
            piece.originLeft = offset == 0 ? inserted.originLeft : Ref{piece.id.counter - 1, inserted.id.actor};
            piece.originRight = inserted.originRight;
            piece.len = stop - item;
            piece.content = item;
            piece.deleted = deleted;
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
    if (current.len > 0)
        emit();
    // Content slots were handed out in arrival order, in which each actor's ids ascend.
    std::vector<std::uint32_t> idOrder;
    idOrder.reserve(runs.size());
    for (std::size_t word = 0; word < runStarts.size(); ++word) {
        for (std::uint64_t bits = runStarts[word]; bits != 0; bits &= bits - 1)
            idOrder.push_back(runAt[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
    }
    tree.build(runs, idOrder);
}

} // namespace lumivarka::crdt::internal
