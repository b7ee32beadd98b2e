/*
 * Reads and writes dates through ICU formatters that are built afresh for each call and dropped
 * after it. The public overloads differ only in whether the formatter comes from a pattern or from
 * a locale's style; after that they share one strict parse step and one write step. The state
 * behind them is ICU's process-wide default time zone, which a formatter picks up when it is
 * built, so a zone change shows in the calls that follow.
 */
#include "platform/LocaleDates.h"

#include "platform/IcuSupport.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka::icu {

namespace {

::icu::Locale localeFromId(QStringView localeId)
{
    return ::icu::Locale::createFromName(localeId.toUtf8().constData());
}

::icu::DateFormat::EStyle icuStyle(DateStyle style)
{
    switch (style) {
    case DateStyle::shortStyle:
        return ::icu::DateFormat::kShort;
    case DateStyle::mediumStyle:
        return ::icu::DateFormat::kMedium;
    case DateStyle::longStyle:
        return ::icu::DateFormat::kLong;
    }
    return ::icu::DateFormat::kMedium;
}

// A formatter in the default time zone, or nothing when ICU cannot build one.
std::unique_ptr<::icu::DateFormat> patternFormat(QStringView pattern, QStringView localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<::icu::SimpleDateFormat>(toUnicode(pattern), localeFromId(localeId), status);
    // ICU reports a bad pattern through status and does not throw; the unusable formatter is freed
    // on return.
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

std::unique_ptr<::icu::DateFormat> styleFormat(DateStyle style, const QLocale& locale)
{
    // The factory hands over a raw pointer that may be null; parseWhole() and formatWith() both
    // check for that.
    return std::unique_ptr<::icu::DateFormat>(
        ::icu::DateFormat::createDateInstance(icuStyle(style), icuLocale(locale)));
}

// ICU stops at the first character it cannot use and reports success for the
// part before it; a date followed by anything else must not count as read.
std::optional<Date> parseWhole(::icu::DateFormat* format, QStringView text)
{
    if (format == nullptr)
        return std::nullopt;
    // A lenient parse would roll 31.02.2024 over to 2 March; a strict one refuses it.
    format->setLenient(false);
    const ::icu::UnicodeString source = toUnicode(text);
    ::icu::ParsePosition position(0);
    const UDate parsed = format->parse(source, position);
    // With "dd.MM.yyyy", the text "01.02.2024x" stops at index 10 while its length is 11, so it
    // fails.
    if (position.getErrorIndex() != -1 || position.getIndex() != source.length())
        return std::nullopt;
    // UDate counts milliseconds: 1500.0 becomes 1.5 seconds.
    return Date::fromUnixSeconds(parsed / 1000.0);
}

QString formatWith(::icu::DateFormat* format, Date date)
{
    if (format == nullptr)
        return {};
    ::icu::UnicodeString result;
    format->format(date.unixMilliseconds(), result);
    return fromUnicode(result);
}

} // namespace

std::optional<Date> parseDate(QStringView text, QStringView pattern, QStringView localeId)
{
    // The temporary formatter lives until the whole expression ends, so the raw pointer outlasts
    // the parse.
    return parseWhole(patternFormat(pattern, localeId).get(), text);
}

std::optional<Date> parseDate(QStringView text, DateStyle style, const QLocale& locale)
{
    return parseWhole(styleFormat(style, locale).get(), text);
}

QString formatDate(Date date, DateStyle style, const QLocale& locale)
{
    return formatWith(styleFormat(style, locale).get(), date);
}

QString formatDate(Date date, QStringView pattern, QStringView localeId)
{
    return formatWith(patternFormat(pattern, localeId).get(), date);
}

QString icuLocaleId(const QLocale& locale)
{
    return QString::fromLatin1(icuLocale(locale).getName());
}

QString defaultTimeZoneId()
{
    const std::unique_ptr<::icu::TimeZone> zone(::icu::TimeZone::createDefault());
    ::icu::UnicodeString id;
    zone->getID(id);
    return fromUnicode(id);
}

bool setDefaultTimeZone(QStringView zoneId)
{
    std::unique_ptr<::icu::TimeZone> zone(::icu::TimeZone::createTimeZone(toUnicode(zoneId)));
    // ICU answers an unknown id with its "unknown" zone, not with null, so the comparison is what
    // catches a misspelt id. It must come before adoptDefault(), which replaces the zone and takes
    // ownership.
    if (!zone || *zone == ::icu::TimeZone::getUnknown())
        return false;
    ::icu::TimeZone::adoptDefault(zone.release());
    return true;
}

void adoptHostTimeZone()
{
    ::icu::TimeZone::adoptDefault(::icu::TimeZone::detectHostTimeZone());
}

} // namespace lumivarka::icu
