/*
 * Checks where a caret offset lands once the text around it has changed, given just the text
 * before and after. Each row is one change with the offset it must lead to.
 */
#include "document/OffsetThroughChange.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(OffsetThroughChangeTest, APlaceFollowsTheTextAroundIt)
{
    struct Case {
        const char* name;
        QString before;
        qsizetype offset;
        QString after;
        qsizetype expected;
    };
    // Offsets count scalars, so the emoji is one step although it takes two UTF-16 units. In the
    // first row "Remote words. " adds 14, and 4 becomes 18. An offset of 9 in "ab" is first held
    // to the end, 2, and the inserted x makes it 3.
    const QList<Case> cases{
        {"text inserted before", u"The copy."_s, 4, u"Remote words. The copy."_s, 18},
        {"text inserted after", u"The copy."_s, 4, u"The copy. Remote."_s, 4},
        {"text inserted right there goes after it", u"ab"_s, 1, u"aZZb"_s, 1},
        {"text deleted before", u"abcdef"_s, 5, u"def"_s, 2},
        {"inside a replaced stretch: its start", u"abcdef"_s, 3, u"abXf"_s, 2},
        {"scalars, not UTF-16", u"\U0001F600ab"_s, 2, u"x\U0001F600ab"_s, 3},
        {"past the end", u"ab"_s, 9, u"xab"_s, 3},
        // Two writers at one paragraph's end: the other's word comes after
        // the writer's own, however its letters repeat the writer's.
        {"another word after the caret at a paragraph end", u"Ends. ar4\n\nNext"_s, 9, u"Ends. ar4 br4\n\nNext"_s, 9},
        {"another word after the caret at the text's end", u"Ends ar4"_s, 8, u"Ends ar4 br4"_s, 8},
        {"another word before the caret", u"Ends ar4"_s, 8, u"Ends br4 ar4"_s, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offsetThroughChange(c.before, c.after, c.offset), c.expected);
    }
}
