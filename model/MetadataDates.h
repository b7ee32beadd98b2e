#pragma once

// Reading and showing the values of date metadata fields.
//
// Users type dates in many shapes: an ISO 8601 timestamp pasted from elsewhere,
// "2026-06-01", "01.06.2026", "06/01/2026", or a date in their own language
// ("June 1, 2026", "1. Juni 2026"). The date editor stores picked dates as
// "yyyy-MM-dd". Dates without a time of day mean midnight in the current time
// zone (ICU's default zone, see platform/LocaleDates.h).

#include "platform/Date.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The date a field value names, trying in order: an internet date-time
// ("2026-06-01T10:00:00Z", "…+02:00", "…+0200"); the fixed forms "yyyy-MM-dd"
// and "dd.MM.yyyy"; the short, medium and long date styles of `locale` (so a
// French paper reads "01/06/2026" day first); the fixed forms "MM/dd/yyyy" and
// "yyyy/MM/dd"; then the date styles of the default locale QLocale(). Every
// step reads the whole value (trimmed of white space and line breaks) or
// nothing.
std::optional<Date> parseMetadataDate(QStringView text, const QLocale& locale);

// The locale's long date style without a time of day: "June 1, 2026", "1. Juni 2026".
QString formatMetadataDate(Date date, const QLocale& locale);

// "yyyy-MM-dd" with Western digits and Gregorian years, whatever the user's locale.
QString isoDateString(Date date);

// What a metadata row shows for a field: the value trimmed of white space and
// line breaks, or for a date field a value that parses as a date in the locale's
// long style. A date value that does not parse is shown as written (trimmed):
// showing some other date would present a date the user never entered.
QString metadataDisplayValue(QStringView label, QStringView value, const QLocale& locale);

} // namespace lumivarka
