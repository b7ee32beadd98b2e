#pragma once

// Numbers written for people, in a locale's own form, backed by ICU.
//
// These are for display and for exported prose ("12,345 words", "1.4 %");
// stored numbers use lumivarka::numbers, which never depends on a locale.
// Rounding is half-even on the decimal value the number prints as (1.25 to
// one digit gives 1.2, 1.35 gives 1.4), as the platform's number formatter
// rounds; QLocale has no such mode.

#include <QLocale>
#include <QString>

namespace lumivarka::icu {

// The integer with the locale's grouping: "12,345" in English, "12.345" in
// German. Locales that group only from five digits on (Spanish, Polish) give
// "1234" but "12 345".
QString formatInteger(qint64 value, const QLocale& locale);

// The number with between `minFractionDigits` and `maxFractionDigits` digits
// after the locale's decimal separator (trailing zeros beyond the minimum are
// dropped), rounded half-even, with or without the locale's grouping. Digit
// counts are clamped to 0...100, and the maximum is raised to the minimum.
QString formatDecimal(double value, const QLocale& locale, int minFractionDigits, int maxFractionDigits, bool grouping);

} // namespace lumivarka::icu
