/*
 * Checks the wording of relative times and word changes against tables of cases; a failing case
 * prints its input.
 */
#include "review/ReviewLabels.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

TEST(ReviewLabels, RelativeTimeSaysJustNowForUnderAMinuteAndCountsUnitsAfter)
{
    // A fixed `now` is passed in, so the result does not depend on the clock. Units are cut, not
    // rounded up: 3 * 3600 + 5 seconds is still "3 hr. ago".
    const Date now = Date::fromUnixSeconds(1'800'000'000);
    const struct {
        double secondsAgo;
        QString label;
    } cases[] = {
        {0, u"just now"_s},
        {30, u"just now"_s},
        {59.9, u"just now"_s},
        {-3600, u"just now"_s}, // a clock ahead of this one
        {60, u"1 min. ago"_s},
        {3 * 3600 + 5, u"3 hr. ago"_s},
        {86400, u"1 day ago"_s},
        {2 * 86400, u"2 days ago"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reviewLabels::relativeTimeLabel(now.addingSeconds(-c.secondsAgo), now), c.label) << c.secondsAgo;
}

TEST(ReviewLabels, WordDeltaCountsAgainstThePreviousVersionOrZero)
{
    // The label uses the minus sign U+2212, which a typed hyphen would not match. 1000 words after
    // 2234 give 1234 with no thousands separator, and a change of one word takes the singular.
    const QString minus(QChar(0x2212));
    const struct {
        qint64 words;
        std::optional<qint64> previous;
        QString label;
    } cases[] = {
        {250, std::nullopt, u"+250 words"_s},
        {0, std::nullopt, u"No text change"_s},
        {40, 40, u"No text change"_s},
        {41, 40, u"+1 word"_s},
        {39, 40, minus + u"1 word"_s},
        {1000, 2234, minus + u"1234 words"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reviewLabels::wordDeltaLabel(c.words, c.previous), c.label) << c.words;
}

} // namespace
} // namespace lumivarka
