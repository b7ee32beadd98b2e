#pragma once

// UTF-8 at the library's edge. Text is held as Unicode scalars; UTF-8 that is not
// well-formed (overlong forms, surrogates, values past U+10FFFF, truncated sequences)
// is refused rather than repaired, so that what a caller stores is what it reads back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumivarka::crdt::internal {

// Appends the scalars of `text` to `out`; false (and `out` unchanged) when not well-formed.
bool decodeUtf8(std::string_view text, std::u32string& out);

// The number of scalars, or nothing when not well-formed.
std::optional<std::size_t> utf8ScalarCount(std::string_view text);

// Writes `scalar` as UTF-8 at `out`, which has room for four bytes; gives the end of what
// was written.
inline char* writeUtf8(char32_t scalar, char* out)
{
    if (scalar < 0x80) {
        *out++ = static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        *out++ = static_cast<char>(0xC0 | (scalar >> 6));
        *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (scalar >> 12));
        *out++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (scalar >> 18));
        *out++ = static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (scalar & 0x3F));
    }
    return out;
}

void appendUtf8(char32_t scalar, std::string& out);
void appendUtf8(std::u32string_view scalars, std::string& out);

} // namespace lumivarka::crdt::internal
