#pragma once

// A number format of a live value, written as a short code: a full stop, the
// number of decimals and a suffix, "f" for decimal, "%" for percent, "e" for
// scientific (".2f", ".1%", ".3e").
//
// Formatting always uses the C locale's form, a full stop and no grouping,
// whatever locale the process or the user has set: the value shown in the
// running text must be the same on every machine that opens the paper.

#include "platform/RawEnum.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct ValueFormat {
    enum class Kind { decimal, percent, scientific };

    Kind kind = Kind::decimal;
    // Every use clamps it to 0...6.
    int decimals = 0;

    bool operator==(const ValueFormat&) const = default;

    // A code of "." + ASCII digits + "f", "%" or "e" (exactly these, lower
    // case); the digits must fit a signed 64-bit integer and are clamped to
    // 0...6. Anything else gives nothing.
    static std::optional<ValueFormat> fromCode(QStringView code);
    QString code() const;

    // The value text formatted as printf's "%.Nf", "%.Nf%%" of the value times
    // 100, or "%.Ne" with a compact exponent. The text is trimmed of spaces and
    // tabs and read as a C-locale floating-point number ("inf" and "nan"
    // included); a text that is not a number comes back unchanged.
    QString format(QStringView value) const;

    // "1.23e+04" as "1.23e4", "1.00e-05" as "1.00e-5": the "+" and the leading
    // zeros of the exponent dropped ("0" when no digit is left). A text
    // without "e" or "E" comes back unchanged.
    static QString compactExponent(QStringView text);
};

template <>
struct EnumInfo<ValueFormat::Kind> {
    static constexpr std::array table{
        EnumCase{ValueFormat::Kind::decimal, u"decimal"},
        EnumCase{ValueFormat::Kind::percent, u"percent"},
        EnumCase{ValueFormat::Kind::scientific, u"scientific"},
    };
};

} // namespace lumivarka
