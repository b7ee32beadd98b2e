// DocState: committing changes, their hashes, handing changes out and taking them in.

#include "crdt/internal/DocState.h"

#include "crdt/Document.h"
#include "crdt/internal/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <memory_resource>
#include <numeric>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace lumivarka::crdt::internal {

namespace {

std::int64_t nowMilliseconds()
{
    // The coarse clock (a few milliseconds' resolution) costs a fraction of the precise one,
    // which shows when every keystroke is a change.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool hasPayload(const StoredOp& op)
{
    return op.action != OpAction::Splice && !(op.action == OpAction::Delete && op.count > 0);
}

std::unexpected<Error> invalid(const Change& change, const std::string& why)
{
    return makeError(ErrorCode::InvalidChange,
        "change " + std::to_string(change.seq) + " of actor "
            + (change.actors.empty() ? std::string("(none)") : change.actors.front().toHex()) + ": " + why);
}

} // namespace

// ---- Committing and hashing ----

ChangeHash DocState::hashRecord(const ChangeRecord& record) const
{
    // Most changes (typing) depend on one change: its hash is read where it is, unsorted.
    std::span<const ChangeHash> deps;
    if (record.depsEnd - record.depsBegin == 1) {
        deps = {&hashAt(m_depPool[record.depsBegin]), 1};
    } else {
        std::vector<ChangeHash>& sorted = m_scratchDeps;
        sorted.clear();
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
            sorted.push_back(hashAt(m_depPool[i]));
        std::sort(sorted.begin(), sorted.end());
        deps = sorted;
    }
    const std::string_view message = record.message == noObject ? std::string_view{} : m_messages[record.message];
    m_encoder.begin(m_actors[record.actor], record.seq, record.startOp, record.time, message, deps,
        record.opsEnd - record.opsBegin);
    auto encoded = [&](Ref ref) { return EncodedRef{ref.counter, ref.isNull() ? nullptr : &m_actors[ref.actor]}; };
    std::vector<EncodedRef>& pred = m_scratchPred;
    for (std::uint32_t i = record.opsBegin; i < record.opsEnd; ++i) {
        const StoredOp& op = m_ops[i];
        EncodedOp e;
        e.action = op.action;
        e.insert = op.insert;
        e.obj = encoded(m_objects[op.obj].id);
        e.elem = encoded(op.elem);
        e.right = encoded(op.right);
        e.expand = op.expand;
        if (op.action == OpAction::Splice) {
            e.storedText = &m_objects[op.obj].seq->chars();
            e.storedFrom = op.extra;
            e.storedCount = op.count;
        } else if (op.action == OpAction::Delete && op.count > 0) {
            e.count = op.count;
        }
        if (hasPayload(op)) {
            const OpPayload& payload = m_payloads[op.extra];
            e.key = payload.key;
            e.value = &payload.value;
            pred.clear();
            for (Ref p : payload.pred)
                pred.push_back(encoded(p));
            e.pred = pred;
        }
        m_encoder.op(e);
    }
    return m_encoder.finish();
}

void DocState::hashUpTo(std::uint32_t index) const
{
    // Dependencies have lower indices, so hashing in index order always finds theirs.
    for (; m_hashed <= index; ++m_hashed)
        m_hashes.mut(m_hashed) = hashRecord(m_changes[m_hashed]);
    checkRecordedHeads();
}

void DocState::checkRecordedHeads() const
{
    for (; m_headsChecked < m_recordedHeads.size() && m_recordedHeads[m_headsChecked].upTo < m_hashed;
         ++m_headsChecked) {
        RecordedHeads& recorded = m_recordedHeads[m_headsChecked];
        std::vector<ChangeHash> computed;
        computed.reserve(recorded.changes.size());
        for (std::uint32_t change : recorded.changes)
            computed.push_back(m_hashes[change]);
        std::sort(computed.begin(), computed.end());
        if (computed != recorded.hashes && !m_damage)
            m_damage = Error{ErrorCode::InvalidSave,
                "the save is damaged: its changes do not hash to the heads it records (" + recorded.where + ")"};
        recorded = {};
    }
}

Result<void> DocState::verifyHistory() const
{
    hashPending();
    if (m_damage)
        return std::unexpected(*m_damage);
    return {};
}

void DocState::registerChange(const ChangeRecord& record, const ChangeHash& hash)
{
    hashPending();
    registerRecord(record);
    m_hashes.push_back(hash);
    ++m_hashed;
}

void DocState::registerLocalChange(const ChangeRecord& record)
{
    registerRecord(record);
    m_hashes.push_back(ChangeHash{});
}

void DocState::registerRecord(const ChangeRecord& record)
{
    const auto index = static_cast<std::uint32_t>(m_changes.size());
    std::erase_if(m_heads, [&](std::uint32_t head) {
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i) {
            if (m_depPool[i] == head)
                return true;
        }
        return false;
    });
    m_heads.push_back(index);
    m_actorChanges[record.actor].push_back(index);
    m_maxOp = std::max(m_maxOp, record.endOp - 1);
    m_changes.push_back(record);
}

void DocState::indexChanges() const
{
    hashPending();
    m_changeIndex.reserve(m_hashes.size());
    for (; m_indexed < m_hashes.size(); ++m_indexed)
        m_changeIndex.insert(m_hashes[m_indexed], m_indexed, m_hashes);
}

std::optional<std::uint32_t> DocState::changeNamed(const ChangeHash& hash) const
{
    indexChanges();
    return m_changeIndex.find(hash, m_hashes);
}

void DocState::commitOpen()
{
    if (!m_open.started)
        return;
    m_open.started = false;
    if (m_ops.size() == m_open.opsBegin)
        return;
    ChangeRecord record;
    record.actor = m_localActor;
    record.seq = m_actorChanges[m_localActor].size() + 1;
    record.startOp = m_open.startOp;
    record.endOp = m_open.nextCounter;
    record.time = m_open.time.value_or(nowMilliseconds());
    if (!m_open.message.empty()) {
        record.message = static_cast<std::uint32_t>(m_messages.size());
        m_messages.push_back(m_open.message);
    }
    record.opsBegin = m_open.opsBegin;
    record.opsEnd = static_cast<std::uint32_t>(m_ops.size());
    record.depsBegin = static_cast<std::uint32_t>(m_depPool.size());
    for (std::uint32_t head : m_heads)
        m_depPool.push_back(head);
    record.depsEnd = static_cast<std::uint32_t>(m_depPool.size());
    registerLocalChange(record);
}

// ---- Handing changes out ----

std::vector<ChangeHash> DocState::heads() const
{
    std::vector<ChangeHash> out;
    for (std::uint32_t head : m_heads)
        out.push_back(hashAt(head));
    std::sort(out.begin(), out.end());
    return out;
}

Change DocState::exportChange(std::uint32_t index) const
{
    const ChangeRecord& record = m_changes[index];
    Change change;
    // Room for the author and one more: the text it edits is mostly another author's.
    change.actors.reserve(2);
    change.actors.push_back(m_actors[record.actor]);
    // The actors the change names, as indices here: the first few kept on the stack, any
    // past them in a list of their own.
    std::array<std::uint32_t, 8> named;
    std::size_t namedCount = 1;
    named[0] = record.actor;
    std::vector<std::uint32_t> moreNamed;
    auto ref = [&](Ref r) -> OpRef {
        if (r.isNull())
            return {};
        for (std::size_t i = 0; i < namedCount; ++i) {
            if (named[i] == r.actor)
                return {r.counter, static_cast<std::uint32_t>(i)};
        }
        auto found = std::find(moreNamed.begin(), moreNamed.end(), r.actor);
        if (found != moreNamed.end())
            return {r.counter, static_cast<std::uint32_t>(namedCount + (found - moreNamed.begin()))};
        change.actors.push_back(m_actors[r.actor]);
        if (namedCount < named.size() && moreNamed.empty())
            named[namedCount++] = r.actor;
        else
            moreNamed.push_back(r.actor);
        return {r.counter, static_cast<std::uint32_t>(change.actors.size() - 1)};
    };
    change.seq = record.seq;
    change.startOp = record.startOp;
    change.time = record.time;
    if (record.message != noObject)
        change.message = m_messages[record.message];
    change.deps.reserve(record.depsEnd - record.depsBegin);
    for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
        change.deps.push_back(hashAt(m_depPool[i]));
    std::sort(change.deps.begin(), change.deps.end());
    change.hash = hashAt(index);
    change.ops.reserve(record.opsEnd - record.opsBegin);
    for (std::uint32_t i = record.opsBegin; i < record.opsEnd; ++i) {
        const StoredOp& stored = m_ops[i];
        // Filled where it lies in the change, not moved there.
        Op& op = change.ops.emplace_back();
        op.action = stored.action;
        op.insert = stored.insert;
        op.obj = ref(m_objects[stored.obj].id);
        op.elem = ref(stored.elem);
        op.right = ref(stored.right);
        op.expand = stored.expand;
        if (stored.action == OpAction::Splice) {
            const Sequence& seq = *m_objects[stored.obj].seq;
            seq.chars().appendUtf8To(stored.extra, stored.count, op.text);
        } else if (stored.action == OpAction::Delete && stored.count > 0) {
            op.count = stored.count;
        }
        if (hasPayload(stored)) {
            const OpPayload& payload = m_payloads[stored.extra];
            op.key = payload.key;
            op.value = payload.value;
            for (Ref p : payload.pred)
                op.pred.push_back(ref(p));
        }
    }
    return change;
}

Result<std::vector<bool>> DocState::ancestors(std::span<const ChangeHash> heads) const
{
    std::vector<bool> seen(m_changes.size(), false);
    std::vector<std::uint32_t> stack;
    for (const ChangeHash& head : heads) {
        auto found = changeNamed(head);
        if (!found)
            return makeError(ErrorCode::UnknownHeads, "change " + head.toHex() + " is not in this document's history");
        stack.push_back(*found);
    }
    while (!stack.empty()) {
        std::uint32_t index = stack.back();
        stack.pop_back();
        if (seen[index])
            continue;
        seen[index] = true;
        const ChangeRecord& record = m_changes[index];
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
            stack.push_back(m_depPool[i]);
    }
    return seen;
}

bool DocState::opInVersion(Ref op, const std::vector<bool>& version) const
{
    const auto& changes = m_actorChanges[op.actor];
    auto it = std::upper_bound(changes.begin(), changes.end(), op.counter,
        [&](std::uint64_t counter, std::uint32_t index) { return counter < m_changes[index].startOp; });
    if (it == changes.begin())
        return false;
    const std::uint32_t index = *std::prev(it);
    return op.counter < m_changes[index].endOp && version[index];
}

Result<std::vector<std::uint32_t>> DocState::changesNotIn(std::span<const ChangeHash> heads) const
{
    std::vector<std::uint32_t> out;
    if (auto found = findChangesNotIn(heads, out); !found)
        return std::unexpected(found.error());
    return out;
}

Result<void> DocState::findChangesNotIn(std::span<const ChangeHash> heads, std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (heads.empty()) {
        out.resize(m_changes.size());
        std::iota(out.begin(), out.end(), 0u);
        m_changesVisited += out.size();
        return {};
    }
    // Two walks back at once, from this document's heads and from the given ones, in
    // descending change index. Indices are causal (a change comes after all it depends
    // on), so when an index comes up, everything that could reach it has been seen and its
    // marks are final. The walk ends as soon as no change that only our heads reach is left
    // to visit: what it costs follows the changes since `heads`, not the history's length.
    enum : std::uint8_t { Ours = 1, Theirs = 2 };
    std::array<std::uint32_t, 16> given{};
    if (heads.size() > given.size())
        return findChangesNotInWide(heads, out);
    for (std::size_t h = 0; h < heads.size(); ++h) {
        auto found = changeNamed(heads[h]);
        if (!found)
            return makeError(
                ErrorCode::UnknownHeads, "change " + heads[h].toHex() + " is not in this document's history");
        given[h] = *found;
    }
    // A hand-off's walk: a few changes pending at a time, held in index order in a small array
    // and taken from its end (the greatest index). A change taken is final and no later mark
    // reaches it (marks go to dependencies, which have lower indices), so it leaves the array.
    // A walk that needs more room than that is done again by the wide one.
    struct Pending {
        std::uint32_t index;
        std::uint8_t bits;
    };
    constexpr std::size_t room = 32;
    std::array<Pending, room> pending;
    std::size_t count = 0;
    std::size_t onlyOurs = 0; // pending changes marked Ours and not Theirs
    bool overflow = false;
    auto mark = [&](std::uint32_t index, std::uint8_t bit) {
        std::size_t at = count;
        while (at > 0 && pending[at - 1].index > index)
            --at;
        if (at > 0 && pending[at - 1].index == index) {
            const std::uint8_t before = pending[at - 1].bits;
            const auto after = static_cast<std::uint8_t>(before | bit);
            pending[at - 1].bits = after;
            if (before == Ours && after != Ours)
                --onlyOurs;
            return;
        }
        if (count == room) {
            overflow = true;
            return;
        }
        std::copy_backward(pending.begin() + static_cast<std::ptrdiff_t>(at),
            pending.begin() + static_cast<std::ptrdiff_t>(count),
            pending.begin() + static_cast<std::ptrdiff_t>(count + 1));
        pending[at] = {index, bit};
        ++count;
        if (bit == Ours)
            ++onlyOurs;
    };
    for (std::size_t h = 0; h < heads.size(); ++h)
        mark(given[h], Theirs);
    for (std::uint32_t head : m_heads)
        mark(head, Ours);
    std::uint64_t visited = 0;
    while (onlyOurs > 0 && !overflow) {
        const Pending top = pending[--count];
        ++visited;
        if (top.bits == Ours) {
            --onlyOurs;
            out.push_back(top.index);
        }
        const std::uint8_t passOn = (top.bits & Theirs) ? Theirs : Ours;
        const ChangeRecord& record = m_changes[top.index];
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
            mark(m_depPool[i], passOn);
    }
    if (overflow)
        return findChangesNotInWide(heads, out);
    m_changesVisited += visited;
    // Taken in descending index order.
    std::reverse(out.begin(), out.end());
    return {};
}

Result<void> DocState::findChangesNotInWide(std::span<const ChangeHash> heads, std::vector<std::uint32_t>& out) const
{
    // The same walk with a queue and marks of any size. They live on the stack while they
    // are few.
    out.clear();
    enum : std::uint8_t { Ours = 1, Theirs = 2 };
    std::array<std::byte, 8 * 1024> stackMemory;
    std::pmr::monotonic_buffer_resource memory(stackMemory.data(), stackMemory.size());
    // The marks: a hand-off's walk marks a few dozen changes, looked for in a list; past
    // that many, in a table.
    constexpr std::size_t markListed = 32;
    std::pmr::vector<std::pair<std::uint32_t, std::uint8_t>> markList(&memory);
    std::pmr::unordered_map<std::uint32_t, std::uint8_t> markTable(&memory);
    markList.reserve(markListed);
    auto markOf = [&](std::uint32_t index) -> std::pair<std::uint8_t*, bool> {
        if (markTable.empty()) {
            for (auto& [marked, bits] : markList) {
                if (marked == index)
                    return {&bits, false};
            }
            if (markList.size() < markListed) {
                markList.emplace_back(index, std::uint8_t{0});
                return {&markList.back().second, true};
            }
            markTable.insert(markList.begin(), markList.end());
        }
        auto [it, inserted] = markTable.try_emplace(index, std::uint8_t{0});
        return {&it->second, inserted};
    };
    std::priority_queue<std::uint32_t, std::pmr::vector<std::uint32_t>> pending{
        std::less<std::uint32_t>(), std::pmr::vector<std::uint32_t>(&memory)};
    std::size_t onlyOurs = 0; // pending changes marked Ours and not Theirs
    auto mark = [&](std::uint32_t index, std::uint8_t bit) {
        auto [bits, inserted] = markOf(index);
        const std::uint8_t before = *bits;
        const std::uint8_t after = before | bit;
        if (after == before)
            return;
        *bits = after;
        if (inserted)
            pending.push(index);
        if (after == Ours)
            ++onlyOurs;
        else if (before == Ours)
            --onlyOurs;
    };
    for (const ChangeHash& head : heads) {
        auto found = changeNamed(head);
        if (!found)
            return makeError(ErrorCode::UnknownHeads, "change " + head.toHex() + " is not in this document's history");
        mark(*found, Theirs);
    }
    for (std::uint32_t head : m_heads)
        mark(head, Ours);
    while (onlyOurs > 0) {
        const std::uint32_t index = pending.top();
        pending.pop();
        ++m_changesVisited;
        const std::uint8_t marked = *markOf(index).first;
        const ChangeRecord& record = m_changes[index];
        if (marked == Ours) {
            --onlyOurs;
            out.push_back(index);
        }
        const std::uint8_t passOn = (marked & Theirs) ? Theirs : Ours;
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
            mark(m_depPool[i], passOn);
    }
    std::sort(out.begin(), out.end());
    return {};
}

Result<std::vector<Change>> DocState::changesSince(std::span<const ChangeHash> heads) const
{
    // The indices go in scratch space: a hand-off of the few changes since the last one
    // allocates nothing for them.
    std::vector<std::uint32_t>& fresh = m_scratchFresh;
    if (auto found = findChangesNotIn(heads, fresh); !found)
        return std::unexpected(found.error());
    std::vector<Change> out;
    out.reserve(fresh.size());
    for (std::uint32_t index : fresh)
        out.push_back(exportChange(index));
    return out;
}

std::optional<Change> DocState::change(const ChangeHash& hash) const
{
    auto index = changeNamed(hash);
    // The records standing in for an omitted history's heads hold no change to give.
    if (!index || *index < m_omittedHeads)
        return std::nullopt;
    return exportChange(*index);
}

std::vector<Change> DocState::changesMissingFrom(const DocState& other) const
{
    // Whole histories on both sides: the walk never meets an omitted one.
    return changesMissingHere(other).value_or(std::vector<Change>{});
}

Result<std::string> DocState::textAt(const ObjId& text, std::span<const ChangeHash> heads) const
{
    auto index = resolveAs(text, ObjType::Text);
    if (!index)
        return std::unexpected(index.error());
    auto version = ancestors(heads);
    if (!version)
        return std::unexpected(version.error());
    const Object& object = m_objects[*index];
    if (!opInVersion(object.id, *version))
        return makeError(ErrorCode::ObjectNotFound, "the text did not exist yet at those heads");
    std::string out;
    appendUtf8(object.seq->textAt([&](Ref op) { return opInVersion(op, *version); }), out);
    return out;
}

Result<std::size_t> DocState::placeSince(const ObjId& text, std::span<const ChangeHash> heads, std::size_t index) const
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    auto version = ancestors(heads);
    if (!version)
        return std::unexpected(version.error());
    const Object& found = m_objects[*object];
    if (!opInVersion(found.id, *version))
        return makeError(ErrorCode::ObjectNotFound, "the text did not exist yet at those heads");
    return static_cast<std::size_t>(found.seq->placeSince([&](Ref op) { return opInVersion(op, *version); }, index));
}

// ---- Taking changes in ----

// Checks a batch of changes, in causal order, against the document plus the batch's own
// earlier changes, without touching either. What it notes of the batch is allocated from
// `memory`, which lives as long as the check.
class BatchCheck {
public:
    BatchCheck(const DocState& doc, std::pmr::memory_resource* memory)
        : m_doc(doc)
        , m_memory(memory)
        , m_progress(memory)
        , m_mapped(memory)
        , m_newElements(memory)
    {
    }

    std::uint32_t actorIndex(const ActorId& actor)
    {
        if (const std::uint32_t known = m_doc.actorNamed(actor); known != noObject)
            return known;
        if (!m_provisional)
            m_provisional.emplace(m_memory);
        auto provisional = m_provisional->find(actor);
        if (provisional != m_provisional->end())
            return provisional->second;
        auto index = static_cast<std::uint32_t>(m_doc.m_actors.size() + newActors.size());
        m_provisional->emplace(actor, index);
        newActors.push_back(actor);
        return index;
    }

    // Checks `change`, whose dependencies' greatest counter is `depsMax`; gives the greatest
    // counter in its ancestry, its own included. `lastOfBatch`: nothing is checked after it.
    // `author`: the document's index of the change's author, when the caller has looked it
    // up already.
    Result<std::uint64_t> verify(
        const Change& change, std::uint64_t depsMax, bool lastOfBatch = false, std::uint32_t author = noObject)
    {
        for (const ActorId& actor : change.actors) {
            if (actor.empty())
                return invalid(change, "empty actor id");
        }
        mapActors(change, author);
        author = mappedActor(0);
        auto [lastSeq, lastEnd] = progress(author);
        if (change.seq != lastSeq + 1)
            return invalid(change, "expected sequence number " + std::to_string(lastSeq + 1));
        if (change.startOp == 0 || change.startOp < lastEnd)
            return invalid(change, "its operation counters overlap the actor's earlier changes");
        for (std::size_t i = 1; i < change.deps.size(); ++i) {
            if (!(change.deps[i - 1] < change.deps[i]))
                return invalid(change, "dependencies are not sorted and distinct");
        }
        if (change.startOp <= depsMax)
            return invalid(change, "its first counter does not exceed the counters it depends on");
        // A batch of one change of one splice or sequence deletion (someone typing) leaves
        // whether the items it names are there to the applying, which looks them up anyway:
        // it fails there with nothing changed (and is checked again for the reason).
        m_itemsWhenApplied = m_mayLeaveItems && lastOfBatch && change.ops.size() == 1 && newActors.empty()
            && change.startOp < (std::uint64_t{1} << 62)
            && (change.ops.front().action == OpAction::Splice || change.ops.front().action == OpAction::Delete);
        std::uint64_t counter = change.startOp;
        for (const Op& op : change.ops) {
            // The items the batch's last operation inserts are named by nothing checked after
            // it: they need not be noted (a received batch is mostly one change of one).
            m_noteItems = !lastOfBatch || &op != &change.ops.back();
            auto consumed = verifyOp(change, op, Ref{counter, author});
            if (!consumed)
                return std::unexpected(consumed.error());
            if (counter + *consumed < counter)
                return invalid(change, "operation counters overflow");
            counter += *consumed;
        }
        // Where the author's changes stand matters to the changes checked after this one.
        if (!lastOfBatch)
            setProgress(author, change.seq, counter);
        return std::max(depsMax, counter - 1);
    }

    // Looks the actors of `change` up once, for translate() on its references. A change
    // naming the actors the one before named (one author typing, or the change checked and
    // then applied) takes the same indices: a check maps an actor to one index throughout,
    // the one it keeps when applied.
    void mapActors(const Change& change, std::uint32_t author = noObject)
    {
        if (m_mappedFrom == &change.actors || (m_mappedFrom && *m_mappedFrom == change.actors))
            return;
        m_mapped.clear();
        m_mapped.reserve(change.actors.size());
        for (const ActorId& actor : change.actors)
            m_mapped.push_back(m_mapped.empty() && author != noObject ? author : actorIndex(actor));
        m_mappedFrom = &change.actors;
    }
    std::uint32_t mappedActor(std::uint32_t local) const { return m_mapped[local]; }

    // Lets verify leave the items of a lone splice or sequence deletion to the applying.
    void mayLeaveItemsToApplying() { m_mayLeaveItems = true; }
    // Whether the change verified last left them so.
    bool itemsLeftToApplying() const { return m_itemsWhenApplied; }

    // Translates a reference of the change last given to mapActors; nothing when its actor
    // index is out of range.
    std::optional<Ref> translate(const Change& change, OpRef ref) const
    {
        if (ref.isNull())
            return Ref{};
        if (ref.actor >= change.actors.size())
            return std::nullopt;
        return Ref{ref.counter, m_mapped[ref.actor]};
    }

    std::vector<ActorId> newActors;

private:
    // The seq and end of each author's last change checked so far. A batch mostly holds the
    // changes of a few authors, looked for in a short list; past a few, in a table.
    struct Progress {
        std::uint32_t actor;
        std::uint64_t seq;
        std::uint64_t end;
    };
    static constexpr std::size_t progressListed = 16;

    Progress* checkedProgress(std::uint32_t actor)
    {
        if (m_progress.size() > progressListed) {
            auto found = m_progressTable->find(actor);
            return found == m_progressTable->end() ? nullptr : &m_progress[found->second];
        }
        for (Progress& p : m_progress) {
            if (p.actor == actor)
                return &p;
        }
        return nullptr;
    }

    std::pair<std::uint64_t, std::uint64_t> progress(std::uint32_t actor)
    {
        if (const Progress* p = checkedProgress(actor))
            return {p->seq, p->end};
        return m_doc.actorProgress(actor);
    }

    void setProgress(std::uint32_t actor, std::uint64_t seq, std::uint64_t end)
    {
        if (Progress* p = checkedProgress(actor)) {
            p->seq = seq;
            p->end = end;
            return;
        }
        m_progress.push_back({actor, seq, end});
        if (m_progress.size() == progressListed + 1) {
            m_progressTable.emplace(m_memory);
            for (std::uint32_t i = 0; i < m_progress.size(); ++i)
                m_progressTable->emplace(m_progress[i].actor, i);
        } else if (m_progress.size() > progressListed + 1) {
            m_progressTable->emplace(actor, static_cast<std::uint32_t>(m_progress.size() - 1));
        }
    }

    struct Target {
        ObjType type;
        const Sequence* seq; // the document's, when the object is not new in the batch
    };

    std::optional<Target> target(Ref obj) const
    {
        if (obj.isNull())
            return Target{ObjType::Map, nullptr};
        if (const auto index = m_doc.objectAt(obj)) {
            const Object& object = m_doc.m_objects[*index];
            return Target{object.type, object.seq.get()};
        }
        if (m_newObjects) {
            auto created = m_newObjects->find(obj);
            if (created != m_newObjects->end())
                return Target{created->second, nullptr};
        }
        return std::nullopt;
    }

    using ElementKey = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::uint64_t>;

    // True when ids first.counter .. + count of first.actor are all items of `obj`.
    bool hasItems(Ref obj, const Target& target, Ref first, std::uint64_t count) const
    {
        std::uint64_t counter = first.counter;
        const std::uint64_t end = first.counter + count;
        if (end < counter)
            return false;
        while (counter < end) {
            // Typing names the items the operation before inserted: the last stretch noted
            // is tried first.
            if (m_lastNew != m_newElements.end()) {
                const auto& [objCounter, objActor, actor, start] = m_lastNew->first;
                if (objCounter == obj.counter && objActor == obj.actor && actor == first.actor && start <= counter
                    && counter < m_lastNew->second) {
                    counter = m_lastNew->second;
                    continue;
                }
            }
            // Then the run of the document's items found last: keystrokes of a batch mostly
            // name one item after which the text goes on (the start of another section). Items
            // are never taken out of a sequence, so what was found stays there.
            if (m_lastFound.obj == obj && m_lastFound.actor == first.actor && m_lastFound.start <= counter
                && counter < m_lastFound.end) {
                counter = m_lastFound.end;
                continue;
            }
            if (target.seq) {
                if (auto at = target.seq->tree().find({counter, first.actor})) {
                    const StoredRun& run = at->stored();
                    m_lastFound = {obj, first.actor, run.id.counter, run.id.counter + run.len};
                    counter = m_lastFound.end;
                    continue;
                }
            }
            auto it = m_newElements.upper_bound(
                ElementKey{std::uint64_t{obj.counter}, std::uint32_t{obj.actor}, std::uint32_t{first.actor}, counter});
            if (it == m_newElements.begin())
                return false;
            --it;
            const auto& [objCounter, objActor, actor, start] = it->first;
            if (objCounter != obj.counter || objActor != obj.actor || actor != first.actor || counter >= it->second)
                return false;
            counter = it->second;
        }
        return true;
    }

    // Notes the items `id` .. + count, new in `obj`. Where they go on from the stretch noted
    // last (an author typing on), that stretch grows instead: ids are never reused, so the
    // stretches stay apart.
    void noteNewItems(Ref obj, Ref id, std::uint64_t count)
    {
        if (!m_noteItems)
            return;
        if (m_lastNew != m_newElements.end()) {
            const auto& [objCounter, objActor, actor, start] = m_lastNew->first;
            if (objCounter == obj.counter && objActor == obj.actor && actor == id.actor
                && m_lastNew->second == id.counter) {
                m_lastNew->second = id.counter + count;
                return;
            }
        }
        m_lastNew = m_newElements
                        .insert_or_assign(ElementKey{std::uint64_t{obj.counter}, std::uint32_t{obj.actor},
                                              std::uint32_t{id.actor}, std::uint64_t{id.counter}},
                            id.counter + count)
                        .first;
    }

    bool hasItemOrNull(Ref obj, const Target& target, Ref item) const
    {
        return item.isNull() || hasItems(obj, target, item, 1);
    }

    Result<std::uint64_t> verifyOp(const Change& change, const Op& op, Ref id)
    {
        auto obj = translate(change, op.obj);
        auto elem = translate(change, op.elem);
        auto right = translate(change, op.right);
        if (!obj || !elem || !right)
            return invalid(change, "an operation refers to an actor the change does not list");
        std::vector<Ref> pred;
        for (OpRef p : op.pred) {
            auto translated = translate(change, p);
            if (!translated || translated->isNull())
                return invalid(change, "an operation replaces an operation it cannot name");
            pred.push_back(*translated);
        }
        auto on = target(*obj);
        if (!on)
            return invalid(change, "an operation refers to an object this document does not have");
        const bool valueIsNull = std::holds_alternative<Null>(op.value);
        const auto* text = std::get_if<std::string>(&op.value);
        if (text && !utf8ScalarCount(*text))
            return invalid(change, "a string value is not well-formed UTF-8");
        if (!utf8ScalarCount(op.key))
            return invalid(change, "a key is not well-formed UTF-8");
        switch (op.action) {
        case OpAction::MakeMap:
        case OpAction::MakeList:
        case OpAction::MakeText:
        case OpAction::Put:
            if ((op.action != OpAction::Put && !valueIsNull) || !op.text.empty() || op.count != 0
                || op.expand != Expand::None)
                return invalid(change, "a put or make operation carries fields it cannot have");
            if (op.insert) {
                if (on->type != ObjType::List)
                    return invalid(change, "a list insertion into something other than a list");
                if (!op.key.empty() || !pred.empty())
                    return invalid(change, "a list insertion with a key or replaced values");
                if (!hasItemOrNull(*obj, *on, *elem) || !hasItemOrNull(*obj, *on, *right))
                    return invalid(change, "a list insertion next to an element the list does not have");
                noteNewItems(*obj, id, 1);
            } else {
                if (on->type != ObjType::Map)
                    return invalid(change, "a key operation on something other than a map");
                if (!elem->isNull() || !right->isNull())
                    return invalid(change, "a key operation with sequence positions");
            }
            if (isMake(op.action)) {
                if (!m_newObjects)
                    m_newObjects.emplace(m_memory);
                (*m_newObjects)[id] = typeMade(op.action);
            }
            return 1;
        case OpAction::Delete:
            if (op.insert || !op.text.empty() || !valueIsNull || op.expand != Expand::None)
                return invalid(change, "a delete operation carries fields it cannot have");
            if (on->type == ObjType::Map) {
                if (!elem->isNull() || !right->isNull() || op.count != 0)
                    return invalid(change, "a key deletion with sequence positions");
                return 1;
            }
            if (!op.key.empty() || !pred.empty() || !right->isNull() || elem->isNull() || op.count == 0
                || op.count >= (1u << 31))
                return invalid(change, "a sequence deletion without a first element and count");
            if (!(m_itemsWhenApplied && on->seq) && !hasItems(*obj, *on, *elem, op.count))
                return invalid(change, "a deletion of elements the sequence does not have");
            return 1;
        case OpAction::Splice: {
            if (on->type != ObjType::Text)
                return invalid(change, "a splice into something other than a text");
            // Its length is what the applying finds; nothing after it needs its counters.
            if (m_itemsWhenApplied && on->seq && !op.insert && op.key.empty() && pred.empty() && op.count == 0
                && valueIsNull && op.expand == Expand::None)
                return 1;
            m_itemsWhenApplied = false;
            auto scalars = utf8ScalarCount(op.text);
            if (!scalars || *scalars == 0)
                return invalid(change, "a splice without well-formed text");
            if (op.insert || !op.key.empty() || !pred.empty() || op.count != 0 || !valueIsNull
                || op.expand != Expand::None)
                return invalid(change, "a splice carries fields it cannot have");
            if (!hasItemOrNull(*obj, *on, *elem) || !hasItemOrNull(*obj, *on, *right))
                return invalid(change, "a splice next to an item the text does not have");
            if (*scalars >= (1u << 30))
                return invalid(change, "a splice too long for one operation");
            noteNewItems(*obj, id, *scalars);
            return *scalars;
        }
        case OpAction::Mark:
            if (on->type != ObjType::Text)
                return invalid(change, "a mark on something other than a text");
            if (op.key.empty() || op.insert || !pred.empty() || op.count != 0 || !op.text.empty())
                return invalid(change, "a mark without a name or with fields it cannot have");
            if (!hasItemOrNull(*obj, *on, *elem) || !hasItemOrNull(*obj, *on, *right))
                return invalid(change, "a mark anchored on an item the text does not have");
            if (static_cast<std::uint8_t>(op.expand) > static_cast<std::uint8_t>(Expand::Both))
                return invalid(change, "a mark with an unknown expansion rule");
            return 1;
        }
        return invalid(change, "an operation with an unknown action");
    }

    const DocState& m_doc;
    std::pmr::memory_resource* m_memory;
    // The maps are made when first needed: most batches name no new actor or object and
    // come from fewer authors than the short list of progress holds.
    std::optional<std::pmr::unordered_map<ActorId, std::uint32_t>> m_provisional;
    std::pmr::vector<Progress> m_progress;
    // actor -> m_progress, past a few
    std::optional<std::pmr::unordered_map<std::uint32_t, std::uint32_t>> m_progressTable;
    std::pmr::vector<std::uint32_t> m_mapped; // see mapActors
    const std::vector<ActorId>* m_mappedFrom = nullptr; // the actors m_mapped is of
    std::optional<std::pmr::unordered_map<Ref, ObjType, RefHash>> m_newObjects;
    // Items new in the batch: by object, actor and first counter, one past the last counter
    // of a stretch of them.
    std::pmr::map<ElementKey, std::uint64_t> m_newElements;
    std::pmr::map<ElementKey, std::uint64_t>::iterator m_lastNew = m_newElements.end();
    bool m_noteItems = true; // see verify
    // The document's items of a run hasItems found last: of `actor`, counters [start, end) in
    // `obj` (none while end is 0).
    struct FoundRun {
        Ref obj;
        std::uint32_t actor = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    mutable FoundRun m_lastFound;
    bool m_mayLeaveItems = false; // see mayLeaveItemsToApplying
    bool m_itemsWhenApplied = false; // see verify
};

namespace {

// The hash of a received change, with the caller's encoder and scratch space: a batch's
// changes are hashed one after another without allocating.
ChangeHash hashChange(const Change& change, CanonicalEncoder& encoder, std::vector<ChangeHash>& depsScratch,
    std::vector<EncodedRef>& pred)
{
    static const ActorId none;
    // Changes handed out carry their dependencies sorted: they are hashed where they lie.
    std::span<const ChangeHash> deps = change.deps;
    if (!std::is_sorted(deps.begin(), deps.end())) {
        depsScratch.assign(deps.begin(), deps.end());
        std::sort(depsScratch.begin(), depsScratch.end());
        deps = depsScratch;
    }
    encoder.begin(change.actors.empty() ? none : change.actors.front(), change.seq, change.startOp, change.time,
        change.message, deps, change.ops.size());
    auto ref = [&](OpRef r) {
        return EncodedRef{r.counter, r.actor < change.actors.size() ? &change.actors[r.actor] : nullptr};
    };
    for (const Op& op : change.ops) {
        EncodedOp e;
        e.action = op.action;
        e.insert = op.insert;
        e.obj = ref(op.obj);
        e.key = op.key;
        e.elem = ref(op.elem);
        e.right = ref(op.right);
        e.count = op.count;
        e.textUtf8 = op.text;
        e.value = &op.value;
        e.expand = op.expand;
        pred.clear();
        for (OpRef p : op.pred)
            pred.push_back(ref(p));
        e.pred = pred;
        encoder.op(e);
    }
    return encoder.finish();
}

// Received changes by hash, for one batch: open addressing over the batch's own list, as
// ChangeIndex does for the document's. The slots of a hand-off's few changes are kept in
// the index itself.
class BatchIndex {
public:
    explicit BatchIndex(std::pmr::memory_resource* memory)
        : m_more(memory)
    {
    }
    BatchIndex(const BatchIndex&) = delete; // m_slots may point into the index itself
    BatchIndex& operator=(const BatchIndex&) = delete;

    template <class HashOf>
    std::optional<std::uint32_t> find(const ChangeHash& hash, HashOf&& hashOf) const
    {
        for (std::size_t i = tagOf(hash) & m_mask;; i = (i + 1) & m_mask) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0)
                return std::nullopt;
            if (hashOf(slot - 1) == hash)
                return slot - 1;
        }
    }

    // Room for `count` entries; empties the index.
    void reset(std::size_t count)
    {
        std::size_t size = m_few.size();
        while (size < count * 2)
            size *= 2;
        if (size == m_few.size()) {
            m_few.fill(0);
            m_slots = m_few.data();
        } else {
            m_more.assign(size, 0);
            m_slots = m_more.data();
        }
        m_mask = size - 1;
    }

    void insert(const ChangeHash& hash, std::uint32_t position)
    {
        std::size_t i = tagOf(hash) & m_mask;
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = position + 1;
    }

private:
    static std::uint32_t tagOf(const ChangeHash& hash)
    {
        std::uint32_t tag;
        std::memcpy(&tag, hash.bytes.data(), sizeof tag);
        return tag;
    }

    // Position + 1; 0 is empty.
    std::array<std::uint32_t, 16> m_few{};
    std::pmr::vector<std::uint32_t> m_more;
    std::uint32_t* m_slots = m_few.data();
    std::size_t m_mask = m_few.size() - 1;
};

// A received change's dependency on another change of its batch, by position in the batch,
// rather than on a change of the document (see applyChanges).
constexpr std::uint32_t inBatch = 0x8000'0000u;

// Received changes mostly build on the document's latest changes: its few heads are
// compared before the index is asked.
std::optional<std::uint32_t> headNamed(
    std::span<const std::uint32_t> heads, const ChunkedVector<ChangeHash>& hashes, const ChangeHash& hash)
{
    if (heads.size() <= 16) {
        for (std::uint32_t head : heads) {
            if (hashes[head] == hash)
                return head;
        }
    }
    return std::nullopt;
}

} // namespace

DocState::HeldSlot DocState::heldSlot(std::uint32_t author, std::uint64_t seq) const
{
    if (author == noObject || seq == 0 || seq > m_actorChanges[author].size())
        return {};
    if (author < m_omittedProgress.size() && seq <= m_omittedProgress[author].changes)
        return {true, noObject};
    return {true, m_actorChanges[author][seq - 1]};
}

template <class DepAt>
[[gnu::always_inline]] inline void DocState::registerReceived(const Change& change, std::uint32_t author,
    std::uint32_t opsBegin, std::uint64_t endOp, const ChangeHash& hash, std::size_t depCount, DepAt depAt)
{
    ChangeRecord record;
    record.actor = author;
    record.seq = change.seq;
    record.startOp = change.startOp;
    record.time = change.time;
    record.opsBegin = opsBegin;
    record.opsEnd = static_cast<std::uint32_t>(m_ops.size());
    record.endOp = endOp;
    if (!change.message.empty()) {
        record.message = static_cast<std::uint32_t>(m_messages.size());
        m_messages.push_back(change.message);
    }
    record.depsBegin = static_cast<std::uint32_t>(m_depPool.size());
    for (std::size_t d = 0; d < depCount; ++d)
        m_depPool.push_back(depAt(d));
    record.depsEnd = static_cast<std::uint32_t>(m_depPool.size());
    registerChange(record, hash);
}

std::optional<Result<void>> DocState::applyOne(const Change& change)
{
    // A received change lies where its sender left it, long out of the cache: what it holds
    // apart from itself is fetched at once, not each part when first read.
    __builtin_prefetch(change.deps.data());
    __builtin_prefetch(change.ops.data());
    if (change.actors.empty())
        return invalid(change, "no author");
    if (m_indexed < m_hashes.size())
        indexChanges();
    // As in applyChanges: a change held already is left out, unread when it comes with the
    // hash, number and first counter of the one held under its number.
    const std::uint32_t author = actorNamed(change.author());
    const HeldSlot slot = heldSlot(author, change.seq);
    if (slot.index != noObject && change.hash != ChangeHash{} && m_hashes[slot.index] == change.hash
        && m_changes[slot.index].startOp == change.startOp)
        return Result<void>{};
    const ChangeHash hash = hashChange(change, m_encoder, m_scratchDeps, m_scratchPred);
    if (change.hash != ChangeHash{} && change.hash != hash)
        return invalid(change, "its hash does not match its contents");
    if (slot.mayHold && m_changeIndex.contains(hash, m_hashes))
        return Result<void>{};
    m_changeIndex.prefetch(hash);
    // Many dependencies, or one on itself (refused as a cycle): the whole batch's way.
    std::array<std::uint32_t, 8> deps;
    if (change.deps.size() > deps.size())
        return std::nullopt;
    std::uint64_t depsMax = 0;
    for (std::size_t d = 0; d < change.deps.size(); ++d) {
        const ChangeHash& dep = change.deps[d];
        if (dep == hash)
            return std::nullopt;
        auto found = headNamed(m_heads, m_hashes, dep);
        if (!found)
            found = m_changeIndex.find(dep, m_hashes);
        if (!found)
            return makeError(ErrorCode::MissingDependencies,
                "change " + hash.toHex() + " depends on " + dep.toHex() + ", which is missing");
        deps[d] = *found;
        depsMax = std::max(depsMax, m_changes.endOp(*found) - 1);
    }
    commitOpen();
    const std::span<const std::uint32_t> depIndices(deps.data(), change.deps.size());
    if (author != noObject && applyTyped(change, author, hash, depIndices, depsMax)) {
        indexChanges();
        return Result<void>{};
    }
    std::array<std::byte, 1024> stackMemory;
    std::pmr::monotonic_buffer_resource memory(stackMemory.data(), stackMemory.size());
    BatchCheck check(*this, &memory);
    check.mayLeaveItemsToApplying();
    if (auto verified = check.verify(change, depsMax, true, author); !verified)
        return std::unexpected(verified.error());
    for (const ActorId& actor : check.newActors)
        internActor(actor);
    if (!applyChecked(change, check, hash, depIndices, {})) {
        // The items it names are not there (or its text is not well-formed): checked again,
        // whole, for the reason.
        BatchCheck again(*this, &memory);
        if (auto verified = again.verify(change, depsMax, true); !verified)
            return std::unexpected(verified.error());
        return invalid(change, "an operation names items its sequence does not have");
    }
    indexChanges();
    return Result<void>{};
}

bool DocState::applyTyped(const Change& change, std::uint32_t author, const ChangeHash& hash,
    std::span<const std::uint32_t> deps, std::uint64_t depsMax)
{
    // Only what is plainly sound by every rule BatchCheck::verify holds a change to; anything
    // else, sound or not, is left to it.
    // The actors it names besides its author (mostly the one who wrote what it types next to),
    // when this document knows them all.
    std::array<std::uint32_t, 4> actors;
    if (change.actors.size() > actors.size() || change.actors.front().empty() || change.ops.size() != 1)
        return false;
    actors[0] = author;
    for (std::size_t a = 1; a < change.actors.size(); ++a) {
        actors[a] = actorNamed(change.actors[a]);
        if (actors[a] == noObject || change.actors[a].empty())
            return false;
    }
    const auto [lastSeq, lastEnd] = actorProgress(author);
    if (change.seq != lastSeq + 1 || change.startOp == 0 || change.startOp < lastEnd || change.startOp <= depsMax
        || change.startOp >= (std::uint64_t{1} << 62))
        return false;
    for (std::size_t i = 1; i < change.deps.size(); ++i) {
        if (!(change.deps[i - 1] < change.deps[i]))
            return false;
    }
    const Op& op = change.ops.front();
    // Every reference names an actor listed, or nothing.
    auto listedOrNull = [&](OpRef ref) { return ref.isNull() || ref.actor < change.actors.size(); };
    if (op.obj.isNull() || !listedOrNull(op.obj) || !listedOrNull(op.elem) || !listedOrNull(op.right) || op.insert
        || !op.key.empty() || !op.pred.empty() || !std::holds_alternative<Null>(op.value) || op.expand != Expand::None)
        return false;
    const bool splice = op.action == OpAction::Splice && op.count == 0;
    const bool deletion = op.action == OpAction::Delete && op.text.empty() && op.right.isNull() && !op.elem.isNull()
        && op.count != 0 && op.count < (1u << 31);
    if (!splice && !deletion)
        return false;
    auto translated = [&](OpRef ref) { return ref.isNull() ? Ref{} : Ref{ref.counter, actors[ref.actor]}; };
    const Ref obj = translated(op.obj);
    const auto object = objectAt(obj);
    if (!object || m_objects[*object].type != ObjType::Text || !m_objects[*object].seq)
        return false;
    // Whether the items it names are there, and a splice's text, the applying finds out: on
    // failure nothing is changed, and the whole check gives the reason.
    IncomingOp incoming;
    incoming.action = op.action;
    incoming.obj = obj;
    incoming.elem = translated(op.elem);
    incoming.right = translated(op.right);
    incoming.count = op.count;
    incoming.text = op.text;
    incoming.value = &op.value;
    const auto opsBegin = static_cast<std::uint32_t>(m_ops.size());
    const auto consumed = applyIncoming(incoming, Ref{change.startOp, author});
    if (!consumed)
        return false;
    registerReceived(change, author, opsBegin, change.startOp + *consumed, hash, deps.size(),
        [&](std::size_t d) { return deps[d]; });
    return true;
}

// Inlined into both callers: a change at a time, the call and its arguments cost as much as
// what is left of the applying once the check has passed.
[[gnu::always_inline]] inline bool DocState::applyChecked(const Change& change, BatchCheck& check,
    const ChangeHash& hash, std::span<const std::uint32_t> deps, std::span<const std::uint32_t> landsAt)
{
    check.mapActors(change);
    const std::uint32_t author = check.mappedActor(0);
    // The operations first: one whose items were left to it may still fail, with nothing
    // changed yet.
    const auto opsBegin = static_cast<std::uint32_t>(m_ops.size());
    std::uint64_t counter = change.startOp;
    std::array<Ref, 4> fewPred;
    std::vector<Ref> morePred;
    for (const Op& op : change.ops) {
        std::span<const Ref> pred;
        if (op.pred.size() <= fewPred.size()) {
            for (std::size_t p = 0; p < op.pred.size(); ++p)
                fewPred[p] = *check.translate(change, op.pred[p]);
            pred = std::span<const Ref>(fewPred.data(), op.pred.size());
        } else {
            morePred.clear();
            for (OpRef p : op.pred)
                morePred.push_back(*check.translate(change, p));
            pred = morePred;
        }
        IncomingOp incoming;
        incoming.action = op.action;
        incoming.insert = op.insert;
        incoming.obj = *check.translate(change, op.obj);
        incoming.elem = *check.translate(change, op.elem);
        incoming.right = *check.translate(change, op.right);
        incoming.count = op.count;
        incoming.key = op.key;
        incoming.text = op.text;
        incoming.value = &op.value;
        incoming.expand = op.expand;
        incoming.pred = pred;
        const auto consumed = applyIncoming(incoming, Ref{counter, author});
        if (!consumed) {
            if (check.itemsLeftToApplying())
                return false;
            // The batch check found every operation sound: applying cannot fail.
            counter += 1;
            continue;
        }
        counter += *consumed;
    }
    registerReceived(change, author, opsBegin, counter, hash, deps.size(),
        [&](std::size_t d) { return (deps[d] & inBatch) ? landsAt[deps[d] & ~inBatch] : deps[d]; });
    return true;
}

Result<void> DocState::applyChanges(std::span<const Change> changes)
{
    // A dependency resolved once, for ordering, checking and recording alike: a change of the
    // document, or (with inBatch set) a position in `fresh`.
    struct Incoming {
        const Change* change;
        ChangeHash hash;
        std::uint32_t depsBegin = 0; // into `deps`
        std::uint32_t depsEnd = 0;
    };
    if (changes.size() >= inBatch)
        return makeError(ErrorCode::InvalidChange, "too many changes in one batch");
    // A hand-off of one change (every edit, when authors hand on as they type) needs none of
    // a batch's lists and index.
    if (changes.size() == 1) {
        if (auto done = applyOne(changes.front()))
            return std::move(*done);
    }
    // What the call notes of the batch lives as long as the call: a hand-off of a few changes
    // (the usual batch, taken thousands of times in a session with several authors) keeps it
    // on the stack and allocates nothing for it; a larger batch takes blocks from the heap,
    // all given back at the end.
    std::array<std::byte, 16 * 1024> stackMemory;
    std::pmr::monotonic_buffer_resource memory(stackMemory.data(), stackMemory.size());
    std::pmr::vector<Incoming> fresh(&memory);
    fresh.reserve(changes.size());
    std::pmr::vector<std::uint32_t> deps(&memory);
    // Most changes depend on one or two others.
    deps.reserve(2 * changes.size());
    BatchIndex freshIndex(&memory);
    freshIndex.reset(changes.size());
    auto freshHash = [&](std::uint32_t position) -> const ChangeHash& { return fresh[position].hash; };
    indexChanges();
    // Where the document holds a change of `change`'s author with its sequence number, the
    // author looked up once for a run of its changes.
    std::uint32_t lastAuthor = noObject;
    const ActorId* lastAuthorId = nullptr;
    auto slotOf = [&](const Change& change) {
        if (!lastAuthorId || *lastAuthorId != change.author()) {
            lastAuthor = actorNamed(change.author());
            lastAuthorId = &change.author();
        }
        return heldSlot(lastAuthor, change.seq);
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const Change& change = changes[k];
        // The next change's parts lie elsewhere on the heap: fetched while this one is read,
        // as is the change after it.
        if (k + 1 < changes.size()) {
            const Change& next = changes[k + 1];
            __builtin_prefetch(next.actors.data());
            __builtin_prefetch(next.deps.data());
            __builtin_prefetch(next.ops.data());
            if (k + 2 < changes.size())
                __builtin_prefetch(&changes[k + 2]);
        }
        if (change.actors.empty())
            return invalid(change, "no author");
        // Peers pass on what they took from others, so most of what comes in may be held
        // already. A change that comes with the hash, author, number and first counter of one
        // held is that change: it is left out unread, as it would be once hashed. Anything
        // else is hashed, whatever hash it came with: only what it holds names it.
        const HeldSlot slot = slotOf(change);
        if (slot.index != noObject && change.hash != ChangeHash{} && m_hashes[slot.index] == change.hash
            && m_changes[slot.index].startOp == change.startOp)
            continue;
        ChangeHash hash = hashChange(change, m_encoder, m_scratchDeps, m_scratchPred);
        if (change.hash != ChangeHash{} && change.hash != hash)
            return invalid(change, "its hash does not match its contents");
        if (freshIndex.find(hash, freshHash) || (slot.mayHold && m_changeIndex.contains(hash, m_hashes)))
            continue;
        freshIndex.insert(hash, static_cast<std::uint32_t>(fresh.size()));
        fresh.push_back({&change, hash});
        m_changeIndex.prefetch(hash);
    }
    if (fresh.empty())
        return {};

    // Each dependency looked up once. In the usual batch (one author's changes since it last
    // handed on, oldest first) every dependency in the batch comes before its dependent, and
    // the order given is already causal.
    bool givenOrderIsCausal = true;
    for (std::uint32_t i = 0; i < fresh.size(); ++i) {
        fresh[i].depsBegin = static_cast<std::uint32_t>(deps.size());
        for (const ChangeHash& dep : fresh[i].change->deps) {
            if (auto position = freshIndex.find(dep, freshHash)) {
                givenOrderIsCausal = givenOrderIsCausal && *position < i;
                deps.push_back(*position | inBatch);
            } else if (auto head = headNamed(m_heads, m_hashes, dep)) {
                deps.push_back(*head);
            } else if (auto known = m_changeIndex.find(dep, m_hashes)) {
                deps.push_back(*known);
            } else {
                return makeError(ErrorCode::MissingDependencies,
                    "change " + fresh[i].hash.toHex() + " depends on " + dep.toHex() + ", which is missing");
            }
        }
        fresh[i].depsEnd = static_cast<std::uint32_t>(deps.size());
    }
    // Causal order: a change after all of its dependencies, otherwise in the order given.
    std::pmr::vector<std::uint32_t> causal(fresh.size(), &memory);
    std::iota(causal.begin(), causal.end(), 0u);
    if (!givenOrderIsCausal) {
        std::vector<std::vector<std::uint32_t>> dependents(fresh.size());
        std::vector<std::size_t> waiting(fresh.size(), 0);
        for (std::uint32_t i = 0; i < fresh.size(); ++i) {
            for (std::uint32_t d = fresh[i].depsBegin; d < fresh[i].depsEnd; ++d) {
                if ((deps[d] & inBatch) == 0)
                    continue;
                ++waiting[i];
                dependents[deps[d] & ~inBatch].push_back(i);
            }
        }
        causal.clear();
        std::vector<std::uint32_t> ready;
        for (std::size_t i = fresh.size(); i-- > 0;) {
            if (waiting[i] == 0)
                ready.push_back(static_cast<std::uint32_t>(i));
        }
        while (!ready.empty()) {
            std::uint32_t next = ready.back();
            ready.pop_back();
            causal.push_back(next);
            for (std::uint32_t dependent : dependents[next]) {
                if (--waiting[dependent] == 0)
                    ready.push_back(dependent);
            }
        }
        if (causal.size() != fresh.size())
            return makeError(ErrorCode::InvalidChange, "changes that depend on each other in a cycle");
    }

    commitOpen();
    // Where each fresh change lands in the document's list once applied.
    const auto base = static_cast<std::uint32_t>(m_changes.size());
    std::pmr::vector<std::uint32_t> landsAt(fresh.size(), &memory);
    for (std::uint32_t k = 0; k < causal.size(); ++k)
        landsAt[causal[k]] = base + k;
    // The greatest counter in each fresh change's ancestry, once checked.
    std::pmr::vector<std::uint64_t> maxOpSeen(fresh.size(), 0, &memory);
    BatchCheck check(*this, &memory);
    for (std::uint32_t i : causal) {
        const bool last = i == causal.back();
        std::uint64_t depsMax = 0;
        for (std::uint32_t d = fresh[i].depsBegin; d < fresh[i].depsEnd; ++d) {
            depsMax
                = std::max(depsMax, (deps[d] & inBatch) ? maxOpSeen[deps[d] & ~inBatch] : m_changes.endOp(deps[d]) - 1);
        }
        auto verified = check.verify(*fresh[i].change, depsMax, last);
        if (!verified)
            return std::unexpected(verified.error());
        maxOpSeen[i] = *verified;
    }

    // Everything checked: apply. New actors get the indices the check gave them.
    for (const ActorId& actor : check.newActors)
        internActor(actor);
    for (std::uint32_t i : causal) {
        // Nothing was left to the applying: it cannot fail.
        applyChecked(*fresh[i].change, check, fresh[i].hash,
            std::span(deps).subspan(fresh[i].depsBegin, fresh[i].depsEnd - fresh[i].depsBegin), landsAt);
    }
    // Indexed now, while what the index writes to is still in the cache (see the prefetch
    // above), not at the next lookup.
    indexChanges();
    return {};
}

} // namespace lumivarka::crdt::internal

namespace lumivarka::crdt {

ChangeHash hashOf(const Change& change)
{
    internal::CanonicalEncoder encoder;
    std::vector<ChangeHash> deps;
    std::vector<internal::EncodedRef> pred;
    return internal::hashChange(change, encoder, deps, pred);
}

} // namespace lumivarka::crdt
