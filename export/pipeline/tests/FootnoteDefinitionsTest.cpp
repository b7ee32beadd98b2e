/*
 * Checks that footnoteDefinitionsAsText puts a backslash before each line that would open a
 * footnote definition, so that it is shown as text.
 */
#include "export/pipeline/FootnoteDefinitions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(FootnoteDefinitionsTest, DefinitionLinesBecomeText)
{
    // Position decides: up to three blanks or quote markers may come before the label, while four
    // blanks make it code. Lines inside a fence stay as they are, and escaping resumes after the
    // fence closes, as [^2] shows. Link definitions and an empty label are not footnotes.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"definition", u"a[^1]\n\n[^1]: https://x.org"_s, u"a[^1]\n\n\\[^1]: https://x.org"_s},
        {"indented up to three spaces", u"   [^n]: Ibid."_s, u"   \\[^n]: Ibid."_s},
        {"in a quote", u"> > [^q]: x"_s, u"> > \\[^q]: x"_s},
        {"indented code", u"    [^1]: x"_s, u"    [^1]: x"_s},
        {"inside a fence", u"```\n[^1]: x\n```\n[^2]: y"_s, u"```\n[^1]: x\n```\n\\[^2]: y"_s},
        {"a reference mid-line", u"see [^1]: here"_s, u"see [^1]: here"_s},
        {"a link definition", u"[site]: https://x.org"_s, u"[site]: https://x.org"_s},
        {"no label", u"[^]: x"_s, u"[^]: x"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentExporter::footnoteDefinitionsAsText(c.text), c.expected) << c.name;
}
