/*
 * Keeps the contents of a replicated document beside the log of operations that produced them, and
 * serves reads, local edits and copying. A local edit resolves its object, checks its arguments,
 * opens an Edit, takes counters for its ids, then changes the map or sequence and appends the
 * matching operation to m_ops. Edits between beginChange and endChange gather in one open change,
 * while an edit outside such a scope commits its own. Reads turn a public id into an index into
 * m_objects and settle concurrent map values by operation order. Cloning, merging and switching
 * actor commit the open change first.
 */
#include "crdt/internal/DocState.h"

#include "crdt/Document.h"
#include "crdt/internal/TextDiff.h"
#include "crdt/internal/Utf8.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lumivarka::crdt::internal {

namespace {

bool wellFormed(std::string_view text)
{
    return utf8ScalarCount(text).has_value();
}

bool wellFormedValue(const ScalarValue& value)
{
    const auto* text = std::get_if<std::string>(&value);
    return !text || wellFormed(*text);
}

std::string describe(ObjType type)
{
    switch (type) {
    case ObjType::Map:
        return "map";
    case ObjType::List:
        return "list";
    case ObjType::Text:
        return "text";
    }
    return "object";
}

} // namespace

// Opens a change for one edit made outside any scope and commits it when the edit is done.
class DocState::Edit {
public:
    // Depth is read before beginChange raises it. Inside a caller's scope m_implicit is false and
    // the edit only adds to the change that scope will commit.
    explicit Edit(DocState& state)
        : m_state(state)
        , m_implicit(state.m_open.depth == 0)
    {
        if (m_implicit)
            m_state.beginChange(ChangeOptions{});
    }
    ~Edit()
    {
        if (m_implicit)
            m_state.endChange(false);
    }
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

private:
    DocState& m_state;
    bool m_implicit;
};

// The local actor takes actor index 0 and the root map object index 0. The root has no entry in
// m_objectIndex; resolve knows it by its zero counter.
DocState::DocState(const ActorId& actor)
{
    m_localActor = internActor(actor);
    Object rootMap;
    rootMap.type = ObjType::Map;
    rootMap.map = std::make_unique<MapObject>();
    m_objects.push_back(std::move(rootMap));
}

// Not const, because uncommitted edits must become a change before they can travel with the copy.
std::unique_ptr<DocState> DocState::clone(const ActorId& actor)
{
    commitOpen();
    return cloneCommitted(actor);
}

// Expects no open change: m_open is not copied, so operations of one would sit in the copy's log
// without belonging to a change. Actor and object indices are kept as they are, which lets the
// operations, slots and sequences be copied without translating their ids.
std::unique_ptr<DocState> DocState::cloneCommitted(const ActorId& actor) const
{
    auto copy = std::make_unique<DocState>(m_actors.front());
    copy->m_actors = m_actors;
    copy->m_actorIndex = m_actorIndex;
    copy->m_actorRank = m_actorRank;
    copy->m_actorChanges = m_actorChanges;
    copy->m_objects.clear();
    copy->m_objects.reserve(m_objects.size());
    for (const Object& object : m_objects) {
        Object duplicate;
        duplicate.type = object.type;
        duplicate.id = object.id;
        if (object.map)
            duplicate.map = std::make_unique<MapObject>(*object.map);
        if (object.seq)
            duplicate.seq = object.seq->clone();
        copy->m_objects.push_back(std::move(duplicate));
    }
    copy->m_objectIndex = m_objectIndex;
    copy->m_ops = m_ops;
    copy->m_payloads = m_payloads;
    copy->m_changes = m_changes;
    // Hashing must finish before m_hashes, m_hashed and m_damage are copied, since it brings them
    // up to date.
    hashPending();
    copy->m_hashes = m_hashes;
    copy->m_hashed = m_hashed;
    copy->m_damage = m_damage; // every recorded head is checked once all is hashed
    copy->m_depPool = m_depPool;
    copy->m_messages = m_messages;
    copy->m_changeIndex = m_changeIndex;
    copy->m_indexed = m_indexed;
    copy->m_heads = m_heads;
    copy->m_repeats = m_repeats;
    copy->m_repeatsButLeft = m_repeatsButLeft;
    copy->m_classified = m_classified;
    copy->m_maxOp = m_maxOp;
    copy->m_omittedHeads = m_omittedHeads;
    copy->m_omittedChanges = m_omittedChanges;
    copy->m_omittedProgress = m_omittedProgress;
    copy->m_itemsPartial = m_itemsPartial;
    // Interned after the tables are in place: a new actor is appended, and the indices that copied
    // ids use stay valid.
    copy->m_localActor = copy->internActor(actor);
    return copy;
}

// takeCounters sets started before its caller has logged anything, so the log must also reach past
// opsBegin.
bool DocState::hasUncommittedOps() const
{
    return m_open.started && m_ops.size() > m_open.opsBegin;
}

// Copies the other state and replays on it only the changes it lacks. If they do not apply, the
// copy is dropped and this document keeps its contents, with its open change committed.
Result<void> DocState::mergeByCopy(const DocState& other)
{
    commitOpen();
    // This document's own changes that the other lacks, put back on top of the copy.
    std::vector<Change> mine = other.changesMissingFrom(*this);
    std::unique_ptr<DocState> copy = other.cloneCommitted(actor());
    if (!mine.empty()) {
        if (auto applied = copy->applyChanges(mine); !applied)
            return applied;
    }
    // Member by member rather than replacing the state: an open change scope points at it,
    // and its nesting depth, message and time go on.
    adopt(*copy);
    return {};
}

// Leaves copy emptied by moves, so it must not be used afterwards. The scope's depth, message and
// time stay; started, opsBegin, startOp and nextCounter come from copy, because they refer to
// positions in its log and to its counters.
void DocState::adopt(DocState& copy)
{
    m_actors = std::move(copy.m_actors);
    m_actorIndex = std::move(copy.m_actorIndex);
    m_actorRank = std::move(copy.m_actorRank);
    m_actorChanges = std::move(copy.m_actorChanges);
    m_localActor = copy.m_localActor;
    m_objects = std::move(copy.m_objects);
    m_objectIndex = std::move(copy.m_objectIndex);
    m_ops = std::move(copy.m_ops);
    m_payloads = std::move(copy.m_payloads);
    m_changes = std::move(copy.m_changes);
    m_hashes = std::move(copy.m_hashes);
    m_hashed = copy.m_hashed;
    m_recordedHeads = std::move(copy.m_recordedHeads);
    m_headsChecked = copy.m_headsChecked;
    m_damage = std::move(copy.m_damage);
    m_depPool = std::move(copy.m_depPool);
    m_repeats = std::move(copy.m_repeats);
    m_repeatsButLeft = std::move(copy.m_repeatsButLeft);
    m_classified = copy.m_classified;
    m_messages = std::move(copy.m_messages);
    m_changeIndex = std::move(copy.m_changeIndex);
    m_indexed = copy.m_indexed;
    m_heads = std::move(copy.m_heads);
    m_maxOp = copy.m_maxOp;
    m_omittedHeads = copy.m_omittedHeads;
    m_omittedChanges = copy.m_omittedChanges;
    m_omittedProgress = std::move(copy.m_omittedProgress);
    m_itemsPartial = copy.m_itemsPartial;
    m_open.started = copy.m_open.started;
    m_open.opsBegin = copy.m_open.opsBegin;
    m_open.startOp = copy.m_open.startOp;
    m_open.nextCounter = copy.m_open.nextCounter;
    m_work = 0;
    // Both caches hold object indices of the replaced state, which may name a different object in
    // the new one.
    m_lastResolved.reset();
    m_lastObject = {Ref{}, 0};
}

// Comparing heads is enough because a change is only held together with its ancestry. A state
// without heads is within any other.
bool DocState::historyWithin(const DocState& other) const
{
    return std::ranges::all_of(
        m_heads, [&](std::uint32_t head) { return other.changeNamed(hashAt(head)).has_value(); });
}

// Returns the actor's index, appending the actor when new; indices already handed out do not
// change. With rank false the new actor has no rank until rankActors runs, so its ids must not be
// ordered before that.
std::uint32_t DocState::internActor(const ActorId& actor, bool rank)
{
    auto found = m_actorIndex.find(actor);
    if (found != m_actorIndex.end())
        return found->second;
    auto index = static_cast<std::uint32_t>(m_actors.size());
    m_actors.push_back(actor);
    m_actorIndex.emplace(actor, index);
    m_actorChanges.emplace_back();
    if (rank)
        rankActors();
    return index;
}

// Ranks follow the actor bytes instead of the order of arrival, which can differ between
// documents. Actors stored as C, A, B sort to indices 1, 2, 0 and get the ranks 2, 0, 1.
void DocState::rankActors()
{
    std::vector<std::uint32_t> byBytes(m_actors.size());
    std::iota(byBytes.begin(), byBytes.end(), 0u);
    std::sort(
        byBytes.begin(), byBytes.end(), [&](std::uint32_t a, std::uint32_t b) { return m_actors[a] < m_actors[b]; });
    m_actorRank.assign(m_actors.size(), 0);
    for (std::uint32_t rank = 0; rank < byBytes.size(); ++rank)
        m_actorRank[byBytes[rank]] = rank;
}

// A change has a single actor, so operations made so far are committed under the old one.
void DocState::setActor(const ActorId& actor)
{
    commitOpen();
    m_localActor = internActor(actor);
}

// Only the outermost call sets message and time; options of nested calls are ignored. No change
// starts here: takeCounters does that with the first operation, so a scope without edits leaves
// nothing behind.
void DocState::beginChange(const ChangeOptions& options)
{
    if (m_open.depth++ == 0) {
        m_open.message = options.message;
        m_open.time = options.time;
    }
}

std::optional<ChangeHash> DocState::endChange(bool wantHash)
{
    // Testing for zero first keeps an unmatched call from taking the depth below zero. Inner
    // scopes return without a hash, as their change is still open.
    if (m_open.depth == 0 || --m_open.depth > 0)
        return std::nullopt;
    std::optional<ChangeHash> hash;
    if (m_open.started) {
        commitOpen();
        if (wantHash && m_changes.size() > 0)
            hash = hashAt(static_cast<std::uint32_t>(m_changes.size() - 1));
    }
    m_open.message.clear();
    m_open.time.reset();
    return hash;
}

// ---- Objects ----

Result<std::uint32_t> DocState::resolve(const ObjId& obj) const
{
    // Counter zero names the root, whatever actor the id carries.
    if (obj.counter == 0)
        return 0u;
    // A one-entry cache for runs of calls on the same object. Only successful lookups enter it,
    // and adopt clears it when indices change meaning.
    if (m_lastResolved && m_lastResolved->first == obj)
        return m_lastResolved->second;
    auto actor = m_actorIndex.find(obj.actor);
    if (actor != m_actorIndex.end()) {
        auto found = m_objectIndex.find(Ref{obj.counter, actor->second});
        if (found != m_objectIndex.end()) {
            m_lastResolved.emplace(obj, found->second);
            return found->second;
        }
    }
    return makeError(ErrorCode::ObjectNotFound,
        "no object " + std::to_string(obj.counter) + "@" + obj.actor.toHex() + " in this document");
}

// After success the caller may use the map or sequence pointer that goes with the type without a
// null test, since createObject makes exactly one of them.
Result<std::uint32_t> DocState::resolveAs(const ObjId& obj, ObjType type) const
{
    auto index = resolve(obj);
    if (!index)
        return index;
    if (m_objects[*index].type != type)
        return makeError(ErrorCode::WrongObjectType,
            "expected a " + describe(type) + ", found a " + describe(m_objects[*index].type));
    return index;
}

Result<std::uint32_t> DocState::resolveSequence(const ObjId& obj) const
{
    auto index = resolve(obj);
    if (!index)
        return index;
    if (m_objects[*index].type == ObjType::Map)
        return makeError(ErrorCode::WrongObjectType, "expected a list or text, found a map");
    return index;
}

ObjId DocState::publicId(Ref ref) const
{
    if (ref.isNull())
        return root;
    return ObjId{ref.counter, m_actors[ref.actor]};
}

// An object shares the id of the operation that made it, which must be new here, as emplace would
// not replace an existing entry. Growing m_objects can move the Objects, so callers index again
// instead of holding a reference across this call.
std::uint32_t DocState::createObject(ObjType type, Ref id)
{
    Object object;
    object.type = type;
    object.id = id;
    if (type == ObjType::Map)
        object.map = std::make_unique<MapObject>();
    else
        object.seq = std::make_unique<Sequence>(type);
    if (object.seq && m_replaying)
        object.seq->beginReplay();
    auto index = static_cast<std::uint32_t>(m_objects.size());
    m_objects.push_back(std::move(object));
    m_objectIndex.emplace(id, index);
    return index;
}

Value DocState::valueOf(const ScalarValue& scalar, std::uint32_t object) const
{
    if (object == noObject)
        return scalar;
    return ObjectRef{m_objects[object].type, publicId(m_objects[object].id)};
}

// Needs at least one slot. The greatest operation id in order() wins, so the result does not
// depend on the order in which the slots arrived.
const MapSlot& DocState::winner(const std::vector<MapSlot>& slots) const
{
    OpOrder ord = order();
    const MapSlot* best = &slots.front();
    for (const MapSlot& slot : slots) {
        if (ord.less(best->op, slot.op))
            best = &slot;
    }
    return *best;
}

// Returns the comparisons as a cost for m_work, an upper bound since find can stop early: 3 slots
// against 2 ids give 6. The product is taken before erasing shrinks slots.
std::size_t DocState::mapRemove(std::vector<MapSlot>& slots, std::span<const Ref> pred)
{
    if (pred.empty())
        return 0;
    const std::size_t comparisons = slots.size() * pred.size();
    std::erase_if(
        slots, [&](const MapSlot& slot) { return std::find(pred.begin(), pred.end(), slot.op) != pred.end(); });
    return comparisons;
}

// ---- Reads ----

Result<ObjType> DocState::objectType(const ObjId& obj) const
{
    auto index = resolve(obj);
    if (!index)
        return std::unexpected(index.error());
    return m_objects[*index].type;
}

Result<std::optional<Value>> DocState::get(const ObjId& map, std::string_view key) const
{
    auto index = resolveAs(map, ObjType::Map);
    if (!index)
        return std::unexpected(index.error());
    const auto& keys = m_objects[*index].map->keys;
    auto found = keys.find(key);
    if (found == keys.end() || found->second.empty())
        return std::optional<Value>{};
    return std::optional<Value>{valueOf(winner(found->second))};
}

Result<std::vector<Value>> DocState::conflicts(const ObjId& map, std::string_view key) const
{
    auto index = resolveAs(map, ObjType::Map);
    if (!index)
        return std::unexpected(index.error());
    const auto& keys = m_objects[*index].map->keys;
    auto found = keys.find(key);
    std::vector<Value> values;
    if (found == keys.end())
        return values;
    std::vector<const MapSlot*> slots;
    for (const MapSlot& slot : found->second)
        slots.push_back(&slot);
    OpOrder ord = order();
    // Arguments are swapped to sort in descending order, which puts the value that get returns
    // first. Pointers are sorted so that no slot is copied.
    std::sort(slots.begin(), slots.end(), [&](const MapSlot* a, const MapSlot* b) { return ord.less(b->op, a->op); });
    for (const MapSlot* slot : slots)
        values.push_back(valueOf(*slot));
    return values;
}

Result<std::vector<MapEntry>> DocState::entries(const ObjId& map) const
{
    auto index = resolveAs(map, ObjType::Map);
    if (!index)
        return std::unexpected(index.error());
    std::vector<MapEntry> out;
    for (const auto& [key, slots] : m_objects[*index].map->keys) {
        if (!slots.empty())
            out.push_back({key, valueOf(winner(slots))});
    }
    return out;
}

Result<std::size_t> DocState::length(const ObjId& obj) const
{
    auto index = resolveSequence(obj);
    if (!index)
        return std::unexpected(index.error());
    return static_cast<std::size_t>(m_objects[*index].seq->visibleLength());
}

Result<Value> DocState::getAt(const ObjId& list, std::size_t index) const
{
    auto object = resolveAs(list, ObjType::List);
    if (!object)
        return std::unexpected(object.error());
    const Sequence& seq = *m_objects[*object].seq;
    if (index >= seq.visibleLength())
        return makeError(ErrorCode::OutOfRange,
            "index " + std::to_string(index) + " past the end of a list of " + std::to_string(seq.visibleLength()));
    const ListElement& element = seq.elementAt(index);
    return valueOf(element.scalar, element.object);
}

Result<std::string> DocState::text(const ObjId& text) const
{
    auto index = resolveAs(text, ObjType::Text);
    if (!index)
        return std::unexpected(index.error());
    std::string out;
    m_objects[*index].seq->appendTextUtf8(out);
    return out;
}

Result<std::string> DocState::textRange(const ObjId& text, std::size_t from, std::size_t to) const
{
    auto index = resolveAs(text, ObjType::Text);
    if (!index)
        return std::unexpected(index.error());
    std::string out;
    m_objects[*index].seq->appendTextUtf8(from, to, out);
    return out;
}

Result<std::vector<MarkSpan>> DocState::marks(const ObjId& text) const
{
    auto index = resolveAs(text, ObjType::Text);
    if (!index)
        return std::unexpected(index.error());
    return m_objects[*index].seq->markSpans(order());
}

// ---- Local edits ----

Ref DocState::takeCounters(std::uint64_t count)
{
    // The first operation starts the change just past the greatest counter seen. With m_maxOp at
    // 41, a text of 3 scalars gets ids 42 to 44, leaving nextCounter at 45 and m_maxOp at 44.
    // Callers take counters before pushing the operation, or opsBegin would point past it.
    if (!m_open.started) {
        m_open.started = true;
        m_open.opsBegin = static_cast<std::uint32_t>(m_ops.size());
        m_open.startOp = m_maxOp + 1;
        m_open.nextCounter = m_open.startOp;
    }
    Ref id{m_open.nextCounter, m_localActor};
    m_open.nextCounter += count;
    m_maxOp = m_open.nextCounter - 1;
    return id;
}

// Guards the merging of edits: an operation before opsBegin belongs to a committed change and must
// not grow.
bool DocState::lastOpIs(OpAction action, std::uint32_t object) const
{
    return m_open.started && m_ops.size() > m_open.opsBegin && m_ops.back().action == action
        && m_ops.back().obj == object;
}

std::uint32_t DocState::addPayload(OpPayload payload)
{
    m_payloads.push_back(std::move(payload));
    return static_cast<std::uint32_t>(m_payloads.size() - 1);
}

// deleteVisible removes the range and calls back for each run of consecutive ids, since visible
// neighbours can have ids far apart. A run extends the last deletion or becomes an operation of
// its own.
void DocState::deleteLocal(std::uint32_t object, std::uint64_t pos, std::uint64_t count)
{
    Sequence& seq = *m_objects[object].seq;
    seq.deleteVisible(pos, count, [&](Ref first, std::uint32_t len) {
        // Consecutive deletions of neighbouring ids (forward delete, backspace) are one op.
        if (lastOpIs(OpAction::Delete, object) && m_ops.back().count > 0 && m_ops.back().elem.actor == first.actor
            && m_ops.back().count < (1u << 31)) {
            // The logged operation and the sequence's last deletion record the same thing and must
            // change together.
            StoredOp& last = m_ops.mut(m_ops.size() - 1);
            Deletion& deletion = seq.lastDeletion();
            // Forward: the last deletion covers 10 to 12 (elem 10, count 3) and the run starts at
            // 13.
            if (last.elem.counter + last.count == first.counter) {
                last.count += len;
                deletion.count += len;
                return;
            }
            // Backward: the last deletion starts at 10 and the run is id 9 alone; 9 + 1 == 10, so
            // elem moves down to 9.
            if (first.counter + len == last.elem.counter) {
                last.elem.counter = first.counter;
                last.count += len;
                deletion.first.counter = first.counter;
                deletion.count += len;
                return;
            }
        }
        // A deletion uses one counter however long the run is; extending an earlier one uses none.
        Ref id = takeCounters(1);
        StoredOp op;
        op.action = OpAction::Delete;
        op.obj = object;
        op.elem = first;
        op.count = len;
        m_ops.push_back(op);
        seq.addDeletion({id, first, len});
    });
}

void DocState::insertTextLocal(std::uint32_t object, std::uint64_t pos, std::u32string_view scalars)
{
    Sequence& seq = *m_objects[object].seq;
    const auto content = static_cast<std::uint32_t>(seq.chars().size());
    seq.chars().append(scalars);
    placeTextLocal(object, pos, content, static_cast<std::uint32_t>(scalars.size()));
}

// Places count scalars that already stand in the store from content on. One counter is taken per
// scalar, so each has its own id.
void DocState::placeTextLocal(std::uint32_t object, std::uint64_t pos, std::uint32_t content, std::uint32_t count)
{
    Sequence& seq = *m_objects[object].seq;
    Ref id = takeCounters(count);
    Sequence::Placement placement = seq.insertLocal(pos, id, count, content);
    // Typing on extends the last splice when the new scalars follow it in the store, in ids and in
    // the text, with the same right neighbour. After "ab" stored at 50 with ids 7 and 8, a "c"
    // stored at 52 with id 9 and left neighbour 8 makes the count 3.
    if (lastOpIs(OpAction::Splice, object)) {
        StoredOp& last = m_ops.mut(m_ops.size() - 1);
        // The open change's operations take their counters in turn, so the last one ends
        // where id begins.
        if (last.count < (1u << 30) && last.extra + last.count == content
            && placement.originLeft == Ref{id.counter - 1, m_localActor} && placement.originRight == last.right) {
            last.count += count;
            return;
        }
    }
    StoredOp op;
    op.action = OpAction::Splice;
    op.obj = object;
    op.elem = placement.originLeft;
    op.right = placement.originRight;
    op.count = count;
    op.extra = content;
    m_ops.push_back(op);
}

// Logs an operation that replaces all values now under the key, then empties the slots. The caller
// adds the new slot afterwards, or for a deletion erases the key.
Ref DocState::putLocal(std::uint32_t object, std::string_view key, OpAction action, const ScalarValue& value)
{
    auto& slots = m_objects[object].map->keys[std::string(key)];
    OpPayload payload{std::string(key), value, {}};
    for (const MapSlot& slot : slots)
        payload.pred.push_back(slot.op);
    // In id order, not in the order concurrent values arrived here, which a copy that
    // received them otherwise (or a state built from a save's ids) does not share: the
    // same edit then makes the same change everywhere.
    std::sort(payload.pred.begin(), payload.pred.end(), [&](Ref a, Ref b) { return order().less(a, b); });
    Ref id = takeCounters(1);
    StoredOp op;
    op.action = action;
    op.obj = object;
    op.extra = addPayload(std::move(payload));
    m_ops.push_back(op);
    slots.clear();
    return id;
}

Result<void> DocState::put(const ObjId& map, std::string_view key, const ScalarValue& value)
{
    auto index = resolveAs(map, ObjType::Map);
    if (!index)
        return std::unexpected(index.error());
    // The checks come before the Edit, so a refused call records no change.
    if (!wellFormed(key) || !wellFormedValue(value))
        return makeError(ErrorCode::InvalidUtf8, "a map key or string value is not well-formed UTF-8");
    Edit edit(*this);
    Ref id = putLocal(*index, key, OpAction::Put, value);
    m_objects[*index].map->keys[std::string(key)].push_back({id, value, noObject});
    return {};
}

Result<ObjId> DocState::putObject(const ObjId& map, std::string_view key, ObjType type)
{
    auto index = resolveAs(map, ObjType::Map);
    if (!index)
        return std::unexpected(index.error());
    if (!wellFormed(key))
        return makeError(ErrorCode::InvalidUtf8, "a map key is not well-formed UTF-8");
    Edit edit(*this);
    const OpAction action
        = type == ObjType::Map ? OpAction::MakeMap : (type == ObjType::List ? OpAction::MakeList : OpAction::MakeText);
    Ref id = putLocal(*index, key, action, Null{});
    std::uint32_t created = createObject(type, id);
    m_objects[*index].map->keys[std::string(key)].push_back({id, Null{}, created});
    return publicId(id);
}

Result<void> DocState::deleteKey(const ObjId& map, std::string_view key)
{
    auto index = resolveAs(map, ObjType::Map);
    if (!index)
        return std::unexpected(index.error());
    auto& keys = m_objects[*index].map->keys;
    auto found = keys.find(key);
    // Deleting what is not there makes no operation and no change.
    if (found == keys.end() || found->second.empty())
        return {};
    Edit edit(*this);
    putLocal(*index, key, OpAction::Delete, Null{});
    // putLocal leaves an empty slot list behind, so the entry itself is removed here.
    keys.erase(std::string(key));
    return {};
}

// Stores the element first, then places it by its index in the store. The ids of its neighbours at
// that moment are logged instead of the list index, which could mean another place in a copy with
// other edits.
Ref DocState::insertLocal(std::uint32_t object, std::uint64_t index, OpAction action, const ScalarValue& value)
{
    Sequence& seq = *m_objects[object].seq;
    const auto content = static_cast<std::uint32_t>(seq.elements().size());
    Ref id = takeCounters(1);
    seq.elements().push_back({value, noObject});
    Sequence::Placement placement = seq.insertLocal(index, id, 1, content);
    StoredOp op;
    op.action = action;
    op.insert = true;
    op.obj = object;
    op.elem = placement.originLeft;
    op.right = placement.originRight;
    op.extra = addPayload({{}, value, {}});
    m_ops.push_back(op);
    return id;
}

Result<void> DocState::insert(const ObjId& list, std::size_t index, const ScalarValue& value)
{
    auto object = resolveAs(list, ObjType::List);
    if (!object)
        return std::unexpected(object.error());
    if (index > m_objects[*object].seq->visibleLength())
        return makeError(ErrorCode::OutOfRange, "insertion index past the end of the list");
    if (!wellFormedValue(value))
        return makeError(ErrorCode::InvalidUtf8, "a string value is not well-formed UTF-8");
    Edit edit(*this);
    insertLocal(*object, index, OpAction::Put, value);
    return {};
}

Result<ObjId> DocState::insertObject(const ObjId& list, std::size_t index, ObjType type)
{
    auto object = resolveAs(list, ObjType::List);
    if (!object)
        return std::unexpected(object.error());
    if (index > m_objects[*object].seq->visibleLength())
        return makeError(ErrorCode::OutOfRange, "insertion index past the end of the list");
    Edit edit(*this);
    const OpAction action
        = type == ObjType::Map ? OpAction::MakeMap : (type == ObjType::List ? OpAction::MakeList : OpAction::MakeText);
    Ref id = insertLocal(*object, index, action, Null{});
    std::uint32_t created = createObject(type, id);
    Sequence& seq = *m_objects[*object].seq;
    // Still the element insertLocal pushed, since creating the object adds nothing to this list.
    seq.elements().back().object = created;
    return publicId(id);
}

Result<void> DocState::erase(const ObjId& obj, std::size_t index, std::size_t count)
{
    auto object = resolveSequence(obj);
    if (!object)
        return std::unexpected(object.error());
    const std::uint64_t length = m_objects[*object].seq->visibleLength();
    // Subtracting avoids the overflow that index + count could run into: length 10, index 8, count
    // 3 fails because 3 > 2.
    if (index > length || count > length - index)
        return makeError(ErrorCode::OutOfRange, "range to delete runs past the end");
    if (count == 0)
        return {};
    Edit edit(*this);
    deleteLocal(*object, index, count);
    return {};
}

Result<void> DocState::splice(const ObjId& text, std::size_t pos, std::size_t deleteCount, std::string_view insert)
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    Sequence& seq = *m_objects[*object].seq;
    const std::uint64_t length = seq.visibleLength();
    if (pos > length || deleteCount > length - pos)
        return makeError(ErrorCode::OutOfRange,
            "splice at " + std::to_string(pos) + " deleting " + std::to_string(deleteCount) + " runs past the end ("
                + std::to_string(length) + ")");
    // The scalars go into the store first; they stand there unplaced, and are taken out
    // again, until the splice is known to go ahead.
    ScalarStore& chars = seq.chars();
    const std::size_t content = chars.size();
    if (!chars.appendUtf8(insert))
        return makeError(ErrorCode::InvalidUtf8, "inserted text is not well-formed UTF-8");
    const std::size_t count = chars.size() - content;
    // Besides the limit for one operation, offsets into the store must fit 32 bits, as
    // StoredOp::extra holds them.
    if (count >= (1u << 30) || content + count > std::numeric_limits<std::uint32_t>::max()) {
        chars.truncate(content);
        return makeError(ErrorCode::InvalidArgument, "inserted text is too long for one splice");
    }
    if (deleteCount == 0 && count == 0)
        return {};
    // Deleting first leaves the insertion point at pos: in "abcd", pos 1 with 2 deleted and "X"
    // inserted gives "aXd".
    Edit edit(*this);
    if (deleteCount > 0)
        deleteLocal(*object, pos, deleteCount);
    if (count > 0)
        placeTextLocal(*object, pos, static_cast<std::uint32_t>(content), static_cast<std::uint32_t>(count));
    return {};
}

Result<void> DocState::updateText(const ObjId& text, std::string_view newText)
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    std::u32string target;
    if (!decodeUtf8(newText, target))
        return makeError(ErrorCode::InvalidUtf8, "new text is not well-formed UTF-8");
    const std::u32string current = m_objects[*object].seq->text();
    std::vector<TextEdit> edits = diffText(current, target);
    if (edits.empty())
        return {};
    // Checked for all edits before the first is applied, so a refusal leaves the text as it was.
    for (const TextEdit& e : edits) {
        if (e.insertCount >= (1u << 30))
            return makeError(ErrorCode::InvalidArgument, "inserted text is too long for one splice");
    }
    Edit edit(*this);
    // From last to first, because positions refer to the text before any edit. With one scalar
    // inserted at 2 and a deletion at 8, the other order would shift the second place to 9.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        if (it->deleteCount > 0)
            deleteLocal(*object, it->position, it->deleteCount);
        if (it->insertCount > 0)
            insertTextLocal(
                *object, it->position, std::u32string_view(target).substr(it->insertStart, it->insertCount));
    }
    return {};
}

Result<void> DocState::mark(const ObjId& text, std::size_t start, std::size_t end, std::string_view name,
    const ScalarValue& value, Expand expand)
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    Sequence& seq = *m_objects[*object].seq;
    const std::uint64_t length = seq.visibleLength();
    if (start > end || end > length)
        return makeError(ErrorCode::OutOfRange,
            "mark range " + std::to_string(start) + ".." + std::to_string(end) + " outside a text of "
                + std::to_string(length));
    if (name.empty())
        return makeError(ErrorCode::InvalidArgument, "a mark needs a name");
    if (!wellFormed(name) || !wellFormedValue(value))
        return makeError(ErrorCode::InvalidUtf8, "a mark name or string value is not well-formed UTF-8");
    // An empty range covers nothing and makes no change; past this point start < end, so end - 1
    // is a valid position.
    if (start == end)
        return {};
    const bool expandsBefore = expand == Expand::Before || expand == Expand::Both;
    const bool expandsAfter = expand == Expand::After || expand == Expand::Both;
    // An expanding edge hangs on the neighbour outside the range, a fixed one on the range's
    // own first or last scalar; see Sequence::markSpans.
    Ref startAnchor = expandsBefore ? (start == 0 ? Ref{} : seq.visibleItemId(start - 1)) : seq.visibleItemId(start);
    // In "hello" with range 1..3, a fixed end hangs on position 2 and an expanding one on position
    // 3. Where the neighbour would lie outside the text, the anchor is null.
    Ref endAnchor = expandsAfter ? (end == length ? Ref{} : seq.visibleItemId(end)) : seq.visibleItemId(end - 1);
    Edit edit(*this);
    Ref id = takeCounters(1);
    StoredOp op;
    op.action = OpAction::Mark;
    op.obj = *object;
    op.elem = startAnchor;
    op.right = endAnchor;
    op.expand = expand;
    op.extra = addPayload({std::string(name), value, {}});
    m_ops.push_back(op);
    seq.addMark({id, std::string(name), value, startAnchor, endAnchor, expand});
    return {};
}

} // namespace lumivarka::crdt::internal
