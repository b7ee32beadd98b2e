#pragma once

// A document loaded from a full save that carries a state snapshot, before its history is
// replayed: reads answer from the snapshot, and the first call that needs the history
// (an edit, a merge, a hand-off, a save, the history itself) replays it. The replay checks
// the snapshot against the state the history leaves; a save whose history does not decode,
// does not hash to its heads or disagrees with its snapshot leaves a document that refuses
// everything built on it (InvalidSave), as a damaged history always does.

#include "crdt/Error.h"
#include "crdt/Types.h"
#include "crdt/internal/RunTree.h"
#include "crdt/internal/StateSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lumivarka::crdt::internal {

class DocState;

// A save's bytes, never changed: held here, or lent by whoever read them and kept alive
// through `owner`.
struct SaveBytes {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> view;

    static SaveBytes held(std::vector<std::uint8_t> bytes);
};

struct PendingHistory {
    std::shared_ptr<const StateSnapshot> snapshot;
    SaveBytes bytes; // the save
    std::vector<ChangeHash> heads; // as the save records them, ascending
    std::size_t changeCount = 0;
    ActorId actor;
    // The changes in `bytes` are known to hash to `heads`: the document wrote them itself from
    // a history whose hashes it had checked. A load's own save is checked when first restored.
    bool hashesChecked = false;
    // The ids of the snapshot's state, when the save carries them (ItemIds.h), with the
    // actors they name by index: enough for local edits before the history is replayed.
    std::shared_ptr<const std::vector<std::uint8_t>> itemIds;
    std::vector<ActorId> actors;
    // The chunks saves appended after the full save and its ids, right after `bytes` in the
    // same memory: the changes made since, which the snapshot does not show. Empty for a
    // full save alone.
    std::span<const std::uint8_t> tail;

    // The save in `bytes` when its first chunk holds a snapshot of the whole history it
    // holds, followed or not by the chunk of its ids, and when there are chunks after those,
    // the ids are there to build on (`tail`); nothing when it must be loaded by replaying
    // (older versions, no snapshot, chunks appended to a save without ids); InvalidSave or
    // UnsupportedVersion for what no load could read.
    // With `owner`, the history stays in `bytes` themselves, which `owner` keeps alive;
    // otherwise in a copy.
    static Result<std::optional<PendingHistory>> read(
        std::span<const std::uint8_t> bytes, const ActorId& actor, std::shared_ptr<const void> owner = nullptr);
    // The state the history leaves (damaged when it disagrees with the snapshot), or an
    // empty one that gives its damage to whatever builds on it.
    std::unique_ptr<DocState> replay() const;
    // The snapshot's state built from the ids, its history omitted (DocState::omitHistory),
    // to take local edits at once; null without ids or when they do not fit the snapshot.
    // `room`: what its trees are built for (RunTree::Room).
    std::unique_ptr<DocState> stateFromIds(RunTree::Room room = RunTree::Room::ForEdits) const;
    // The state of the whole save, `tail` included: the snapshot's state built from the ids
    // with the tail's changes loaded on top of it, each checked as a load checks it and
    // hashed against the heads its chunk records. The history before the tail stays omitted
    // (`bytes` holds it); the tail's changes are held as local ones are. Null when the tail
    // needs more than that state holds (a change on only some of the heads, or naming an
    // item of the history the ids leave out) or fails any check: the whole save is then
    // replayed, which gives the same contents or reports the damage.
    std::unique_ptr<DocState> stateWithTail() const;
};

} // namespace lumivarka::crdt::internal
