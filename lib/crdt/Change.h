#pragma once

// Changes: the unit of history that documents exchange.
//
// A change is what one actor did in one transaction: its operations in order, plus the
// hashes of the changes it was made on top of. Operations refer to other operations by
// (counter, actor index), where the index points into the change's own actor list
// (index 0 is the change's author), so that a change is self-contained and an encoder
// can store it column by column with small integers. Operation ids are implied: the
// first operation has counter `startOp`, and each operation uses as many counters as it
// creates items (a Splice one per inserted Unicode scalar, everything else one).
//
// Document::changesSince hands changes out; Document::applyChanges takes them back in,
// either all of a batch or none of it.

#include "crdt/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivarka::crdt {

// (counter, index into Change::actors). Counter 0 is the null reference: the root map
// as an object, the start of a sequence as an insertion's left neighbour, the end of a
// sequence as its right neighbour.
struct OpRef {
    std::uint64_t counter = 0;
    std::uint32_t actor = 0;

    bool isNull() const { return counter == 0; }
    bool operator==(const OpRef&) const = default;
};

enum class OpAction : std::uint8_t {
    MakeMap, // a new map: at map key `key`, or inserted into a list
    MakeList, // a new list, likewise
    MakeText, // a new text, likewise
    Put, // a scalar `value`: at map key `key`, or inserted into a list
    Delete, // map: removes the values in `pred`; sequence: `count` consecutive element ids from `elem`
    Splice, // inserts `text` into a text object between `elem` and `right`
    Mark, // sets mark `key` = `value` over [elem, right) of a text object, edges per `expand`
};

struct Op {
    OpAction action = OpAction::Put;
    OpRef obj; // the object operated on (null: the root map)
    bool insert = false; // Make*/Put into a list rather than at a map key

    std::string key; // map key; the mark's name for Mark
    // Sequence insertions (list inserts, Splice): the element right before and right after
    // the place of insertion when it was made. Delete: `elem` is the first deleted element.
    // Mark: `elem` is the start anchor, `right` the end anchor (see Expand).
    OpRef elem;
    OpRef right;
    std::uint64_t count = 0; // Delete on a sequence: number of element ids
    std::string text; // Splice: the inserted text, UTF-8
    ScalarValue value; // Put, Mark (Null removes a mark)
    Expand expand = Expand::None; // Mark
    std::vector<OpRef> pred; // map operations: the values at `key` this one replaces

    bool operator==(const Op&) const = default;
};

struct Change {
    std::vector<ActorId> actors; // actors[0] is the author; others are those the ops refer to
    std::uint64_t seq = 0; // 1 for an actor's first change, then 2, 3, ...
    std::uint64_t startOp = 0; // counter of the first operation
    std::int64_t time = 0; // milliseconds since 1970-01-01 UTC, as the author's clock said
    std::string message;
    std::vector<ChangeHash> deps; // sorted
    std::vector<Op> ops;
    // Filled in by the document that hands the change out. A change given to applyChanges
    // with a non-zero hash is checked against it.
    ChangeHash hash;

    const ActorId& author() const { return actors.front(); }
    bool operator==(const Change&) const = default;
};

// The SHA-256 of a change's canonical encoding: author, seq, startOp, time, message,
// sorted deps, then every operation field by field, and the actor list in order of first
// reference. Independent of the order of `actors` beyond the author.
ChangeHash hashOf(const Change& change);

} // namespace lumivarka::crdt
