#include "model/PrintInk.h"

#include "platform/Unicode.h"

#include <cstdint>

namespace lumivarka {

namespace {

std::optional<std::uint32_t> hexDigit(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return std::nullopt;
}

// Unsigned base-16 reading with an optional "+" sign and no prefix; a "-" sign
// fails because no unsigned value carries one.
std::optional<std::uint32_t> parseUnsignedHex(QStringView digits)
{
    if (digits.startsWith(u'+'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar character : digits) {
        const std::optional<std::uint32_t> digit = hexDigit(character);
        if (!digit)
            return std::nullopt;
        // At most six digits reach here, far below the 32-bit limit.
        value = value * 16 + *digit;
    }
    return value;
}

} // namespace

std::optional<PrintInk> PrintInk::fromHex(QStringView hex)
{
    QStringView text = unicode::trimmedWhitespaceAndNewlines(hex);
    if (text.startsWith(u'#'))
        text = text.sliced(1);
    if (text.size() != 6)
        return std::nullopt;
    const std::optional<std::uint32_t> value = parseUnsignedHex(text);
    if (!value)
        return std::nullopt;
    return PrintInk{
        .red = static_cast<double>((*value >> 16) & 0xFF) / 255.0,
        .green = static_cast<double>((*value >> 8) & 0xFF) / 255.0,
        .blue = static_cast<double>(*value & 0xFF) / 255.0,
    };
}

} // namespace lumivarka
