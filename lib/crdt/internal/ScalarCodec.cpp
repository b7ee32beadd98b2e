/*
 * Turns one scalar into bytes plus a metadata number, and back. encodeScalar appends to a buffer
 * that may already hold other values and packs length and kind into its result; decodeScalar takes
 * that number with exactly the bytes it counts. Null and the two booleans live in the kind alone
 * and take no bytes. A failure comes back as a message, and the output value then stays as it was.
 */
#include "crdt/internal/ScalarCodec.h"

#include "crdt/internal/Columns.h"

#include <bit>
#include <type_traits>

namespace lumivarka::crdt::internal {

using save::ValueKind;

std::uint64_t encodeScalar(const ScalarValue& value, std::string& bytes)
{
    const std::size_t before = bytes.size();
    const ValueKind kind = std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return ValueKind::Null;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? ValueKind::True : ValueKind::False;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                appendLeb(bytes, zigzag(v));
                return ValueKind::Int;
            } else if constexpr (std::is_same_v<T, double>) {
                // Written lowest byte first by shifting, so the bytes are the same on a machine of
                // either byte order.
                const auto bits = std::bit_cast<std::uint64_t>(v);
                for (int i = 0; i < 8; ++i)
                    bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
                return ValueKind::Float;
            } else if constexpr (std::is_same_v<T, std::string>) {
                bytes += v;
                return ValueKind::String;
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                appendLeb(bytes, zigzag(v.milliseconds));
                return ValueKind::Timestamp;
            } else {
                bytes.append(reinterpret_cast<const char*>(v.data()), v.size());
                return ValueKind::Bytes;
            }
        },
        value);
    // The kind takes the low four bits, the length the rest. For the integer -1, zigzag gives 1
    // and LEB128 one byte, so the result is 16 plus the kind's number.
    return (std::uint64_t{bytes.size() - before} << 4) | static_cast<std::uint64_t>(kind);
}

const char* decodeScalar(std::uint64_t meta, std::span<const std::uint8_t> bytes, ScalarValue& value)
{
    const std::uint64_t length = scalarLength(meta);
    const auto kind = static_cast<ValueKind>(meta & 0xF);
    auto readInt = [&](std::int64_t& out) {
        ByteReader reader(bytes);
        std::uint64_t raw = 0;
        // An integer must use up its bytes exactly: one that ends early and leaves some over is
        // refused like one cut short.
        if (!reader.leb(raw) || !reader.atEnd())
            return false;
        out = unzigzag(raw);
        return true;
    };
    switch (kind) {
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True:
        if (length != 0)
            break;
        if (kind == ValueKind::Null)
            value = Null{};
        else
            value = kind == ValueKind::True;
        return nullptr;
    case ValueKind::Int: {
        std::int64_t number = 0;
        if (!readInt(number))
            break;
        value = number;
        return nullptr;
    }
    case ValueKind::Float: {
        if (length != 8)
            break;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << (8 * i);
        value = std::bit_cast<double>(bits);
        return nullptr;
    }
    case ValueKind::String:
        value = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return nullptr;
    case ValueKind::Timestamp: {
        std::int64_t milliseconds = 0;
        if (!readInt(milliseconds))
            break;
        value = Timestamp{milliseconds};
        return nullptr;
    }
    case ValueKind::Bytes:
        value = Bytes(bytes.begin(), bytes.end());
        return nullptr;
    }
    // Reached by the breaks above and by a kind without a case: four bits hold sixteen numbers,
    // and the switch knows eight.
    return "it holds a value of unknown kind or the wrong length";
}

} // namespace lumivarka::crdt::internal
