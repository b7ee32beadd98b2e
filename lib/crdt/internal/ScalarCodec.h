#pragma once

// Scalars as the save format writes them: a metadata value (byte length << 4 | kind) and
// the value's bytes. Operation columns and state snapshots share the layout.

#include "crdt/Types.h"
#include "crdt/internal/SaveFormat.h"

#include <cstdint>
#include <span>
#include <string>

namespace lumivarka::crdt::internal {

// Appends the value's bytes to `bytes`; gives its metadata.
std::uint64_t encodeScalar(const ScalarValue& value, std::string& bytes);

// The bytes a value of metadata `meta` takes.
inline std::uint64_t scalarLength(std::uint64_t meta)
{
    return meta >> 4;
}

// The value of metadata `meta` stored as `bytes` (scalarLength(meta) of them); what is
// wrong, or nothing.
const char* decodeScalar(std::uint64_t meta, std::span<const std::uint8_t> bytes, ScalarValue& value);

} // namespace lumivarka::crdt::internal
