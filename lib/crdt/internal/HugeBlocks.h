#pragma once

// Blocks of one huge page (2 MiB, aligned to it) for the library's large arrays: a long
// history's index by hash (ChangeIndex) and, cut into pieces, the full-size chunks of a long
// change log (ChunkedVector). A block is mapped on its own and offered to the kernel for a
// transparent huge page, so filling it takes one page fault instead of 512 and reading it one
// TLB entry.
//
// The first write anywhere in a block makes the kernel clear all of it. A log that took
// whole blocks would leave most of its last block unused, and a document keeps several
// logs (records, hashes, operations): with a few documents open that is megabytes cleared
// for nothing. So the logs take pieces of blocks, a quarter of one each, from blocks that
// every log of every document shares and that fill piece by piece (a piece given back is
// taken again first): few blocks are ever partly used. A block whose pieces have all been
// given back is given back itself, as below.
//
// A freed single block is kept for the next one asked for, up to a few of them, instead of
// being unmapped: a block mapped again faults again, and a huge page's fault clears 2 MiB.
// What is freed beyond that bound, and runs of several blocks (an index grown past one
// block, freed only when it grows again), go back to the system, so a session that has
// closed a long document holds at most keptLimit blocks it does not use. Safe from any
// thread.

#include <cstddef>

namespace lumivarka::crdt::internal::hugeBlocks {

inline constexpr std::size_t blockBytes = std::size_t{2} << 20;
// Freed blocks kept for reuse, at most.
inline constexpr std::size_t keptLimit = 2;

// `count` blocks in a row (count * blockBytes), aligned to blockBytes; the contents are
// unspecified (a reused block holds what its last user left). Throws std::bad_alloc when
// the system has no memory.
void* take(std::size_t count = 1);
// The same, all zero: blocks mapped afresh are so already, and only a reused one is written.
void* takeZeroed(std::size_t count = 1);
// Gives back blocks from take(count), with the same count.
void give(void* blocks, std::size_t count = 1) noexcept;
// Blocks kept for reuse now (for tests).
std::size_t keptCount() noexcept;

inline constexpr std::size_t piecesPerBlock = 4;
inline constexpr std::size_t pieceBytes = blockBytes / piecesPerBlock;
// A piece of pieceBytes, aligned to them, of a block shared with other pieces; the contents
// are unspecified. Throws std::bad_alloc when the system has no memory.
void* takePiece();
// Gives back a piece from takePiece.
void givePiece(void* piece) noexcept;
// Bytes of the blocks taken and not given back, those pieces are taken from included:
// memory in use that the C library's allocator does not count, for what measures the memory
// a process holds (kept blocks and free pieces stand where its free lists do).
std::size_t bytesInUse() noexcept;

} // namespace lumivarka::crdt::internal::hugeBlocks
