/*
 * Runs two text rewrites of the export over small manuscripts: removeCodeCells, which drops fenced
 * python and R cells, and resolveInlineValues, which puts captured values in place of inline spans
 * such as `{python} mean`. Both tests are tables of named cases that go through one function in a
 * loop, and the case name is printed when a comparison fails. The two tests share no state, so a
 * case can be added or moved freely.
 */
#include "export/pipeline/CodeCells.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

// A cell ends at a fence at least as long as its opening one, so the three backticks inside the
// four-backtick cell count as code. A cell with no closing fence runs to the end of the text, and
// the line break in front of it goes too, which leaves "A" alone.
TEST(CodeCellsTest, RemovesPythonAndRCellsOnly)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {"cell between paragraphs leaves one blank line", u"A\n\n```python\nx = 1\n```\n\nB"_s, u"A\n\nB"_s},
        {"four-backtick cell keeps going past three backticks", u"A\n````r\n```\nstill code\n````\nB"_s, u"A\nB"_s},
        {"closing fence may be indented", u"A\n```py\nx\n  \t```\nB"_s, u"A\nB"_s},
        {"unclosed cell takes the rest", u"A\n```python\nx\n\nB\nC"_s, u"A"_s},
        {"math and latex blocks stay", u"```math\nx^2\n```\n```latex\n\\x\n```"_s,
            u"```math\nx^2\n```\n```latex\n\\x\n```"_s},
        {"plain code block stays", u"```\ncode\n```"_s, u"```\ncode\n```"_s},
        {"no cells: text unchanged", u"A\n\n\n\nB"_s, u"A\n\nB"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExporter::removeCodeCells(c.text), c.expected) << c.name;
}

TEST(CodeCellsTest, WritesCapturedValues)
{
    // The keys are the language, a line feed and the name. The key "x ::" shows that a separator
    // with no format behind it stays in the name during the lookup.
    const QMap<QString, QString> values{
        {u"python\nmean"_s, u"3.14159"_s},
        {u"r\nstats"_s, u"ignored"_s},
        {u"python\nx ::"_s, u"odd"_s},
    };
    // Uses the same keys as the values. The field display takes "sd" from here and gives 2.5, not
    // the "ignored" stored for the same name above.
    const QMap<QString, QList<ComputeValueField>> fields{
        {u"r\nstats"_s, {ComputeValueField{u"n"_s, u"40"_s}, ComputeValueField{u"sd"_s, u"2.5"_s}}},
    };
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // A span that cannot be resolved has to come back exactly as written, backticks included; a
    // resolved one loses its backticks. The format .2f turns 3.14159 into 3.14.
    const QList<Case> cases{
        {"captured value", u"Mean `{python} mean` here."_s, u"Mean 3.14159 here."_s},
        {"alias looks up under the language's own name", u"`{py} mean`"_s, u"3.14159"_s},
        {"format spec applies", u"`{python} mean ::.2f`"_s, u"3.14"_s},
        {"field display", u"`{r} stats ::{\"mode\":\"field\",\"field\":\"sd\"}`"_s, u"2.5"_s},
        {"never captured stays as written", u"`{python} other`"_s, u"`{python} other`"_s},
        {"unknown language stays", u"`{julia} mean`"_s, u"`{julia} mean`"_s},
        {"plain code span stays", u"`mean`"_s, u"`mean`"_s},
        {"double backticks", u"``{python} mean``"_s, u"3.14159"_s},
        {"written without escaping", u"a `{python} x ::` b"_s, u"a odd b"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExporter::resolveInlineValues(c.text, values, fields), c.expected) << c.name;
}
