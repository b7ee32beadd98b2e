/*
 * Pins down how Markdown headings, figures and tables are found in a paper's text and turned into
 * section numbers, a table of contents and lists of figures and tables. The functions are static
 * calls on DocumentExporter that take text and return text, so each test compares whole strings,
 * including the trailing spaces that make Markdown line breaks.
 */
#include "export/pipeline/SectionStructure.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(SectionStructureTest, HeadingLevels)
{
    // A heading needs one to six hashes at the very start of the line and then a space or tab;
    // bare hashes give no level.
    const QList<std::pair<QString, std::optional<int>>> cases{
        {u"# A"_s, 1},
        {u"###\tTab"_s, 3},
        {u"###### Six"_s, 6},
        {u"####### Seven"_s, std::nullopt},
        {u"#NoSpace"_s, std::nullopt},
        {u" # Indented"_s, std::nullopt},
        {u"##"_s, std::nullopt},
        {u"text"_s, std::nullopt},
    };
    for (const auto& [line, level] : cases)
        EXPECT_EQ(DocumentExporter::headingLevel(line), level) << line.toStdString();
}

TEST(SectionStructureTest, NumbersSections)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Counting starts at the shallowest level used, so ## A becomes 1 when no # heading exists. A
    // line of three backticks does not close a fence of four, so the second "# not" stays as it is
    // and B is still 2.
    const QList<Case> cases{
        {"levels 2 and 3 only", u"## A\n### a\n### b\n## B\n## C"_s, u"## 1 A\n### 1.1 a\n### 1.2 b\n## 2 B\n## 3 C"_s},
        {"skipped level counts as 1", u"# A\n# B\n### deep"_s, u"# 1 A\n# 2 B\n### 2.1.1 deep"_s},
        {"first sub-heading below a sequence starts at .1", u"# A\n## a\n# B\n## b"_s,
            u"# 1 A\n## 1.1 a\n# 2 B\n## 2.1 b"_s},
        {"headings in fences stay", u"# A\n~~~\n# not\n~~~\n````\n```\n# not\n````\n# B"_s,
            u"# 1 A\n~~~\n# not\n~~~\n````\n```\n# not\n````\n# 2 B"_s},
        {"indented and glued lines stay", u"  # no\n#no\n## Yes  "_s, u"  # no\n#no\n## 1 Yes"_s},
        {"no heading: unchanged", u"plain\n\ntext"_s, u"plain\n\ntext"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExporter::numberSections(c.text), c.expected) << c.name;
}

TEST(SectionStructureTest, TableOfContents)
{
    const QString body = u"## Intro *now*\n\n#   \n\n### Deep\n\n```\n# code\n```\n\n> ## Quoted"_s;
    // Bullets indent by the heading's own level, two spaces for level 2 and four for level 3. The
    // empty heading and the fenced one are left out, the quoted one is kept.
    EXPECT_EQ(DocumentExporter::tableOfContents(body, false, u"Contents"_s),
        u"## Contents\n  - Intro now\n    - Deep\n  - Quoted"_s);
    // Here the indent is relative to the shallowest entry: Intro has none, Deep gets one em space.
    EXPECT_EQ(DocumentExporter::tableOfContents(body, true, u"Inhalt"_s),
        u"## Inhalt\n\nIntro now  \n\u2003Deep  \nQuoted"_s);
    EXPECT_TRUE(DocumentExporter::tableOfContents(u"no headings"_s, true, u"C"_s).isEmpty());
}

TEST(SectionStructureTest, ListsFiguresAndTables)
{
    // An image counts as a figure only when it stands alone in its paragraph. Of two captions
    // before a table the later one wins, and it covers that table only, so the second table is
    // listed by number alone.
    const QString body = u"![First](a.png)\n\n"
                         u"Text then ![not a figure](b.png)\n\n"
                         u"  \n![](c.png)\n\n"
                         u"<!-- lumivarka-caption: One -->\n<!-- lumivarka-caption:  Two  -->\n\n"
                         u"| a |\n|---|\n| 1 |\n\n"
                         u"| b |\n|---|\n| 2 |\n\n"
                         u"- ![nested](d.png)\n"_s;
    DocumentLabels labels;
    labels.abbreviated = true;
    EXPECT_EQ(DocumentExporter::figureAndTableLists(body, labels),
        u"## Figures\n\nFig. 1\u2003First  \nFig. 2\n\n## Tables\n\nTab. 1\u2003Two  \nTab. 2"_s);
    EXPECT_TRUE(DocumentExporter::figureAndTableLists(u"just text"_s, labels).isEmpty());
}
