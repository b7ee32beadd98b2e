/*
 * Checks the lenient readers that pull strings, lists, objects, integer arrays and dates out of a
 * CSL-JSON record. Each table writes its values as JSON literals, record() wraps one under the key
 * "v", and the reader under test is called with that key. Values of an unusable shape give nothing
 * or an empty list.
 */
#include "model/CSLValues.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The value under "v" of a record written as {"v": <value>}.
QJsonObject record(const char* value)
{
    // A malformed literal in a table is reported here with its text; otherwise it would pass for a
    // record without "v" and could satisfy a row that expects nothing.
    const QJsonDocument document = QJsonDocument::fromJson("{\"v\": " + QByteArray(value) + "}");
    EXPECT_TRUE(document.isObject()) << value;
    return document.object();
}

} // namespace

namespace lumivarka {
// Stands in the type's own namespace because GoogleTest finds PrintTo() by argument-dependent
// lookup.
void PrintTo(const CSLDate& date, std::ostream* out)
{
    *out << "(" << date.year << ", \"" << date.text.toStdString() << "\")";
}
} // namespace lumivarka

TEST(CSLValuesTest, Strings)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so its row fails if integers are
    // read through a double. An array gives its first text that is not blank, passing over numbers
    // and objects.
    const struct {
        const char* name;
        const char* value;
        std::optional<QString> expected;
    } cases[] = {
        {"text trimmed", R"(" A title\n")", u"A title"_s},
        {"blank text", R"(" \t\n")", std::nullopt},
        {"array: first non-blank text", R"(["", "  Real title ", "Other"])", u"Real title"_s},
        {"array: non-texts skipped", R"([3, {"a": 1}, "Third"])", u"Third"_s},
        {"array of blanks", R"([" ", "\n"])", std::nullopt},
        {"integer", "12", u"12"_s},
        {"negative large integer", "-9007199254740993", u"-9007199254740993"_s},
        {"fraction", "12.5", u"12.5"_s},
        {"true", "true", u"1"_s},
        {"false", "false", u"0"_s},
        {"null", "null", std::nullopt},
        {"object", R"({"a": "b"})", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(cslString(u"v", record(test.value)), test.expected) << test.name;
    EXPECT_EQ(cslString(u"missing", record("1")), std::nullopt);
}

TEST(CSLValuesTest, ListsOfTextsAndObjects)
{
    // Lists are all or nothing: one element of another type empties the result, so ["a", 1] gives
    // no texts and an object beside a text gives no objects. A single text or object counts as a
    // list of one.
    const struct {
        const char* name;
        const char* value;
        QStringList strings;
        qsizetype objects;
    } cases[] = {
        {"texts untrimmed", R"([" a ", "b"])", {u" a "_s, u"b"_s}, 0},
        {"single text", R"("0-306-40615-2")", {u"0-306-40615-2"_s}, 0},
        {"text and number", R"(["a", 1])", {}, 0},
        {"objects", R"([{"family": "A"}, {"family": "B"}])", {}, 2},
        {"single object", R"({"family": "A"})", {}, 1},
        {"object and text", R"([{"family": "A"}, "B"])", {}, 0},
        {"empty array", "[]", {}, 0},
        {"number", "3", {}, 0},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(cslStrings(u"v", record(test.value)), test.strings) << test.name;
        EXPECT_EQ(cslObjects(u"v", record(test.value)).size(), test.objects) << test.name;
    }
    const QList<MetadataJSON> people = cslObjects(u"v", record(R"([{"family": "A"}, {"family": "B"}])"));
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[1].raw.value(u"family"_s).toString(), u"B"_s);

    const MetadataJSON event{QJsonObject{{u"name"_s, u"X"_s}}};
    EXPECT_EQ(cslObject(u"v", record(R"({"name": "X"})")), event);
    // The reader for one object does not unwrap an array, not even an array of one.
    EXPECT_EQ(cslObject(u"v", record(R"([{"name": "X"}])")), std::nullopt);
}

TEST(CSLValuesTest, IntegerArrays)
{
    using Lists = QList<QList<qint64>>;
    // Failures are handled on two levels. An unreadable element is skipped and its neighbours
    // stay, but an outer element that is no array voids the whole result, as in [[1], 2]. Blanks
    // around a number in a text may be spaces or tabs, not line breaks, so "\n5" is skipped. The
    // 64-bit limits are exact: 9223372036854775808 is one too large, while its negative is the
    // smallest value that fits.
    const struct {
        const char* name;
        const char* value;
        std::optional<Lists> expected;
    } cases[] = {
        {"numbers", "[[2021, 3, 7]]", Lists{{2021, 3, 7}}},
        {"fractions cut toward zero", "[[2021.9, -3.7]]", Lists{{2021, -3}}},
        {"texts with blanks", R"([[" 2021\t", "+3", "-4"]])", Lists{{2021, 3, -4}}},
        {"unreadable elements skipped", R"([[2020, "3rd", "", null, [1], {"a": 1}, " ", "\n5", 5]])", Lists{{2020, 5}}},
        {"booleans are numbers", "[[true, false]]", Lists{{1, 0}}},
        {"beyond 64 bits skipped", R"([[1e300, "9223372036854775808", "-9223372036854775808"]])",
            Lists{{std::numeric_limits<qint64>::min()}}},
        {"exact large integer", "[[9007199254740993]]", Lists{{9007199254740993}}},
        {"empty outer", "[]", Lists{}},
        {"empty inner", "[[], [1]]", Lists{{}, {1}}},
        {"outer holds a number", "[[1], 2]", std::nullopt},
        {"not an array", R"("2021")", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(cslIntegerArrays(u"v", record(test.value)), test.expected) << test.name;
}

TEST(CSLValuesTest, Dates)
{
    // With date parts the text is built from the numbers, the year padded to four digits, so 987
    // gives "0987"; without them the trimmed text is kept and only its start is read as the year,
    // so "12" stays "12". Unreadable parts are skipped before places are assigned, which moves the
    // 5 in [2020, "3rd", 5] into the month. In the last row the accent joins the 9 into one
    // character, so the first four characters are not all digits.
    const struct {
        const char* name;
        const char* value;
        std::optional<CSLDate> expected;
    } cases[] = {
        {"year, month and day", R"({"date-parts": [[2021, 3, 7]]})", CSLDate{2021, u"2021-03-07"_s}},
        {"year and month", R"({"date-parts": [[2021, 3]]})", CSLDate{2021, u"2021-03"_s}},
        {"at most three parts", R"({"date-parts": [[2021, 3, 7, 9]]})", CSLDate{2021, u"2021-03-07"_s}},
        {"range: first date only", R"({"date-parts": [[2021], [2022]]})", CSLDate{2021, u"2021"_s}},
        {"parts as texts", R"({"date-parts": [[" 2021 ", "3"]]})", CSLDate{2021, u"2021-03"_s}},
        {"early year padded", R"({"date-parts": [[987]]})", CSLDate{987, u"0987"_s}},
        {"unreadable part skipped", R"({"date-parts": [[2020, "3rd", 5]]})", CSLDate{2020, u"2020-05"_s}},
        {"empty inner list", R"({"date-parts": [[]]})", std::nullopt},
        {"empty parts", R"({"date-parts": []})", std::nullopt},
        {"object without parts", R"({"raw": "2019"})", std::nullopt},
        {"text with month", R"("2019-11")", CSLDate{2019, u"2019-11"_s}},
        {"text trimmed", R"(" 2019 spring ")", CSLDate{2019, u"2019 spring"_s}},
        {"text not starting with a year", R"("circa 2019")", std::nullopt},
        {"short text", R"("12")", CSLDate{12, u"12"_s}},
        {"number", "2019", CSLDate{2019, u"2019"_s}},
        {"array of texts", R"(["", "2018"])", CSLDate{2018, u"2018"_s}},
        {"four characters, not four code units", "\"2019\\u0301-11\"", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(cslDate(u"v", record(test.value)), test.expected) << test.name;
}
