// DocState: single operations received from elsewhere, judged against the document as it is
// and applied. A batch given to applyChanges is judged as a whole by BatchCheck first; a
// load judges each operation here just before applying it, into a state it throws away
// when anything fails.

#include "crdt/internal/DocState.h"

#include "crdt/internal/Utf8.h"

namespace lumivarka::crdt::internal {

namespace {

std::unexpected<Error> refused(const char* why)
{
    return makeError(ErrorCode::InvalidChange, why);
}

} // namespace

// Looks the object up first, then the replaced ids and the string encoding, then the fields the
// action may use; the first rule broken decides the error. Nothing is changed. applyIncoming
// relies on a pass: it uses the object index and the map or sequence pointer without testing them.
Result<void> DocState::checkIncoming(const IncomingOp& op, ItemCheck items) const
{
    // Without ItemCheck::Now, deletions and splices skip the item lookup, because applyIncoming
    // can still return nullopt for them. List insertions and marks are looked up either way, since
    // applyIncoming has no failing path for those.
    const bool itemsNow = items == ItemCheck::Now;
    const auto object = objectAt(op.obj);
    if (!object)
        return refused("an operation refers to an object this document does not have");
    const Object* on = &m_objects[*object];
    // Only null ids are refused. An id that matches no slot passes, and mapRemove then erases
    // nothing for it.
    for (Ref p : op.pred) {
        if (p.isNull())
            return refused("an operation replaces an operation it cannot name");
    }
    const Sequence* seq = on->seq.get();
    auto hasItems = [&](Ref first, std::uint64_t count) { return seq && seq->containsAll(first, count); };
    // A null neighbour stands for the edge of the sequence and needs no lookup.
    auto hasItemOrNull = [&](Ref item) { return item.isNull() || hasItems(item, 1); };
    const bool valueIsNull = std::holds_alternative<Null>(*op.value);
    const auto* text = std::get_if<std::string>(op.value);
    if (text && !utf8ScalarCount(*text))
        return refused("a string value is not well-formed UTF-8");
    if (!utf8ScalarCount(op.key))
        return refused("a key is not well-formed UTF-8");
    switch (op.action) {
    case OpAction::MakeMap:
    case OpAction::MakeList:
    case OpAction::MakeText:
    case OpAction::Put:
        // A make operation must hold a null value: what is read later is the created object, and
        // valueOf ignores the scalar beside it.
        if ((op.action != OpAction::Put && !valueIsNull) || !op.text.empty() || op.count != 0
            || op.expand != Expand::None)
            return refused("a put or make operation carries fields it cannot have");
        if (op.insert) {
            if (on->type != ObjType::List)
                return refused("a list insertion into something other than a list");
            if (!op.key.empty() || !op.pred.empty())
                return refused("a list insertion with a key or replaced values");
            if (!hasItemOrNull(op.elem) || !hasItemOrNull(op.right))
                return refused("a list insertion next to an element the list does not have");
        } else {
            if (on->type != ObjType::Map)
                return refused("a key operation on something other than a map");
            if (!op.elem.isNull() || !op.right.isNull())
                return refused("a key operation with sequence positions");
        }
        return {};
    case OpAction::Delete:
        if (op.insert || !op.text.empty() || !valueIsNull || op.expand != Expand::None)
            return refused("a delete operation carries fields it cannot have");
        if (on->type == ObjType::Map) {
            if (!op.elem.isNull() || !op.right.isNull() || op.count != 0)
                return refused("a key deletion with sequence positions");
            return {};
        }
        // The upper bound keeps the count within 32 bits, which applyIncoming's cast to
        // StoredOp::count needs; 2147483647 is the greatest count accepted.
        if (!op.key.empty() || !op.pred.empty() || !op.right.isNull() || op.elem.isNull() || op.count == 0
            || op.count >= (1u << 31))
            return refused("a sequence deletion without a first element and count");
        if (itemsNow && !hasItems(op.elem, op.count))
            return refused("a deletion of elements the sequence does not have");
        return {};
    case OpAction::Splice: {
        if (on->type != ObjType::Text)
            return refused("a splice into something other than a text");
        if (op.insert || !op.key.empty() || !op.pred.empty() || op.count != 0 || !valueIsNull
            || op.expand != Expand::None)
            return refused("a splice carries fields it cannot have");
        if (!itemsNow)
            return {};
        auto scalars = utf8ScalarCount(op.text);
        if (!scalars || *scalars == 0)
            return refused("a splice without well-formed text");
        if (!hasItemOrNull(op.elem) || !hasItemOrNull(op.right))
            return refused("a splice next to an item the text does not have");
        if (*scalars >= (1u << 30))
            return refused("a splice too long for one operation");
        return {};
    }
    case OpAction::Mark:
        if (on->type != ObjType::Text)
            return refused("a mark on something other than a text");
        if (op.key.empty() || op.insert || !op.pred.empty() || op.count != 0 || !op.text.empty())
            return refused("a mark without a name or with fields it cannot have");
        if (!hasItemOrNull(op.elem) || !hasItemOrNull(op.right))
            return refused("a mark anchored on an item the text does not have");
        if (static_cast<std::uint8_t>(op.expand) > static_cast<std::uint8_t>(Expand::Both))
            return refused("a mark with an unknown expansion rule");
        return {};
    }
    return refused("an operation with an unknown action");
}

// Applies one operation whose first counter is in id and returns how many counters it used: one,
// or for a splice one per scalar. The operation enters the log at the very end, so a nullopt
// return leaves no log entry.
std::optional<std::uint64_t> DocState::applyIncoming(const IncomingOp& op, Ref id)
{
    StoredOp stored;
    stored.action = op.action;
    stored.insert = op.insert;
    stored.elem = op.elem;
    stored.right = op.right;
    stored.expand = op.expand;
    stored.count = static_cast<std::uint32_t>(op.count);
    const std::uint32_t objectIndex = *objectAt(op.obj);
    stored.obj = objectIndex;
    // One of the two is null. They point at what the Object owns on the heap, so they stay good
    // when createObject makes m_objects grow; a reference to the Object itself might not.
    MapObject* map = m_objects[objectIndex].map.get();
    Sequence* seq = m_objects[objectIndex].seq.get();
    auto payload = [&] { return OpPayload{std::string(op.key), *op.value, {op.pred.begin(), op.pred.end()}}; };
    std::uint64_t consumed = 1;
    switch (op.action) {
    case OpAction::MakeMap:
    case OpAction::MakeList:
    case OpAction::MakeText:
    case OpAction::Put: {
        const std::uint32_t created = isMake(op.action) ? createObject(typeMade(op.action), id) : noObject;
        if (op.insert) {
            const auto content = static_cast<std::uint32_t>(seq->elements().size());
            seq->elements().push_back({*op.value, created});
            // Checked before: neither this nor anything below fails.
            m_work += seq->integrate(Run{id, stored.elem, stored.right, 1, content, false}, order()).value_or(0);
        } else {
            // Replaced values go first, then the new one joins what is left. Slots {a, b} with
            // pred {a} become {b, id}: b is not named, so it stays as a concurrent value.
            auto& slots = map->keys[std::string(op.key)];
            m_work += mapRemove(slots, op.pred);
            slots.push_back({id, *op.value, created});
        }
        stored.extra = addPayload(payload());
        break;
    }
    case OpAction::Delete:
        if (map) {
            // A missing key is no error. Values the deletion does not name survive, and the key
            // goes only when its last slot is gone. The payload is logged in either case.
            auto found = map->keys.find(op.key);
            if (found != map->keys.end()) {
                m_work += mapRemove(found->second, op.pred);
                if (found->second.empty())
                    map->keys.erase(found);
            }
            stored.extra = addPayload(payload());
        } else {
            auto steps = seq->deleteIds(stored.elem, op.count);
            if (!steps)
                return std::nullopt;
            m_work += *steps;
            seq->addDeletion({id, stored.elem, op.count});
        }
        break;
    case OpAction::Splice: {
        // The hint is spent on the first splice that arrives, whichever text it goes to, and then
        // cleared.
        if (m_replayTextHint > 0) {
            seq->reserveReplayText(m_replayTextHint);
            m_replayTextHint = 0;
        }
        ScalarStore& chars = seq->chars();
        // The offset is taken before the text is appended, so the difference afterwards is the
        // scalar count. With 100 scalars stored and "abc" arriving, content is 100, scalars is 3,
        // and the ids run from id.counter to id.counter + 2.
        const auto content = static_cast<std::uint32_t>(chars.size());
        if (!chars.appendUtf8(op.text))
            return std::nullopt;
        const std::size_t scalars = chars.size() - content;
        std::optional<std::uint64_t> steps;
        // Tested here as well because checkIncoming may have put the text check off; outside these
        // bounds steps stays empty and the splice fails.
        if (scalars > 0 && scalars < (1u << 30))
            steps = seq->integrate(
                Run{id, stored.elem, stored.right, static_cast<std::uint32_t>(scalars), content, false}, order());
        if (!steps) {
            chars.truncate(content);
            return std::nullopt;
        }
        m_work += *steps;
        // An incoming splice has a count of zero, so the real one is filled in here. For a splice,
        // extra is an offset into the scalar store; for operations with a payload it is the
        // payload's index.
        const auto count = static_cast<std::uint32_t>(scalars);
        stored.count = count;
        stored.extra = content;
        consumed = count;
        break;
    }
    case OpAction::Mark:
        seq->addMark({id, std::string(op.key), *op.value, stored.elem, stored.right, op.expand});
        stored.extra = addPayload(payload());
        break;
    }
    m_ops.push_back(stored);
    return consumed;
}

} // namespace lumivarka::crdt::internal
