/*
 * Checks the text shown for a length count: the number in the right unit, the limit if there is
 * one, and the unit's name, with digits grouped as the default locale does.
 */
#include "model/LengthCount.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The display follows the current locale; each test sets one and restores.
class LengthCountTest : public ::testing::Test {
protected:
    // Runs after a failed test too. m_saved took the default locale when the fixture was
    // constructed, before the test body could change it.
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST_F(LengthCountTest, CountTextAgainstOptionalLimitAndUnit)
{
    struct Case {
        const char* name;
        // Words first, then characters: {10, 64} shows 64 once characters are the unit.
        LengthCount count;
        std::optional<LengthLimit> limit;
        std::optional<LengthUnit> unit;
        QString expected;
    };
    using enum LengthUnit;
    // The chosen unit comes first, then the limit's, then words. The limit's number is never
    // converted, so 500 words with characters chosen reads "64 / 500 characters".
    const Case cases[] = {
        {"words without limit", {950, 5000}, std::nullopt, std::nullopt, u"950 words"_s},
        {"one word is singular", {1, 4}, std::nullopt, std::nullopt, u"1 word"_s},
        {"no words is plural", {0, 0}, std::nullopt, std::nullopt, u"0 words"_s},
        {"one character is singular", {1, 1}, std::nullopt, characters, u"1 character"_s},
        {"grouping from four digits", {12345, 70000}, std::nullopt, std::nullopt, u"12,345 words"_s},
        {"against a word limit", {950, 5000}, LengthLimit{999, words}, std::nullopt, u"950 / 999 words"_s},
        {"a limit always shows the plural", {1, 1}, LengthLimit{250, characters}, std::nullopt,
            u"1 / 250 characters"_s},
        {"the limit's unit is used without a chosen one", {10, 64}, LengthLimit{1500, characters}, std::nullopt,
            u"64 / 1,500 characters"_s},
        {"a chosen unit wins over the limit's; the value stays", {10, 64}, LengthLimit{500, words}, characters,
            u"64 / 500 characters"_s},
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countText(c.count, c.limit, c.unit), c.expected);
    }
}

TEST_F(LengthCountTest, CountTextUsesTheCurrentLocalesGrouping)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Only the grouping follows the German locale; the unit's name stays English.
    EXPECT_EQ(countText({12345, 0}, LengthLimit{20000, LengthUnit::words}), u"12.345 / 20.000 words"_s);
}
