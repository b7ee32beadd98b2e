// YAML 1.1 resolution of plain scalars, and the values of the typed ones.

#include "yaml/Resolve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivarka::yaml {
namespace {

// Each row goes through resolvePlain() alone, without a document around it, so quoting and
// indentation play no part. The rows that expect a string are mostly near misses of another type,
// and they guard against a rule that is too generous.
TEST(ResolveTest, PlainScalarsResolveByYaml11Rules)
{
    struct Case {
        const char* text;
        ScalarType type;
    };
    // Near misses show where a rule ends: "nULL" and "oN" mix their case, "09" has a digit that
    // octal lacks, "1:60" has a base 60 part above 59, "2024-5-1" has one-digit parts and
    // "2024-05-01T10:00" has no seconds.
    const Case cases[] = {
        {"", ScalarType::null},
        {"~", ScalarType::null},
        {"null", ScalarType::null},
        {"NULL", ScalarType::null},
        {"nULL", ScalarType::string},
        {"yes", ScalarType::boolean},
        {"No", ScalarType::boolean},
        {"ON", ScalarType::boolean},
        {"off", ScalarType::boolean},
        {"oN", ScalarType::string},
        {"y", ScalarType::string},
        {"0", ScalarType::integer},
        {"2024", ScalarType::integer},
        {"-17", ScalarType::integer},
        {"+1_000", ScalarType::integer},
        {"0b1010", ScalarType::integer},
        {"0o17", ScalarType::integer},
        {"017", ScalarType::integer},
        {"0x1F", ScalarType::integer},
        {"190:20:30", ScalarType::integer},
        {"123456", ScalarType::integer},
        {"09", ScalarType::string},
        {"0x", ScalarType::string},
        {"1:60", ScalarType::string},
        {"1.5", ScalarType::floating},
        {".5", ScalarType::floating},
        {"1.", ScalarType::floating},
        {"1e3", ScalarType::floating},
        {"333e33", ScalarType::floating},
        {"6.02e+23", ScalarType::floating},
        {".inf", ScalarType::floating},
        {"-.Inf", ScalarType::floating},
        {".NaN", ScalarType::floating},
        {"190:20:30.15", ScalarType::floating},
        {".", ScalarType::string},
        {"1e", ScalarType::string},
        {"e3", ScalarType::string},
        {"_1.5", ScalarType::string},
        {"2F6FDE", ScalarType::string},
        {"2024-05-01", ScalarType::timestamp},
        {"2024-05-01T10:00:00Z", ScalarType::timestamp},
        {"2001-12-14 21:59:43.10 -5", ScalarType::timestamp},
        {"2024-5-1", ScalarType::string},
        {"2024-05-01T10:00", ScalarType::string},
        {"#2f6fde", ScalarType::string},
        {"Inter", ScalarType::string},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolvePlain(c.text), c.type) << c.text;
}

TEST(ResolveTest, TypedScalarsGiveTheirValues)
{
    EXPECT_EQ(parseInteger("0b1010"), 10);
    // A leading zero means octal, with or without the "o": 1 * 8 + 7 = 15.
    EXPECT_EQ(parseInteger("017"), 15);
    EXPECT_EQ(parseInteger("0o17"), 15);
    EXPECT_EQ(parseInteger("-0x1F"), -31);
    // Colons separate base 60 places: 190 * 3600 + 20 * 60 + 30 = 685230.
    EXPECT_EQ(parseInteger("190:20:30"), 685230);
    EXPECT_EQ(parseInteger("1_000"), 1000);
    // The lowest 64-bit value has no positive counterpart, so reading the digits as a signed
    // number and negating it afterwards would fail here.
    EXPECT_EQ(parseInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseInteger("9223372036854775808"), std::nullopt) << "too large for 64 bits";
    EXPECT_EQ(parseInteger("abc"), std::nullopt);

    EXPECT_EQ(parseFloat("1e3"), 1000.0);
    EXPECT_EQ(parseFloat("-1_0.5"), -10.5);
    EXPECT_EQ(parseFloat("190:20:30.15"), 685230.15);
    EXPECT_EQ(parseFloat("-.inf"), -INFINITY);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*parseFloat(".nan")));
    // Unlike an integer that is too large, a float that overflows still gives a value, infinity.
    EXPECT_EQ(parseFloat("1e999"), INFINITY);

    EXPECT_EQ(parseBoolean("Yes"), true);
    EXPECT_EQ(parseBoolean("OFF"), false);
}

TEST(ResolveTest, OnlyTextsThatResolveAsStringsReadBackPlain)
{
    // Written without quotes, each of these would come back as null, a boolean or a number; the
    // empty text resolves as null.
    for (const char* trap : {"yes", "no", "on", "null", "~", "1", "2024", "1e3", "0o17", ".inf", ""})
        EXPECT_FALSE(readsBackAsPlainString(trap)) << trap;
    // "yes please" passes because the whole text has to match a boolean word, not just its start.
    for (const char* text : {"Ocean blue", "primary", "#2F6FDE", "yes please"})
        EXPECT_TRUE(readsBackAsPlainString(text)) << text;
}

} // namespace
} // namespace lumivarka::yaml
