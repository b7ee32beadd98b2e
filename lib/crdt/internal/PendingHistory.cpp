/*
 * Decides whether a save can be opened from the snapshot in its first chunk, and builds document
 * states from what it keeps. read checks the leading chunk, and the one after it if there is one,
 * then divides the memory into the save with its ids and a tail of appended chunks. stateFromIds
 * builds a state from table and snapshot without history, stateWithTail loads the tail on top of
 * such a state, and replay loads the history in full. The two quicker ways return null when the
 * pieces do not fit, leaving the caller to fall back on replaying.
 */
#include "crdt/internal/PendingHistory.h"

#include "crdt/internal/ChunkFrame.h"
#include "crdt/internal/ChunkLoader.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/ItemIds.h"

#include <algorithm>

namespace lumivarka::crdt::internal {

SaveBytes SaveBytes::held(std::vector<std::uint8_t> bytes)
{
    // The view is taken once the vector sits in its shared owner. Moving the pointer afterwards
    // leaves the vector where it is, so the view stays good.
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    const std::span<const std::uint8_t> view(*owner);
    return {std::move(owner), view};
}

Result<std::optional<PendingHistory>> PendingHistory::read(
    std::span<const std::uint8_t> bytes, const ActorId& actor, std::shared_ptr<const void> owner)
{
    auto frame = readChunkFrame(bytes, 0);
    if (!frame)
        return std::unexpected(frame.error());
    // An empty optional is no error: it says the save has to be loaded by replaying.
    if (frame->version < save::stateSnapshots)
        return std::optional<PendingHistory>();
    std::optional<std::vector<std::uint8_t>> table;
    std::size_t tailAt = bytes.size();
    if (frame->end != bytes.size()) {
        auto next = readChunkFrame(bytes, frame->end);
        if (!next)
            return std::unexpected(next.error());
        if (next->version < save::stateSnapshots)
            return std::optional<PendingHistory>();
        auto tableBody = readChunkBody(next->body, next->version, chunkAt(frame->end));
        if (!tableBody)
            return std::unexpected(tableBody.error());
        auto held = ItemIds::tableIn(*tableBody);
        if (!held)
            return std::optional<PendingHistory>();
        // Copied, so that the table does not depend on tableBody, which ends with this block.
        table.emplace(held->begin(), held->end());
        tailAt = next->end;
    }
    auto body = readChunkBody(frame->body, frame->version, chunkAt(0));
    if (!body)
        return std::unexpected(body.error());
    if (body->snapshot.empty() || !body->externals.empty() || body->heads.empty() != (body->changeCount == 0))
        return std::optional<PendingHistory>();
    auto snapshot = StateSnapshot::decode(body->snapshot, body->actors);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    PendingHistory pending;
    pending.snapshot = std::make_shared<const StateSnapshot>(std::move(*snapshot));
    pending.bytes = owner ? SaveBytes{std::move(owner), bytes}
                          : SaveBytes::held(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // Cut before the view shrinks: with 100 bytes and tailAt 80 the tail gets the last 20, while a
    // view already shortened to 80 would leave it empty.
    pending.tail = pending.bytes.view.subspan(tailAt);
    pending.bytes.view = pending.bytes.view.first(tailAt);
    pending.heads = std::move(body->heads);
    std::sort(pending.heads.begin(), pending.heads.end());
    pending.changeCount = static_cast<std::size_t>(body->changeCount);
    pending.actor = actor;
    // No more changes than the load of the save itself would take on (ChunkLoader's budget):
    // a table counts out each author's changes.
    if (table && pending.changeCount <= frame->bodySize * (loading::budgetPerByte / loading::changeCost)) {
        pending.itemIds = std::make_shared<const std::vector<std::uint8_t>>(std::move(*table));
        pending.actors = body->actors;
    }
    // The snapshot does not show the tail's changes, so without ids to build on the save must be
    // replayed. A table dropped by the budget above ends here too.
    if (!pending.tail.empty() && !pending.itemIds)
        return std::optional<PendingHistory>();
    return std::optional<PendingHistory>(std::move(pending));
}

std::unique_ptr<DocState> PendingHistory::stateFromIds(RunTree::Room room) const
{
    if (!itemIds || !snapshot)
        return nullptr;
    return ItemIds::stateFrom(*itemIds, *snapshot, actors, heads, changeCount, actor, room);
}

std::unique_ptr<DocState> PendingHistory::stateWithTail() const
{
    auto state = stateFromIds(RunTree::Room::ForChanges);
    if (!state)
        return nullptr;
    // The tail follows the save in the same memory: its chunks are named by where they
    // stand in the whole.
    const std::span<const std::uint8_t> whole(bytes.view.data(), bytes.view.size() + tail.size());
    if (!ChunkLoader::loadAppended(*state, whole, bytes.view.size()) || !state->verifyHistory())
        return nullptr;
    ItemIds::repackForEdits(*state);
    return state;
}

std::unique_ptr<DocState> PendingHistory::replay() const
{
    // A failed load still yields a state: an empty one marked damaged. Errors with other codes are
    // wrapped, so that the mark is InvalidSave in either case.
    auto state = DocState::load(bytes.view, actor, true);
    if (state)
        return std::move(*state);
    auto empty = std::make_unique<DocState>(actor);
    const Error& error = state.error();
    empty->markDamaged(error.code == ErrorCode::InvalidSave
            ? error
            : Error{ErrorCode::InvalidSave, "the save is damaged: its history does not load (" + error.message + ")"});
    return empty;
}

} // namespace lumivarka::crdt::internal
