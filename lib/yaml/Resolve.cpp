/*
 * Decides which YAML type the text of a plain scalar stands for, and converts booleans, integers
 * and floats to values. resolvePlain() tries null, boolean, integer, float and timestamp in turn,
 * and what matches none is a string. parseInteger() and parseFloat() first apply the same
 * recognizers, isInteger() and isFloat(), so their conversion code relies on a shape already
 * checked. The recognizers must match the whole text, and nothing is shared between calls.
 */
#include "yaml/Resolve.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace lumivarka::yaml {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words) {
        if (text == word)
            return true;
    }
    return false;
}

std::string_view withoutSign(std::string_view text)
{
    // Takes off one sign only: "+-1" leaves "-1", which the number patterns then refuse.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return text;
}

// One or more characters, each a digit of `isValid` or "_".
template <typename Predicate>
bool allDigitsOrUnderscore(std::string_view text, Predicate isValid)
{
    // Refusing the empty text is what keeps a bare prefix such as "0x" from being a number.
    if (text.empty())
        return false;
    for (char c : text) {
        if (!isValid(c) && c != '_')
            return false;
    }
    return true;
}

// ":" followed by one or two base-60 digits ([0-5]?[0-9]), one or more times.
bool isSexagesimalTail(std::string_view tail)
{
    if (tail.empty())
        return false;
    while (!tail.empty()) {
        if (tail.front() != ':')
            return false;
        tail.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < tail.size() && isDigit(tail[digits]))
            ++digits;
        // Two digits may not exceed 59, while a single digit may be anything: ":5" and ":59" pass,
        // ":60" and ":123" do not.
        if (digits == 0 || digits > 2 || (digits == 2 && tail[0] > '5'))
            return false;
        tail.remove_prefix(digits);
    }
    return true;
}

// [1-9][0-9_]* then the sexagesimal tail; `rest` receives what follows the
// head when the head matched.
bool isSexagesimalHead(std::string_view text, std::string_view& rest)
{
    // The first digit may not be 0, so "0:30" is not base 60. Plain decimals such as "1_000" match
    // as well and leave `rest` empty, which isInteger() uses.
    if (text.empty() || text.front() < '1' || text.front() > '9')
        return false;
    std::size_t i = 1;
    while (i < text.size() && (isDigit(text[i]) || text[i] == '_'))
        ++i;
    rest = text.substr(i);
    return true;
}

bool isInteger(std::string_view text)
{
    const std::string_view body = withoutSign(text);
    if (body.empty())
        return false;
    // The prefixes are tested before the leading zero below, which would otherwise take "0x1F" for
    // a malformed octal.
    if (body.starts_with("0b"))
        return allDigitsOrUnderscore(body.substr(2), [](char c) { return c == '0' || c == '1'; });
    if (body.starts_with("0x"))
        return allDigitsOrUnderscore(body.substr(2), isHexDigit);
    if (body.starts_with("0o"))
        return allDigitsOrUnderscore(body.substr(2), [](char c) { return c >= '0' && c <= '7'; });
    if (body == "0")
        return true;
    // A leading zero means octal, so "010" is an integer (8) while "08" is none and ends up as a
    // string.
    if (body.front() == '0')
        return allDigitsOrUnderscore(body.substr(1), [](char c) { return c >= '0' && c <= '7'; });
    std::string_view rest;
    if (!isSexagesimalHead(body, rest))
        return false;
    // "1:30" leaves ":30", a valid tail; "1:60" fails here and resolves as a string.
    return rest.empty() || isSexagesimalTail(rest);
}

bool isExponent(std::string_view text)
{
    if (text.empty() || (text.front() != 'e' && text.front() != 'E'))
        return false;
    text.remove_prefix(1);
    text = withoutSign(text);
    // Underscores are allowed in the mantissa but not in the exponent, so "1e1_0" is not a float.
    return allDigitsOrUnderscore(text, isDigit) && text.find('_') == std::string_view::npos;
}

bool isFloat(std::string_view text)
{
    // Tested with the sign still on, since only infinity may carry one: "-.nan" is a string.
    if (isOneOf(text, {".nan", ".NaN", ".NAN"}))
        return true;
    const std::string_view body = withoutSign(text);
    if (isOneOf(body, {".inf", ".Inf", ".INF"}))
        return true;
    if (body.empty())
        return false;

    // Sexagesimal with a fraction: [1-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
    std::string_view rest;
    if (isSexagesimalHead(body, rest) && !rest.empty() && rest.front() == ':') {
        // In "1:30.5" the tail is ":30" and the fraction "5". Without a dot the text is left to
        // isInteger().
        const std::size_t dot = rest.find('.');
        if (dot != std::string_view::npos && isSexagesimalTail(rest.substr(0, dot))) {
            const std::string_view fraction = rest.substr(dot + 1);
            return fraction.empty() || allDigitsOrUnderscore(fraction, isDigit);
        }
    }

    // [0-9][0-9_]* (\.[0-9_]*)? exponent?, or \.[0-9][0-9_]* exponent?; a
    // fraction or an exponent (or both) must be there.
    std::size_t i = 0;
    // Counts real digits on both sides of the dot, while `i` also passes underscores.
    std::size_t digits = 0;
    while (i < body.size() && (isDigit(body[i]) || body[i] == '_')) {
        if (isDigit(body[i]))
            ++digits;
        ++i;
    }
    if (i > 0 && !isDigit(body[0]))
        return false; // "_1.5" is a string
    bool hasFraction = false;
    if (i < body.size() && body[i] == '.') {
        hasFraction = true;
        ++i;
        const std::size_t fractionStart = i;
        while (i < body.size() && (isDigit(body[i]) || body[i] == '_')) {
            if (isDigit(body[i]))
                ++digits;
            ++i;
        }
        // `fractionStart` is 1 only when the dot comes first; then a digit must follow it
        // directly, as in ".5".
        if (fractionStart == 1 && (i == 1 || !isDigit(body[1])))
            return false; // "." alone, "._", ".e3"
    }
    // Stops texts such as "e3", which would otherwise pass as a bare exponent.
    if (digits == 0)
        return false;
    const std::string_view exponent = body.substr(i);
    // Digits alone are not a float, so parseFloat("12") gives nothing and such a text has to go to
    // parseInteger().
    if (exponent.empty())
        return hasFraction;
    return isExponent(exponent);
}

bool isDigits(std::string_view text, std::size_t from, std::size_t count)
{
    // The range is checked here, so callers may pass a position at or near the end of the text.
    if (from + count > text.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

// [0-9]{4}-[0-9]{2}-[0-9]{2}, or
// [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\.[0-9]*)?([
// \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?
bool isTimestamp(std::string_view text)
{
    // A date on its own needs two-digit months and days; "2024-1-5" counts only when a time
    // follows. Just the shape is tested, not the calendar, so "2024-99-99" is a timestamp too.
    if (text.size() == 10 && isDigits(text, 0, 4) && text[4] == '-' && isDigits(text, 5, 2) && text[7] == '-'
        && isDigits(text, 8, 2))
        return true;
    // The cursor shared by the two helpers below. expect() moves it only on a match, so
    // alternatives such as "+" and "-" can be tried one after the other.
    std::size_t i = 0;
    auto oneOrTwoDigits = [&]() {
        std::size_t n = 0;
        while (n < 2 && i < text.size() && isDigit(text[i])) {
            ++i;
            ++n;
        }
        return n > 0;
    };
    auto expect = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    if (!isDigits(text, 0, 4))
        return false;
    i = 4;
    if (!expect('-') || !oneOrTwoDigits() || !expect('-') || !oneOrTwoDigits())
        return false;
    if (i < text.size() && (text[i] == 'T' || text[i] == 't')) {
        ++i;
    } else {
        // Without "T", at least one blank must separate the date from the time.
        const std::size_t before = i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i == before)
            return false;
    }
    if (!oneOrTwoDigits() || !expect(':') || !isDigits(text, i, 2))
        return false;
    i += 2;
    if (!expect(':') || !isDigits(text, i, 2))
        return false;
    i += 2;
    if (expect('.')) {
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // The zone is optional, so the text may end here.
    if (i == text.size())
        return true;
    if (expect('Z'))
        return i == text.size();
    if (!expect('+') && !expect('-'))
        return false;
    if (!oneOrTwoDigits())
        return false;
    // The minutes of the offset are optional: "+5" and "+05:30" both pass.
    if (expect(':')) {
        if (!isDigits(text, i, 2))
            return false;
        i += 2;
    }
    return i == text.size();
}

std::string withoutUnderscores(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '_')
            result.push_back(c);
    }
    return result;
}

// Accumulates digits of `base` with an overflow check.
std::optional<std::uint64_t> accumulate(std::string_view digits, unsigned base)
{
    // Expects digits already checked against `base` and free of underscores, for which there is no
    // case here. Empty input gives 0.
    std::uint64_t value = 0;
    for (char c : digits) {
        unsigned digit = 0;
        if (isDigit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            digit = static_cast<unsigned>(c - 'A' + 10);
        // Tests before multiplying, as the product could already wrap. In base 10,
        // 1844674407370955161 may still take a 5, which gives the largest 64-bit value, but not a
        // 6.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

} // namespace

ScalarType resolvePlain(std::string_view text)
{
    // The empty text is null, so a key with nothing after its colon reads as null.
    if (isOneOf(text, {"", "~", "null", "Null", "NULL"}))
        return ScalarType::null;
    // Tests whether there is a result, not its value, so "no" counts as a boolean.
    if (parseBoolean(text))
        return ScalarType::boolean;
    if (isInteger(text))
        return ScalarType::integer;
    if (isFloat(text))
        return ScalarType::floating;
    if (isTimestamp(text))
        return ScalarType::timestamp;
    return ScalarType::string;
}

std::optional<bool> parseBoolean(std::string_view text)
{
    // Only these three spellings of each word count; "yEs" and "y" stay strings.
    if (isOneOf(text, {"yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"}))
        return true;
    if (isOneOf(text, {"no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"}))
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    if (!isInteger(text))
        return std::nullopt;
    // front() is valid because isInteger() refuses the empty text.
    const bool negative = text.front() == '-';
    const std::string body = withoutUnderscores(withoutSign(text));
    std::optional<std::uint64_t> magnitude;
    // Follows the order of isInteger(), so each form is read in the base it was recognized in. The
    // size test further down sends a lone "0" to the decimal branch.
    if (body.starts_with("0b"))
        magnitude = accumulate(std::string_view(body).substr(2), 2);
    else if (body.starts_with("0x"))
        magnitude = accumulate(std::string_view(body).substr(2), 16);
    else if (body.starts_with("0o"))
        magnitude = accumulate(std::string_view(body).substr(2), 8);
    else if (body.size() > 1 && body.front() == '0')
        magnitude = accumulate(std::string_view(body).substr(1), 8);
    else if (body.find(':') != std::string::npos) {
        std::uint64_t value = 0;
        std::string_view rest = body;
        // Each part multiplies what came before by 60: "1:30:15" goes 1, then 90, then 5415.
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::optional<std::uint64_t> part = accumulate(rest.substr(0, colon), 10);
            // The same test before multiplying as in accumulate(), with 60 as the base.
            if (!part || value > (std::numeric_limits<std::uint64_t>::max() - *part) / 60)
                return std::nullopt;
            value = value * 60 + *part;
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        magnitude = value;
    } else {
        magnitude = accumulate(body, 10);
    }
    if (!magnitude)
        return std::nullopt;
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further: -9223372036854775808 is accepted, the same
        // number without the sign is not.
        if (*magnitude > limit + 1)
            return std::nullopt;
        // Negated while unsigned, where wrapping is defined; negating the signed value would
        // overflow for the smallest number.
        return static_cast<std::int64_t>(0 - *magnitude);
    }
    if (*magnitude > limit)
        return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
}

std::optional<double> parseFloat(std::string_view text)
{
    if (!isFloat(text))
        return std::nullopt;
    const bool negative = text.front() == '-';
    // The sign is taken off because from_chars accepts no leading "+"; a minus is applied at the
    // end.
    const std::string body = withoutUnderscores(withoutSign(text));
    double value = 0;
    // body[1] exists, since isFloat() refuses a lone ".". A text such as ".5" matches neither word
    // and goes on to from_chars.
    if (body.front() == '.' && (body[1] == 'n' || body[1] == 'N')) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (body.front() == '.' && (body[1] == 'i' || body[1] == 'I')) {
        value = std::numeric_limits<double>::infinity();
    } else if (body.find(':') != std::string::npos) {
        std::string_view rest = body;
        while (true) {
            const std::size_t colon = rest.find(':');
            double part = 0;
            const std::string_view piece = rest.substr(0, colon);
            std::from_chars(piece.data(), piece.data() + piece.size(), part);
            // "1:30.5" gives 1, then 60 + 30.5 = 90.5; only the last part can have a fraction.
            value = value * 60 + part;
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        // from_chars reads in the C locale whatever setlocale says.
        const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
        if (result.ec == std::errc::result_out_of_range)
            value = std::numeric_limits<double>::infinity();
        else if (result.ec != std::errc())
            return std::nullopt;
    }
    // Negating last also covers "-.inf", and keeps the sign of "-0.0".
    return negative ? -value : value;
}

bool readsBackAsPlainString(std::string_view text)
{
    // False for texts such as "no", "1:30" or "", which need quotes to stay strings. True speaks
    // of the type alone: "#x" is a string here, yet cannot be written plain.
    return resolvePlain(text) == ScalarType::string;
}

} // namespace lumivarka::yaml
