#pragma once

// YAML 1.1 resolution of plain scalars, the rules brand files are written to:
//   null       ~ null Null NULL and the empty scalar
//   boolean    yes no true false on off, each lower-case, Capitalised or UPPER
//   integer    decimal, 0b binary, 0o or leading-zero octal, 0x hexadecimal,
//              sexagesimal (1:30); "_" may separate digits
//   float      with a fraction or an exponent (1.5, .5, 1e3, 6.02e+23),
//              sexagesimal with a fraction, .inf -.inf .nan in three cases
//   timestamp  2024-05-01, or a date with a time (2024-05-01T10:00:00Z)
//   string     everything else
// Quoted and block scalars are always strings.
//
// The matchers are written by hand: a regular-expression engine that
// backtracks recursively could overflow the stack on a megabyte scalar.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumivarka::yaml {

enum class ScalarType { null, boolean, integer, floating, timestamp, string };

ScalarType resolvePlain(std::string_view text);

// The values of texts that resolvePlain() classified as that type; nothing
// for any other text. parseInteger() gives nothing also for an integer that
// does not fit 64 bits.
std::optional<bool> parseBoolean(std::string_view text);
std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<double> parseFloat(std::string_view text);

// True when `text` written as a plain scalar would read back as this same
// string: it resolves as a string and libyaml can write it plain.
bool readsBackAsPlainString(std::string_view text);

} // namespace lumivarka::yaml
