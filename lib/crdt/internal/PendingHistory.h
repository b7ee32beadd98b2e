#pragma once

// A document loaded from a full save that carries a state snapshot, before its history is
// replayed: reads answer from the snapshot, and the first call that needs the history
// (an edit, a merge, a hand-off, a save, the history itself) replays it. The replay checks
// the snapshot against the state the history leaves; a save whose history does not decode,
// does not hash to its heads or disagrees with its snapshot leaves a document that refuses
// everything built on it (InvalidSave), as a damaged history always does.

#include "crdt/Error.h"
#include "crdt/Types.h"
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

    // The save in `bytes` when it is a single chunk whose snapshot describes the whole
    // document, followed or not by the chunk of its ids; nothing when it must be loaded by
    // replaying (older versions, several chunks, no snapshot); InvalidSave or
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
    std::unique_ptr<DocState> stateFromIds() const;
};

} // namespace lumivarka::crdt::internal
