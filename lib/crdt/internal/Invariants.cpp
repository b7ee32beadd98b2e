// DocState's self-check: the structures built for speed (run trees, item chains, id
// indices, the change index, save-row notes) against the plain record of what happened
// (the operation log grouped into changes).

#include "crdt/internal/DocState.h"
#include "crdt/internal/DocumentAccess.h"

#include <algorithm>
#include <set>
#include <string>

namespace lumivarka::crdt::internal {

namespace {

// For the operations this is true of, extra is an index into m_payloads. A splice uses extra as an
// offset into its text's characters instead, and a delete with a count names a run of ids and
// needs no payload.
bool opHasPayload(const StoredOp& op)
{
    return op.action != OpAction::Splice && !(op.action == OpAction::Delete && op.count > 0);
}

} // namespace

// Stops at the first disagreement and leaves its description in why. The order of the parts
// matters: each one uses numbers as indices that an earlier part has shown to be in range.
bool DocState::checkInvariants(std::string& why) const
{
    auto fail = [&](const std::string& what) {
        why = what;
        return false;
    };
    if (m_replaying)
        return fail("a load is still replaying");

    // Actors.
    const std::size_t actors = m_actors.size();
    // Sizes come first because the loops below index these tables by actor number without checking
    // again.
    if (m_actorIndex.size() != actors || m_actorRank.size() != actors || m_actorChanges.size() != actors
        || m_localActor >= actors)
        return fail("actor tables differ in size");
    for (std::uint32_t a = 0; a < actors; ++a) {
        auto found = m_actorIndex.find(m_actors[a]);
        if (found == m_actorIndex.end() || found->second != a)
            return fail("the actor index does not name actor " + std::to_string(a));
        // Ranks need only sort as the actors do, so every pair is compared instead of expecting
        // particular values. Two equal actors cannot pass either: the index gives one number for
        // both, and the check above fails for the other.
        for (std::uint32_t b = 0; b < actors; ++b) {
            if ((m_actorRank[a] < m_actorRank[b]) != (m_actors[a] < m_actors[b]))
                return fail("actor ranks disagree with the actors' byte order");
        }
    }

    // Changes: the log in causal order, each change's operations right after the last's.
    const std::size_t changes = m_changes.size();
    if (m_hashes.size() != changes || m_hashed > changes)
        return fail("changes and hashes differ in number");
    classifyRows();
    // One word for every 64 changes, rounded up: 64 changes need one word, 65 need two, none need
    // none.
    if (m_repeats.size() != (changes + 63) / 64 || m_repeatsButLeft.size() != m_repeats.size())
        return fail("save-row notes do not cover the changes");
    for (std::uint32_t i = 0; i < changes; ++i) {
        const RowKind kind = rowKind(i);
        // Compared both ways, so a note that is missing fails just as one that is set wrongly.
        if (repeatsRow(i) != (kind == RowKind::Repeat) || repeatsRowButLeft(i) != (kind == RowKind::RepeatButLeft))
            return fail("the save-row note of change " + std::to_string(i) + " is not its kind");
    }
    // Gathered from the log while walking it: which changes are depended on, compared with the
    // heads below, and for each object how many items were inserted and ids deleted, compared with
    // its sequence in checkObjects.
    std::vector<bool> depended(changes, false);
    std::vector<std::uint64_t> itemsInserted(m_objects.size(), 0);
    std::vector<std::uint64_t> idsDeleted(m_objects.size(), 0);
    std::uint32_t nextOp = 0;
    std::uint64_t maxOp = 0;
    // Operations of an open change belong to no record yet. With 100 operations in the log and an
    // open change beginning at 90, the records must cover exactly the first 90, and the other 10
    // are only tallied.
    const std::uint32_t committedOps = m_open.started ? m_open.opsBegin : static_cast<std::uint32_t>(m_ops.size());
    for (std::uint32_t i = 0; i < changes; ++i) {
        const ChangeRecord& record = m_changes[i];
        const std::string name = "change " + std::to_string(i);
        if (record.actor >= actors)
            return fail(name + " has no actor");
        // Sequence numbers count from 1, so change seq sits at position seq - 1 of its actor's
        // list.
        const auto& own = m_actorChanges[record.actor];
        if (record.seq == 0 || record.seq > own.size() || own[record.seq - 1] != i)
            return fail(name + " is not where its actor's list of changes puts it");
        if (record.depsBegin > record.depsEnd || record.depsEnd > m_depPool.size())
            return fail(name + " has dependencies outside the pool");
        std::uint64_t depsMax = 0;
        for (std::uint32_t d = record.depsBegin; d < record.depsEnd; ++d) {
            const std::uint32_t dep = m_depPool[d];
            // Besides causal order, this makes the dependency a record that an earlier round has
            // passed. Its endOp is thus at least 1, and taking 1 from it below cannot wrap.
            if (dep >= i)
                return fail(name + " depends on a change that does not come before it");
            for (std::uint32_t e = record.depsBegin; e < d; ++e) {
                if (m_depPool[e] == dep)
                    return fail(name + " names a dependency twice");
            }
            depended[dep] = true;
            depsMax = std::max(depsMax, m_changes[dep].endOp - 1);
        }
        // With dependencies whose last counters are 7 and 12, the change must start at 13 or
        // later. Direct dependencies are enough, since each has passed the same test against its
        // own.
        if (record.startOp == 0 || record.startOp <= depsMax)
            return fail(name + " does not count past what it depends on");
        // No gap and no overlap between changes. The upper bound also keeps the loop below inside
        // m_ops.
        if (record.opsBegin != nextOp || record.opsEnd < record.opsBegin || record.opsEnd > committedOps)
            return fail(name + "'s operations do not follow the change before");
        nextOp = record.opsEnd;
        // The counter of the current operation, worked out again from the start of the change. If
        // the change starts at 10 and its two operations use 5 and 1 counters, it has to end at
        // 16, one past the last used.
        std::uint64_t counter = record.startOp;
        for (std::uint32_t o = record.opsBegin; o < record.opsEnd; ++o) {
            const StoredOp& op = m_ops[o];
            if (op.obj >= m_objects.size())
                return fail(name + " has an operation on no object");
            const Object& object = m_objects[op.obj];
            if (opHasPayload(op) && op.extra >= m_payloads.size())
                return fail(name + " has an operation without its payload");
            if (op.action == OpAction::Splice) {
                // The sum is taken in 64 bits, so a large offset plus a count cannot wrap round to
                // a small number and pass.
                if (!object.seq || object.type != ObjType::Text || op.count == 0
                    || op.extra + std::uint64_t{op.count} > object.seq->chars().size())
                    return fail(name + " has a splice whose text is not in its text's store");
                itemsInserted[op.obj] += op.count;
            } else if (op.insert) {
                if (!object.seq || object.type != ObjType::List)
                    return fail(name + " inserts into something other than a list");
                itemsInserted[op.obj] += 1;
            } else if (op.action == OpAction::Delete && op.count > 0) {
                if (!object.seq)
                    return fail(name + " deletes items of something other than a sequence");
                // Counts ids named, not distinct items: an id that two operations delete adds two
                // here, and deletionCount() has to agree with that.
                idsDeleted[op.obj] += op.count;
            }
            if (isMake(op.action)) {
                // An object's id is the first counter of the operation that made it, with the
                // change's actor, so this lookup has to come before counter moves on.
                auto made = m_objectIndex.find(Ref{counter, record.actor});
                if (made == m_objectIndex.end())
                    return fail(name + " makes an object the object table does not have");
            }
            counter += op.counters();
        }
        if (counter != record.endOp)
            return fail(name + "'s operations do not use the counters it records");
        maxOp = std::max(maxOp, record.endOp - 1);
        // noObject also stands for a change without a message.
        if (record.message != noObject && record.message >= m_messages.size())
            return fail(name + " has no message");
        if (i < m_hashed && hashRecord(record) != m_hashes[i])
            return fail(name + " does not hash to its recorded hash");
    }
    // The loop has shown that the records join up from operation 0; this shows that they reach the
    // end of the committed ones.
    if (nextOp != committedOps)
        return fail("operations in the log that belong to no change");
    // The open change's operations have their effects already.
    for (std::uint32_t o = committedOps; o < m_ops.size(); ++o) {
        const StoredOp& op = m_ops[o];
        if (op.obj >= m_objects.size())
            return fail("an uncommitted operation on no object");
        if (op.action == OpAction::Splice)
            itemsInserted[op.obj] += op.count;
        else if (op.insert)
            itemsInserted[op.obj] += 1;
        else if (op.action == OpAction::Delete && op.count > 0)
            idsDeleted[op.obj] += op.count;
    }
    // An open change may have moved m_maxOp past the committed history, but never behind it.
    // Without one the two must be equal.
    if (m_open.started ? m_maxOp < maxOp : m_maxOp != maxOp)
        return fail("the greatest counter is not the history's");
    for (std::uint32_t a = 0; a < actors; ++a) {
        const auto& own = m_actorChanges[a];
        for (std::size_t k = 0; k < own.size(); ++k) {
            // The other direction of the check in the loop over changes: there each change was
            // found in its actor's list, here each list holds nothing else.
            if (own[k] >= changes || m_changes[own[k]].actor != a || m_changes[own[k]].seq != k + 1)
                return fail("actor " + std::to_string(a) + "'s list of changes names a change of another");
            // endOp is one past the last counter, so a change may start exactly where the actor's
            // previous one ended.
            if (k > 0 && m_changes[own[k]].startOp < m_changes[own[k - 1]].endOp)
                return fail("actor " + std::to_string(a) + "'s changes overlap in counters");
        }
    }

    // Heads: exactly the changes nothing depends on.
    std::set<std::uint32_t> heads(m_heads.begin(), m_heads.end());
    // The set drops duplicates, so a smaller size gives them away.
    if (heads.size() != m_heads.size())
        return fail("a head is listed twice");
    for (std::uint32_t i = 0; i < changes; ++i) {
        // Equal means wrong in both cases: a head that is depended on, or a change that is
        // neither.
        if (heads.contains(i) == depended[i])
            return fail("change " + std::to_string(i)
                + (depended[i] ? " is a head but another change depends on it"
                               : " is not a head but nothing depends on it"));
    }
    // The loop above asks only about numbers below changes, so a head beyond them needs its own
    // test.
    for (std::uint32_t head : heads) {
        if (head >= changes)
            return fail("a head that is no change");
    }

    // The index from hash to change.
    indexChanges();
    for (std::uint32_t i = 0; i < changes; ++i) {
        if (m_changeIndex.find(m_hashes[i], m_hashes) != i)
            return fail("the change index does not find change " + std::to_string(i));
    }

    return checkObjects(why, &itemsInserted, &idsDeleted);
}

// Either tally may be null, and its comparison is then skipped. One that is given needs an entry
// for each object.
bool DocState::checkObjects(std::string& why, const std::vector<std::uint64_t>* itemsInserted,
    const std::vector<std::uint64_t>* idsDeleted) const
{
    auto fail = [&](const std::string& what) {
        why = what;
        return false;
    };
    // Objects: the table, its index, and each object against the operations on it.
    if (m_objects.empty() || m_objects[0].type != ObjType::Map || !m_objects[0].map)
        return fail("the root map is missing");
    // The root is not in the index, hence the one more. Together with the lookup of each other
    // object below, equal sizes also rule out stray entries in the index.
    if (m_objectIndex.size() + 1 != m_objects.size())
        return fail("the object index and the object table differ in size");
    for (std::uint32_t o = 0; o < m_objects.size(); ++o) {
        const Object& object = m_objects[o];
        const std::string name = "object " + std::to_string(o);
        if (o > 0) {
            auto found = m_objectIndex.find(object.id);
            if (found == m_objectIndex.end() || found->second != o)
                return fail(name + " is not in the object index under its id");
        }
        // Exactly one of map and seq is set, which is what lets the code below use seq without a
        // test once maps are done.
        if ((object.type == ObjType::Map) != (object.map != nullptr)
            || (object.type != ObjType::Map) != (object.seq != nullptr))
            return fail(name + " does not hold what its type needs");
        if (object.map) {
            for (const auto& [key, slots] : object.map->keys) {
                if (slots.empty())
                    return fail(name + " keeps a key without values");
                for (const MapSlot& slot : slots) {
                    // An object held at a key has the id of the operation that put it there.
                    if (slot.object != noObject
                        && (slot.object >= m_objects.size() || m_objects[slot.object].id != slot.op))
                        return fail(name + " holds an object at a key that its table does not");
                }
            }
            continue;
        }
        const Sequence& seq = *object.seq;
        if (seq.type() != object.type)
            return fail(name + "'s sequence has another type than the object");
        if (!seq.checkInvariants(why)) {
            why = name + ": " + why;
            return false;
        }
        // Deletions are not subtracted from the insertions, so the tree must still count deleted
        // items.
        if (itemsInserted && seq.tree().size() != (*itemsInserted)[o])
            return fail(name + " holds other items than its operations inserted");
        if (idsDeleted && seq.deletionCount() != (*idsDeleted)[o])
            return fail(name + "'s deletions differ from the operations that deleted its items");
    }
    return true;
}

Result<void> DocumentAccess::checkInvariants(const Document& doc)
{
    std::lock_guard lock(*doc.m_mutex);
    // The replay comes before m_state is read, and under the same lock. A state may still be
    // without its history afterwards, and then has a check of its own.
    doc.replayHistory();
    std::string why;
    if (doc.m_state->historyOmitted() ? !doc.m_state->checkOmittedInvariants(why) : !doc.m_state->checkInvariants(why))
        return makeError(ErrorCode::InvalidChange, why);
    return {};
}

std::uint64_t DocumentAccess::changesVisited(const Document& doc)
{
    std::lock_guard lock(*doc.m_mutex);
    // Asking for the count can itself set off the replay, so a caller who also wants
    // historyReplayed or editedOnItemIds as they stood should ask those first.
    doc.replayHistory();
    return doc.m_state->changesVisited();
}

bool DocumentAccess::historyReplayed(const Document& doc)
{
    std::lock_guard lock(*doc.m_mutex);
    // Does not replay, as that would change the answer. m_state is read only when nothing is
    // pending.
    return doc.m_pending == nullptr && !doc.m_state->historyOmitted();
}

bool DocumentAccess::editedOnItemIds(const Document& doc)
{
    std::lock_guard lock(*doc.m_mutex);
    return doc.m_state != nullptr && doc.m_state->itemsPartial();
}

} // namespace lumivarka::crdt::internal
