/*
 * Formats integers and decimals with ICU number formatters configured per call from the locale.
 * When ICU reports an error, the text falls back to Qt's locale-independent digits, so the caller
 * still gets a number.
 */
#include "platform/LocaleNumbers.h"

#include "platform/IcuSupport.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>

namespace lumivarka::icu {

namespace number = ::icu::number;

namespace {

QString format(const number::LocalizedNumberFormatter& formatter, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    // Both ICU calls share one status, and toString() does nothing once it holds a failure, so a
    // single check afterwards covers them.
    const number::FormattedNumber formatted = formatter.formatDouble(value, status);
    ::icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return QString::number(value);
    return fromUnicode(text);
}

} // namespace

QString formatInteger(qint64 value, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const number::LocalizedNumberFormatter formatter
        = number::NumberFormatter::withLocale(icuLocale(locale)).grouping(UNUM_GROUPING_AUTO);
    const number::FormattedNumber formatted = formatter.formatInt(value, status);
    ::icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return QString::number(value);
    return fromUnicode(text);
}

QString formatDecimal(double value, const QLocale& locale, int minFractionDigits, int maxFractionDigits, bool grouping)
{
    // The minimum is settled first because it is the lower bound for the maximum: 3 and 1 become 3
    // and 3, -5 and 200 become 0 and 100.
    const int minDigits = std::clamp(minFractionDigits, 0, 100);
    const int maxDigits = std::clamp(maxFractionDigits, minDigits, 100);
    const number::LocalizedNumberFormatter formatter
        = number::NumberFormatter::withLocale(icuLocale(locale))
              .precision(number::Precision::minMaxFraction(minDigits, maxDigits))
              .roundingMode(UNUM_ROUND_HALFEVEN)
              .grouping(grouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
    return format(formatter, value);
}

} // namespace lumivarka::icu
