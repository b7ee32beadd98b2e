#pragma once

#include <cstdint>

namespace lumivarka::crdt::internal {

// An operation id inside one document: counter plus the document's actor index.
// Counter 0 is the null reference (sequence start or end, or the root map).
// Packed to 12 bytes: runs and operations hold several, and there are millions of them.
struct [[gnu::packed, gnu::aligned(4)]] Ref
{
    std::uint64_t counter = 0;
    std::uint32_t actor = 0;

    bool isNull() const
    {
        return counter == 0;
    }
    bool operator==(const Ref&) const = default;
};

} // namespace lumivarka::crdt::internal
