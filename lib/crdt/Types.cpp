/*
 * Turns actor ids and change hashes into hexadecimal and back, makes random actor ids, and orders
 * actor and operation ids. Both hex parsers share one decoder that takes either letter case, while
 * actor ids print in upper case and hashes in lower. Input of the wrong size or with a bad digit
 * comes back as InvalidArgument. Nothing here keeps state between calls.
 */
#include "crdt/Types.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace lumivarka::crdt {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Odd lengths and oversized input are refused before anything is written, but a bad digit further
// on leaves the bytes decoded so far in `out`, so callers must drop it on false. Empty input
// succeeds with no bytes.
template <class Out>
bool decodeHex(std::string_view hex, Out& out, std::size_t maxBytes)
{
    if (hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigit(hex[i]);
        int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example "4f" gives 4 * 16 + 15 = 79.
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

std::string encodeHex(std::span<const std::uint8_t> bytes, const char* digits)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

} // namespace

Result<ActorId> ActorId::fromBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > maxSize)
        return makeError(ErrorCode::InvalidArgument, "an actor id has 1 to 32 bytes");
    // Starts zero-filled, so the bytes past the size stay zero, as equality relies on.
    ActorId actor;
    std::copy(bytes.begin(), bytes.end(), actor.m_data.begin());
    actor.m_size = static_cast<std::uint8_t>(bytes.size());
    return actor;
}

Result<ActorId> ActorId::fromHex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    if (!decodeHex(hex, bytes, maxSize))
        return makeError(ErrorCode::InvalidArgument, "not an actor id in hexadecimal: " + std::string(hex));
    // Refuses the empty string, which decodes without error.
    return fromBytes(bytes);
}

ActorId ActorId::random()
{
    // random_device is the system's entropy source on Linux; one fresh engine per call
    // keeps this safe to call from any thread.
    std::random_device device;
    ActorId actor;
    for (std::size_t i = 0; i < 16; i += 4) {
        std::uint32_t word = device();
        std::memcpy(actor.m_data.data() + i, &word, 4);
    }
    actor.m_size = 16;
    return actor;
}

std::string ActorId::toHex() const
{
    return encodeHex(bytes(), "0123456789ABCDEF");
}

std::strong_ordering ActorId::operator<=>(const ActorId& other) const
{
    auto a = bytes();
    auto b = other.bytes();
    // A prefix sorts first: 01 comes before 01 00.
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

Result<ChangeHash> ChangeHash::fromHex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    // Exactly 64 digits, so the copy below fills the whole hash.
    if (hex.size() != 64 || !decodeHex(hex, bytes, 32))
        return makeError(ErrorCode::InvalidArgument, "not a change hash in hexadecimal: " + std::string(hex));
    ChangeHash hash;
    std::copy(bytes.begin(), bytes.end(), hash.bytes.begin());
    return hash;
}

std::string ChangeHash::toHex() const
{
    return encodeHex(bytes, "0123456789abcdef");
}

std::strong_ordering OpId::operator<=>(const OpId& other) const
{
    // The actor decides only between equal counters.
    if (auto order = counter <=> other.counter; order != 0)
        return order;
    return actor <=> other.actor;
}

} // namespace lumivarka::crdt
