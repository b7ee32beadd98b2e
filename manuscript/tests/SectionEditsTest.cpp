/*
 * Checks the edits that rename, move, insert and append sections, which take the manuscript as
 * text and return the changed text, together with the line helpers for heading levels, blank runs
 * and block insertion. Sections are addressed by their ordinal in document order. An edit that is
 * refused and one that would change nothing both give nullopt, except for appending, which returns
 * a plain string. Most rows compare the complete text, so blank lines and the ending count as much
 * as the headings.
 */
#include "manuscript/ManuscriptLength.h"

#include "model/StructurePreset.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::ManuscriptLength;

namespace {

constexpr DocumentLanguage english = DocumentLanguage::english;

// A tidy manuscript: sections A (with A1 and A2) and B, one blank line
// between blocks, a final newline.
const QString tidy = u"# A\n\na text\n\n## A1\n\na1\n\n## A2\n\na2\n\n# B\n\nb text\n"_s;

} // namespace

TEST(SectionEditsTest, Rename)
{
    struct Case {
        const char* name;
        QString manuscript;
        // In the tidy text A is 0, A1 is 1, A2 is 2 and B is 3, so 4 is the first ordinal past the
        // end.
        int ordinal;
        QString title;
        std::optional<QString> expected;
    };
    // The heading line is rebuilt from its signs and the trimmed title, which drops indentation
    // and closing hashes. The number of signs is kept even beyond 3. Trimming comes before the
    // comparison, so " A1 " counts as the same title.
    const Case cases[] = {
        {"closing hashes and indentation go", u"Intro\n  ## Methods ##\ntext\n"_s, 0, u"  Materials\t"_s,
            u"Intro\n## Materials\ntext\n"_s},
        {"a deep heading keeps its signs", u"#### Deep"_s, 0, u"Deeper"_s, u"#### Deeper"_s},
        {"second section", tidy, 2, u"Second"_s,
            u"# A\n\na text\n\n## A1\n\na1\n\n## Second\n\na2\n\n# B\n\nb text\n"_s},
        {"only spaces", tidy, 0, u"   "_s, std::nullopt},
        {"same title", tidy, 1, u" A1 "_s, std::nullopt},
        {"ordinal past the end", tidy, 4, u"X"_s, std::nullopt},
        {"negative ordinal", tidy, -1, u"X"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renameSection(c.manuscript, c.ordinal, c.title, english), c.expected);
    }
}

TEST(SectionEditsTest, Move)
{
    struct Case {
        const char* name;
        QString manuscript;
        int ordinal;
        // The ordinal refers to the text before the move; nullopt means the end of the manuscript.
        std::optional<int> before;
        // The new level of the moved section, from 1 to 3. Its subsections shift by the same
        // difference and stop at 3: with A going from 1 to 3, A1 would reach 4 and becomes 3.
        int level;
        std::optional<QString> expected;
    };
    // A spans the ordinals 0 to 2, so moving it before 3 leaves it where it stands, and moving it
    // before 1 would put it inside itself. The blank lines at the very end, or a missing final
    // newline, belong to the text and not to the section that happens to be last: they stay at the
    // end whichever section ends up there.
    const Case cases[] = {
        {"to the end one level down: subsections follow", tidy, 0, std::nullopt, 2,
            u"# B\n\nb text\n\n## A\n\na text\n\n### A1\n\na1\n\n### A2\n\na2\n"_s},
        {"to the end at level 3: subsections clamp at 3", tidy, 0, std::nullopt, 3,
            u"# B\n\nb text\n\n### A\n\na text\n\n### A1\n\na1\n\n### A2\n\na2\n"_s},
        {"before an earlier section", tidy, 3, 0, 1,
            u"# B\n\nb text\n\n# A\n\na text\n\n## A1\n\na1\n\n## A2\n\na2\n"_s},
        {"swap two subsections", tidy, 2, 1, 2, u"# A\n\na text\n\n## A2\n\na2\n\n## A1\n\na1\n\n# B\n\nb text\n"_s},
        {"before itself changes only the level", tidy, 1, 1, 3,
            u"# A\n\na text\n\n### A1\n\na1\n\n## A2\n\na2\n\n# B\n\nb text\n"_s},
        {"before the section that already follows: unchanged", tidy, 0, 3, 1, std::nullopt},
        {"before itself at its own level: unchanged", tidy, 2, 2, 2, std::nullopt},
        {"into its own subsection", tidy, 0, 1, 1, std::nullopt},
        {"level 0", tidy, 0, std::nullopt, 0, std::nullopt},
        {"level 4", tidy, 0, std::nullopt, 4, std::nullopt},
        {"no such section", tidy, 4, std::nullopt, 1, std::nullopt},
        {"no such target", tidy, 0, 7, 1, std::nullopt},
        {"blank runs collapse outside fences only", u"# A\n\n```\nx\n\n\ny\n```\n\n\n# B\nb\n"_s, 1, 0, 1,
            u"# B\nb\n\n# A\n\n```\nx\n\n\ny\n```\n"_s},
        {"the text's own ending stays at its end", u"# A\na\n# B\nb\n\n\n"_s, 1, 0, 1, u"# B\nb\n\n# A\na\n\n\n"_s},
        {"without a final newline", u"# A\na\n# B\nb"_s, 0, std::nullopt, 1, u"# B\nb\n\n# A\na"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveSection(c.manuscript, c.ordinal, c.before, c.level, english), c.expected);
    }
}

TEST(SectionEditsTest, Insert)
{
    struct Case {
        const char* name;
        QString manuscript;
        // The new heading goes behind the whole range of this section, subsections included: after
        // 0 in the tidy text means after A2 and before B. Without a value it is appended.
        std::optional<int> after;
        int level;
        QString title;
        std::optional<QString> expected;
    };
    // Blank lines are put around the new heading where none stand yet, and a text without a final
    // newline does not gain one. The level is taken as given and not fitted to the anchor, so a
    // level 3 heading may follow a level 2 section.
    const Case cases[] = {
        {"after the last section of a text without final newline", u"# A\ntext"_s, 0, 2, u"New"_s,
            u"# A\ntext\n\n## New"_s},
        {"after a section and its subsections", tidy, 0, 1, u"  Middle  "_s,
            u"# A\n\na text\n\n## A1\n\na1\n\n## A2\n\na2\n\n# Middle\n\n# B\n\nb text\n"_s},
        {"after a subsection, before its sibling", u"# A\n## A1\ntext\n## A2\n"_s, 1, 3, u"Deep"_s,
            u"# A\n## A1\ntext\n\n### Deep\n\n## A2\n"_s},
        {"without an anchor: appended", tidy, std::nullopt, 2, u"Tail"_s, tidy + u"\n## Tail\n"_s},
        {"empty title", tidy, 0, 1, u" \t"_s, std::nullopt},
        {"level 4", tidy, 0, 4, u"X"_s, std::nullopt},
        {"no such section", tidy, 4, 1, u"X"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insertSection(c.manuscript, c.after, c.level, c.title, english), c.expected);
    }
}

TEST(SectionEditsTest, AppendBlock)
{
    const QString caseReport = presetMarkdown(StructurePreset::caseReport, english);
    // Three blank lines stand at the end; one of them is expected to remain in front of the
    // appended block.
    const QString abstractOnly = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nSummary text.\n\n\n\n"_s;
    struct Case {
        const char* name;
        QString block;
        QString manuscript;
        QString expected;
    };
    // The ending follows the manuscript and not the block: "Body" has no final newline, so the
    // result has none although the block ends in one. An empty manuscript yields the block as it
    // is.
    const Case cases[] = {
        {"a preset into an empty paper", caseReport, u""_s, caseReport},
        {"after body text without final newline", u"## X\n"_s, u"Body"_s, u"Body\n\n## X"_s},
        {"after body text with blank lines at the end", u"## X\n"_s, u"Body\n\n\n\n"_s, u"Body\n\n## X\n"_s},
        {"after the last abstract when only abstracts stand", u"# Introduction\n"_s, abstractOnly,
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nSummary text.\n\n# Introduction\n"_s},
        {"blank lines inside a fence stay", u"# End\n"_s, u"```\na\n\n\nb\n```\n"_s,
            u"```\na\n\n\nb\n```\n\n# End\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appendBlock(c.block, c.manuscript, english), c.expected);
    }
}

TEST(SectionEditsTest, LineHelpers)
{
    struct ShiftCase {
        const char* name;
        QString line;
        int delta;
        QString expected;
    };
    // The shifted level is held between 1 and 3: 2 + 5 gives 3, 3 - 5 gives 1, and six signs come
    // down to three even with a shift of 0. Closing hashes stay here, unlike in a rename.
    const ShiftCase shifts[] = {
        {"down one", u"## Title ##"_s, 1, u"### Title ##"_s},
        {"clamped at 3", u"## Title"_s, 5, u"### Title"_s},
        {"clamped at 1, indentation dropped", u"   ### Title"_s, -5, u"# Title"_s},
        {"a deep heading comes up to 3", u"###### Six"_s, 0, u"### Six"_s},
    };
    for (const ShiftCase& c : shifts) {
        SCOPED_TRACE(c.name);
        QStringList lines{u"before"_s, c.line, u"after"_s};
        // Changes the list in place. The lines on both sides show that only the line at the given
        // index is touched.
        shiftHeadingLevel(lines, 1, c.delta);
        EXPECT_EQ(lines, (QStringList{u"before"_s, c.expected, u"after"_s}));
    }

    struct CollapseCase {
        const char* name;
        QStringList lines;
        // The first index that is no longer looked at; lines from here on are copied as they are.
        qsizetype upTo;
        QStringList expected;
    };
    // Of a blank run the first line survives unchanged, so a tab followed by a no-break space
    // leaves the tab. In the last row the two blanks below index 3 become one and the two after it
    // stay, which makes three.
    const CollapseCase collapses[] = {
        {"a leading blank stays once", {u""_s, u" "_s, u"a"_s}, 3, {u""_s, u"a"_s}},
        {"tabs and no-break spaces are blank", {u"a"_s, u"\t"_s, u"\u00A0"_s, u"b"_s}, 4, {u"a"_s, u"\t"_s, u"b"_s}},
        {"tilde fence keeps its blanks", {u"~~~"_s, u""_s, u""_s, u"~~~"_s, u""_s, u""_s}, 6,
            {u"~~~"_s, u""_s, u""_s, u"~~~"_s, u""_s}},
        {"lines from upTo on stay", {u"a"_s, u""_s, u""_s, u""_s, u""_s}, 3, {u"a"_s, u""_s, u""_s, u""_s}},
    };
    for (const CollapseCase& c : collapses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collapseBlankLines(c.lines, c.upTo), c.expected);
    }

    struct InsertCase {
        const char* name;
        QStringList block;
        QStringList lines;
        qsizetype at;
        // Set when nothing follows the block: its own trailing blank lines are dropped and none is
        // added after it.
        bool atEnd;
        QStringList expected;
    };
    // A separating blank line is added only where neither side already has one, and none at the
    // very start of the list.
    const InsertCase inserts[] = {
        {"between two text lines", {u"x"_s}, {u"a"_s, u"b"_s}, 1, false, {u"a"_s, u""_s, u"x"_s, u""_s, u"b"_s}},
        {"after a blank line, block ending blank", {u"x"_s, u""_s}, {u""_s, u"b"_s}, 1, false,
            {u""_s, u"x"_s, u""_s, u"b"_s}},
        {"at the end: trailing blanks of the block go", {u"x"_s, u""_s, u" "_s}, {u"a"_s}, 1, true,
            {u"a"_s, u""_s, u"x"_s}},
        {"at the start", {u"x"_s}, {u"a"_s}, 0, false, {u"x"_s, u""_s, u"a"_s}},
    };
    for (const InsertCase& c : inserts) {
        SCOPED_TRACE(c.name);
        // Inserting changes the list in place, so each row works on a copy of its constant lines.
        QStringList lines = c.lines;
        insertBlock(c.block, lines, c.at, c.atEnd);
        EXPECT_EQ(lines, c.expected);
    }
}
