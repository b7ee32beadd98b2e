/*
 * Checks the rules that keep the caret and the selection sensible around block elements, on small
 * documents built from a pattern string. In a pattern F is a figure, C a code cell, T a table, A
 * an abstract and c an inline chip; each takes one character, as does a line feed, so positions
 * can be counted off the string. The table of cases covers the correction of a selection, and the
 * tests after it cover the lookups by position, the end of the leading abstracts, gap paragraphs
 * and attachment ranges.
 */
#include "editor/BlockElements.h"

#include "EditorTesting.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using editortest::documentFromPattern;

// One selection change: where the selection was, where it is about to go, whether a key moved it,
// and where it must end up. A range is a start and a length, so {3, 0} is a caret and {3, 1}
// selects the block at 3.
struct CorrectionCase {
    const char* name;
    QString pattern;
    std::optional<TextRange> previous;
    TextRange proposed;
    bool keyboard;
    TextRange expected;

    // GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const CorrectionCase& row, std::ostream* out) { *out << row.name; }
};

class SelectionCorrectionTest : public ::testing::TestWithParam<CorrectionCase> { };

TEST_P(SelectionCorrectionTest, MovesTheCaretOffBlocksOrSelectsThem)
{
    const CorrectionCase& c = GetParam();
    const auto document = documentFromPattern(c.pattern);
    EXPECT_EQ(correctedSelection(*document, c.previous, c.proposed, c.keyboard), c.expected);
}

// In "ab\nF\ncd" the caret proposed at 4 sits right after the figure: coming from 1 it goes on to
// 5, the start of "cd", and coming from 7 it goes back to 2, the end of "ab". In "ab\nC\nT\ncd"
// the blocks are at 3 and 5, and arrow keys select them one at a time before reaching text at 7.
// In the abstracts case the caret goes to 5 even though it came from behind, at 8.
INSTANTIATE_TEST_SUITE_P(Cases, SelectionCorrectionTest,
    ::testing::Values(
        // "ab\nF\ncd": the figure is at 3.
        CorrectionCase{"ClickAfterFigureMovingForward", u"ab\nF\ncd"_s, TextRange{1, 0}, {4, 0}, false, {5, 0}},
        CorrectionCase{"ClickAfterFigureMovingBackward", u"ab\nF\ncd"_s, TextRange{7, 0}, {4, 0}, false, {2, 0}},
        CorrectionCase{"CaretAwayFromBlocksStays", u"ab\nF\ncd"_s, TextRange{0, 0}, {1, 0}, false, {1, 0}},
        CorrectionCase{"SelectionsAreLeftAlone", u"ab\nF\ncd"_s, TextRange{0, 0}, {1, 4}, false, {1, 4}},
        CorrectionCase{"ArrowDownSelectsTheCodeCell", u"ab\nC\nT\ncd"_s, TextRange{2, 0}, {3, 0}, true, {3, 1}},
        CorrectionCase{"NextArrowSelectsTheTableUnderIt", u"ab\nC\nT\ncd"_s, TextRange{3, 1}, {4, 0}, true, {5, 1}},
        CorrectionCase{
            "NextArrowAfterTheLastBlockEntersText", u"ab\nC\nT\ncd"_s, TextRange{5, 1}, {6, 0}, true, {7, 0}},
        CorrectionCase{"ArrowUpSelectsTheBlockAbove", u"ab\nC\nT\ncd"_s, TextRange{7, 0}, {6, 0}, true, {5, 1}},
        CorrectionCase{
            "ClickIntoTheLeadingAbstractsGoesAfterThem", u"A\n\nA\nbody"_s, TextRange{8, 0}, {2, 0}, false, {5, 0}},
        CorrectionCase{"ChipsAreNoBlocks", u"acb"_s, TextRange{0, 0}, {1, 0}, false, {1, 0}}),
    [](const ::testing::TestParamInfo<CorrectionCase>& row) { return std::string(row.param.name); });

TEST(BlockElementsTest, BlockElementsAreTheFourElementKinds)
{
    const auto document = documentFromPattern(u"FCTAcx"_s);
    EXPECT_TRUE(blockAttachmentAt(*document, 0));
    EXPECT_TRUE(blockAttachmentAt(*document, 1));
    EXPECT_TRUE(blockAttachmentAt(*document, 2));
    EXPECT_TRUE(blockAttachmentAt(*document, 3));
    EXPECT_FALSE(blockAttachmentAt(*document, 4)) << "an inline chip";
    EXPECT_FALSE(blockAttachmentAt(*document, 5));
    // Positions before the text and at its very end must answer with nothing.
    EXPECT_FALSE(blockAttachmentAt(*document, -1));
    EXPECT_FALSE(blockAttachmentAt(*document, 6));
    // A block counts as selected when the range covers just its one character; two blocks
    // together, or a chip alone, do not.
    EXPECT_NE(selectedBlockAttachment(*document, {1, 1}), nullptr);
    EXPECT_EQ(selectedBlockAttachment(*document, {1, 2}), nullptr);
    EXPECT_EQ(selectedBlockAttachment(*document, {4, 1}), nullptr);
}

TEST(BlockElementsTest, LeadingAbstractsEndAfterTheLastOneBeforeOtherText)
{
    // The end includes the line feed after the last leading abstract: abstracts at 0 and 2 give 4.
    // Empty paragraphs between abstracts are passed over, but those after the last one are not, so
    // "A\n\nbody\nA" gives 2. With no line feed to include, "A" gives 1.
    EXPECT_EQ(abstractBlockEnd(*documentFromPattern(u"A\nA\nbody"_s)), 4);
    EXPECT_EQ(abstractBlockEnd(*documentFromPattern(u"A\n\n\nA\nbody"_s)), 6);
    EXPECT_EQ(abstractBlockEnd(*documentFromPattern(u"A\n\nbody\nA"_s)), 2);
    EXPECT_EQ(abstractBlockEnd(*documentFromPattern(u"A"_s)), 1);
    EXPECT_FALSE(abstractBlockEnd(*documentFromPattern(u"x\nA"_s)).has_value());
}

TEST(BlockElementsTest, GapParagraphsAreWantedOnlyBetweenAdjacentBlocks)
{
    const auto document = documentFromPattern(u"F\nT\nab\nC"_s);
    EXPECT_TRUE(needsGapParagraph(*document, 0)) << "a block that starts the text";
    EXPECT_TRUE(needsGapParagraph(*document, 2)) << "one line feed after a block";
    EXPECT_FALSE(needsGapParagraph(*document, 7)) << "after a text paragraph";
    EXPECT_FALSE(needsGapParagraph(*document, 5)) << "no block there";
    EXPECT_FALSE(needsGapParagraph(*documentFromPattern(u"A\nA"_s), 2)) << "inside the leading abstracts";

    // The empty paragraph at 2, between the figure and the table at 3, is the gap; once it holds a
    // character it is ordinary text.
    const auto withGap = documentFromPattern(u"F\n\nT"_s);
    EXPECT_TRUE(isTransientGap(*withGap, 2));
    EXPECT_FALSE(isTransientGap(*documentFromPattern(u"F\nx\nT"_s), 3)) << "typed into";
    EXPECT_TRUE(isTransientGap(*documentFromPattern(u"\nF"_s), 0));
}

TEST(BlockElementsTest, AttachmentRangesListEveryAttachmentCharacterInTheRange)
{
    const auto document = documentFromPattern(u"acb\nF"_s);
    // Chips count here as well as blocks: the chip is at 1 and the figure at 4. A range starting
    // past the end gives an empty list.
    EXPECT_EQ(attachmentRanges(*document, {0, 5}), (QList<TextRange>{{1, 1}, {4, 1}}));
    EXPECT_EQ(attachmentRanges(*document, {2, 100}), (QList<TextRange>{{4, 1}})) << "clipped to the text";
    EXPECT_TRUE(attachmentRanges(*document, {9, 3}).isEmpty());
}

} // namespace
} // namespace lumivarka
