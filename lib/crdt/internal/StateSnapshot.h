#pragma once

// A document's state as a full save records it beside its history (FORMAT.md, "State
// snapshot"): every object with what reading it gives — map keys with their values winner
// first, list elements, texts with their marks — and nothing of how it came about.
//
// encode() writes the snapshot of a DocState in its one canonical form, so that a snapshot
// agrees with a history exactly when it equals the encoding of the state that history
// leaves. decode() reads one back for a document that shows its state before replaying its
// history; the reads answer as DocState's do.

#include "crdt/Error.h"
#include "crdt/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivarka::crdt::internal {

class DocState;

class StateSnapshot {
public:
    // The snapshot of `doc`, naming actors by their index in `chunkActors` (document actor
    // indices, as a chunk lists them); nothing when an object's author is not listed.
    static std::optional<std::string> encode(const DocState& doc, std::span<const std::uint32_t> chunkActors);
    static Result<StateSnapshot> decode(std::span<const std::uint8_t> bytes, std::span<const ActorId> actors);

    Result<ObjType> objectType(const ObjId& obj) const;
    Result<std::optional<Value>> get(const ObjId& map, std::string_view key) const;
    Result<std::vector<Value>> conflicts(const ObjId& map, std::string_view key) const;
    Result<std::vector<MapEntry>> entries(const ObjId& map) const;
    Result<std::size_t> length(const ObjId& obj) const;
    Result<Value> getAt(const ObjId& list, std::size_t index) const;
    Result<std::string> text(const ObjId& text) const;
    Result<std::string> textRange(const ObjId& text, std::size_t from, std::size_t to) const;
    Result<std::vector<MarkSpan>> marks(const ObjId& text) const;

private:
    friend class ItemIds;
    struct Object {
        ObjId id;
        ObjType type = ObjType::Map;
        std::vector<std::pair<std::string, std::vector<Value>>> keys; // maps, by key
        std::vector<Value> elements; // lists
        std::string text; // texts, UTF-8
        std::size_t scalars = 0;
        std::vector<MarkSpan> marks;
    };

    Result<const Object*> resolve(const ObjId& obj) const;
    Result<const Object*> resolveAs(const ObjId& obj, ObjType type) const;
    const std::vector<Value>* valuesAt(const Object& map, std::string_view key) const;

    std::vector<Object> m_objects; // the root map, then by id
};

} // namespace lumivarka::crdt::internal
