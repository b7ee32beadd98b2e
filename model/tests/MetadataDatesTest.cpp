/*
 * Checks how metadata dates are read, written and displayed. Parsing turns text into an instant,
 * with a bare date meaning midnight in the current time zone; formatting goes the other way in the
 * same zone. The fixture therefore fixes the zone and the default locale before each test and
 * restores both afterwards. Expected instants are given in UTC, so that they do not depend on the
 * zone under test.
 */
#include "model/MetadataDates.h"

#include "platform/LocaleDates.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Builds an instant from UTC fields, whatever zone the fixture has set. For example, utc(2026, 5,
// 31, 22) is midnight on 1 June in Berlin.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);
const QLocale french(QLocale::French, QLocale::France);
const QLocale spanish(QLocale::Spanish, QLocale::Spain);

// Runs every test in Berlin, so that midnight local time and midnight UTC are
// different instants and a date read or written in the wrong zone shows, with
// a default locale the test chooses.
class MetadataDatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both values are saved before anything changes. If setting the zone fails, the assertion
        // leaves SetUp and the test body is skipped, but TearDown still runs and needs them.
        m_savedZone = icu::defaultTimeZoneId();
        m_savedLocale = QLocale();
        ASSERT_TRUE(icu::setDefaultTimeZone(u"Europe/Berlin"));
        QLocale::setDefault(english);
    }

    // The zone and the locale are process-wide defaults, so without this step later tests in the
    // same program would run in Berlin with whatever locale was set last.
    void TearDown() override
    {
        icu::setDefaultTimeZone(m_savedZone);
        QLocale::setDefault(m_savedLocale);
    }

private:
    QString m_savedZone;
    QLocale m_savedLocale;
};

} // namespace

// A row without an expected date means that the text must be refused, not guessed at: impossible
// days, missing seconds or zones, and unpadded numeric forms all give no value.
TEST_F(MetadataDatesTest, ParsesTheAcceptedFormsInOrder)
{
    struct Row {
        const char* name;
        QString text;
        // Language of the paper. It settles the order of slashed dates: "01/06/2026" is 1 June in
        // French and Spanish, while English reads the month first.
        QLocale locale;
        // Set as the default locale for the row. Its written forms are accepted too, so "1. Juni
        // 2026" is read in an English paper under a German default, but it does not change the
        // slashed order of an English paper.
        QLocale defaultLocale;
        std::optional<Date> expected;
    };
    // 2026-06-01 at local midnight in Berlin (summer time, UTC+2).
    const Date juneFirst = utc(2026, 5, 31, 22);
    // An offset is subtracted to reach UTC: 12:00+02:00 and 05:30-04:30 are both 10:00. Bare dates
    // start at local midnight, which is 22:00 UTC of the day before in summer and 23:00 in winter,
    // when Berlin is one hour ahead.
    const Row rows[] = {
        {"internet date-time in UTC", u"2026-06-01T10:00:00Z"_s, english, english, utc(2026, 6, 1, 10)},
        {"offset with colon", u"2026-06-01T12:00:00+02:00"_s, english, english, utc(2026, 6, 1, 10)},
        {"offset without colon", u"2026-06-01T12:00:00+0200"_s, english, english, utc(2026, 6, 1, 10)},
        {"negative half-hour offset", u"2026-06-01T05:30:00-04:30"_s, english, english, utc(2026, 6, 1, 10)},
        {"offset crossing the year", u"2027-01-01T01:00:00+03:00"_s, english, english, utc(2026, 12, 31, 22)},
        {"surrounded by blanks and line breaks", u" \t2026-06-01T10:00:00Z\n"_s, english, english, utc(2026, 6, 1, 10)},
        {"date-time with fraction", u"2026-06-01T10:00:00.5Z"_s, english, english, std::nullopt},
        {"date-time without seconds", u"2026-06-01T10:00Z"_s, english, english, std::nullopt},
        {"date-time without zone", u"2026-06-01T10:00:00"_s, english, english, std::nullopt},
        {"date-time on a day that does not exist", u"2026-02-30T10:00:00Z"_s, english, english, std::nullopt},
        {"date-time with hour 24", u"2026-06-01T24:00:00Z"_s, english, english, std::nullopt},
        {"ISO date", u"2026-06-01"_s, english, english, juneFirst},
        {"ISO date in winter time", u"2026-01-15"_s, english, english, utc(2026, 1, 14, 23)},
        {"dotted day first", u"01.06.2026"_s, english, english, juneFirst},
        {"slashed month first", u"06/01/2026"_s, english, english, juneFirst},
        {"slashed year first", u"2026/06/01"_s, english, english, juneFirst},
        {"slashed day first in a French paper", u"01/06/2026"_s, french, english, juneFirst},
        {"slashed day first in a Spanish paper", u"01/06/2026"_s, spanish, english, juneFirst},
        {"slashed month first in an English paper under a French default", u"06/01/2026"_s, english, french, juneFirst},
        {"slashed day 13 in a French paper", u"13/06/2026"_s, french, english, utc(2026, 6, 12, 22)},
        {"slashed year first in a French paper", u"2026/06/01"_s, french, english, juneFirst},
        {"month 13", u"2026-13-01"_s, english, english, std::nullopt},
        {"February 30", u"2026-02-30"_s, english, english, std::nullopt},
        {"trailing letter", u"2026-06-01x"_s, english, english, std::nullopt},
        {"single-digit month and day", u"2026-6-1"_s, english, english, std::nullopt},
        {"unpadded day and month", u"1.6.2026"_s, german, german, std::nullopt},
        {"English long", u"June 1, 2026"_s, english, english, juneFirst},
        {"English medium", u"Jun 1, 2026"_s, english, english, juneFirst},
        {"English short", u"6/1/26"_s, english, english, juneFirst},
        {"English short with padded month and day", u"06/01/26"_s, english, english, juneFirst},
        {"German long", u"1. Juni 2026"_s, german, english, juneFirst},
        {"German short", u"01.06.26"_s, german, german, juneFirst},
        {"German long through the default locale", u"1. Juni 2026"_s, english, german, juneFirst},
        {"English long through the default locale", u"June 1, 2026"_s, german, english, juneFirst},
        {"German long in English only", u"1. Juni 2026"_s, english, english, std::nullopt},
        {"English long without comma", u"June 1 2026"_s, english, english, std::nullopt},
        {"a season", u"Summer 2026"_s, english, english, std::nullopt},
        {"blanks only", u" \n\t"_s, english, english, std::nullopt},
        {"empty", QString(), english, english, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must precede the parse, which reads the default locale. TearDown undoes the last of
        // these changes.
        QLocale::setDefault(row.defaultLocale);
        const std::optional<Date> parsed = parseMetadataDate(row.text, row.locale);
        // Fatal, because the comparison below dereferences both values. A mismatch ends the test,
        // so the rows after it are not tried.
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->unixSeconds(), row.expected->unixSeconds());
        }
    }
}

TEST_F(MetadataDatesTest, FormatsTheLongStyleAndTheISODateInTheCurrentZone)
{
    // 23:30 UTC on 31 May is already 1 June in Berlin.
    const Date date = utc(2026, 5, 31, 23, 30);
    EXPECT_EQ(formatMetadataDate(date, english), u"June 1, 2026"_s);
    EXPECT_EQ(formatMetadataDate(date, german), u"1. Juni 2026"_s);
    EXPECT_EQ(isoDateString(date), u"2026-06-01"_s);

    // A Persian or Arabic user still gets Western digits and a Gregorian year.
    for (const QLocale& locale : {QLocale(QLocale::Persian, QLocale::Iran), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // isoDateString takes no locale, so the default is changed to show that it has no
        // influence.
        QLocale::setDefault(locale);
        EXPECT_EQ(isoDateString(date), u"2026-06-01"_s);
    }
    // Years before 1000 keep four digits. (The calendar is Julian before 1582,
    // hence the 10th for the proleptic Gregorian 15th.)
    EXPECT_EQ(isoDateString(utc(987, 6, 15, 12)), u"0987-06-10"_s);
}

TEST_F(MetadataDatesTest, ISODateStringReadsBackAsTheSameDay)
{
    // In Berlin this is already 00:15 on 4 November. The ISO text therefore names the 4th, and
    // reading it back gives that day's midnight, 23:00 UTC on the 3rd: the day survives, the
    // quarter of an hour does not.
    const Date date = utc(2026, 11, 3, 23, 15);
    const std::optional<Date> parsed = parseMetadataDate(isoDateString(date), english);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->unixSeconds(), utc(2026, 11, 3, 23).unixSeconds());
}

// The label decides whether a value is treated as a date: the same "2026-06-01" is formatted under
// "Date" but not under "Version". Text that is no date, or that cannot be parsed, comes back with
// the blanks and line breaks around it removed, including the paragraph separator.
TEST_F(MetadataDatesTest, DisplayValueFormatsDatesAndShowsEverythingElseAsWritten)
{
    struct Row {
        const char* name;
        QString label;
        QString value;
        QLocale locale;
        QString expected;
    };
    const Row rows[] = {
        {"ISO date in English", u"Date"_s, u"2026-06-01"_s, english, u"June 1, 2026"_s},
        {"German label and German date", u"Datum"_s, u"\t1. Juni 2026\n"_s, german, u"1. Juni 2026"_s},
        {"date synonym", u"Published"_s, u"2026-06-01T10:00:00Z"_s, german, u"1. Juni 2026"_s},
        {"unparsable date is shown as written", u"Date"_s, u" Summer 2026\n"_s, english, u"Summer 2026"_s},
        {"empty date stays empty", u"Date"_s, QString(), english, QString()},
        {"blank date stays empty", u"Date"_s, u" \n "_s, english, QString()},
        {"other kinds are trimmed only", u"City"_s, u"  Berlin\n"_s, english, u"Berlin"_s},
        {"a date under another kind is not formatted", u"Version"_s, u"2026-06-01"_s, english, u"2026-06-01"_s},
        {"custom label", u"Trial registry"_s, u" NCT0000\u2029"_s, english, u"NCT0000"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's locale sets the language of the result, while the default stays English from
        // SetUp. "Published" with the German locale thus gives "1. Juni 2026".
        EXPECT_EQ(metadataDisplayValue(row.label, row.value, row.locale), row.expected);
    }
}
