/*
 * Checks the reordering that puts marked abstracts ahead of the body, and the helper that cuts
 * blank lines off the end of a list. Both depend on what counts as blank: spaces, tabs and
 * no-break spaces do, the separators U+2028 and U+2029 do not.
 */
#include "manuscript/AbstractsFirst.h"

#include "ManuscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::exporttest::abstractMarkerDE;
using lumivarka::exporttest::abstractMarkerEN;
using lumivarka::exporttest::lines;

namespace {

} // namespace

TEST(AbstractsFirstTest, MovesAbstractsAheadOfTheBody)
{
    struct Case {
        const char* name;
        QString manuscript;
        QString expected; // empty: unchanged
    };
    // In "body line first" the abstract sheds its two trailing blank lines and gets a single one
    // back as separator, then the body follows without a gap. The body keeps its own trailing
    // blank line, as the row after it shows. Several abstracts keep their order.
    const Case cases[] = {
        {"no abstracts", lines({u"Body"_s, u"# Introduction"_s, u"Text"_s}), {}},
        {"abstract already first", lines({abstractMarkerEN, u"## Abstract"_s, u"A."_s, u"# Intro"_s, u"Body"_s}), {}},
        {"blank lines before the abstract do not count",
            lines({u""_s, u"  "_s, abstractMarkerEN, u"## Abstract"_s, u"A."_s, u"# Intro"_s}), {}},
        {"tabs and no-break spaces are blank", lines({u"\t\u00A0"_s, abstractMarkerEN, u"## Abstract"_s, u"A."_s}), {}},
        {"body line first",
            lines({u"Body line"_s, abstractMarkerEN, u"## Abstract"_s, u"A text"_s, u""_s, u""_s, u"# Intro"_s,
                u"More"_s}),
            lines({abstractMarkerEN, u"## Abstract"_s, u"A text"_s, u""_s, u"Body line"_s, u"# Intro"_s, u"More"_s})},
        {"leading blank lines of the body go",
            lines({u"Body"_s, u""_s, abstractMarkerEN, u"# Abstract"_s, u"A."_s, u""_s}),
            lines({abstractMarkerEN, u"# Abstract"_s, u"A."_s, u""_s, u"Body"_s, u""_s})},
        // Without its marker it is a heading another tool put there.
        {"an unmarked abstract stays", lines({u"Intro [a][]"_s, u""_s, u"## Summary"_s, u"S."_s, u""_s, u"[a]: u"_s}),
            {}},
        {"body between two abstracts moves below both",
            lines({abstractMarkerEN, u"## Abstract"_s, u"E."_s, u"# Note"_s, u"N."_s, abstractMarkerDE,
                u"## Zusammenfassung"_s, u"D."_s, u""_s}),
            lines({abstractMarkerEN, u"## Abstract"_s, u"E."_s, abstractMarkerDE, u"## Zusammenfassung"_s, u"D."_s,
                u""_s, u"# Note"_s, u"N."_s})},
        {"a line break is not blank", lines({u"\u2028"_s, abstractMarkerEN, u"# Abstract"_s, u"A."_s}),
            lines({abstractMarkerEN, u"# Abstract"_s, u"A."_s, u""_s, u"\u2028"_s})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unchanged row is compared with its own input, character for character, so even blank
        // lines must survive.
        EXPECT_EQ(
            abstractsFirst(c.manuscript, DocumentLanguage::english), c.expected.isEmpty() ? c.manuscript : c.expected);
    }
}

TEST(AbstractsFirstTest, DroppingTrailingBlankLines)
{
    // Blank lines go from the end until the first line with content.
    EXPECT_EQ(droppingTrailingBlankLines({u"a"_s, u" "_s, u"\t"_s, u""_s}), QStringList{u"a"_s});
    // The separator at the end counts as content and shields the lines before it; the empty first
    // line is not touched.
    EXPECT_EQ(droppingTrailingBlankLines({u""_s, u"a"_s, u"\u2029"_s}), (QStringList{u""_s, u"a"_s, u"\u2029"_s}));
    // A list of nothing but blank lines becomes empty.
    EXPECT_EQ(droppingTrailingBlankLines({u" "_s, u""_s}), QStringList());
}
