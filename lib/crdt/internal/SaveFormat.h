#pragma once

// Constants of the save format, shared by its writer and its reader. FORMAT.md beside the
// library describes the layout; both must change together, and only by a new version.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivarka::crdt::internal::save {

inline constexpr std::array<std::uint8_t, 4> magic{0x85, 0x6C, 0x76, 0x63};
inline constexpr std::uint8_t formatVersion = 2;
// From this version on, the change columns describe a row by what it usually repeats when
// several authors alternate: its author among the recently seen ones, its first dependency
// as its author's previous change, the others as the latest change of an author, and its
// startOp against what its dependencies imply (FORMAT.md).
inline constexpr std::uint8_t authorRelativeChanges = 2;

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
    ChangeActor, // run: index into the chunk's actors (from version 2: see recentActor below)
    ChangeSeq, // run: seq minus that of the author's previous change in the chunk (or 0)
    ChangeStartOp, // run: zig-zag (startOp minus the previous change's endOp); from version 2
    // minus the greatest endOp of its dependencies (1 when it has none)
    ChangeOpCount, // run
    ChangeTime, // delta
    ChangeMessageLength, // run: bytes
    ChangeMessage, // bytes
    ChangeDepCount, // run; from version 2: the listed dependencies << 1 | 1 when the first
    // dependency is the author's previous change in the chunk (then not listed)
    ChangeDeps, // run: 2k for the change k rows earlier, 2e + 1 for external dependency e; from
    // version 2: 3j the latest change of recent actor j, 3j + 1 the change j + 1 rows earlier,
    // 3j + 2 external dependency j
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

// From version 2 a change's author is written as its place among the chunk's actors that
// wrote the rows before it, most recent first; an actor not among them as that list's size
// plus its index. Authors who take turns then write the same small number again and again.
class RecentActors {
public:
    // The value for `actor`; the list does not change.
    std::uint64_t valueOf(std::uint32_t actor) const
    {
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            if (m_order[i] == actor)
                return i;
        }
        return m_order.size() + std::uint64_t{actor};
    }
    // The actor a value stands for, or `none` when it stands for none (past the chunk's
    // actors, or an actor the list holds under its index).
    std::uint32_t actorOf(std::uint64_t value, std::size_t actorCount) const
    {
        if (value < m_order.size())
            return m_order[static_cast<std::size_t>(value)];
        const std::uint64_t index = value - m_order.size();
        if (index >= actorCount)
            return none;
        const auto actor = static_cast<std::uint32_t>(index);
        return std::find(m_order.begin(), m_order.end(), actor) == m_order.end() ? actor : none;
    }
    std::size_t size() const { return m_order.size(); }
    std::uint32_t operator[](std::size_t i) const { return m_order[i]; }
    // `actor` wrote the row just read: it moves to the front.
    void use(std::uint32_t actor)
    {
        auto found = std::find(m_order.begin(), m_order.end(), actor);
        if (found == m_order.end())
            m_order.insert(m_order.begin(), actor);
        else
            std::rotate(m_order.begin(), found, found + 1);
    }
    void clear() { m_order.clear(); }

    static constexpr std::uint32_t none = UINT32_MAX;

private:
    std::vector<std::uint32_t> m_order;
};

} // namespace lumivarka::crdt::internal::save
