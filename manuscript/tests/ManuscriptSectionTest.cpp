/*
 * Checks how a manuscript is divided into numbered sections and how abstract texts are paired with
 * their summaries. Scanning is compared by whole section values, so ordinal, level, title, heading
 * line and range all have to agree. Lines are counted from 0 and a range excludes its end line.
 */
#include "manuscript/ManuscriptSection.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// ordinal, level, title, heading line, range
ManuscriptSection section(int ordinal, int level, const QString& title, qsizetype line, LineRange range)
{
    return ManuscriptSection{ordinal, level, title, line, range};
}

} // namespace

TEST(ManuscriptSectionTest, Scan)
{
    struct Case {
        const char* name;
        QString manuscript;
        QList<ManuscriptSection> expected;
    };
    const Case cases[] = {
        {"no headings", u"Just text.\n"_s, {}},
        {"ranges end at an equal or lower level", u"# A\n## B\ntext\n# C\n"_s,
            {section(0, 1, u"A"_s, 0, {0, 3}), section(1, 2, u"B"_s, 1, {1, 3}), section(2, 1, u"C"_s, 3, {3, 4})}},
        {"without a final newline the last line counts", u"# A\ntext"_s, {section(0, 1, u"A"_s, 0, {0, 2})}},
        {"levels compare uncapped", u"#### E\n##### F"_s,
            {section(0, 3, u"E"_s, 0, {0, 2}), section(1, 3, u"F"_s, 1, {1, 2})}},
        {"closing hashes go", u"## Methods ##"_s, {section(0, 2, u"Methods"_s, 0, {0, 1})}},
        {"a trailing sharp sign goes too", u"# C#"_s, {section(0, 1, u"C"_s, 0, {0, 1})}},
        {"no headings: no space, only signs, seven signs", u"#Title\n######\n####### Seven\n"_s, {}},
        {"tab after the signs, indentation, empty title", u"#\tTabbed\n    ## Indented  \n# #\n"_s,
            {section(0, 1, u"Tabbed"_s, 0, {0, 2}), section(1, 2, u"Indented"_s, 1, {1, 2}),
                section(2, 1, u""_s, 2, {2, 3})}},
        {"heading inside a backtick fence", u"```python\n# comment\n```\n# Real\n"_s,
            {section(0, 1, u"Real"_s, 3, {3, 4})}},
        {"four backticks are not closed by three", u"````\n```\n# Hidden\n````\n# Shown"_s,
            {section(0, 1, u"Shown"_s, 4, {4, 5})}},
        {"tilde fence", u"~~~\n# Hidden\n~~~\n## Shown\n"_s, {section(0, 2, u"Shown"_s, 3, {3, 4})}},
        {"abstract headings are no sections",
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nText.\n\n# Introduction\n\nBody.\n"_s,
            {section(0, 1, u"Introduction"_s, 5, {5, 8})}},
        {"a structured abstract's sub-heading ends it and is a section", u"# Abstract\nA.\n### Background\nB.\n"_s,
            {section(0, 3, u"Background"_s, 2, {2, 4})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ManuscriptSection::scan(c.manuscript, DocumentLanguage::english), c.expected);
    }
}

TEST(ManuscriptSectionTest, AttachTextsPairsSummariesWithScannedSections)
{
    const QString manuscript = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\n  First line.\nSecond line.\n\n\n"
                               u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\nKurz.\n"_s;
    // The scan yields summaries and section contents as two lists that attachTexts pairs by
    // position.
    const DocumentExporter::AbstractScan scan
        = DocumentExporter::scanAbstractSections(manuscript, DocumentLanguage::english);
    // The checks below index the first two entries, so the test has to stop here if they are
    // missing.
    ASSERT_EQ(scan.summaries.size(), 2);

    const QList<AbstractSectionSummary> attached = attachTexts(scan.summaries, scan.sections);
    // White space goes at both ends, here the indentation of the first line and the blank lines
    // after the second, while the line break inside stays.
    EXPECT_EQ(attached[0].text, u"First line.\nSecond line."_s);
    EXPECT_EQ(attached[1].text, u"Kurz."_s);
    // Attaching fills in the text and leaves the line range as it was.
    EXPECT_EQ(attached[1].lineRange, scan.summaries[1].lineRange);

    // Only as many pairs as the shorter list has.
    const QList<AbstractSectionSummary> partly = attachTexts(scan.summaries, scan.sections.first(1));
    EXPECT_EQ(partly[0].text, u"First line.\nSecond line."_s);
    // A summary without a partner stays in the list with an empty text.
    EXPECT_EQ(partly[1].text, u""_s);
}
