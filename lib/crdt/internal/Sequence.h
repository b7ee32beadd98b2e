#pragma once

// A list or text object: its items in a RunTree, the items' contents, the deletions
// and marks made on it.
//
// Placement of concurrent insertions: an item remembers its neighbours at insertion
// (originLeft, originRight); a remote insertion scans only the items between them and
// orders itself among concurrent siblings by the rule of YjsMod (also known as FugueMax):
// it never interleaves two runs typed concurrently at one place, forwards or backwards.

#include "crdt/Types.h"
#include "crdt/internal/ChunkedVector.h"
#include "crdt/internal/ItemChain.h"
#include "crdt/internal/RunTree.h"
#include "crdt/internal/ScalarStore.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumivarka::crdt::internal {

inline constexpr std::uint32_t noObject = UINT32_MAX;

// Compares op ids the same way in every document: counter, then actor bytes.
struct OpOrder {
    const std::vector<std::uint32_t>* actorRank = nullptr; // rank of each actor index by bytes
    bool less(Ref a, Ref b) const
    {
        if (a.counter != b.counter)
            return a.counter < b.counter;
        return (*actorRank)[a.actor] < (*actorRank)[b.actor];
    }
};

struct ListElement {
    ScalarValue scalar;
    std::uint32_t object = noObject; // index in the document's object table, or a scalar
};

struct Deletion {
    Ref op;
    Ref first;
    std::uint64_t count = 0;
};

struct MarkRecord {
    Ref op;
    std::string name;
    ScalarValue value;
    Ref start; // null: the start of the text
    Ref end; // null: the end of the text
    Expand expand = Expand::None;
};

class Sequence {
public:
    explicit Sequence(ObjType type)
        : m_type(type)
    {
    }

    ObjType type() const { return m_type; }
    std::uint64_t visibleLength() const { return m_tree.visibleSize(); }
    const RunTree& tree() const { return m_tree; }

    // Replaying a history into a new object: until endReplay(), received runs and deletions
    // go into an ItemChain, and only integrate(), deleteIds() and containsAll() may be used.
    // The first insertion among concurrent ones ends the replay early, by itself.
    void beginReplay();
    // `room`: what the tree is built for (RunTree::Room).
    void endReplay(RunTree::Room room = RunTree::Room::ForChanges);
    // Room for `scalars` more scalars of text, while replaying.
    void reserveReplayText(std::size_t scalars)
    {
        m_chars.reserve(m_chars.size() + scalars);
        if (m_replay)
            m_replay->reserve(m_chars.size() + scalars);
    }

    ScalarStore& chars() { return m_chars; }
    const ScalarStore& chars() const { return m_chars; }
    std::vector<ListElement>& elements() { return m_elements; }
    const std::vector<ListElement>& elements() const { return m_elements; }

    struct Placement {
        Ref originLeft;
        Ref originRight;
    };
    // Inserts `len` items with new ids id.counter.. at visible position `pos`, their content at
    // `content` in the content store. Placed right after the visible item before `pos`.
    Placement insertLocal(std::uint64_t pos, Ref id, std::uint32_t len, std::uint32_t content);
    // Inserts a run received from elsewhere at its place among concurrent insertions.
    // Gives the number of items it scanned past; nothing (and nothing changed) when an
    // origin of the run is not an item here.
    std::optional<std::uint64_t> integrate(const Run& run, const OpOrder& order);
    // Deletes visible items [pos, pos + count); `emit(first, n)` gets each id range deleted.
    template <class Emit>
    void deleteVisible(std::uint64_t pos, std::uint64_t count, Emit&& emit)
    {
        while (count > 0) {
            RunTree::Pos at = m_tree.seekVisible(pos);
            const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, at.run().len - at.offset));
            RunTree::Pos piece = m_tree.isolate(at, take);
            const Ref first = piece.run().id;
            m_tree.markDeleted(piece);
            emit(first, take);
            count -= take;
        }
    }
    // Deletes the items with ids first.counter .. + count (already deleted ones stay so).
    // Gives the number of runs it visited; nothing (and nothing changed) when some of those
    // ids are not items here.
    std::optional<std::uint64_t> deleteIds(Ref first, std::uint64_t count);
    bool containsAll(Ref first, std::uint64_t count) const
    {
        return m_replay ? m_replay->containsAll(first, count) : m_tree.containsAll(first, count);
    }

    Ref visibleItemId(std::uint64_t pos) const { return m_tree.seekVisible(pos).id(); }

    void addDeletion(const Deletion& deletion) { m_deletions.push_back(deletion); }
    // A state built from a save's item ids (ItemIds.h) holds a stretch of deleted items as its
    // first item alone, deleted by a deletion of the omitted history that no record here
    // names: `count` such stand-ins, each one item with its content at `content` (a scalar
    // no read shows). Counted rather than named each by a deletion of its own.
    void setStandIns(std::uint32_t content, std::uint64_t count)
    {
        m_standInContent = content;
        m_standIns = count;
    }
    Deletion& lastDeletion() { return m_deletions.mut(m_deletions.size() - 1); }
    void addMark(MarkRecord mark) { m_marks.push_back(std::move(mark)); }
    bool hasMarks() const { return !m_marks.empty(); }
    // Fills an empty object's tree with `runs`, in document order (see RunTree::build).
    void buildItems(std::span<const Run> runs, std::span<const std::uint32_t> idOrder, RunTree::Room room)
    {
        m_tree.build(runs, idOrder, room);
    }
    // Lays the tree out anew for `room` (see RunTree::repack).
    void repackItems(RunTree::Room room) { m_tree.repack(room); }

    // Visible content.
    std::u32string text() const;
    // The same as UTF-8, appended to `out`.
    void appendTextUtf8(std::string& out) const;
    // Visible scalars [from, to) of it, cut at the end, the same way: from a seek to `from`.
    void appendTextUtf8(std::uint64_t from, std::uint64_t to, std::string& out) const;
    const ListElement& elementAt(std::uint64_t pos) const;
    // Text at a past version: `insertedAt(item)` tells whether an item's insertion is in it,
    // `deletionIn(op)` whether a deletion op is.
    std::u32string textAt(const std::function<bool(Ref)>& inVersion) const;
    // Where the place after the first `index` scalars of that version is in the visible
    // content now: after the item that stood before it, or at the start for 0. Past the
    // version's end, the end.
    std::uint64_t placeSince(const std::function<bool(Ref)>& inVersion, std::uint64_t index) const;
    std::vector<MarkSpan> markSpans(const OpOrder& order) const;

    // A copy with the same items, contents, deletions and marks.
    std::unique_ptr<Sequence> clone() const;

    // Checks the tree (see RunTree::checkInvariants), that every item's content is in the
    // store, that exactly the items the deletions name are deleted, and what a replay's
    // item chain was found to be when it ended; false with a description in `why`.
    bool checkInvariants(std::string& why) const;
    // With checks on, ending a replay checks the item chain and that the tree built from it
    // holds the same items: for tests and fuzzing, process-wide.
    static void setReplayChecks(bool on);
    std::uint64_t deletionCount() const;

private:
    // Whether an item is shown in the version `inVersion` describes.
    std::function<bool(Ref)> shownIn(const std::function<bool(Ref)>& inVersion) const;
    enum class Placed { Yes, No, BadOrigin };
    Placed integrateBetweenNeighbours(const Run& run);
    std::int64_t totalIndexOf(Ref item) const;
    std::uint64_t visibleBoundary(Ref anchor, bool after, bool isStart) const;

    ObjType m_type;
    RunTree m_tree;
    std::unique_ptr<ItemChain> m_replay;
    ScalarStore m_chars; // text contents, in arrival order
    std::vector<ListElement> m_elements; // list contents, in arrival order
    ChunkedVector<Deletion> m_deletions;
    std::uint32_t m_standInContent = 0; // see setStandIns
    std::uint64_t m_standIns = 0;
    std::vector<MarkRecord> m_marks;
    std::string m_replayFault; // what the replay checks found, if anything
};

} // namespace lumivarka::crdt::internal
