/*
 * Checks that enum cases convert to their stored texts and back, directly and as JSON strings.
 * Both tests use a local enum whose texts come from the EnumInfo specialization below.
 */
#include "platform/RawEnum.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

enum class Shade { light, dark, automatic };

} // namespace

// Must stand before the tests: specializing a template after its first implicit use for the same
// type is ill-formed.
template <>
struct lumivarka::EnumInfo<Shade> {
    static constexpr std::array table{
        EnumCase{Shade::light, u"light"},
        EnumCase{Shade::dark, u"dark"},
        EnumCase{Shade::automatic, u"auto"},
    };
};

TEST(PlatformRawEnum, RawTextsReadBackOnlyExactly)
{
    static_assert(allCases<Shade>() == std::array{Shade::light, Shade::dark, Shade::automatic});
    static_assert(caseIndex(Shade::automatic) == 2);
    for (const Shade shade : allCases<Shade>())
        EXPECT_EQ(enumFromRawValue<Shade>(rawValue(shade)), shade);
    EXPECT_EQ(rawValue(Shade::automatic), u"auto"_s);
    // The enumerator's own name is no raw text; this case is stored as "auto".
    EXPECT_EQ(enumFromRawValue<Shade>(u"automatic"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Shade>(u"Dark"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Shade>(u"dark "), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Shade>(u""), std::nullopt);
}

TEST(PlatformRawEnum, JsonFormIsTheRawText)
{
    EXPECT_EQ(enumToJson(Shade::dark), QJsonValue(u"dark"_s));
    EXPECT_EQ(enumFromJson<Shade>(QJsonValue(u"light"_s)), Shade::light);
    // Zero is the numeric value of light, yet only a JSON string can name a case.
    EXPECT_EQ(enumFromJson<Shade>(QJsonValue(0)), std::nullopt);
    EXPECT_EQ(enumFromJson<Shade>(QJsonValue(QJsonValue::Null)), std::nullopt);
}
