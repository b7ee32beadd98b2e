#pragma once

// The ids a full save's state leaves out (FORMAT.md, "Item ids"): which operation put each
// map value, which insertion made each scalar of a text and where deleted text lies
// between them, and how far each author's changes go. With them a document loaded from
// the save takes local edits at once, each naming the neighbours and values it builds on
// exactly as the replayed history would, and replays that history only when something
// needs it whole (a merge, a hand-off, a save).
//
// The table travels in a chunk of its own after the save's chunk: no changes, and as its
// state snapshot a root map whose one key holds the table as bytes. Readers that know no
// tables take that chunk for an empty later chunk, whose snapshot they only check for
// being well-formed.

#include "crdt/Types.h"
#include "crdt/internal/ChunkFrame.h"
#include "crdt/internal/RunTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivarka::crdt::internal {

class DocState;
class StateSnapshot;

class ItemIds {
public:
    // The key under which the chunk's snapshot holds the table.
    static constexpr std::string_view key = "item ids";

    // The table of `doc`'s state, naming actors by their index in `chunkActors` (as
    // StateSnapshot::encode); nothing when the state holds what no table describes (lists,
    // marks) or an author the chunk does not list. Canonical: a table agrees with a history
    // exactly when it equals the one written from the state that history leaves.
    static std::optional<std::string> encode(const DocState& doc, std::span<const std::uint32_t> chunkActors);
    // The body of the chunk that carries `table`, listing `actors` as the save's chunk does.
    static std::string chunkBody(std::span<const ActorId> actors, std::string_view table);
    // The table a chunk carries; nothing when it is no table's chunk.
    static std::optional<std::span<const std::uint8_t>> tableIn(const ChunkBody& body);

    // The state `snapshot` shows, built with the ids of `table` and the history omitted as
    // DocState::omitHistory leaves it: the records standing in for the history are named
    // by `heads` (ascending). Nothing when the table does not fit the snapshot, the heads
    // and the number of changes, or names an item twice: the history is then replayed, and
    // the load's own check of the table reports the damage. `room`: what the texts' trees
    // are built for (RunTree::Room).
    static std::unique_ptr<DocState> stateFrom(std::span<const std::uint8_t> table, const StateSnapshot& snapshot,
        std::span<const ActorId> actors, std::span<const ChangeHash> heads, std::size_t changeCount,
        const ActorId& localActor, RunTree::Room room);
    // Lays out the texts of a state stateFrom built with room for changes, once the changes
    // have gone in, as it builds them for edits: they left leaves split in halves where they
    // went in, which the writer's edits would only keep that way for as long as the document
    // is open.
    static void repackForEdits(DocState& doc);
};

} // namespace lumivarka::crdt::internal
