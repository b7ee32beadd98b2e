#include "platform/Numbers.h"

#include <limits>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

namespace lumivarka::numbers {

namespace {

// The "C" locale as an object of its own, for strtod_l: the process locale
// (which a library or the user's environment may set) plays no part.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isCSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QString toChars(double value, std::chars_format format, int precision)
{
    // Fixed notation of the largest double has 309 integer digits.
    std::string buffer(static_cast<std::size_t>(330 + precision), '\0');
    const std::to_chars_result result
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace

std::optional<double> parseDouble(QStringView text)
{
    if (text.isEmpty() || isCSpace(text.front().unicode()))
        return std::nullopt;
    // Nothing outside ASCII can be part of a number, and an embedded NUL would
    // end strtod's reading early; both fail the whole-text check below.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.unicode() > 0x7F)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    char* end = nullptr;
    const double value = strtod_l(ascii.c_str(), &end, cLocale());
    if (end != ascii.c_str() + ascii.size())
        return std::nullopt;
    return value;
}

QString formatFixed(double value, int decimals)
{
    return toChars(value, std::chars_format::fixed, std::max(decimals, 0));
}

QString formatScientific(double value, int decimals)
{
    return toChars(value, std::chars_format::scientific, std::max(decimals, 0));
}

QString formatShortest(double value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<qint64> parseInteger(QStringView text, bool allowSign)
{
    bool negative = false;
    if (allowSign && !text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate towards the negative side, whose range is one larger.
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

} // namespace lumivarka::numbers
