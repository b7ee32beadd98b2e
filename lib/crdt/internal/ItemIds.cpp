#include "crdt/internal/ItemIds.h"

#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/StateSnapshot.h"
#include "crdt/internal/Utf8.h"

#include <algorithm>
#include <tuple>

namespace lumivarka::crdt::internal {

namespace {

// What the snapshot of a table's chunk starts with: no objects but the root map, which
// holds one key with one value.
constexpr std::uint64_t bytesKind = 7;

// Entries of a text's list: a stretch of visible items with consecutive ids, or the first
// item of a stretch of deleted ones (all a local insertion right before them needs).
constexpr std::uint64_t deletedEntry = 1;

} // namespace

std::optional<std::string> ItemIds::encode(const DocState& doc, std::span<const std::uint32_t> chunkActors)
{
    std::vector<std::uint32_t> chunkIndex(doc.m_actors.size(), UINT32_MAX);
    for (std::uint32_t i = 0; i < chunkActors.size(); ++i)
        chunkIndex[chunkActors[i]] = i;
    std::string out;
    // How far each author's changes go: a local change of one of them follows its last.
    for (std::uint32_t actor : chunkActors) {
        const auto [changes, endOp] = doc.actorProgress(actor);
        appendLeb(out, changes);
        appendLeb(out, endOp);
    }
    // Objects in the snapshot's order: the root map, then by id.
    const OpOrder order = doc.order();
    std::vector<std::uint32_t> objects(doc.m_objects.size());
    for (std::uint32_t i = 0; i < objects.size(); ++i)
        objects[i] = i;
    std::sort(objects.begin() + 1, objects.end(),
        [&](std::uint32_t a, std::uint32_t b) { return order.less(doc.m_objects[a].id, doc.m_objects[b].id); });
    auto ref = [&](Ref id) {
        if (chunkIndex[id.actor] == UINT32_MAX)
            return false;
        appendLeb(out, chunkIndex[id.actor]);
        appendLeb(out, id.counter);
        return true;
    };
    std::vector<const MapSlot*> sorted;
    for (std::uint32_t index : objects) {
        const Object& object = doc.m_objects[index];
        if (object.type == ObjType::List || (object.seq && object.seq->hasMarks()))
            return std::nullopt;
        if (object.map) {
            for (const auto& [name, slots] : object.map->keys) {
                sorted.clear();
                for (const MapSlot& slot : slots)
                    sorted.push_back(&slot);
                std::sort(sorted.begin(), sorted.end(),
                    [&](const MapSlot* a, const MapSlot* b) { return order.less(b->op, a->op); });
                for (const MapSlot* slot : sorted) {
                    if (!ref(slot->op))
                        return std::nullopt;
                }
            }
            continue;
        }
        // Runs of the tree merged where their ids go on, whatever way the tree cut them.
        std::string entries;
        std::uint64_t count = 0;
        std::uint64_t previousEnd = 0;
        std::optional<Run> pending;
        bool inDeleted = false;
        bool known = true;
        auto flush = [&]() {
            if (!pending)
                return;
            if (chunkIndex[pending->id.actor] == UINT32_MAX) {
                known = false;
                return;
            }
            appendLeb(entries, (std::uint64_t{chunkIndex[pending->id.actor]} << 1) | (pending->deleted ? 1 : 0));
            appendLeb(entries, zigzag(static_cast<std::int64_t>(pending->id.counter - previousEnd)));
            if (!pending->deleted)
                appendLeb(entries, pending->len);
            previousEnd = pending->id.counter + pending->len;
            ++count;
            pending.reset();
        };
        for (const RunTree::Leaf* leaf = object.seq->tree().firstLeaf(); leaf; leaf = leaf->next) {
            for (std::uint32_t i = 0; i < leaf->count; ++i) {
                const Run run = leaf->run(i);
                if (run.deleted) {
                    if (inDeleted)
                        continue;
                    flush();
                    inDeleted = true;
                    pending = Run{run.id, {}, {}, 1, 0, true};
                    continue;
                }
                inDeleted = false;
                if (pending && !pending->deleted && pending->id.actor == run.id.actor
                    && pending->id.counter + pending->len == run.id.counter) {
                    pending->len += run.len;
                    continue;
                }
                flush();
                pending = run;
            }
        }
        flush();
        if (!known)
            return std::nullopt;
        appendLeb(out, count);
        out += entries;
    }
    return out;
}

std::string ItemIds::chunkBody(std::span<const ActorId> actors, std::string_view table)
{
    std::string out;
    appendLeb(out, actors.size());
    for (const ActorId& actor : actors) {
        const auto bytes = actor.bytes();
        appendLeb(out, bytes.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    appendLeb(out, 0); // changes
    appendLeb(out, 0); // external dependencies
    appendLeb(out, 0); // heads
    out.append(save::column::Count, '\0'); // every column empty
    std::string snapshot;
    appendLeb(snapshot, 0); // no objects but the root map
    appendLeb(snapshot, 1); // one key
    appendLeb(snapshot, key.size());
    snapshot += key;
    appendLeb(snapshot, 1); // one value
    appendLeb(snapshot, (std::uint64_t{table.size()} << 4) | bytesKind);
    snapshot += table;
    appendLeb(out, snapshot.size());
    out += snapshot;
    return out;
}

std::optional<std::span<const std::uint8_t>> ItemIds::tableIn(const ChunkBody& body)
{
    if (body.changeCount != 0 || !body.externals.empty() || !body.heads.empty())
        return std::nullopt;
    for (const auto& column : body.columns) {
        if (!column.empty())
            return std::nullopt;
    }
    ByteReader reader(body.snapshot);
    std::uint64_t objects = 1;
    std::uint64_t keys = 0;
    std::uint64_t keySize = 0;
    std::uint64_t values = 0;
    std::uint64_t meta = 0;
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> table;
    if (!reader.leb(objects) || objects != 0 || !reader.leb(keys) || keys != 1 || !reader.leb(keySize)
        || keySize != key.size() || !reader.take(key.size(), name)
        || !std::equal(name.begin(), name.end(), key.begin(), key.end(),
            [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })
        || !reader.leb(values) || values != 1 || !reader.leb(meta) || (meta & 0xF) != bytesKind
        || (meta >> 4) != reader.remaining() || !reader.take(reader.remaining(), table))
        return std::nullopt;
    return table;
}

std::unique_ptr<DocState> ItemIds::stateFrom(std::span<const std::uint8_t> table, const StateSnapshot& snapshot,
    std::span<const ActorId> actors, std::span<const ChangeHash> heads, std::size_t changeCount,
    const ActorId& localActor, RunTree::Room room)
{
    if (heads.empty() || changeCount < heads.size())
        return nullptr;
    auto state = std::make_unique<DocState>(localActor);
    DocState& doc = *state;
    std::vector<std::uint32_t> toDoc;
    for (const ActorId& actor : actors)
        toDoc.push_back(doc.internActor(actor, false));
    doc.rankActors();
    doc.m_actorChanges.resize(doc.m_actors.size());
    doc.m_omittedProgress.assign(doc.m_actors.size(), {});

    ByteReader reader(table);
    std::uint64_t endOp = 0;
    std::uint64_t changes = 0;
    for (std::uint32_t actor : toDoc) {
        std::uint64_t count = 0;
        std::uint64_t end = 0;
        if (!reader.leb(count) || !reader.leb(end) || count > changeCount - changes || (count == 0) != (end == 0))
            return nullptr;
        changes += count;
        endOp = std::max(endOp, end);
        doc.m_actorChanges[actor].omit(static_cast<std::size_t>(count));
        doc.m_omittedProgress[actor] = {static_cast<std::size_t>(count), end};
    }
    if (changes != changeCount)
        return nullptr;
    // Every id names a counter the history has used; an item's id only once.
    auto ref = [&](Ref& out) {
        std::uint64_t actor = 0;
        std::uint64_t counter = 0;
        if (!reader.leb(actor) || !reader.leb(counter) || actor >= toDoc.size() || counter == 0 || counter >= endOp)
            return false;
        out = {counter, toDoc[static_cast<std::size_t>(actor)]};
        return true;
    };
    auto refOf = [&](const ObjId& id) -> std::optional<Ref> {
        auto found = doc.m_actorIndex.find(id.actor);
        if (found == doc.m_actorIndex.end() || id.counter >= endOp)
            return std::nullopt;
        return Ref{id.counter, found->second};
    };
    const auto& objects = snapshot.m_objects;
    for (std::size_t i = 1; i < objects.size(); ++i) {
        auto id = refOf(objects[i].id);
        if (!id || objects[i].type == ObjType::List)
            return nullptr;
        doc.createObject(objects[i].type, *id);
    }
    std::vector<Run> runs;
    std::vector<std::uint32_t> idOrder;
    // The ids of the texts before this one (actor, first, end): an item's id names one text's
    // item only.
    std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> used;
    const auto texts = std::ranges::count(objects, ObjType::Text, &StateSnapshot::Object::type);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const StateSnapshot::Object& shown = objects[i];
        Object& object = doc.m_objects[i];
        if (shown.type == ObjType::Map) {
            for (const auto& [name, values] : shown.keys) {
                auto& slots = object.map->keys[name];
                for (const Value& value : values) {
                    MapSlot slot;
                    if (!ref(slot.op))
                        return nullptr;
                    if (const auto* held = std::get_if<ObjectRef>(&value)) {
                        // An object is held at the key of the operation that made it.
                        auto target = refOf(held->id);
                        if (!target || !(*target == slot.op))
                            return nullptr;
                        slot.object = doc.m_objectIndex.at(*target);
                    } else {
                        slot.scalar = std::get<ScalarValue>(value);
                    }
                    slots.push_back(std::move(slot));
                }
                // The winner first, then by descending id, as the snapshot lists them.
                for (std::size_t k = 1; k < slots.size(); ++k) {
                    if (!doc.order().less(slots[k].op, slots[k - 1].op))
                        return nullptr;
                }
            }
            continue;
        }
        // Decoded straight into the text's store, a piece at a time: the text is most of
        // what the state holds, and a copy of it four bytes a scalar would be most of what
        // building it costs.
        ScalarStore& chars = object.seq->chars();
        if (!shown.marks.empty() || !chars.appendUtf8(shown.text))
            return nullptr;
        const std::size_t scalars = chars.size();
        std::uint64_t count = 0;
        if (!reader.leb(count) || count > reader.remaining() / 2)
            return nullptr;
        runs.clear();
        runs.reserve(static_cast<std::size_t>(count));
        std::uint64_t visible = 0;
        std::uint64_t previousEnd = 0;
        bool afterDeleted = false;
        for (std::uint64_t e = 0; e < count; ++e) {
            std::uint64_t header = 0;
            std::uint64_t delta = 0;
            std::uint64_t len = 1;
            if (!reader.leb(header) || !reader.leb(delta))
                return nullptr;
            const bool deleted = (header & deletedEntry) != 0;
            if (!deleted && (!reader.leb(len) || len == 0 || len > scalars - visible))
                return nullptr;
            const std::uint64_t actor = header >> 1;
            const std::uint64_t counter = previousEnd + static_cast<std::uint64_t>(unzigzag(delta));
            if (actor >= toDoc.size() || counter == 0 || counter >= endOp || len > endOp - counter
                || (deleted && afterDeleted))
                return nullptr;
            afterDeleted = deleted;
            Run run{{counter, toDoc[static_cast<std::size_t>(actor)]}, {}, {}, static_cast<std::uint32_t>(len),
                static_cast<std::uint32_t>(deleted ? 0 : visible), deleted};
            runs.push_back(run);
            if (!deleted)
                visible += len;
            previousEnd = counter + len;
        }
        if (visible != scalars)
            return nullptr;
        // A stand-in for deleted items is deleted by some deletion of the history and has
        // content, which no read shows: one scalar past the visible ones.
        std::uint64_t standIns = 0;
        for (Run& run : runs) {
            if (!run.deleted)
                continue;
            run.content = static_cast<std::uint32_t>(scalars);
            ++standIns;
        }
        if (standIns > 0) {
            chars.append(U"\uFFFD");
            object.seq->setStandIns(static_cast<std::uint32_t>(scalars), standIns);
        }
        // The runs in the order of their ids, which the tree's index takes them in too: an
        // item's id only once.
        idOrder = RunTree::idOrderOf(runs);
        for (std::size_t k = 0; k < idOrder.size(); ++k) {
            const Run& run = runs[idOrder[k]];
            const Run* before = k > 0 ? &runs[idOrder[k - 1]] : nullptr;
            if (before && before->id.actor == run.id.actor && run.id.counter < before->id.counter + before->len)
                return nullptr;
        }
        if (texts > 1) {
            for (const Run& run : runs)
                used.emplace_back(std::uint32_t{run.id.actor}, run.id.counter, run.id.counter + run.len);
        }
        object.seq->buildItems(runs, idOrder, room);
    }
    if (!reader.atEnd())
        return nullptr;
    if (texts > 1) {
        std::sort(used.begin(), used.end());
        for (std::size_t k = 1; k < used.size(); ++k) {
            if (std::get<0>(used[k]) == std::get<0>(used[k - 1]) && std::get<1>(used[k]) < std::get<2>(used[k - 1]))
                return nullptr;
        }
    }

    // What DocState::omitHistory leaves: one record per head, each ending where the history
    // ends, stands in for it.
    doc.m_maxOp = endOp - 1;
    for (const ChangeHash& hash : heads) {
        doc.m_heads.push_back(static_cast<std::uint32_t>(doc.m_changes.size()));
        ChangeRecord standIn;
        standIn.endOp = endOp;
        doc.m_changes.push_back(standIn);
        doc.m_hashes.push_back(hash);
    }
    doc.m_hashed = static_cast<std::uint32_t>(doc.m_changes.size());
    doc.m_omittedHeads = static_cast<std::uint32_t>(heads.size());
    doc.m_omittedChanges = changeCount - heads.size();
    doc.m_itemsPartial = true;
    return state;
}

void ItemIds::repackForEdits(DocState& doc)
{
    for (Object& object : doc.m_objects) {
        if (object.seq)
            object.seq->repackItems(RunTree::Room::ForEdits);
    }
}

} // namespace lumivarka::crdt::internal
