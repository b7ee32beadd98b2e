/*
 * Checks which characters a mark covers after typing, deletion, further marks and merges. Each
 * test fills a text, marks ranges of it, edits around them and compares the spans read back with
 * exact positions. Spans are half-open and count positions in the text as it stands when read, so
 * edits before a mark shift it. The edge rules run from one table twice, with the typing after the
 * mark and concurrent with it, and both must agree.
 */
#include "crdt/Document.h"

#include <gtest/gtest.h>

using namespace lumivarka::crdt;

namespace {

struct Fixture {
    Document doc{ActorId::fromHex("01").value()};
    // Must stay declared after doc: members are initialised in declaration order, and this
    // initialiser already writes to the document.
    ObjId text = doc.putObject(root, "text", ObjType::Text).value();
};

std::vector<MarkSpan> marksOf(const Document& doc, const ObjId& text)
{
    return doc.marks(text).value();
}

MarkSpan span(const char* name, ScalarValue value, std::size_t start, std::size_t end)
{
    return {name, std::move(value), start, end};
}

// "0123456789" with bold over [3, 6) ("345"), then one character typed at an edge.
struct EdgeCase {
    // Becomes part of the test's name, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* name;
    Expand expand;
    std::size_t typeAt;
    // Positions after the typing, in a text of 11 characters.
    std::size_t expectedStart;
    std::size_t expectedEnd;
};

class MarkEdges : public ::testing::TestWithParam<EdgeCase> { };

TEST_P(MarkEdges, TypingAtAnEdgeFollowsTheExpansionRule)
{
    const EdgeCase& c = GetParam();
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "0123456789"));
    ASSERT_TRUE(f.doc.mark(f.text, 3, 6, "bold", true, c.expand));
    ASSERT_TRUE(f.doc.splice(f.text, c.typeAt, 0, "x"));
    EXPECT_EQ(marksOf(f.doc, f.text), (std::vector{span("bold", true, c.expectedStart, c.expectedEnd)}));
}

TEST_P(MarkEdges, ConcurrentTypingAtAnEdgeFollowsTheExpansionRule)
{
    const EdgeCase& c = GetParam();
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "0123456789"));
    Document other = f.doc.fork(ActorId::fromHex("02").value());
    ASSERT_TRUE(f.doc.mark(f.text, 3, 6, "bold", true, c.expand));
    // Typed in a copy that has not seen the mark, so whether "x" is bold is settled by the merge;
    // the result must be the one for typing after marking.
    ASSERT_TRUE(other.splice(f.text, c.typeAt, 0, "x"));
    ASSERT_TRUE(f.doc.merge(other));
    ASSERT_TRUE(other.merge(f.doc));
    const auto expected = std::vector{span("bold", true, c.expectedStart, c.expectedEnd)};
    EXPECT_EQ(marksOf(f.doc, f.text), expected);
    EXPECT_EQ(marksOf(other, f.text), expected);
}

// Typing at 3 pushes the end to 7 under each rule, and the start stays 3 if the mark expands
// before, else moves to 4. Typing at 6 leaves the start at 3, and the end becomes 7 if the mark
// expands after, else stays 6.
INSTANTIATE_TEST_SUITE_P(Rules, MarkEdges,
    ::testing::Values(EdgeCase{"NoneAtStart", Expand::None, 3, 4, 7}, EdgeCase{"NoneAtEnd", Expand::None, 6, 3, 6},
        EdgeCase{"BeforeAtStart", Expand::Before, 3, 3, 7}, EdgeCase{"BeforeAtEnd", Expand::Before, 6, 3, 6},
        EdgeCase{"AfterAtStart", Expand::After, 3, 4, 7}, EdgeCase{"AfterAtEnd", Expand::After, 6, 3, 7},
        EdgeCase{"BothAtStart", Expand::Both, 3, 3, 7}, EdgeCase{"BothAtEnd", Expand::Both, 6, 3, 7},
        EdgeCase{"InsideGrowsWhateverTheRule", Expand::None, 4, 3, 7},
        EdgeCase{"FarOutsideNeverJoins", Expand::Both, 9, 3, 6}),
    [](const ::testing::TestParamInfo<EdgeCase>& row) { return std::string(row.param.name); });

TEST(CrdtMarks, ExpandingEdgesAtTheTextsEndsGrow)
{
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "abc"));
    ASSERT_TRUE(f.doc.mark(f.text, 0, 3, "em", std::string("x"), Expand::Both));
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "<"));
    // The text is "<abc" by now, so 4 is its end; "<abc>" is then covered whole, as [0, 5).
    ASSERT_TRUE(f.doc.splice(f.text, 4, 0, ">"));
    EXPECT_EQ(marksOf(f.doc, f.text), (std::vector{span("em", std::string("x"), 0, 5)}));
}

TEST(CrdtMarks, NullRemovesAndLaterMarksWin)
{
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "0123456789"));
    ASSERT_TRUE(f.doc.mark(f.text, 0, 10, "comment", std::string("c1"), Expand::None));
    ASSERT_TRUE(f.doc.mark(f.text, 2, 4, "comment", Null{}, Expand::None));
    ASSERT_TRUE(f.doc.mark(f.text, 6, 8, "comment", std::string("c2"), Expand::None));
    ASSERT_TRUE(f.doc.mark(f.text, 1, 3, "bold", true, Expand::After));
    // The first comment is left in three pieces, cut by the removal over [2, 4) and by the second
    // comment over [6, 8). Marks of another name do not cut it: bold overlaps both its first piece
    // and the removed stretch.
    EXPECT_EQ(marksOf(f.doc, f.text),
        (std::vector{span("comment", std::string("c1"), 0, 2), span("bold", true, 1, 3),
            span("comment", std::string("c1"), 4, 6), span("comment", std::string("c2"), 6, 8),
            span("comment", std::string("c1"), 8, 10)}));
}

TEST(CrdtMarks, SpansFollowDeletionsAndVanishWithTheirText)
{
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "0123456789"));
    ASSERT_TRUE(f.doc.mark(f.text, 3, 6, "bold", true, Expand::None));
    // Without "01" the marked "345" sits at [1, 4).
    ASSERT_TRUE(f.doc.splice(f.text, 0, 2, ""));
    EXPECT_EQ(marksOf(f.doc, f.text), (std::vector{span("bold", true, 1, 4)}));
    // Takes "23456" and with it the last marked character, so no empty span may be left behind.
    ASSERT_TRUE(f.doc.splice(f.text, 0, 5, ""));
    EXPECT_TRUE(marksOf(f.doc, f.text).empty());
}

TEST(CrdtMarks, EqualValuesFromSeparateMarksJoinIntoOneSpan)
{
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "0123456789"));
    ASSERT_TRUE(f.doc.mark(f.text, 0, 4, "bold", true, Expand::None));
    ASSERT_TRUE(f.doc.mark(f.text, 4, 8, "bold", true, Expand::None));
    // The marks meet at 4 without overlapping; a reader sees one span, not where one mark ended
    // and the next began.
    EXPECT_EQ(marksOf(f.doc, f.text), (std::vector{span("bold", true, 0, 8)}));
}

TEST(CrdtMarks, RefusesBadRanges)
{
    Fixture f;
    ASSERT_TRUE(f.doc.splice(f.text, 0, 0, "abc"));
    EXPECT_EQ(f.doc.mark(f.text, 2, 1, "b", true, Expand::None).error().code, ErrorCode::OutOfRange);
    EXPECT_EQ(f.doc.mark(f.text, 0, 4, "b", true, Expand::None).error().code, ErrorCode::OutOfRange);
    // The range is valid here; the empty name alone is refused, with a code of its own.
    EXPECT_EQ(f.doc.mark(f.text, 0, 1, "", true, Expand::None).error().code, ErrorCode::InvalidArgument);
    // An empty range is accepted, yet yields no span. The check after it also shows that the
    // refused marks left nothing.
    EXPECT_TRUE(f.doc.mark(f.text, 1, 1, "b", true, Expand::None));
    EXPECT_TRUE(marksOf(f.doc, f.text).empty());
}

} // namespace
