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

void appendUtf8(char32_t scalar, std::string& out);
void appendUtf8(std::u32string_view scalars, std::string& out);

} // namespace lumivarka::crdt::internal
