#include "model/MetadataDates.h"

#include "model/MetadataKind.h"
#include "platform/LocaleDates.h"
#include "platform/Unicode.h"

#include <QDate>

#include <array>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr auto posixLocale = u"en_US_POSIX";

// The fixed forms that no locale reads another way, tried before the locale.
constexpr std::array unambiguousPatterns{u"yyyy-MM-dd", u"dd.MM.yyyy"};
// The fixed forms tried after the paper's locale: a French or Spanish paper
// reads "01/06/2026" day first, an English one (or no locale reading at all)
// month first.
constexpr std::array laterPatterns{u"MM/dd/yyyy", u"yyyy/MM/dd"};
constexpr qsizetype fixedFormLength = 10;

constexpr std::array localeStyles{icu::DateStyle::shortStyle, icu::DateStyle::mediumStyle, icu::DateStyle::longStyle};

// Reads `count` ASCII digits at `position`; nothing if any is not a digit.
std::optional<int> digits(QStringView text, qsizetype position, qsizetype count)
{
    if (position + count > text.size())
        return std::nullopt;
    int result = 0;
    for (qsizetype i = position; i < position + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        result = result * 10 + (c - u'0');
    }
    return result;
}

bool hasAt(QStringView text, qsizetype position, char16_t c)
{
    return position < text.size() && text[position].unicode() == c;
}

// The zone designator of an internet date-time: "Z", "+HH:MM" or "+HHMM" (also
// with "-"), as seconds east of UTC.
std::optional<int> zoneOffset(QStringView zone)
{
    if (zone == u"Z")
        return 0;
    if (zone.size() != 5 && zone.size() != 6)
        return std::nullopt;
    const char16_t sign = zone[0].unicode();
    if (sign != u'+' && sign != u'-')
        return std::nullopt;
    const qsizetype minutesAt = zone.size() == 6 ? 4 : 3;
    if (zone.size() == 6 && !hasAt(zone, 3, u':'))
        return std::nullopt;
    const auto hours = digits(zone, 1, 2);
    const auto minutes = digits(zone, minutesAt, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    const int seconds = *hours * 3600 + *minutes * 60;
    return sign == u'-' ? -seconds : seconds;
}

// "2026-06-01T10:00:00Z": full date, "T", time with seconds and no fraction,
// then a zone designator. Independent of the time zone and locale.
std::optional<Date> parseInternetDateTime(QStringView text)
{
    if (text.size() < 20 || !hasAt(text, 4, u'-') || !hasAt(text, 7, u'-') || !hasAt(text, 10, u'T')
        || !hasAt(text, 13, u':') || !hasAt(text, 16, u':'))
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    const auto offset = zoneOffset(text.sliced(19));
    if (!year || !month || !day || !hour || !minute || !second || !offset)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const qint64 seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - *offset;
    return Date::fromUnixSeconds(static_cast<double>(seconds));
}

} // namespace

std::optional<Date> parseMetadataDate(QStringView text, const QLocale& locale)
{
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto date = parseInternetDateTime(trimmed))
        return date;
    // Strict ICU reads "yyyy" from two digits as well, so "01.06.26" (the
    // German short style) would become the year 26 and never reach the locale
    // step that reads it as 2026. The fixed forms count only with the year in
    // full, which makes every one of them exactly ten characters long.
    const bool fullYearForm = trimmed.size() == fixedFormLength;
    const auto fixedForm = [&](const auto& patterns) -> std::optional<Date> {
        if (!fullYearForm)
            return std::nullopt;
        for (const auto* pattern : patterns) {
            if (auto date = icu::parseDate(trimmed, QStringView(pattern), QStringView(posixLocale)))
                return date;
        }
        return std::nullopt;
    };
    const auto localeStyle = [&](const QLocale& candidate) -> std::optional<Date> {
        for (icu::DateStyle style : localeStyles) {
            if (auto date = icu::parseDate(trimmed, style, candidate))
                return date;
        }
        return std::nullopt;
    };
    if (auto date = fixedForm(unambiguousPatterns))
        return date;
    if (auto date = localeStyle(locale))
        return date;
    if (auto date = fixedForm(laterPatterns))
        return date;
    if (auto date = localeStyle(QLocale()))
        return date;
    return std::nullopt;
}

QString formatMetadataDate(Date date, const QLocale& locale)
{
    return icu::formatDate(date, icu::DateStyle::longStyle, locale);
}

QString isoDateString(Date date)
{
    return icu::formatDate(date, u"yyyy-MM-dd", QStringView(posixLocale));
}

QString metadataDisplayValue(QStringView label, QStringView value, const QLocale& locale)
{
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(value);
    if (metadataKindFromLabel(label) != MetadataKind::date)
        return trimmed;
    if (const auto date = parseMetadataDate(trimmed, locale))
        return formatMetadataDate(*date, locale);
    return trimmed;
}

} // namespace lumivarka
