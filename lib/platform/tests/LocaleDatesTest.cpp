/*
 * Checks switching ICU's default time zone, parsing a date in that zone, and turning a QLocale
 * into an ICU locale name.
 */
#include "platform/LocaleDates.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(LocaleDatesTest, SwitchesTheDefaultTimeZoneOnlyToKnownZones)
{
    // The default zone belongs to the whole process, so it is put back at the end; later tests
    // would otherwise parse dates in Tokyo time.
    const QString saved = icu::defaultTimeZoneId();
    ASSERT_TRUE(icu::setDefaultTimeZone(u"Asia/Tokyo"));
    EXPECT_EQ(icu::defaultTimeZoneId(), u"Asia/Tokyo"_s);
    // An unknown zone must leave the earlier one in force, not fall back to another.
    EXPECT_FALSE(icu::setDefaultTimeZone(u"Nowhere/Atlantis"));
    EXPECT_EQ(icu::defaultTimeZoneId(), u"Asia/Tokyo"_s);

    // Midnight in Tokyo is 15:00 UTC the day before.
    const std::optional<Date> parsed = icu::parseDate(u"2026-06-01", u"yyyy-MM-dd", u"en_US_POSIX");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(
        parsed->unixSeconds(), Date::fromDateTime(QDateTime(QDate(2026, 5, 31), QTime(15, 0), Qt::UTC)).unixSeconds());
    icu::setDefaultTimeZone(saved);
}

TEST(LocaleDatesTest, MapsTheCLocaleToPosix)
{
    // QLocale calls this locale "C", a name without language or territory, so it needs a mapping
    // of its own.
    EXPECT_EQ(icu::icuLocaleId(QLocale::c()), u"en_US_POSIX"_s);
    EXPECT_EQ(icu::icuLocaleId(QLocale(QLocale::German, QLocale::Switzerland)), u"de_CH"_s);
}
