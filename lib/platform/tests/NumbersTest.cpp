/*
 * Checks that reading and writing numbers does not depend on the locale of the process. Tables of
 * inputs and expected results go through the floating-point parser and the three formatters, once
 * in the C locale and once in a locale with a decimal comma, which the fixture sets before each
 * test and undoes after it. Integer parsing has its own test without the fixture, aimed at signs
 * and the limits of the type.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Runs every case once in the C locale and once with the whole process in a
// locale whose decimal separator is a comma, where strtod and printf would
// read and write "1,5".
class Numbers : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Held as std::string so that the comparison below is by text and not by pointer.
        const std::string wanted = GetParam();
        if (wanted == "C") {
            std::setlocale(LC_ALL, "C");
            return;
        }
        // The same locale goes by different names on different systems. setlocale returns null for
        // a name that is not installed, and the loop moves on to the next.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                // A locale counts only once printf really writes "1,5" in it; a name alone does
                // not prove that its decimal separator is a comma.
                char probe[16];
                std::snprintf(probe, sizeof probe, "%.1f", 1.5);
                if (std::string(probe) == "1,5")
                    return;
            }
        }
        // A candidate may have been set and then have failed the probe, so the C locale is put
        // back before skipping.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// Supplies the suffix of each test's name, which GoogleTest limits to letters, digits and
// underscores.
std::string localeName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "C" ? "CLocale" : "CommaLocale";
}

} // namespace

// "comma" is not the name of a locale: SetUp takes any value other than "C" as the order to search
// for one.
INSTANTIATE_TEST_SUITE_P(Locales, Numbers, ::testing::Values("C", "comma"), localeName);

TEST_P(Numbers, ParseDoubleReadsWhatCLocaleStrtodReadsWhole)
{
    // An expected nullopt means that the text is refused as a whole, with no partial value: "1.5x"
    // does not read as 1.5. The row with the embedded NUL states its length, 3, because a reader
    // that stops at the NUL would see only "1" and accept it.
    const struct {
        const char* name;
        QString text;
        std::optional<double> expected;
    } rows[] = {
        {"decimal", u"1.5"_s, 1.5},
        {"negative", u"-0.25"_s, -0.25},
        {"plus sign", u"+3"_s, 3.0},
        {"leading point", u".5"_s, 0.5},
        {"trailing point", u"5."_s, 5.0},
        {"exponent", u"1e3"_s, 1000.0},
        {"upper-case exponent", u"2.5E-3"_s, 0.0025},
        {"hexadecimal float", u"0x1.8p1"_s, 3.0},
        {"hexadecimal integer", u"0X10"_s, 16.0},
        {"inf", u"inf"_s, inf},
        {"infinity in any case", u"-InFiNiTy"_s, -inf},
        {"overflow is infinity", u"1e400"_s, inf},
        {"underflow is zero", u"1e-400"_s, 0.0},
        {"shortest decimal of 0.1", u"0.1"_s, 0.1},
        {"empty", QString(), std::nullopt},
        {"leading space", u" 1"_s, std::nullopt},
        {"leading tab", u"\t1"_s, std::nullopt},
        {"leading line feed", u"\n1"_s, std::nullopt},
        {"trailing space", u"1 "_s, std::nullopt},
        {"decimal comma", u"1,5"_s, std::nullopt},
        {"grouping", u"1,000"_s, std::nullopt},
        {"trailing word", u"1.5x"_s, std::nullopt},
        {"word", u"n/a"_s, std::nullopt},
        {"sign alone", u"-"_s, std::nullopt},
        {"exponent without digits", u"1e"_s, std::nullopt},
        {"hex prefix alone", u"0x"_s, std::nullopt},
        {"Arabic-Indic digit", u"\u0661"_s, std::nullopt},
        {"full-width digit", u"\uFF11"_s, std::nullopt},
        {"embedded NUL", QString::fromUtf16(u"1\0002", 3), std::nullopt},
        {"no-break space first", u"\u00A01"_s, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(numbers::parseDouble(row.text), row.expected);
    }
    // NaN is unequal to itself, so these texts cannot stand in the table above, which compares
    // with ==.
    for (const QString& nan : {u"nan"_s, u"NaN"_s, u"-nan"_s, u"nan(123)"_s, u"NAN(abc_9)"_s}) {
        SCOPED_TRACE(nan.toStdString());
        const std::optional<double> value = numbers::parseDouble(nan);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(std::isnan(*value));
    }
}

TEST_P(Numbers, FormatFixedIsPrintfInTheCLocale)
{
    // 0.125 is exact in binary, so it is a true tie and goes to the even digit, 0.12; 2.675 is
    // stored slightly below its decimal text and so gives 2.67. printf treats a negative precision
    // as if none were given, which would print 2.7 as 2.700000, whereas here -3 decimals count as
    // 0 and give "3". The largest double has 309 digits, so the output can be far longer than
    // usual numbers suggest.
    const struct {
        const char* name;
        double value;
        int decimals;
        QString expected;
    } rows[] = {
        {"two decimals", 3.14159, 2, u"3.14"_s},
        {"exact half rounds to even", 0.125, 2, u"0.12"_s},
        {"binary value below the half", 2.675, 2, u"2.67"_s},
        {"half to even at zero decimals", 2.5, 0, u"2"_s},
        {"odd half up", 3.5, 0, u"4"_s},
        {"no grouping", 1234567.891, 1, u"1234567.9"_s},
        {"large", 1e21, 0, u"1000000000000000000000"_s},
        {"padding zeros", 1.0, 6, u"1.000000"_s},
        {"negative zero", -0.0, 1, u"-0.0"_s},
        {"negative rounds to zero", -0.04, 1, u"-0.0"_s},
        {"negative decimals count as zero", 2.7, -3, u"3"_s},
        {"infinity", inf, 2, u"inf"_s},
        {"negative infinity", -inf, 2, u"-inf"_s},
        {"nan", std::nan(""), 2, u"nan"_s},
        {"largest double", std::numeric_limits<double>::max(), 0,
            u"179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(numbers::formatFixed(row.value, row.decimals), row.expected);
    }
}

TEST_P(Numbers, FormatScientificIsPrintfInTheCLocale)
{
    // The exponent has at least two digits, as in "e+04", and grows to three where needed. With
    // one decimal 9.96 rounds to 10.0, which has to be written as 1.0e+01 and not 10.0e+00.
    const struct {
        const char* name;
        double value;
        int decimals;
        QString expected;
    } rows[] = {
        {"two decimals", 12345.678, 2, u"1.23e+04"_s},
        {"small", 0.00001, 2, u"1.00e-05"_s},
        {"zero", 0.0, 0, u"0e+00"_s},
        {"three-digit exponent", 1e-300, 3, u"1.000e-300"_s},
        {"negative", -7.0, 1, u"-7.0e+00"_s},
        {"rounding carries into the exponent", 9.96, 1, u"1.0e+01"_s},
        {"infinity", inf, 2, u"inf"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(numbers::formatScientific(row.value, row.decimals), row.expected);
    }
}

TEST_P(Numbers, FormatShortestReadsBackAsTheSameDouble)
{
    const struct {
        const char* name;
        double value;
        QString expected;
    } rows[] = {
        {"tenth", 0.1, u"0.1"_s},
        {"integer", 100.0, u"100"_s},
        {"sum with a tail", 0.1 + 0.2, u"0.30000000000000004"_s},
        {"date with fraction", 123456789.123456789, u"123456789.12345679"_s},
        {"large", 1e21, u"1e+21"_s},
        {"smallest subnormal", 5e-324, u"5e-324"_s},
        {"negative zero", -0.0, u"-0"_s},
        {"infinity", inf, u"inf"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The text is checked as well as the value read back, because -0.0 equals 0.0: only the
        // text "-0" shows that the sign was kept.
        const QString text = numbers::formatShortest(row.value);
        EXPECT_EQ(text, row.expected);
        EXPECT_EQ(numbers::parseDouble(text), row.value);
    }
}

// Runs once and sets no locale.
TEST(NumbersInteger, ReadsOnlyWholeDecimalIntegers)
{
    struct Row {
        const char* name;
        QStringView text;
        bool allowSign;
        std::optional<qint64> value;
    };
    // The smallest value has a magnitude one above the largest, so a reader that collects the
    // digits as a positive qint64 and negates at the end would refuse it. One step beyond either
    // limit must give nothing instead of wrapping around.
    const Row rows[] = {
        {"digits", u"1234", false, 1234},
        {"leading zeros", u"007", false, 7},
        {"empty", u"", false, std::nullopt},
        {"sign refused", u"-3", false, std::nullopt},
        {"minus", u"-3", true, -3},
        {"plus", u"+3", true, 3},
        {"sign alone", u"-", true, std::nullopt},
        {"space", u" 3", true, std::nullopt},
        {"trailing letter", u"3a", true, std::nullopt},
        {"non-ASCII digit", u"٣", true, std::nullopt},
        {"largest", u"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"smallest", u"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"one past the largest", u"9223372036854775808", true, std::nullopt},
        {"one past the smallest", u"-9223372036854775809", true, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(numbers::parseInteger(row.text, row.allowSign), row.value) << row.name;
}
