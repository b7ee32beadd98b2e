#pragma once

// The parts of a save chunk (FORMAT.md) every reader takes apart the same way: the frame
// (magic, version, checksum, compression) and the body's fixed fields up to its columns and
// state snapshot. The history loader and the snapshot reader both start here.

#include "crdt/Error.h"
#include "crdt/Types.h"
#include "crdt/internal/SaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivarka::crdt::internal {

struct ChunkFrame {
    std::uint8_t version = 0;
    std::span<const std::uint8_t> body; // into the save's bytes, or into `inflated`
    std::vector<std::uint8_t> inflated;
    std::size_t end = 0; // the offset just past the chunk
    std::uint64_t bodySize = 0; // the larger of its stored and decompressed sizes
};

// The chunk at `offset` of `bytes`: checked (magic, version, checksum, sizes) and
// decompressed.
Result<ChunkFrame> readChunkFrame(std::span<const std::uint8_t> bytes, std::size_t offset);

struct ChunkBody {
    std::vector<ActorId> actors;
    std::uint64_t changeCount = 0;
    std::vector<ChangeHash> externals;
    std::vector<ChangeHash> heads; // as recorded, in the chunk's order
    std::span<const std::uint8_t> columns[save::column::Count];
    std::span<const std::uint8_t> snapshot; // empty when the chunk has none
};

// The body's fields; `where` names the chunk in messages ("chunk at byte N").
Result<ChunkBody> readChunkBody(std::span<const std::uint8_t> body, std::uint8_t version, const std::string& where);

inline std::unexpected<Error> damagedSave(const std::string& why, const std::string& where)
{
    return makeError(ErrorCode::InvalidSave, "the save is damaged: " + why + " (" + where + ")");
}

inline std::string chunkAt(std::size_t offset)
{
    return "chunk at byte " + std::to_string(offset);
}

} // namespace lumivarka::crdt::internal
