#pragma once

// Constants of the save format, shared by its writer and its reader. FORMAT.md beside the
// library describes the layout; both must change together, and only by a new version.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivarka::crdt::internal::save {

inline constexpr std::array<std::uint8_t, 4> magic{0x85, 0x6C, 0x76, 0x63};
inline constexpr std::uint8_t formatVersion = 3;
// From this version on, the change columns describe a row by what it usually repeats when
// several authors alternate: its first dependency as the row before or its author's
// previous change, the others as the latest change of an author, and its startOp against
// what its dependencies imply (FORMAT.md).
inline constexpr std::uint8_t authorRelativeChanges = 2;
// From this version on, a body ends with a snapshot of the document's state (FORMAT.md): a
// full save's lets a reader show the document without replaying its history.
inline constexpr std::uint8_t stateSnapshots = 3;

// Chunk flags.
inline constexpr std::uint8_t compressedBody = 0x01;

// magic, version, checksum, flags: the least a chunk can start with.
inline constexpr std::size_t fixedHeaderSize = 4 + 1 + 4 + 1;
inline constexpr std::size_t checksumOffset = 5;
inline constexpr std::size_t checkedOffset = 9; // the checksum covers the chunk from here

// Writers compress a body of at least this many bytes when that makes it smaller...
inline constexpr std::size_t compressionThreshold = 256;
// ...and readers refuse a compressed body that claims to expand past this bound, which
// writers therefore never exceed (they store such a body as it is).
inline constexpr std::uint64_t maxRawBodySize(std::uint64_t storedSize)
{
    constexpr std::uint64_t floor = std::uint64_t{1} << 20;
    return storedSize > (std::uint64_t{1} << 32) ? 0 : std::max(floor, storedSize * 64);
}
inline constexpr std::uint64_t maxBodySize = std::uint64_t{1} << 32;

// Value kinds of the value metadata column (low four bits; the length is above them).
enum class ValueKind : std::uint8_t { Null, False, True, Int, Float, String, Timestamp, Bytes };

// The columns, in the order they follow each other in a chunk body.
namespace column {
enum Column : std::size_t {
    // One row per change.
    ChangeActor, // run: index into the chunk's actors
    ChangeSeq, // run: seq minus that of the author's previous change in the chunk (or 0)
    ChangeStartOp, // run: zig-zag (startOp minus the previous change's endOp); from version 2
    // minus the greatest endOp of its dependencies (1 when it has none)
    ChangeOpCount, // run
    ChangeTime, // delta
    ChangeMessageLength, // run: bytes
    ChangeMessage, // bytes
    ChangeDepCount, // run; from version 2: 3 × the listed dependencies + what the first one is
    // when not listed (implied* below)
    ChangeDeps, // run: 2k for the change k rows earlier, 2e + 1 for external dependency e; from
    // version 2: 3j the latest change of actor j, 3k + 1 the change k + 1 rows earlier,
    // 3e + 2 external dependency e
    // One row per operation, the operations of each change in order. A reference is an
    // actor column (0: the null reference, k + 1: chunk actor k) plus a counter column that
    // has a value only for references that are not null.
    OpAction, // run
    OpInsert, // run: 0 or 1
    OpObjActor, // run
    OpObjCounter, // run
    OpKeyLength, // run: bytes
    OpKey, // bytes
    OpElemActor, // run
    OpElemCounter, // delta, over the elements that are not null
    OpRightActor, // run: 0 null; 2k + 1: actor k, counter in OpRightCounter; 2k + 2: actor k,
    // the counter of the last right reference that was not null
    OpRightCounter, // run: zig-zag (counter minus the elem's counter, or minus 0 when elem is null)
    OpLength, // run: a Splice's text in bytes, otherwise the op's count
    OpText, // bytes: the text of every Splice
    OpValueMeta, // run: length << 4 | ValueKind
    OpValue, // bytes
    OpExpand, // run
    OpPredCount, // run
    OpPredActor, // run
    OpPredCounter, // delta
    Count
};
} // namespace column

// From version 2, what a change's first dependency is when the dependency column does not
// list it (the dependency count column's value modulo 3).
inline constexpr std::uint64_t impliedNone = 0;
inline constexpr std::uint64_t impliedPreviousRow = 1;
inline constexpr std::uint64_t impliedAuthorsPrevious = 2; // its author's latest earlier row
inline constexpr std::uint32_t noRow = UINT32_MAX;

} // namespace lumivarka::crdt::internal::save
