#pragma once

// Numbers as text in the C locale's form: a full stop as decimal point, no
// grouping, exponents as printf writes them. These never look at setlocale()
// or LC_NUMERIC, so a user's German locale cannot turn "1.5" into a parse
// failure or 1.5 into "1,5" in a stored file or a formatted live value.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::numbers {

// Reads the whole text as C-locale strtod does: optional sign, digits with an
// optional ".", an optional exponent, hexadecimal floats ("0x1.8p3"), and
// "inf", "infinity" and "nan" (also "nan(chars)") in any case. Refuses an empty
// text, one that starts with white space, and anything left over after the
// number. A number beyond the range of double reads as infinity, one below it
// as zero (or the nearest subnormal), as strtod gives them.
std::optional<double> parseDouble(QStringView text);

// A decimal integer read strictly: ASCII digits only, at least one, and
// nothing else; with `allowSign` a leading "+" or "-" is taken too. Nothing
// when the value leaves the 64-bit range.
std::optional<qint64> parseInteger(QStringView text, bool allowSign);

// printf("%.Nf") in the C locale; N below 0 counts as 0. Infinity and NaN
// come out as "inf", "-inf", "nan" and "-nan".
QString formatFixed(double value, int decimals);

// printf("%.Ne") in the C locale, "1.23e+04"; N below 0 counts as 0.
QString formatScientific(double value, int decimals);

// The shortest text that reads back as the same double ("0.1", "1e+21", "100").
QString formatShortest(double value);

} // namespace lumivarka::numbers
