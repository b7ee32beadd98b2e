/*
 * Checks the exact text of integers and decimals formatted for given locales: separators,
 * grouping, rounding and digits. The locale comes in as a QLocale, and its language, script and
 * territory each have to reach the formatter, as the last test shows. Expected texts follow ICU's
 * locale data, down to the kind of space or apostrophe used.
 */
#include "platform/LocaleNumbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumivarka;
using namespace Qt::StringLiterals;

TEST(LocaleNumbers, IntegersGetTheLocalesGrouping)
{
    // Grouping varies in more than the separator: Spanish leaves 1234 whole but splits 12345, and
    // Hindi groups three digits and then pairs, so 1234567 becomes 12,34,567. The smallest qint64
    // has no positive counterpart in 64 bits, so formatting must not simply negate it.
    const struct {
        const char* name;
        QString locale;
        qint64 value;
        QString expected;
    } rows[] = {
        {"English", u"en_US"_s, 12345, u"12,345"_s},
        {"German", u"de_DE"_s, 12345, u"12.345"_s},
        {"French narrow no-break space", u"fr_FR"_s, 12345, u"12\u202F345"_s},
        {"Swiss German apostrophe", u"de_CH"_s, 1234567, u"1\u2019234\u2019567"_s},
        {"Spanish groups only from five digits", u"es_ES"_s, 1234, u"1234"_s},
        {"Spanish five digits", u"es_ES"_s, 12345, u"12.345"_s},
        {"Indian grouping", u"hi_IN"_s, 1234567, u"12,34,567"_s},
        {"negative", u"en_US"_s, -1234567, u"-1,234,567"_s},
        {"smallest", u"en_US"_s, std::numeric_limits<qint64>::min(), u"-9,223,372,036,854,775,808"_s},
        {"small needs no separator", u"de_DE"_s, 999, u"999"_s},
        {"C locale has no grouping", u"C"_s, 12345, u"12345"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(icu::formatInteger(row.value, QLocale(row.locale)), row.expected);
    }
}

TEST(LocaleNumbers, DecimalsRoundHalfEvenInTheLocalesForm)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // A tie goes to the even digit: 1.25 lies midway between 1.2 and 1.3 and gives 1.2, 2.5 gives
    // 2 and 3.5 gives 4. Digit limits are repaired, not refused: a minimum of 3 with a maximum of
    // 1 is treated as 3 and 3, so 1.23456 gives 1.235, and negative counts become 0, so 7.6 gives
    // 8.
    const struct {
        const char* name;
        double value;
        QLocale locale;
        int minDigits;
        int maxDigits;
        bool grouping;
        QString expected;
    } rows[] = {
        {"half to even, down", 1.25, english, 1, 1, true, u"1.2"_s},
        {"half to even, up", 1.35, english, 1, 1, true, u"1.4"_s},
        {"half of two to even", 2.5, english, 0, 0, true, u"2"_s},
        {"half of three to even", 3.5, english, 0, 0, true, u"4"_s},
        {"German comma and grouping", 1234.5, german, 2, 2, true, u"1.234,50"_s},
        {"German without grouping", 1234.5, german, 2, 2, false, u"1234,50"_s},
        {"trailing zeros beyond the minimum dropped", 1.5, english, 0, 3, true, u"1.5"_s},
        {"minimum pads", 2.0, english, 2, 4, true, u"2.00"_s},
        {"binary tail rounded away", 0.1 + 0.2, english, 0, 6, true, u"0.3"_s},
        {"maximum below minimum is raised", 1.23456, english, 3, 1, true, u"1.235"_s},
        {"negative digit counts clamp to zero", 7.6, english, -2, -1, true, u"8"_s},
        {"negative", -1234.567, english, 1, 1, true, u"-1,234.6"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(icu::formatDecimal(row.value, row.locale, row.minDigits, row.maxDigits, row.grouping), row.expected);
    }
}

TEST(LocaleNumbers, TerritoryAndScriptOfTheLocaleAreKept)
{
    // Portugal groups only from five digits, Brazil from four.
    EXPECT_EQ(icu::formatDecimal(1234.5, QLocale(u"pt_PT"_s), 1, 1, true), u"1234,5"_s);
    // Same language and value as the line above, so the territory alone accounts for the
    // separator.
    EXPECT_EQ(icu::formatDecimal(1234.5, QLocale(u"pt_BR"_s), 1, 1, true), u"1.234,5"_s);
    // Fula in Adlam script writes Adlam digits; QLocale::name() ("ff_GN") alone
    // would give the Latin-script locale.
    EXPECT_EQ(icu::formatInteger(5, QLocale(u"ff_Adlm_GN"_s)), u"\U0001E955"_s);
    // The counterpart in Latin script: language and territory are the same, so the digit depends
    // on the script alone.
    EXPECT_EQ(icu::formatInteger(5, QLocale(u"ff_Latn_GN"_s)), u"5"_s);
}
