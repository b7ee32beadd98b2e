/*
 * Orders the items of a text or list, deleted ones included, and reads the visible ones back. Runs
 * in m_tree hold ids, origins and a position in m_chars or m_elements; insertLocal works out a
 * run's origins from a visible position, integrate places a run by the origins it brings, and
 * deletions mark items without removing them. Between beginReplay and endReplay, integrate and
 * deleteIds work on m_replay while m_tree stays empty, so the replay has to end before anything is
 * read. Older versions are worked out from ids and m_deletions.
 */
#include "crdt/internal/Sequence.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

namespace lumivarka::crdt::internal {

// The run goes right after visible item pos - 1 and takes the items on both sides as its origins.
// With one visible run of five and pos 3, the origins are its items 2 and 3 (counted from 0), and
// the insert falls inside the run. At pos 0 the left origin stays null.
Sequence::Placement Sequence::insertLocal(std::uint64_t pos, Ref id, std::uint32_t len, std::uint32_t content)
{
    Run run{id, {}, {}, len, content, false};
    RunTree::Pos at{m_tree.firstLeaf(), 0, 0};
    std::optional<RunTree::Pos> before;
    if (pos > 0) {
        before = m_tree.seekVisible(pos - 1);
        run.originLeft = before->id();
        at = {before->leaf, before->index, before->offset + 1};
        if (at.offset == at.stored().len)
            at = {at.leaf, at.index + 1, 0};
    }
    if (auto next = RunTree::normalise(at))
        run.originRight = next->id();
    // Typing on at the end of a run only lengthens it, instead of adding a run for each keystroke.
    if (before && before->offset + 1 == before->stored().len && canAppend(before->run(), run)) {
        m_tree.extend(*before, len);
        return {run.originLeft, run.originRight};
    }
    m_tree.insert(at, run);
    return {run.originLeft, run.originRight};
}

// The item must be in the tree; integrate gets here only after integrateBetweenNeighbours has
// found the run's origins there.
std::int64_t Sequence::totalIndexOf(Ref item) const
{
    return static_cast<std::int64_t>(m_tree.totalIndex(*m_tree.find(item)));
}

// Settles the common case without a scan: if the item after the left origin is still the run's
// right origin, the run goes between them. No means that the origins exist but are not neighbours
// now, BadOrigin that one of them is not in the tree.
Sequence::Placed Sequence::integrateBetweenNeighbours(const Run& run)
{
    RunTree::Pos after{m_tree.firstLeaf(), 0, 0};
    std::optional<RunTree::Pos> left;
    if (!run.originLeft.isNull()) {
        left = m_tree.find(run.originLeft);
        if (!left)
            return Placed::BadOrigin;
        after = {left->leaf, left->index, left->offset + 1};
        if (after.offset == left->run().len)
            after = {left->leaf, left->index + 1, 0};
    }
    const std::optional<RunTree::Pos> next = RunTree::normalise(after);
    if (next ? next->id() != run.originRight : !run.originRight.isNull())
        return run.originRight.isNull() || m_tree.find(run.originRight) ? Placed::No : Placed::BadOrigin;
    if (left && left->offset + 1 == left->run().len && canAppend(left->run(), run))
        m_tree.extend(*left, run.len);
    else
        m_tree.insert(after, run);
    return Placed::Yes;
}

// The chain starts empty, so it can take the tree's place only while that is empty too; otherwise
// the sequence keeps using the tree and endReplay does nothing.
void Sequence::beginReplay()
{
    if (m_tree.size() == 0)
        m_replay = std::make_unique<ItemChain>();
}

namespace {

std::atomic<bool> replayChecks{false};

} // namespace

// The switch holds for every sequence in the process. Relaxed order is enough, as no other data is
// published through it.
void Sequence::setReplayChecks(bool on)
{
    replayChecks.store(on, std::memory_order_relaxed);
}

void Sequence::endReplay(RunTree::Room room)
{
    if (!m_replay)
        return;
    const bool check = replayChecks.load(std::memory_order_relaxed);
    // Only the first fault is kept; checkInvariants reports it later.
    if (check && m_replayFault.empty())
        m_replay->checkInvariants(m_replayFault);
    m_replay->build(m_tree, room);
    if (check && m_replayFault.empty()
        && (m_tree.size() != m_replay->items() || m_tree.size() - m_tree.visibleSize() != m_replay->deletedItems()))
        m_replayFault = "the tree built from the item chain holds other items than the chain";
    m_replay.reset();
}

// Gives the steps the scan took, 0 when none was needed, or nothing when an origin is unknown.
// Positions count deleted items too; -1 stands for before the first item, the total for after the
// last. Say A, X, B stand at 0, 1, 2, and both X and the new run have origins A and B: left is 0
// and right 2, a lower rank stops at X with dest 1, and a higher one passes X and ends with dest
// 2.
std::optional<std::uint64_t> Sequence::integrate(const Run& run, const OpOrder& order)
{
    if (m_replay) {
        switch (m_replay->insert(run)) {
        case ItemChain::Placed::Yes:
            return 0;
        case ItemChain::Placed::BadOrigin:
            return std::nullopt;
        case ItemChain::Placed::NotBetweenNeighbours:
            // The items so far move into the tree, and the run is then tried there.
            endReplay();
            break;
        }
    }
    // Nothing was inserted between the run's neighbours since it was made (always so when
    // a history is replayed in its own order): it goes right between them, as the scan
    // below would conclude at its first step.
    switch (integrateBetweenNeighbours(run)) {
    case Placed::Yes:
        return 0;
    case Placed::BadOrigin:
        return std::nullopt;
    case Placed::No:
        break;
    }
    std::uint64_t steps = 0;
    const auto total = static_cast<std::int64_t>(m_tree.size());
    const std::int64_t left = run.originLeft.isNull() ? -1 : totalIndexOf(run.originLeft);
    const std::int64_t right = run.originRight.isNull() ? total : totalIndexOf(run.originRight);
    std::int64_t dest = left + 1;
    bool scanning = false;
    std::int64_t i = left + 1;
    std::optional<RunTree::Pos> cursor;
    if (i < total)
        cursor = RunTree::normalise(m_tree.seekTotal(static_cast<std::uint64_t>(i)));
    while (true) {
        // dest follows i except while scanning. A sibling whose right origin is nearer than the
        // run's own holds dest in front of it; a later sibling that the run passes, with the same
        // or a farther right origin, lets dest catch up. If the loop ends first, the run goes in
        // front of the held items.
        if (!scanning)
            dest = i;
        if (i == total || i == right || !cursor)
            break;
        ++steps;
        const Run& other = cursor->run();
        const std::uint32_t offset = cursor->offset;
        // Item k > 0 of a run sits right after item k - 1, its origin.
        const std::int64_t otherLeft
            = offset > 0 ? i - 1 : (other.originLeft.isNull() ? -1 : totalIndexOf(other.originLeft));
        // This item hangs off something before the left origin, so the run's siblings end here.
        if (otherLeft < left)
            break;
        if (otherLeft == left) {
            const std::int64_t otherRight = other.originRight.isNull() ? total : totalIndexOf(other.originRight);
            if (otherRight < right) {
                scanning = true;
            } else if (otherRight == right) {
                // A tie between true siblings: the lower actor goes first, in every replica.
                Ref otherId = other.idAt(offset);
                std::uint32_t ownRank = (*order.actorRank)[run.id.actor];
                std::uint32_t otherRank = (*order.actorRank)[otherId.actor];
                if (ownRank != otherRank ? ownRank < otherRank : run.id.counter < otherId.counter)
                    break;
                scanning = false;
            } else {
                scanning = false;
            }
            ++i;
            if (offset + 1 < other.len)
                cursor->offset = offset + 1;
            else
                cursor = RunTree::nextRun(*cursor);
            continue;
        }
        // The rest of this run hangs off items after `left`: skip it whole (up to `right`).
        const std::int64_t runEnd = i + (other.len - offset);
        if (runEnd > right) {
            // The right origin lies inside this run. With i 10, offset 1 and len 5 the run ends at
            // 14; for right 12, i becomes 12 and the loop ends before the cursor, now out of step,
            // is read again.
            i = right;
            continue;
        }
        i = runEnd;
        cursor = RunTree::nextRun(*cursor);
    }
    // The run goes after item dest - 1, which need not be its left origin; canAppend decides
    // whether it joins that item's run.
    if (dest > 0) {
        RunTree::Pos previous = m_tree.seekTotal(static_cast<std::uint64_t>(dest - 1));
        if (previous.offset + 1 == previous.run().len && canAppend(previous.run(), run)) {
            m_tree.extend(previous, run.len);
            return steps;
        }
        RunTree::Pos at{previous.leaf, previous.index, previous.offset + 1};
        if (at.offset == previous.run().len)
            at = {previous.leaf, previous.index + 1, 0};
        m_tree.insert(at, run);
        return steps;
    }
    m_tree.insert(m_tree.seekTotal(0), run);
    return steps;
}

// Deletes `count` ids of one actor from `first` on and gives the number of stretches visited. In
// the tree, the whole range is checked before the first item is marked, so a refused call changes
// nothing there. A range whose end would wrap past 64 bits is refused too.
std::optional<std::uint64_t> Sequence::deleteIds(Ref first, std::uint64_t count)
{
    if (count == 0)
        return 0;
    if (m_replay)
        return first.counter + count < first.counter ? std::nullopt : m_replay->erase(first, count);
    std::optional<RunTree::Pos> at = m_tree.find(first);
    if (!at || first.counter + count < first.counter
        || (count > at->run().len - at->offset && !m_tree.containsAll(first, count)))
        return std::nullopt;
    std::uint64_t steps = 0;
    std::uint64_t counter = first.counter;
    const std::uint64_t end = first.counter + count;
    while (true) {
        ++steps;
        // For ids 18 to 22 and a run of 10 to 19, take is min(5, 2) = 2 and the next turn looks up
        // 20. Each turn searches anew, as the ids that follow may lie elsewhere in the order.
        auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - counter, at->run().len - at->offset));
        if (!at->run().deleted)
            m_tree.markDeleted(m_tree.isolate(*at, take));
        counter += take;
        if (counter >= end)
            return steps;
        at = m_tree.find({counter, first.actor});
    }
}

std::u32string Sequence::text() const
{
    std::u32string out;
    out.reserve(m_tree.visibleSize());
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const StoredRun& run = leaf->runs[i];
            if (!run.deleted)
                m_chars.copyTo(run.content, run.len, out);
        }
    }
    return out;
}

void Sequence::appendTextUtf8(std::string& out) const
{
    out.reserve(out.size() + m_tree.visibleSize());
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const StoredRun& run = leaf->runs[i];
            if (!run.deleted)
                m_chars.appendUtf8To(run.content, run.len, out);
        }
    }
}

// The start offset holds for the first run only and is then reset: with visible runs "hello" and
// "world", 3 to 7 takes two items from the first ("lo") and two from the second ("wo").
void Sequence::appendTextUtf8(std::uint64_t from, std::uint64_t to, std::string& out) const
{
    to = std::min(to, m_tree.visibleSize());
    if (from >= to)
        return;
    const RunTree::Pos at = m_tree.seekVisible(from);
    std::uint64_t count = to - from;
    std::uint32_t offset = at.offset;
    for (const RunTree::Leaf* leaf = at.leaf; leaf && count > 0; leaf = leaf->next) {
        for (std::uint32_t i = leaf == at.leaf ? at.index : 0; i < leaf->count && count > 0; ++i) {
            const StoredRun& run = leaf->runs[i];
            if (!run.deleted) {
                const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, run.len - offset));
                m_chars.appendUtf8To(run.content + offset, take, out);
                count -= take;
            }
            offset = 0;
        }
    }
}

const ListElement& Sequence::elementAt(std::uint64_t pos) const
{
    RunTree::Pos at = m_tree.seekVisible(pos);
    return m_elements[at.run().content + at.offset];
}

// Gives a test for whether an item showed in a version: it was inserted there and no deletion of
// that version covers it. The result owns its ranges and a copy of inVersion, so it can outlive
// this call.
std::function<bool(Ref)> Sequence::shownIn(const std::function<bool(Ref)>& inVersion) const
{
    // Deleted id ranges in that version, per actor, merged.
    std::map<std::uint32_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> deleted;
    for (std::size_t i = 0; i < m_deletions.size(); ++i) {
        const Deletion& deletion = m_deletions[i];
        if (inVersion(deletion.op))
            // Copies: a reference to a counter inside a packed Ref may be misaligned.
            deleted[deletion.first.actor].emplace_back(
                std::uint64_t{deletion.first.counter}, deletion.first.counter + deletion.count);
    }
    for (auto& [actor, ranges] : deleted) {
        // Ranges are half open and merged where they touch: [3, 5), [5, 9), [12, 14) become [3,
        // 9), [12, 14). The lookup below tests a single range, so without merging it could miss a
        // long one that starts before a short one.
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (auto range : ranges) {
            if (!merged.empty() && range.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        ranges = std::move(merged);
    }
    return [deleted = std::move(deleted), inVersion](Ref item) {
        if (!inVersion(item))
            return false;
        auto found = deleted.find(item.actor);
        if (found == deleted.end())
            return true;
        const auto& ranges = found->second;
        // Finds the first range that starts after the counter; the one before it is the only one
        // that can hold the item. Counter 5 falls in [3, 9) and is hidden; counter 10 is past its
        // end and shown.
        auto it = std::upper_bound(ranges.begin(), ranges.end(), std::pair{std::uint64_t{item.counter}, UINT64_MAX});
        return it == ranges.begin() || item.counter >= std::prev(it)->second;
    };
}

// The run's deleted flag is not asked, since an item deleted now may have shown then. Items are
// tested singly because a run may be only partly in the version.
std::u32string Sequence::textAt(const std::function<bool(Ref)>& inVersion) const
{
    const std::function<bool(Ref)> shown = shownIn(inVersion);
    std::u32string out;
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const StoredRun& run = leaf->runs[i];
            for (std::uint32_t k = 0; k < run.len; ++k) {
                if (shown(run.idAt(k)))
                    out.push_back(m_chars[run.content + k]);
            }
        }
    }
    return out;
}

// Maps a position in an old version to one now: it walks to the index-th item shown then and
// counts the items visible now up to it. For "abc" then and "Xabc" now, index 2 gives 3. If that
// item has been deleted since, the place falls back to just after the visible items before it; an
// index past the old end gives the present end.
std::uint64_t Sequence::placeSince(const std::function<bool(Ref)>& inVersion, std::uint64_t index) const
{
    if (index == 0)
        return 0;
    const std::function<bool(Ref)> shown = shownIn(inVersion);
    std::uint64_t then = 0;
    std::uint64_t now = 0;
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const StoredRun& run = leaf->runs[i];
            for (std::uint32_t k = 0; k < run.len; ++k) {
                if (!run.deleted)
                    ++now;
                if (shown(run.idAt(k)) && ++then == index)
                    return now;
            }
        }
    }
    return now;
}

// Counts the visible items before a mark's anchor, and the anchor too with `after`. A deleted
// anchor collapses to the place where its run stood, so offset and `after` add nothing there. A
// null anchor means the start or end of the whole sequence; any other must be in the tree.
std::uint64_t Sequence::visibleBoundary(Ref anchor, bool after, bool isStart) const
{
    if (anchor.isNull())
        return isStart ? 0 : m_tree.visibleSize();
    RunTree::Pos at = *m_tree.find(anchor);
    const StoredRun& run = at.stored();
    std::uint64_t before = m_tree.visibleIndex(at.leaf, at.index) + (run.deleted ? 0 : at.offset);
    return before + ((after && !run.deleted) ? 1 : 0);
}

std::vector<MarkSpan> Sequence::markSpans(const OpOrder& order) const
{
    struct Interval {
        std::uint64_t start;
        std::uint64_t end;
        const MarkRecord* mark;
    };
    std::map<std::string, std::vector<Interval>> byName;
    for (const MarkRecord& mark : m_marks) {
        bool expandsBefore = mark.expand == Expand::Before || mark.expand == Expand::Both;
        bool expandsAfter = mark.expand == Expand::After || mark.expand == Expand::Both;
        // An expanding start hangs after the item before the range, a fixed one before its
        // first item; likewise at the end.
        std::uint64_t start = visibleBoundary(mark.start, expandsBefore, true);
        std::uint64_t end = visibleBoundary(mark.end, !expandsAfter, false);
        // A range whose items are all deleted comes out empty and is dropped, so each end event
        // below comes after its start.
        if (start < end)
            byName[mark.name].push_back({start, end, &mark});
    }
    std::vector<MarkSpan> spans;
    for (auto& [name, intervals] : byName) {
        std::vector<std::pair<std::uint64_t, int>> events; // (position, interval index + 1 or -(index + 1))
        for (std::size_t k = 0; k < intervals.size(); ++k) {
            // Numbered from 1 so that the sign can tell a start from an end for the first interval
            // too.
            events.emplace_back(intervals[k].start, static_cast<int>(k + 1));
            events.emplace_back(intervals[k].end, -static_cast<int>(k + 1));
        }
        std::sort(events.begin(), events.end());
        auto later = [&](const MarkRecord* a, const MarkRecord* b) { return order.less(a->op, b->op); };
        // Ordered by operation, so the last mark in the set is the one that wins.
        std::set<const MarkRecord*, decltype(later)> active(later);
        std::size_t e = 0;
        const std::size_t firstSpan = spans.size();
        while (e < events.size()) {
            std::uint64_t position = events[e].first;
            for (; e < events.size() && events[e].first == position; ++e) {
                int which = events[e].second;
                if (which > 0)
                    active.insert(intervals[static_cast<std::size_t>(which - 1)].mark);
                else
                    active.erase(intervals[static_cast<std::size_t>(-which - 1)].mark);
            }
            if (active.empty() || e == events.size())
                continue;
            const MarkRecord* winner = *active.rbegin();
            // A null value takes the mark away: with true on 0 to 10 and a later null on 4 to 6,
            // the spans are 0 to 4 and 6 to 10.
            if (std::holds_alternative<Null>(winner->value))
                continue;
            std::uint64_t next = events[e].first;
            // Touching spans of one value become one; firstSpan keeps a span from joining one of
            // another name.
            if (spans.size() > firstSpan && spans.back().end == position && spans.back().value == winner->value)
                spans.back().end = next;
            else
                spans.push_back({name, winner->value, position, next});
        }
    }
    std::stable_sort(spans.begin(), spans.end(), [](const MarkSpan& a, const MarkSpan& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.name < b.name;
    });
    return spans;
}

// The tree is rebuilt from its runs. Their content positions stay right because the stores are
// copied whole.
std::unique_ptr<Sequence> Sequence::clone() const
{
    auto copy = std::make_unique<Sequence>(m_type);
    copy->m_chars = m_chars;
    copy->m_elements = m_elements;
    copy->m_deletions = m_deletions;
    copy->m_standInContent = m_standInContent;
    copy->m_standIns = m_standIns;
    copy->m_marks = m_marks;
    std::vector<Run> runs;
    std::size_t count = 0;
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next)
        count += leaf->count;
    runs.reserve(count);
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i)
            runs.push_back(leaf->run(i));
    }
    copy->m_tree.build(runs);
    return copy;
}

// Sums the lengths of the deletions, so an id that two deletions name counts twice.
std::uint64_t Sequence::deletionCount() const
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < m_deletions.size(); ++i)
        total += m_deletions[i].count;
    return total;
}

bool Sequence::checkInvariants(std::string& why) const
{
    if (m_replay) {
        why = "sequence: still replaying after the load ended";
        return false;
    }
    if (!m_replayFault.empty()) {
        why = m_replayFault;
        return false;
    }
    if (!m_tree.checkInvariants(why))
        return false;
    const std::size_t stored = m_type == ObjType::Text ? m_chars.size() : m_elements.size();
    // Deleted ids by actor, as ranges [first, end) merged where they touch or overlap.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t> deleted;
    for (std::size_t i = 0; i < m_deletions.size(); ++i) {
        const Deletion& deletion = m_deletions[i];
        // Copies: Ref is packed, so its fields cannot be bound to references.
        const std::uint32_t actor = deletion.first.actor;
        std::uint64_t start = deletion.first.counter;
        std::uint64_t end = start + deletion.count;
        // Adding [5, 9) to a map with [3, 6) finds that range, which reaches 5, and takes over its
        // start 3; the loop below then swallows ranges that begin at or before the new end. Ranges
        // of an actor thus never touch, and a run covered whole is covered by one range.
        auto it = deleted.upper_bound({actor, start});
        if (it != deleted.begin()) {
            auto before = std::prev(it);
            if (before->first.first == actor && before->second >= start) {
                start = before->first.second;
                end = std::max(end, before->second);
                it = deleted.erase(before);
            }
        }
        while (it != deleted.end() && it->first.first == actor && it->first.second <= end) {
            end = std::max(end, it->second);
            it = deleted.erase(it);
        }
        deleted[{actor, start}] = end;
    }
    // Items of the deletions' ranges, for comparing with the tree's deleted items.
    std::uint64_t namedDeleted = 0;
    for (const auto& [start, end] : deleted)
        namedDeleted += end - start.second;
    std::uint64_t treeDeleted = 0;
    std::uint64_t standIns = 0;
    for (const RunTree::Leaf* leaf = m_tree.firstLeaf(); leaf; leaf = leaf->next) {
        for (std::uint32_t i = 0; i < leaf->count; ++i) {
            const StoredRun& run = leaf->runs[i];
            // The position is compared first so that the subtraction cannot wrap.
            if (run.content > stored || run.len > stored - run.content) {
                why = "sequence: an item whose content is not in the store";
                return false;
            }
            if (m_standIns > 0 && run.deleted && run.content == m_standInContent) {
                if (run.len != 1) {
                    why = "sequence: a stand-in for deleted items that is more than one item";
                    return false;
                }
                ++standIns;
                continue;
            }
            // Is the run's first id inside a deleted range, and does that range cover it whole?
            const std::uint32_t actor = run.id.actor;
            const std::uint64_t first = run.id.counter;
            const std::uint64_t end = first + run.len;
            auto it = deleted.upper_bound({actor, first});
            bool covered = false;
            bool touched = false;
            if (it != deleted.begin()) {
                auto before = std::prev(it);
                if (before->first.first == actor && before->second > first) {
                    touched = true;
                    covered = before->second >= end;
                }
            }
            // A range can also begin inside the run: [13, 14) against a visible run of 10 to 14 is
            // caught here.
            if (it != deleted.end() && it->first.first == actor && it->first.second < end)
                touched = true;
            if (run.deleted ? !covered : touched) {
                why = run.deleted ? "sequence: a deleted item that no deletion names"
                                  : "sequence: an item a deletion names is still visible";
                return false;
            }
            if (run.deleted)
                treeDeleted += run.len;
        }
    }
    // Each deleted run was found covered above, so a difference means that a range names ids not
    // among them.
    if (treeDeleted != namedDeleted) {
        why = "sequence: deletions name ids that are not items";
        return false;
    }
    if (standIns != m_standIns) {
        why = "sequence: stand-ins for deleted items differ from their count";
        return false;
    }
    return true;
}

} // namespace lumivarka::crdt::internal
