#pragma once

// Locale-aware reading and writing of calendar dates, backed by ICU.
//
// Qt's own date formats lack a "medium" style and parse leniently; the paper's
// date fields need the platform's short, medium and long styles and strict
// fixed patterns, so these go through ICU's SimpleDateFormat.
//
// Every function works in ICU's default time zone, which starts as the host's
// (the TZ environment variable, else the system setting). A date without a time
// of day is read as midnight in that zone. The calendar is the locale's own, so
// a Persian locale reads and writes Persian years; pass "en_US_POSIX" where a
// fixed Gregorian form with Western digits is meant.

#include "platform/Date.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::icu {

enum class DateStyle { shortStyle, mediumStyle, longStyle };

// Reads the whole of `text` with an ICU pattern such as "dd.MM.yyyy" in the
// locale `localeId` ("en_US_POSIX"), strictly: fields out of range, literals
// that do not match and anything left over after the date all fail.
std::optional<Date> parseDate(QStringView text, QStringView pattern, QStringView localeId);

// Reads the whole of `text` in the locale's date style, without a time of day,
// strictly as above.
std::optional<Date> parseDate(QStringView text, DateStyle style, const QLocale& locale);

// The date in the locale's date style, without a time of day.
QString formatDate(Date date, DateStyle style, const QLocale& locale);

// The date with an ICU pattern in the locale `localeId`.
QString formatDate(Date date, QStringView pattern, QStringView localeId);

// The ICU locale id that stands for a QLocale; the C locale maps to "en_US_POSIX".
QString icuLocaleId(const QLocale& locale);

// The id of the time zone the functions above work in, "Europe/Berlin".
QString defaultTimeZoneId();

// Makes the zone with this Olson id the one the functions above work in, for the
// whole process. Returns false, changing nothing, when ICU does not know the id.
bool setDefaultTimeZone(QStringView zoneId);

// Makes the host's zone the default again, re-reading the TZ environment variable.
void adoptHostTimeZone();

} // namespace lumivarka::icu
