#pragma once

// What tests and the fuzz target may see of a Document beyond its interface: the internal
// self-check and the count of history walks. Not for the application.

#include "crdt/Document.h"
#include "crdt/Error.h"

#include <cstdint>

namespace lumivarka::crdt::internal {

struct DocumentAccess {
    // Whether every internal structure of `doc` agrees with the others; InvalidChange with
    // the first disagreement found when not.
    static Result<void> checkInvariants(const Document& doc);
    // How many changes the walks of changesSince and saveSince have visited so far.
    static std::uint64_t changesVisited(const Document& doc);
    // Whether `doc` has replayed the history it was loaded with (always, for a document
    // loaded from a save without a state snapshot or not loaded at all).
    static bool historyReplayed(const Document& doc);
    // Whether `doc` took its edits so far on a state built from its save's item ids, without
    // replaying the history.
    static bool editedOnItemIds(const Document& doc);
};

} // namespace lumivarka::crdt::internal
