/*
 * Checks how format codes are read and written and how numbers, passed in as text, are formatted.
 * Codes consist of a dot, digits and one of the suffixes f, % and e, and the number of decimals is
 * held between 0 and 6. Text that isn't a number comes back unchanged. The last test repeats a
 * sample under a German locale, going through ValueDisplay and ValueRef as well, because neither
 * the C library's nor Qt's locale may alter the result.
 */
#include "model/ValueFormat.h"
#include "model/ValueDisplay.h"
#include "model/ValueRef.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cstdio>
#include <string>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Stores the decimals as given, so that out-of-range counts such as 9 or -1 reach code() and
// format() and their own limits are tested.
constexpr ValueFormat decimalFormat(int decimals)
{
    return ValueFormat{.kind = ValueFormat::Kind::decimal, .decimals = decimals};
}
constexpr ValueFormat percent(int decimals)
{
    return ValueFormat{.kind = ValueFormat::Kind::percent, .decimals = decimals};
}
constexpr ValueFormat scientific(int decimals)
{
    return ValueFormat{.kind = ValueFormat::Kind::scientific, .decimals = decimals};
}

} // namespace

TEST(ValueFormatTest, Codes)
{
    struct Case {
        const char* code;
        std::optional<ValueFormat> expected;
    };
    // Counts above six are cut to six, and leading zeros don't matter. 9223372036854775807 is the
    // largest signed 64-bit number and is still cut to six, while one more no longer fits and the
    // code is refused. Signs, non-ASCII digits and surrounding spaces are refused too;
    // ValueDisplay::fromSerialized is the one that tolerates spaces around a code.
    const QList<Case> cases{
        {".2f", decimalFormat(2)},
        {".0%", percent(0)},
        {".3e", scientific(3)},
        {".9f", decimalFormat(6)},
        {".0002f", decimalFormat(2)},
        {".9223372036854775807e", scientific(6)},
        {".9223372036854775808e", std::nullopt},
        {".f", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {".2F", std::nullopt},
        {".2E", std::nullopt},
        {".2g", std::nullopt},
        {".-2f", std::nullopt},
        {".+2f", std::nullopt},
        {"2f", std::nullopt},
        {" .2f", std::nullopt},
        {".2 f", std::nullopt},
        {".٢f", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueFormat::fromCode(QString::fromUtf8(c.code)), c.expected) << c.code;

    EXPECT_EQ(decimalFormat(2).code(), u".2f"_s);
    // Writing applies the same limits: -3 becomes 0 and 40 becomes 6.
    EXPECT_EQ(percent(-3).code(), u".0%"_s);
    EXPECT_EQ(scientific(40).code(), u".6e"_s);
}

TEST(ValueFormatTest, FormattingFollowsPrintfInTheCLocale)
{
    struct Case {
        const char* name;
        ValueFormat format;
        QString value;
        QString expected;
    };
    // Exact ties go to the even digit, so 2.5 gives "2" and 2.25 gives "2.2". A negative count
    // must be raised to 0 first, since printf treats a negative precision as missing and would
    // write six places. Percent multiplies before rounding: 0.12345 is 12.345 and gives "12.3%".
    // The hexadecimal 0x1.8p1 is 1.5 times 2. Text that is no number keeps even its outer spaces,
    // and a leading line feed, unlike spaces and tabs, makes it one.
    const QList<Case> cases{
        {"decimal", decimalFormat(2), u"3.14159"_s, u"3.14"_s},
        {"decimal without places", decimalFormat(0), u"2.5"_s, u"2"_s},
        {"decimals clamped to six", decimalFormat(9), u"1"_s, u"1.000000"_s},
        {"negative decimals count as none", decimalFormat(-1), u"7.7"_s, u"8"_s},
        {"percent", percent(1), u"0.12345"_s, u"12.3%"_s},
        {"scientific", scientific(2), u"12345.678"_s, u"1.23e4"_s},
        {"small scientific", scientific(2), u"0.00001"_s, u"1.00e-5"_s},
        {"zero scientific", scientific(1), u"0"_s, u"0.0e0"_s},
        {"large", decimalFormat(1), u"1e20"_s, u"100000000000000000000.0"_s},
        {"trimmed of spaces and tabs", decimalFormat(1), u" \t2.25\t"_s, u"2.2"_s},
        {"hexadecimal float", decimalFormat(1), u"0x1.8p1"_s, u"3.0"_s},
        {"not a number", decimalFormat(2), u"n/a"_s, u"n/a"_s},
        {"comma decimal is not a number", decimalFormat(2), u" 1,5 "_s, u" 1,5 "_s},
        {"leading line feed", decimalFormat(2), u"\n1.5"_s, u"\n1.5"_s},
        {"trailing text", decimalFormat(2), u"1.5 kg"_s, u"1.5 kg"_s},
        {"empty", decimalFormat(2), u""_s, u""_s},
        {"infinity", decimalFormat(2), u"inf"_s, u"inf"_s},
        {"negative infinity", scientific(2), u"-Infinity"_s, u"-inf"_s},
        {"not-a-number value", decimalFormat(2), u"nan"_s, u"nan"_s},
        {"infinite percent", percent(1), u"inf"_s, u"inf%"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format.format(c.value), c.expected) << c.name;
}

TEST(ValueFormatTest, CompactExponents)
{
    struct Case {
        QString text;
        QString expected;
    };
    // The plus sign and leading zeros go, but one digit must remain, so "e+00" becomes "e0" and a
    // bare "e+" is completed to "e0". A minus sign stays even before zero. Text without an
    // exponent, "inf" included, is left alone.
    const QList<Case> cases{
        {u"1.23e+04"_s, u"1.23e4"_s},
        {u"1.00e-05"_s, u"1.00e-5"_s},
        {u"5.0e+00"_s, u"5.0e0"_s},
        {u"5E-0"_s, u"5e-0"_s},
        {u"2e+"_s, u"2e0"_s},
        {u"7.5e+100"_s, u"7.5e100"_s},
        {u"12.5"_s, u"12.5"_s},
        {u"inf"_s, u"inf"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueFormat::compactExponent(c.text), c.expected) << c.text.toStdString();
}

// A German user's locale must not leak into values shown in the paper.
TEST(ValueFormatTest, GermanLocaleChangesNoFormattedValue)
{
    const QLocale previousDefault;
    // Copied into a string because a later setlocale() call may overwrite the text it returned.
    const std::string previousNumeric = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The name of the locale is spelled differently between systems. A null result means that it
    // isn't installed and that the C locale is unchanged.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!german)
        german = std::setlocale(LC_ALL, "de_DE.utf8");
    if (german) {
        // The C library itself now writes a comma, so the check below means something.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
        EXPECT_STREQ(buffer, "1,50");
    } else {
        std::printf("de_DE.UTF-8 is not available; only the Qt default locale is German\n");
    }

    EXPECT_EQ(decimalFormat(2).format(u"1234.5"_s), u"1234.50"_s);
    // Under the German C locale strtod would take the comma for a decimal point; the text still
    // has to count as no number.
    EXPECT_EQ(decimalFormat(2).format(u"1234,5"_s), u"1234,5"_s);
    EXPECT_EQ(percent(1).format(u"0.5"_s), u"50.0%"_s);
    EXPECT_EQ(scientific(3).format(u"-12345.678"_s), u"-1.235e4"_s);

    ValueDisplay display;
    display.mode = ValueDisplay::Mode::all;
    display.formats.insert(u"mean"_s, decimalFormat(2));
    EXPECT_EQ(display.serialized(), uR"({"fmts":{"mean":".2f"},"mode":"all"})"_s);
    // The format code inside inline code is read under the German locale too, then used: 0.25
    // gives "25.0%".
    const std::optional<ValueRef> ref = ValueRef::fromInlineCode(u"{python} m ::.1%"_s);
    ASSERT_TRUE(ref);
    ASSERT_TRUE(ref->display.format);
    EXPECT_EQ(ref->display.format->format(u"0.25"_s), u"25.0%"_s);

    // Both locales belong to the whole process, so tests run after this one would otherwise see
    // German settings.
    std::setlocale(LC_ALL, previousNumeric.c_str());
    QLocale::setDefault(previousDefault);
}
