/*
 * Checks the text side of the outline's commands: a StructureOp and a Markdown string go in, and
 * the rewritten string or nullopt for a refusal comes out. Ordinals count sections from 0 in text
 * order and leave abstracts out. A second group scans the text before and after an edit to find
 * which section should be selected, and a third covers adding a ready block of headings.
 */
#include "inspector/outline/SectionOperations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

StructureOp rename(int ordinal, QString title)
{
    return {StructureOp::Rename{ordinal, std::move(title)}};
}
StructureOp setLevel(int ordinal, int level)
{
    return {StructureOp::SetLevel{ordinal, level}};
}
// The section goes in front of the one with ordinal before; nullopt means the end of the text.
StructureOp move(int ordinal, std::optional<int> before, int level)
{
    return {StructureOp::Move{ordinal, before, level}};
}
// The new heading goes below the whole block of after, subsections included; nullopt means the end
// of the text.
StructureOp insert(std::optional<int> after, int level, QString title)
{
    return {StructureOp::Insert{after, level, std::move(title)}};
}

// Ordinals: 0 Intro, 1 Methods, 2 Using C#, 3 Results. The title ending in a hash must not be read
// as having a closing run.
const QString sectionedPaper = u"# Intro\n\nA.\n\n# Methods\n\nB.\n\n## Using C#\n\nC.\n\n# Results\n\nD.\n"_s;

// nullopt stands both for an impossible edit and for one that would leave the text as it is, such
// as moving section 0 before section 1. A text with a heading the operations do not handle is
// refused as a whole, even when the edit concerns another section.
TEST(SectionOperations, EditsTheTextOrRefuses)
{
    // In the abstract row, ordinal 1 is Results because the abstract is not counted. The abstract
    // ends up first although it stood below Intro.
    const struct {
        const char* name;
        QString markdown;
        StructureOp op;
        std::optional<QString> result;
    } cases[] = {
        {"rename keeps the hash run and drops a closing run", sectionedPaper, rename(0, u"  Background "_s),
            u"# Background\n\nA.\n\n# Methods\n\nB.\n\n## Using C#\n\nC.\n\n# Results\n\nD.\n"_s},
        {"a heading ending in # is renamed like any other", sectionedPaper, rename(2, u"Using R"_s),
            u"# Intro\n\nA.\n\n# Methods\n\nB.\n\n## Using R\n\nC.\n\n# Results\n\nD.\n"_s},
        {"rename to the same title", sectionedPaper, rename(2, u"Using C#"_s), std::nullopt},
        {"rename to blanks", sectionedPaper, rename(0, u" \t"_s), std::nullopt},
        {"rename of a section that does not exist", sectionedPaper, rename(4, u"X"_s), std::nullopt},
        {"typographic reading of an apostrophe does not block edits", u"# Patients' characteristics\n\n# Next\n"_s,
            rename(1, u"Discussion"_s), u"# Patients' characteristics\n\n# Discussion\n"_s},
        {"demote shifts subsections along", sectionedPaper, setLevel(1, 2),
            u"# Intro\n\nA.\n\n## Methods\n\nB.\n\n### Using C#\n\nC.\n\n# Results\n\nD.\n"_s},
        {"promote below level 1", sectionedPaper, setLevel(0, 0), std::nullopt},
        {"a level change of zero", sectionedPaper, setLevel(0, 1), std::nullopt},
        {"move a section with its subsections to the end", sectionedPaper, move(1, std::nullopt, 1),
            u"# Intro\n\nA.\n\n# Results\n\nD.\n\n# Methods\n\nB.\n\n## Using C#\n\nC.\n"_s},
        // The text ends as it did: its final line break is the file's.
        {"move before an earlier section", sectionedPaper, move(3, 0, 1),
            u"# Results\n\nD.\n\n# Intro\n\nA.\n\n# Methods\n\nB.\n\n## Using C#\n\nC.\n"_s},
        {"move into its own subtree", sectionedPaper, move(1, 2, 1), std::nullopt},
        {"move to where it is", sectionedPaper, move(0, 1, 1), std::nullopt},
        {"insert after a section and its subsections", sectionedPaper, insert(1, 1, u"Analysis"_s),
            u"# Intro\n\nA.\n\n# Methods\n\nB.\n\n## Using C#\n\nC.\n\n# Analysis\n\n# Results\n\nD.\n"_s},
        {"insert at the end of a text without a final newline", u"# Intro\n\nA."_s, insert(0, 1, u"Next"_s),
            u"# Intro\n\nA.\n\n# Next"_s},
        {"a level-4 heading blocks every edit", u"# A\n\n#### Deep\n"_s, rename(0, u"B"_s), std::nullopt},
        {"a heading in a quote blocks every edit", u"# A\n\n> # Quoted\n"_s, rename(0, u"B"_s), std::nullopt},
        {"a setext heading blocks every edit", u"# A\n\nB\n-\n"_s, rename(0, u"C"_s), std::nullopt},
        {"abstracts stay on top after a move",
            u"# Intro\n\n<!-- lumivarka-abstract: en -->\n## Abstract\n\nSum.\n\n# Results\n"_s, move(1, 0, 1),
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nSum.\n\n# Results\n\n# Intro\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> result
            = SectionOperations::restructuredMarkdown(c.op, c.markdown, DocumentLanguage::english);
        EXPECT_EQ(result, c.result);
    }
}

// Targets are ordinals in the new text. Moving Methods and its subsection to the end gives Intro,
// Results, Methods, Using C#, so section 1 becomes 2. Inserting after block 1, which covers 1 and
// 2, makes the new heading 3.
TEST(SectionOperations, SelectionFollowsTheEditedSection)
{
    const struct {
        const char* name;
        StructureOp op;
        std::optional<int> target;
    } cases[] = {
        {"rename", rename(2, u"R"_s), 2},
        {"move down past one section", move(1, std::nullopt, 1), 2},
        {"move up", move(3, 0, 1), 0},
        {"insert after a block", insert(1, 1, u"Analysis"_s), 3},
        {"insert at the end", insert(std::nullopt, 1, u"End"_s), 4},
    };
    const auto before = ManuscriptSection::scan(sectionedPaper, DocumentLanguage::english);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> result
            = SectionOperations::restructuredMarkdown(c.op, sectionedPaper, DocumentLanguage::english);
        // Must stop the test on a refusal, because the result is dereferenced next.
        ASSERT_TRUE(result);
        const auto after = ManuscriptSection::scan(*result, DocumentLanguage::english);
        EXPECT_EQ(SectionOperations::selectionTarget(c.op, before, after), c.target);
    }
}

// The first argument is the block to add, the second the text it is added to.
TEST(SectionOperations, AppendingAStructureGoesBelowTheAbstract)
{
    const QString block = u"# Introduction\n\n# Methods\n"_s;
    EXPECT_EQ(SectionOperations::appendedStructure(block, u"## Abstract\n\nSum.\n"_s, DocumentLanguage::english),
        u"## Abstract\n\nSum.\n\n# Introduction\n\n# Methods\n"_s);
    // Uses the function's own output as the starting text, so that adding nothing to it really
    // leaves it equal.
    const QString full = *SectionOperations::appendedStructure(block, u""_s, DocumentLanguage::english);
    EXPECT_EQ(SectionOperations::appendedStructure(u""_s, full, DocumentLanguage::english), std::nullopt)
        << "an append that changes nothing is refused";
}

} // namespace
} // namespace lumivarka
