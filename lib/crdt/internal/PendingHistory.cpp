#include "crdt/internal/PendingHistory.h"

#include "crdt/internal/ChunkFrame.h"
#include "crdt/internal/DocState.h"

#include <algorithm>

namespace lumivarka::crdt::internal {

Result<std::optional<PendingHistory>> PendingHistory::read(std::span<const std::uint8_t> bytes, const ActorId& actor)
{
    auto frame = readChunkFrame(bytes, 0);
    if (!frame)
        return std::unexpected(frame.error());
    if (frame->end != bytes.size() || frame->version < save::stateSnapshots)
        return std::optional<PendingHistory>();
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
    pending.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    pending.heads = std::move(body->heads);
    std::sort(pending.heads.begin(), pending.heads.end());
    pending.changeCount = static_cast<std::size_t>(body->changeCount);
    pending.actor = actor;
    return std::optional<PendingHistory>(std::move(pending));
}

std::unique_ptr<DocState> PendingHistory::replay() const
{
    auto state = DocState::load(*bytes, actor, true);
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
