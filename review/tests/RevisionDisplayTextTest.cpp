#include "model/RevisionDiff.h"
#include "review/RevisionViewing.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// The comparison before a restore reads the elements of both versions as
// words: a changed citation, formula, equation, table or figure shows as a
// change, not as a gap.
TEST(RevisionDisplayText, ElementsReadAsTheirText)
{
    const QString markdown
        = u"# Flow\n\nAdvection [@smith2020] and $u_t + u u_x = 0$ agree, see [#tbl1] and [#fig1].\n\n"
          "<!-- lumivarka-id: eq1 -->\n```latex\n% caption: Burgers\nu_t = \\nu u_{xx}\n```\n\n"
          "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Runs -->\n| Grid | Error |\n|---|---|\n| 64 | 0.1 |\n\n"
          "<!-- lumivarka-id: fig1 -->\n![Shock front](media/shock.png)\n"_s;
    const QString text = RevisionViewing::displayText(markdown);
    EXPECT_FALSE(text.contains(QChar(0xFFFC)));
    for (const QString& expected : {u"Advection"_s, u"smith2020"_s, u"$u_t + u u_x = 0$ agree"_s, u"Table 1"_s,
             u"Figure 1"_s, u"u_t = \\nu u_{xx}"_s, u"Burgers"_s, u"Table 1: Runs"_s, u"Grid | Error"_s, u"64 | 0.1"_s,
             u"Figure 1: Shock front"_s})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(u"Advection  and"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"agree, see  and"_s)) << text.toStdString();

    // A formula changed between the versions is a change the comparison shows.
    const QString older = RevisionViewing::displayText(u"Advection and $u_t = 0$ agree.\n"_s);
    const QString newer = RevisionViewing::displayText(u"Advection and $u_t = 1$ agree.\n"_s);
    QString broughtBack;
    for (const RevisionDiffSegment& segment : RevisionDiff::segments(older, newer))
        if (segment.kind == RevisionDiffKind::broughtBack)
            broughtBack += segment.text;
    EXPECT_EQ(broughtBack, u"0$"_s);
}

} // namespace
} // namespace lumivarka
