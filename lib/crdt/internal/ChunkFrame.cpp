/*
 * Takes one chunk of a save apart in two stages. The first finds the chunk at an offset, checks
 * its header and checksum, and yields its body, decompressed if need be, along with the offset
 * where the next chunk would start. The second splits that body into its actor table, change
 * count, hash lists, columns and state snapshot, without decoding the columns. Sizes and counts
 * come from the save itself, so they are compared with the bytes at hand before storage is sized
 * by them. The second stage's columns and snapshot point into the first stage's body, so the frame
 * must outlive them.
 */
#include "crdt/internal/ChunkFrame.h"

#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/Columns.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace lumivarka::crdt::internal {

using namespace save;

// `offset` must not lie past the end of `bytes`. At exactly the end, the empty rest passes the
// magic comparison and is reported as cut off.
Result<ChunkFrame> readChunkFrame(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    const std::string where = chunkAt(offset);
    auto corrupt = [&](const std::string& why) { return damagedSave(why, where); };
    const std::span<const std::uint8_t> rest = bytes.subspan(offset);
    // Compares only as many bytes as there are, so a save cut short inside its magic is called cut
    // off, not foreign.
    const std::size_t magicBytes = std::min(rest.size(), magic.size());
    if (!std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(magicBytes), magic.begin())) {
        if (offset == 0)
            return makeError(ErrorCode::InvalidSave, "the bytes are not a save");
        return makeError(ErrorCode::InvalidSave,
            "the save is followed by bytes that are not a save, from byte " + std::to_string(offset));
    }
    if (rest.size() < fixedHeaderSize)
        return corrupt("it is cut off in its header");
    ChunkFrame frame;
    frame.version = rest[4];
    // Comes before the flags and sizes are read, as a newer version may lay those out differently.
    if (frame.version > formatVersion)
        return makeError(ErrorCode::UnsupportedVersion,
            "the save is in format version " + std::to_string(frame.version)
                + ", written by a newer version; this one reads up to " + std::to_string(formatVersion));
    if (frame.version == 0)
        return corrupt("its format version is 0");
    ByteReader header(rest.subspan(checkedOffset));
    std::uint8_t flags = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t rawSize = 0;
    if (!header.byte(flags) || !header.leb(storedSize))
        return corrupt("it is cut off in its header");
    if ((flags & ~compressedBody) != 0)
        return corrupt("its header has flags this version does not know");
    const bool compressed = (flags & compressedBody) != 0;
    if (compressed && !header.leb(rawSize))
        return corrupt("it is cut off in its header");
    // Also keeps `end` and the subspan below within `rest`.
    if (storedSize > header.remaining())
        return corrupt("it is cut off: its body needs " + std::to_string(storedSize) + " bytes, "
            + std::to_string(header.remaining()) + " are left");
    if (!compressed)
        rawSize = storedSize;
    // The raw size is only a claim until decompression, so it is bounded by the stored size before
    // a buffer of that size is allocated.
    if (storedSize > maxBodySize || (compressed && (rawSize > maxBodySize || rawSize > maxRawBodySize(storedSize))))
        return corrupt("its body claims an implausible size");
    // Relative to `rest`. An uncompressed body of 300 bytes has one flags byte and a two-byte
    // size, so it starts at checkedOffset + 3 and ends at checkedOffset + 303.
    const std::size_t end = checkedOffset + header.position() + static_cast<std::size_t>(storedSize);
    const std::span<const std::uint8_t> stored = rest.subspan(end - storedSize, storedSize);

#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION // a fuzzer could never get past it
    // Covers the flags, the sizes and the body as stored, so damage is found before decompression.
    const ChangeHash checksum
        = sha256(std::string_view(reinterpret_cast<const char*>(rest.data() + checkedOffset), end - checkedOffset));
    if (std::memcmp(checksum.bytes.data(), rest.data() + checksumOffset, 4) != 0)
        return corrupt("its checksum does not match its contents");
#endif

    frame.body = stored;
    if (compressed) {
        frame.inflated.resize(static_cast<std::size_t>(rawSize));
        const std::size_t size
            = ZSTD_decompress(frame.inflated.data(), frame.inflated.size(), stored.data(), stored.size());
        if (ZSTD_isError(size) || size != rawSize)
            return corrupt("its compressed body does not decompress to its stated size");
        // Moving the frame keeps the vector's buffer and so this span; a copied frame's span would
        // still point into the original's buffer.
        frame.body = frame.inflated;
    }
    // By the body as it is read, not as it is stored: runs and compression let a few
    // stored bytes hold many records, and a save of many small edits is just that.
    frame.bodySize = std::max(storedSize, rawSize);
    frame.end = offset + end;
    return frame;
}

Result<ChunkBody> readChunkBody(std::span<const std::uint8_t> bytes, std::uint8_t version, const std::string& where)
{
    auto corrupt = [&](const std::string& why) { return damagedSave(why, where); };
    ByteReader reader(bytes);
    ChunkBody body;
    std::uint64_t actorCount = 0;
    // An actor takes at least two bytes, a length and one byte of id: with 10 bytes left, a count
    // of 6 is refused.
    if (!reader.leb(actorCount) || actorCount > reader.remaining() / 2)
        return corrupt("its actor table is cut off");
    std::unordered_set<ActorId> seen;
    for (std::uint64_t i = 0; i < actorCount; ++i) {
        std::uint64_t size = 0;
        std::span<const std::uint8_t> id;
        if (!reader.leb(size) || size > ActorId::maxSize || !reader.take(static_cast<std::size_t>(size), id))
            return corrupt("its actor table is cut off or holds an actor id longer than 32 bytes");
        auto actor = ActorId::fromBytes(id);
        if (!actor)
            return corrupt("its actor table holds an empty actor id");
        // Loader state is kept by position in this table, so an actor listed twice would have its
        // state split.
        if (!seen.insert(*actor).second)
            return corrupt("its actor table names an actor twice");
        body.actors.push_back(*actor);
    }
    // Not bounded here, since runs let a few column bytes stand for many changes; callers must
    // limit it before sizing anything by it.
    if (!reader.leb(body.changeCount))
        return corrupt("it is cut off before its change count");
    auto hashes = [&](std::vector<ChangeHash>& out) {
        std::uint64_t count = 0;
        // Dividing avoids the overflow that multiplying a huge count could cause, and means the
        // reads below cannot run short. 100 bytes left allow 3 hashes of 32 bytes.
        if (!reader.leb(count) || count > reader.remaining() / sizeof(ChangeHash))
            return false;
        out.resize(static_cast<std::size_t>(count));
        for (ChangeHash& hash : out) {
            std::span<const std::uint8_t> raw;
            reader.take(sizeof(ChangeHash), raw);
            std::memcpy(hash.bytes.data(), raw.data(), sizeof(ChangeHash));
        }
        return true;
    };
    if (!hashes(body.externals))
        return corrupt("its list of dependencies is cut off");
    if (!hashes(body.heads))
        return corrupt("its list of heads is cut off");
    // Columns carry no names: their order alone tells them apart, and an empty one still has its
    // zero length.
    for (auto& column : body.columns) {
        std::uint64_t size = 0;
        if (!reader.leb(size) || !reader.take(static_cast<std::size_t>(size), column))
            return corrupt("its columns are cut off");
    }
    if (version >= stateSnapshots) {
        std::uint64_t size = 0;
        if (!reader.leb(size) || !reader.take(static_cast<std::size_t>(size), body.snapshot))
            return corrupt("its state snapshot is cut off");
    }
    if (!reader.atEnd())
        return corrupt(version >= stateSnapshots ? "its body has bytes after its state snapshot"
                                                 : "its body has bytes after its last column");
    return body;
}

} // namespace lumivarka::crdt::internal
