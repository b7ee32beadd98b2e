#pragma once

// Everything a Document holds, without the locking: objects, the operation log grouped
// into changes, actors, heads. Document serialises access and forwards here.
//
// Operations are applied as they are made; the open change gathers them until it is
// committed, at which point it gets its hash and becomes a head. Operations received
// from elsewhere go through applyChanges, which checks a whole batch against the
// document before touching anything.

#include "crdt/Change.h"
#include "crdt/Types.h"
#include "crdt/internal/ActorChanges.h"
#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/ChangeIndex.h"
#include "crdt/internal/ChangeLog.h"
#include "crdt/internal/ChunkedVector.h"
#include "crdt/internal/Sequence.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumivarka::crdt {
struct ChangeOptions;
}

namespace lumivarka::crdt::internal {

// Whether an operation makes a new object, and the kind of object it makes.
inline bool isMake(OpAction action)
{
    return action == OpAction::MakeMap || action == OpAction::MakeList || action == OpAction::MakeText;
}

inline ObjType typeMade(OpAction action)
{
    return action == OpAction::MakeMap ? ObjType::Map : (action == OpAction::MakeList ? ObjType::List : ObjType::Text);
}

struct RefHash {
    std::size_t operator()(Ref ref) const noexcept
    {
        return std::hash<std::uint64_t>{}(ref.counter * 1000003u + ref.actor);
    }
};

struct MapSlot {
    Ref op;
    ScalarValue scalar;
    std::uint32_t object = noObject;
};

struct MapObject {
    // The values at each key that no later operation replaced: one, or several after
    // concurrent puts.
    std::map<std::string, std::vector<MapSlot>, std::less<>> keys;
};

struct Object {
    ObjType type = ObjType::Map;
    Ref id;
    std::unique_ptr<MapObject> map;
    std::unique_ptr<Sequence> seq;
};

// One operation of the log. Its id is {counter, the change's actor}. The counter is not
// kept: a change's operations take its counters one after another from its startOp (a
// splice one a scalar, any other one), so the first's is the change's startOp and the
// last's ends at its endOp. Every copy of a long history keeps an operation a change
// typed, in 40 bytes rather than 48 with the counter.
struct StoredOp {
    Ref elem;
    Ref right;
    std::uint32_t count = 0; // Splice: scalars; sequence Delete: element ids
    std::uint32_t obj = 0; // index in the object table
    std::uint32_t extra = 0; // Splice: offset in the text's content; otherwise index in payloads
    OpAction action = OpAction::Put;
    bool insert = false;
    Expand expand = Expand::None;

    // How many counters the operation takes.
    std::uint64_t counters() const { return action == OpAction::Splice ? count : 1; }
};
static_assert(sizeof(StoredOp) == 40);

struct OpPayload {
    std::string key;
    ScalarValue value;
    std::vector<Ref> pred;
};

// An operation received from elsewhere, its references already in this document's actor
// indices. The views point into the caller's storage for the duration of a call.
class BatchCheck;

struct IncomingOp {
    OpAction action = OpAction::Put;
    bool insert = false;
    Ref obj;
    Ref elem;
    Ref right;
    std::uint64_t count = 0;
    std::string_view key;
    std::string_view text; // UTF-8
    const ScalarValue* value = nullptr; // never null
    Expand expand = Expand::None;
    std::span<const Ref> pred;
};

class DocState {
public:
    explicit DocState(const ActorId& actor);
    std::unique_ptr<DocState> clone(const ActorId& actor);
    // A copy of the committed history, recording under `actor`; only when there are no
    // uncommitted operations.
    std::unique_ptr<DocState> cloneCommitted(const ActorId& actor) const;
    bool hasUncommittedOps() const;
    // Merges `other` (without uncommitted operations) by copying its whole state and
    // applying this document's own changes that it lacks on top: for a document that holds
    // little of the other's history, far cheaper than applying the other's changes one by
    // one. Commits the open change first; the change scope goes on.
    Result<void> mergeByCopy(const DocState& other);
    // Whether `other` holds every committed change of this document.
    bool historyWithin(const DocState& other) const;

    const ActorId& actor() const { return m_actors[m_localActor]; }
    void setActor(const ActorId& actor);

    // Change grouping: begin/end nest; the outermost end commits. The hash of the change
    // is worked out only when `wantHash` asks for it (else when first needed).
    void beginChange(const ChangeOptions& options);
    std::optional<ChangeHash> endChange(bool wantHash = true);

    // Reads.
    Result<ObjType> objectType(const ObjId& obj) const;
    Result<std::optional<Value>> get(const ObjId& map, std::string_view key) const;
    Result<std::vector<Value>> conflicts(const ObjId& map, std::string_view key) const;
    Result<std::vector<MapEntry>> entries(const ObjId& map) const;
    Result<std::size_t> length(const ObjId& obj) const;
    Result<Value> getAt(const ObjId& list, std::size_t index) const;
    Result<std::string> text(const ObjId& text) const;
    Result<std::string> textRange(const ObjId& text, std::size_t from, std::size_t to) const;
    Result<std::string> textAt(const ObjId& text, std::span<const ChangeHash> heads) const;
    Result<std::size_t> placeSince(const ObjId& text, std::span<const ChangeHash> heads, std::size_t index) const;
    Result<std::vector<MarkSpan>> marks(const ObjId& text) const;

    // Edits.
    Result<void> put(const ObjId& map, std::string_view key, const ScalarValue& value);
    Result<ObjId> putObject(const ObjId& map, std::string_view key, ObjType type);
    Result<void> deleteKey(const ObjId& map, std::string_view key);
    Result<void> insert(const ObjId& list, std::size_t index, const ScalarValue& value);
    Result<ObjId> insertObject(const ObjId& list, std::size_t index, ObjType type);
    Result<void> erase(const ObjId& obj, std::size_t index, std::size_t count);
    Result<void> splice(const ObjId& text, std::size_t pos, std::size_t deleteCount, std::string_view insert);
    Result<void> updateText(const ObjId& text, std::string_view newText);
    Result<void> mark(const ObjId& text, std::size_t start, std::size_t end, std::string_view name,
        const ScalarValue& value, Expand expand);

    // History.
    std::vector<ChangeHash> heads() const;
    std::size_t changeCount() const { return m_changes.size() + m_omittedChanges; }
    Result<std::vector<Change>> changesSince(std::span<const ChangeHash> heads) const;
    std::optional<Change> change(const ChangeHash& hash) const;
    // Indices of the committed changes not in the ancestry of `heads` (all for no heads),
    // ascending; UnknownHeads when a head is not here.
    Result<std::vector<std::uint32_t>> changesNotIn(std::span<const ChangeHash> heads) const;
    // Changes the walks of changesNotIn have visited so far, for tests that its cost does
    // not grow with the history.
    std::uint64_t changesVisited() const { return m_changesVisited; }
    std::vector<Change> changesMissingFrom(const DocState& other) const; // other's changes this lacks
    Result<void> applyChanges(std::span<const Change> changes);
    // Commits the open change, if it has operations, and keeps the change scope open.
    void commitOpen();

    // Checks that the run trees, item chains, id indices, objects, operation log and change
    // history agree with each other (Invariants.cpp); false with a description in `why`
    // of the first disagreement. Linear or so in the document's size and rehashes every
    // change: for tests and fuzzing after each step, never on a user's path.
    bool checkInvariants(std::string& why) const;

    // Loaded changes are hashed when a hash is first needed, not while loading; each chunk's
    // recorded heads are checked then. Hashes every change that waits for its hash and gives
    // the damage found, now or earlier: what depends on the history (hand-off, merge,
    // incremental save) must not go on from a history whose hashes do not hold.
    Result<void> verifyHistory() const;
    // From now on, what builds on the history fails with `error` (a save that turned out
    // damaged once its history was replayed).
    void markDamaged(Error error) { m_damage = std::move(error); }

    // A loaded history kept out of memory (DocOmitted.cpp). A state just replayed from a
    // save, or whose whole history a save has just written, keeps the contents it reads and
    // edits (objects, items, their texts, deletions and marks) and drops its change log: what
    // stands in for the loaded changes is one record per head, known by the hash `heads` gives
    // it (as the save records them), so that local changes are made, hashed and counted on top
    // of it as on the whole log. Only with no open change and no damage found. Everything that
    // needs the loaded changes themselves (a merge, a hand-off, a save, an older version)
    // first gives the log back through restoreHistory: `full` is the same save replayed again,
    // whose hashes are checked before the local changes are applied on top of it and its state
    // takes this one's place (an open change goes on). When its hashes do not hold, or the
    // local changes do not apply, this state stays as it is and takes the damage: what builds
    // on the history fails from then on.
    void omitHistory(std::span<const ChangeHash> heads, std::size_t changeCount);
    bool historyOmitted() const { return m_omittedHeads > 0; }
    // The changes of `other` this state lacks, found without either omitted history: nothing
    // when the walk back from other's heads reaches its omitted history at a head not known
    // here. Changes of this state's own omitted history may be among them; applying such a
    // change fails (its actor's seq is taken), so nothing is applied twice.
    std::optional<std::vector<Change>> changesMissingHere(const DocState& other) const;
    // Whether the change is here, also as a head standing in for the omitted history.
    bool knowsChange(const ChangeHash& hash) const { return changeNamed(hash).has_value(); }
    // The last change of `actor` known here: its seq and end; zeros for none.
    std::pair<std::uint64_t, std::uint64_t> actorProgress(std::uint32_t actor) const;
    Result<void> restoreHistory(std::unique_ptr<DocState> full);
    // With the history omitted: checks the objects and the local changes made on top of the
    // heads that stand in for it (the whole check needs the history back).
    bool checkOmittedInvariants(std::string& why) const;
    // Whether the lists and texts hold only what local edits need (built from a save's item
    // ids, ItemIds.h): stretches of deleted items stand in as their first item, so nothing
    // received may be placed among them before the history is given back.
    bool itemsPartial() const { return m_itemsPartial; }
    // Whether damage has been found so far (without hashing anything to look for more).
    bool damageFound() const { return m_damage.has_value(); }

    // Saving (SaveWriter.cpp): a chunk of the save format holding the committed changes
    // not in the ancestry of `heads` (all of them for no heads). With `evenWhenEmpty`
    // false there are no bytes at all when no change is left to write.
    Result<std::vector<std::uint8_t>> saveChunk(std::span<const ChangeHash> heads, bool evenWhenEmpty) const;
    // With the history omitted: saveChunk(heads, false) when what it writes are local changes
    // only, which the state holds (every record standing in for the history is in the ancestry
    // of `heads`); nothing when it needs the history back. The bytes are those the whole
    // history writes.
    std::optional<std::vector<std::uint8_t>> saveLocalChunk(std::span<const ChangeHash> heads) const;
    // Loading (SaveLoader.cpp): a new state recording under `actor` that holds every change
    // of `bytes`, a concatenation of chunks; nothing is kept of a load that fails.
    // With `snapshotShown`, the save's state snapshot was shown before this replay: a
    // snapshot that disagrees with the history then leaves the history's state, damaged
    // (verifyHistory), as a history whose hashes do not hold does, instead of failing.
    static Result<std::unique_ptr<DocState>> load(
        std::span<const std::uint8_t> bytes, const ActorId& actor, bool snapshotShown = false);

private:
    friend class BatchCheck;
    friend class ChunkWriter;
    friend class ChunkLoader;
    friend class StateSnapshot;
    friend class ItemIds;
    class Edit;

    std::uint32_t internActor(const ActorId& actor, bool rank = true);
    // The index of `actor` here, or noObject. A document mostly has a few authors: their ids
    // are compared where they lie before the table is asked.
    std::uint32_t actorNamed(const ActorId& actor) const
    {
        if (m_actors.size() <= 8) {
            for (std::size_t a = 0; a < m_actors.size(); ++a) {
                if (m_actors[a] == actor)
                    return static_cast<std::uint32_t>(a);
            }
            return noObject;
        }
        auto found = m_actorIndex.find(actor);
        return found == m_actorIndex.end() ? noObject : found->second;
    }
    void rankActors();
    Result<std::uint32_t> resolve(const ObjId& obj) const;
    Result<std::uint32_t> resolveAs(const ObjId& obj, ObjType type) const;
    Result<std::uint32_t> resolveSequence(const ObjId& obj) const;
    ObjId publicId(Ref ref) const;
    Value valueOf(const ScalarValue& scalar, std::uint32_t object) const;
    Value valueOf(const MapSlot& slot) const { return valueOf(slot.scalar, slot.object); }
    const MapSlot& winner(const std::vector<MapSlot>& slots) const;
    OpOrder order() const { return {&m_actorRank}; }
    std::uint32_t createObject(ObjType type, Ref id);
    // Takes every member of `copy` but the open change's nesting, message and time (an open
    // change scope points at this state and goes on).
    void adopt(DocState& copy);
    // Takes the last change out of the log again and makes its operations the open change's.
    void reopenLastChange();
    // The objects part of checkInvariants; with `itemsInserted` and `idsDeleted` (by object,
    // from the log), also that each sequence holds what they count.
    bool checkObjects(std::string& why, const std::vector<std::uint64_t>* itemsInserted,
        const std::vector<std::uint64_t>* idsDeleted) const;

    // Local operations (an open change exists).
    Ref takeCounters(std::uint64_t count);
    bool lastOpIs(OpAction action, std::uint32_t object) const;
    void deleteLocal(std::uint32_t object, std::uint64_t pos, std::uint64_t count);
    void insertTextLocal(std::uint32_t object, std::uint64_t pos, std::u32string_view scalars);
    // Places `count` scalars that already stand in the text's store from `content` on.
    void placeTextLocal(std::uint32_t object, std::uint64_t pos, std::uint32_t content, std::uint32_t count);
    Ref putLocal(std::uint32_t object, std::string_view key, OpAction action, const ScalarValue& value);
    Ref insertLocal(std::uint32_t object, std::uint64_t index, OpAction action, const ScalarValue& value);
    std::uint32_t addPayload(OpPayload payload);

    // Shared by local and received operations.
    // Gives the number of comparisons it made.
    static std::size_t mapRemove(std::vector<MapSlot>& slots, std::span<const Ref> pred);

    // Received operations (DocIncoming.cpp). checkIncoming judges an operation against the
    // document as it is now, except, with ItemCheck::WhenApplied, what applying a splice or
    // a sequence deletion finds out anyway: whether the items it names are there and the
    // splice's text is well-formed. applyIncoming applies an operation that passed (here or
    // in a BatchCheck) and gives the number of counters it uses; nothing, with nothing
    // changed, when it fails those deferred checks.
    enum class ItemCheck { Now, WhenApplied };
    Result<void> checkIncoming(const IncomingOp& op, ItemCheck items) const;
    // The index of the object `obj` names (the root map for null), if it exists. Received
    // operations mostly go to the object the one before went to.
    std::optional<std::uint32_t> objectAt(Ref obj) const
    {
        if (obj.isNull())
            return 0u;
        if (obj == m_lastObject.first)
            return m_lastObject.second;
        auto found = m_objectIndex.find(obj);
        if (found == m_objectIndex.end())
            return std::nullopt;
        m_lastObject = {obj, found->second};
        return found->second;
    }
    std::optional<std::uint64_t> applyIncoming(const IncomingOp& op, Ref id);
    // A batch of one received change (DocHistory.cpp); nothing when it takes a whole batch's
    // way instead.
    std::optional<Result<void>> applyOne(const Change& change);
    // Applies a received change of one splice into or deletion from a text, by `author`
    // (naming no actor new here), under `hash`, with the changes at `deps` (the greatest counter among
    // them `depsMax`) as its dependencies, when it is sound at a glance (the batch check of
    // anything else is left to the caller); false, with nothing changed, when it was not
    // applied.
    bool applyTyped(const Change& change, std::uint32_t author, const ChangeHash& hash,
        std::span<const std::uint32_t> deps, std::uint64_t depsMax);
    // Applies a received change that `check` passed, under `hash`, with the changes at `deps`
    // as its dependencies (those of its batch by position, flagged, where they land in the
    // log: `landsAt`). False, with nothing changed, when its operation whose items the check
    // left to the applying turns out unsound.
    bool applyChecked(const Change& change, BatchCheck& check, const ChangeHash& hash,
        std::span<const std::uint32_t> deps, std::span<const std::uint32_t> landsAt);
    // Where this document holds the change of `author` numbered `seq`, if it may: an actor's
    // changes are held without gaps, so one numbered past them is new (and needs no lookup
    // by hash, far off in memory). Within them it is either the change held under that
    // number (`index`; none for an omitted history's, counted but not in the log) or one that
    // will be refused for taking a number already taken.
    struct HeldSlot {
        bool mayHold = false;
        std::uint32_t index = noObject;
    };
    HeldSlot heldSlot(std::uint32_t author, std::uint64_t seq) const;
    // Registers under `hash` a received `change` by `author` whose operations went into the
    // log from `opsBegin` on, its counters ending before `endOp`, with its message and the
    // `depCount` dependencies `depAt(d)` gives (log indices).
    template <class DepAt>
    void registerReceived(const Change& change, std::uint32_t author, std::uint32_t opsBegin, std::uint64_t endOp,
        const ChangeHash& hash, std::size_t depCount, DepAt depAt);

    // History.
    ChangeHash hashRecord(const ChangeRecord& record) const;
    // A change with its hash (received or loaded: verified already); any local changes
    // before it that wait for their hashes get them first.
    void registerChange(const ChangeRecord& record, const ChangeHash& hash);
    // A local commit: its hash is worked out when first needed (hashAt).
    void registerLocalChange(const ChangeRecord& record);
    void registerRecord(const ChangeRecord& record);
    // The hash of change `index`, hashing the local commits before it that wait for theirs.
    const ChangeHash& hashAt(std::uint32_t index) const
    {
        if (index >= m_hashed)
            hashUpTo(index);
        return m_hashes[index];
    }
    void hashUpTo(std::uint32_t index) const;
    // Compares the heads a loaded chunk recorded with their hashes once they are all hashed.
    void checkRecordedHeads() const;
    void hashPending() const
    {
        if (m_hashed < m_changes.size())
            hashUpTo(static_cast<std::uint32_t>(m_changes.size() - 1));
    }
    // Save rows (SaveRepeats.cpp): how the change at `index` is written in a full save,
    // compared with the one before it. Only a save asks, so the changes are classified then
    // (classifyRows), not as each is committed: typing pays nothing for it.
    enum class RowKind {
        Own, // a row of its own
        Repeat, // exactly as the row before, in every column
        RepeatButLeft, // as the row before but for the counter of its left neighbour
    };
    RowKind rowKind(std::uint32_t index) const;
    // Notes the row kind of every change not classified yet; repeatsRow, repeatsRowButLeft
    // and endOfRepeats hold for the changes classified so far.
    void classifyRows() const;
    bool repeatsRow(std::uint32_t index) const { return ((m_repeats[index >> 6] >> (index & 63)) & 1) != 0; }
    bool repeatsRowButLeft(std::uint32_t index) const
    {
        return ((m_repeatsButLeft[index >> 6] >> (index & 63)) & 1) != 0;
    }
    // The first change from `index` on that does not repeat the one before.
    std::uint32_t endOfRepeats(std::uint32_t index) const;
    std::optional<std::uint32_t> changeNamed(const ChangeHash& hash) const;
    // Brings the index from hash to change up to date (changeNamed does so by itself).
    void indexChanges() const;
    Change exportChange(std::uint32_t index) const;
    // changesNotIn into `out`; findChangesNotInWide for a walk that holds many changes
    // pending at once.
    Result<void> findChangesNotIn(std::span<const ChangeHash> heads, std::vector<std::uint32_t>& out) const;
    Result<void> findChangesNotInWide(std::span<const ChangeHash> heads, std::vector<std::uint32_t>& out) const;
    Result<std::vector<bool>> ancestors(std::span<const ChangeHash> heads) const;
    bool opInVersion(Ref op, const std::vector<bool>& version) const;

    std::vector<ActorId> m_actors;
    std::unordered_map<ActorId, std::uint32_t> m_actorIndex;
    std::vector<std::uint32_t> m_actorRank;
    std::vector<ActorChanges> m_actorChanges; // change indices by seq - 1
    std::uint32_t m_localActor = 0;

    std::vector<Object> m_objects; // [0] is the root map
    std::unordered_map<Ref, std::uint32_t, RefHash> m_objectIndex;

    ChunkedVector<StoredOp> m_ops;
    std::vector<OpPayload> m_payloads;
    ChangeLog m_changes;
    // By change index. Local commits append a blank that hashAt fills in order, so that
    // typing pays for hashing only when a hash is asked for (heads, hand-off, save); the
    // first m_hashed are filled.
    mutable ChunkedVector<ChangeHash> m_hashes;
    mutable std::uint32_t m_hashed = 0;
    // The heads each loaded chunk recorded (sorted), to compare with the hashes of the
    // changes it named as heads once change `upTo` and all before it are hashed; by upTo.
    struct RecordedHeads {
        std::uint32_t upTo = 0;
        std::vector<std::uint32_t> changes;
        std::vector<ChangeHash> hashes;
        std::string where; // which chunk, for the message
    };
    mutable std::vector<RecordedHeads> m_recordedHeads;
    mutable std::size_t m_headsChecked = 0;
    // Set for good when a chunk's changes turn out not to hash to the heads it recorded.
    mutable std::optional<Error> m_damage;
    ChunkedVector<std::uint32_t> m_depPool;
    // Bits by change index, for the first m_classified changes: see rowKind. A change's
    // kind depends only on it and the two before, none of which change once committed.
    mutable std::vector<std::uint64_t> m_repeats;
    mutable std::vector<std::uint64_t> m_repeatsButLeft;
    mutable std::uint32_t m_classified = 0;
    std::vector<std::string> m_messages;
    // Filled lazily: local commits only append hashes; the first lookup by hash indexes them.
    mutable ChangeIndex m_changeIndex;
    mutable std::uint32_t m_indexed = 0;
    std::vector<std::uint32_t> m_heads;
    std::uint64_t m_maxOp = 0;
    // Set while a load replays its history: new lists and texts collect their items in an
    // ItemChain until the load ends (see Sequence::beginReplay).
    bool m_replaying = false;
    // While replaying: the text bytes of the chunk being loaded, reserved for the first text
    // that takes some (most documents have one big text), then 0.
    std::size_t m_replayTextHint = 0;
    // Steps taken by received operations beyond the constant ones (scans past concurrent
    // insertions, conflicting map values, runs, heads), so that a load can stop input
    // crafted to make it quadratic.
    std::uint64_t m_work = 0;
    mutable std::uint64_t m_changesVisited = 0;
    // With the loaded history omitted (omitHistory): the records at the front of the log
    // that stand in for its heads, and the number of its changes not in the log.
    std::uint32_t m_omittedHeads = 0;
    std::size_t m_omittedChanges = 0;
    // By actor, with the history omitted: how many of its changes the omitted history holds
    // and where the last of them ends. Their entries in m_actorChanges name no record any
    // more, but a received change of that actor is checked against its predecessor.
    struct OmittedProgress {
        std::size_t changes = 0;
        std::uint64_t endOp = 0;
    };
    std::vector<OmittedProgress> m_omittedProgress;
    bool m_itemsPartial = false; // see itemsPartial()

    struct Open {
        int depth = 0;
        bool started = false; // operations recorded since the last commit
        std::uint32_t opsBegin = 0;
        std::uint64_t startOp = 0;
        std::uint64_t nextCounter = 0;
        std::string message;
        std::optional<std::int64_t> time;
    } m_open;

    // Scratch space of hashRecord.
    mutable CanonicalEncoder m_encoder;
    mutable std::vector<ChangeHash> m_scratchDeps;
    mutable std::vector<EncodedRef> m_scratchPred;
    mutable std::vector<std::uint32_t> m_scratchFresh; // of changesSince
    mutable std::optional<std::pair<ObjId, std::uint32_t>> m_lastResolved;
    mutable std::pair<Ref, std::uint32_t> m_lastObject{Ref{}, 0}; // see objectAt
};

} // namespace lumivarka::crdt::internal
