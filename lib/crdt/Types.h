#pragma once

// Value types of the CRDT library: actor ids, change hashes, object ids and the values
// that documents hold. All of them are plain values: copy them freely, compare them,
// keep them as long as you like. An ObjId names the same object in every document that
// shares the change that created it (forks, merged copies).

#include "crdt/Error.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumivarka::crdt {

namespace internal {

// Whether two arrays of bytes are equal, compared eight bytes at a time without a call:
// received changes compare actor ids and hashes all the time.
template <std::size_t Size>
requires(Size % 8 == 0) bool sameBytes(
    const std::array<std::uint8_t, Size>& left, const std::array<std::uint8_t, Size>& right) noexcept
{
    std::uint64_t differ = 0;
    for (std::size_t at = 0; at < Size; at += 8) {
        std::uint64_t mine = 0;
        std::uint64_t theirs = 0;
        std::memcpy(&mine, left.data() + at, sizeof mine);
        std::memcpy(&theirs, right.data() + at, sizeof theirs);
        differ |= mine ^ theirs;
    }
    return differ == 0;
}

} // namespace internal

// The id under which a document records its changes: 1 to 32 bytes, by default 16
// random bytes. Two documents must never record changes under the same actor id at the
// same time. Ordered by bytes; the order breaks ties between concurrent operations.
class ActorId {
public:
    static constexpr std::size_t maxSize = 32;

    ActorId() = default; // empty: not a usable actor id
    static Result<ActorId> fromBytes(std::span<const std::uint8_t> bytes);
    static Result<ActorId> fromHex(std::string_view hex);
    static ActorId random(); // 16 bytes from the system's random source

    std::span<const std::uint8_t> bytes() const { return {m_data.data(), m_size}; }
    bool empty() const { return m_size == 0; }
    std::string toHex() const; // two upper-case hexadecimal digits per byte

    std::strong_ordering operator<=>(const ActorId& other) const;
    // Eight bytes at a time (the bytes past the size are always zero), as every change
    // received compares its actors with those of the change before.
    bool operator==(const ActorId& other) const noexcept
    {
        return m_size == other.m_size && internal::sameBytes(m_data, other.m_data);
    }

    // For hash tables: eight bytes at a time, as every change received looks its actors up.
    std::size_t hashValue() const noexcept
    {
        std::uint64_t value = m_size * 0x9E3779B97F4A7C15ull;
        for (std::size_t at = 0; at < m_size; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, m_data.data() + at, sizeof word);
            if (m_size - at < 8)
                word &= (std::uint64_t{1} << (8 * (m_size - at))) - 1;
            value = (value ^ word) * 0xFF51AFD7ED558CCDull;
            value ^= value >> 32;
        }
        return static_cast<std::size_t>(value);
    }

private:
    std::array<std::uint8_t, maxSize> m_data{};
    std::uint8_t m_size = 0;
};

// SHA-256 of a change's canonical encoding.
struct ChangeHash {
    std::array<std::uint8_t, 32> bytes{};

    static Result<ChangeHash> fromHex(std::string_view hex);
    std::string toHex() const; // lower-case
    auto operator<=>(const ChangeHash&) const = default;
    // Eight bytes at a time, without a call: received changes compare hashes all the time.
    bool operator==(const ChangeHash& other) const noexcept { return internal::sameBytes(bytes, other.bytes); }
};

// The id of an operation: a counter (1, 2, ... over the whole document, greater than
// every counter the operation's author had seen) and the author's actor id.
struct OpId {
    std::uint64_t counter = 0;
    ActorId actor;

    std::strong_ordering operator<=>(const OpId& other) const;
    bool operator==(const OpId&) const = default;
};

// An object is named by the id of the operation that created it; the root map has
// counter 0 and an empty actor id.
using ObjId = OpId;
inline const ObjId root{};

enum class ObjType : std::uint8_t { Map, List, Text };

struct Null {
    bool operator==(const Null&) const = default;
};

// Milliseconds since 1970-01-01 00:00 UTC.
struct Timestamp {
    std::int64_t milliseconds = 0;
    auto operator<=>(const Timestamp&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

// A scalar: null, boolean, integer, float, string (UTF-8), timestamp or bytes.
using ScalarValue = std::variant<Null, bool, std::int64_t, double, std::string, Timestamp, Bytes>;

// An object held by a map key or list element.
struct ObjectRef {
    ObjType type;
    ObjId id;
    bool operator==(const ObjectRef&) const = default;
};

// What a map key or list element holds.
using Value = std::variant<ScalarValue, ObjectRef>;

struct MapEntry {
    std::string key;
    Value value; // the winner when several values were put concurrently
    bool operator==(const MapEntry&) const = default;
};

// Which edge of a mark grows when text is typed right at it: Before grows at the start,
// After at the end, Both at either, None at neither.
enum class Expand : std::uint8_t { None, Before, After, Both };

// A maximal range [start, end) of Unicode scalars carrying mark `name` with `value`.
struct MarkSpan {
    std::string name;
    ScalarValue value;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const MarkSpan&) const = default;
};

} // namespace lumivarka::crdt

template <>
struct std::hash<lumivarka::crdt::ChangeHash> {
    std::size_t operator()(const lumivarka::crdt::ChangeHash& changeHash) const noexcept
    {
        std::size_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | changeHash.bytes[static_cast<std::size_t>(i)];
        return value;
    }
};

template <>
struct std::hash<lumivarka::crdt::ActorId> {
    std::size_t operator()(const lumivarka::crdt::ActorId& actor) const noexcept { return actor.hashValue(); }
};
