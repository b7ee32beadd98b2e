#pragma once

// A point in time, kept the way stored papers keep it: a floating-point number
// of seconds since 2001-01-01T00:00:00Z, with its full fraction. Converting to
// QDateTime (millisecond precision) is for display and calendars only; values
// that travel to files stay Dates so that they read back bit for bit.

#include <QDateTime>

#include <compare>

namespace lumivarka {

class Date {
public:
    // Seconds from the Unix epoch to the reference date 2001-01-01T00:00:00Z.
    static constexpr double unixEpochOffset = 978307200.0;

    constexpr Date() = default;

    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromUnixSeconds(double seconds) { return Date(seconds - unixEpochOffset); }
    static Date fromDateTime(const QDateTime& dateTime);
    static Date now();

    // 1970-01-01T00:00:00Z, the "distant" date that absent dates compare as.
    static constexpr Date unixEpoch() { return Date(-unixEpochOffset); }

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    constexpr double unixSeconds() const { return m_seconds + unixEpochOffset; }
    // ICU's UDate: milliseconds since the Unix epoch.
    constexpr double unixMilliseconds() const { return unixSeconds() * 1000.0; }
    // Milliseconds are floored. A date beyond about 270,000 years from 1970
    // becomes the last such moment; a NaN date becomes an invalid QDateTime.
    QDateTime toDateTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds)
        : m_seconds(seconds)
    {
    }

    double m_seconds = 0;
};

} // namespace lumivarka
