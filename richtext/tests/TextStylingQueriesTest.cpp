/*
 * Checks the queries that turn a caret or selection in a QTextDocument into paragraph ranges,
 * paragraph kinds, list markers, insertion places and text fragments. The texts come either from
 * plainText, which gives bare characters without paragraph attributes, or from textOf, which reads
 * Markdown and so brings headings, lists, quotes and figures. Positions count list markers, their
 * tabs and line breaks as characters, and several rows ask about locations outside the text. The
 * last test measures fragmentsIn against Qt's own iteration over a block.
 */
#include "TextStylingTesting.h"
#include "richtext/ParagraphQueries.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using stylingtest::textOf;

namespace {

std::unique_ptr<QTextDocument> plainText(const QString& text)
{
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(text);
    return document;
}

} // namespace

TEST(TextStylingQueriesTest, ParagraphContentRangesOfSelections)
{
    // "ab\ncde\n\nf\n": paragraphs at 0 (2), 3 (3), 7 (lone line break), 8 (1),
    // and the empty last one at 10.
    const auto text = plainText(u"ab\ncde\n\nf\n"_s);
    struct Case {
        const char* name;
        int location;
        int length;
        QList<TextRange> expected;
    };
    // A selection is half open: from 0 to 3 it leaves out the paragraph that starts at 3, and the
    // whole text, 0 to 10, leaves out the empty paragraph at 10. A caret has no length and still
    // yields its own paragraph.
    const QList<Case> cases{
        {"caret", 4, 0, {{3, 3}}},
        {"caret at a paragraph start", 3, 0, {{3, 3}}},
        {"selection over two paragraphs", 1, 4, {{0, 2}, {3, 3}}},
        {"selection ending at a paragraph start leaves it out", 0, 3, {{0, 2}}},
        {"lone line break has no content", 5, 3, {{3, 3}, {7, 0}}},
        {"caret in the empty last paragraph", 10, 0, {{10, 0}}},
        {"location beyond the text", 40, 0, {{10, 0}}},
        {"whole text", 0, 10, {{0, 2}, {3, 3}, {7, 0}, {8, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paragraphContentRanges(*text, c.location, c.length), c.expected) << c.name;

    // An empty document yields no range at all, unlike a caret in an empty last paragraph, which
    // yields one of length 0.
    EXPECT_TRUE(paragraphContentRanges(*plainText(QString()), 0, 0).isEmpty());

    // Element paragraphs are left out.
    const auto withFigure = textOf(u"before\n\n![f](media/f.png)\n\nafter"_s);
    ASSERT_EQ(stylingtest::paragraphs(*withFigure), (QStringList{u"before"_s, u"[obj]"_s, u"after"_s}));
    EXPECT_EQ(paragraphContentRanges(*withFigure, 0, textLength(*withFigure)), (QList<TextRange>{{0, 6}, {9, 5}}));
}

TEST(TextStylingQueriesTest, CoveringRangeTakesInTheNeighbouringListItems)
{
    const auto text = textOf(u"intro\n\n- a\n- b\n- c\n\nafter"_s);
    ASSERT_EQ(stylingtest::paragraphs(*text),
        (QStringList{u"intro"_s, u"\u2022\\ta {ul}"_s, u"\u2022\\tb {ul}"_s, u"\u2022\\tc {ul}"_s, u"after"_s}));
    // intro 0-5, a 6-9, b 10-13, c 14-17, after 18-23
    struct Case {
        const char* name;
        int location;
        int length;
        TextRange expected;
    };
    // A caret in an item, or in body text beside the list, brings in all three items. The end of a
    // selection counts here: the one from 14 to 18 takes in "after", which starts at 18, whereas
    // paragraphContentRanges leaves such a paragraph out. The caret at 11 touches no body text, so
    // its range stops at the list's edges, 6 and 18.
    const QList<Case> cases{
        {"caret in the middle item", 11, 0, {6, 12}},
        {"caret in body text just before a list", 2, 0, {0, 18}},
        {"selection from the body into the list", 3, 5, {0, 18}},
        {"selection ending at the start of the body after the list", 14, 4, {6, 17}},
        {"caret in body text after a list", 20, 0, {6, 17}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paragraphRange(*text, c.location, c.length), c.expected) << c.name;
    EXPECT_EQ(paragraphRange(*plainText(QString()), 3, 2), (TextRange{0, 0}));

    // A lone line break ends the list on either side.
    auto broken = textOf(u"- a\n- b"_s);
    QTextCursor cursor(broken.get());
    cursor.setPosition(3);
    cursor.insertBlock(); // keeps the item's paragraph: an item without text
    ASSERT_EQ(textIn(*broken, TextRange{0, textLength(*broken)}), u"\u2022\ta\n\n\u2022\tb"_s);
    // The added break sits at 4, so the first item fills 0 to 3 and the second starts at 5. The
    // empty paragraph between them still has the list's format, yet neither range takes it in.
    EXPECT_EQ(paragraphRange(*broken, 5, 0), (TextRange{5, 3}));
    EXPECT_EQ(paragraphRange(*broken, 1, 0), (TextRange{0, 4}));
}

TEST(TextStylingQueriesTest, ParagraphKeysAtALocation)
{
    const auto text = textOf(u"## Head\n\n1. one\n2. two\n\n> quoted\n\n- dot"_s);
    // Head 0-4, "1.\tone" 5-11, "2.\ttwo" 12-18, quoted 19-25, "•\tdot" 26-30
    EXPECT_EQ(headingLevel(*text, 2), 2);
    EXPECT_EQ(headingLevel(*text, 6), std::nullopt);
    EXPECT_EQ(listKind(*text, 6), ListKind::ordered);
    EXPECT_EQ(listKind(*text, 100), ListKind::bullet) << "clamped to the last character";
    EXPECT_EQ(listKind(*text, 0), std::nullopt);
    EXPECT_TRUE(isQuote(*text, 20));
    EXPECT_FALSE(isQuote(*text, 13));

    // The answer depends on the paragraph before, not on the one asked about: the quote at 19
    // gives true because it follows the second item, the first item at 5 gives false because it
    // follows the heading, and at 0 nothing comes before.
    EXPECT_FALSE(previousParagraphIsOrderedList(*text, 0));
    EXPECT_FALSE(previousParagraphIsOrderedList(*text, 5));
    EXPECT_TRUE(previousParagraphIsOrderedList(*text, 12));
    EXPECT_TRUE(previousParagraphIsOrderedList(*text, 19));
    EXPECT_FALSE(previousParagraphIsOrderedList(*text, 26));

    // The end leaves out the line break: the first item fills 5 to 10 and its break is at 11.
    EXPECT_EQ(paragraphContentEnd(*text, 5), 11);
    EXPECT_EQ(paragraphContentEnd(*text, 28), 31);
    EXPECT_EQ(paragraphContentEnd(*text, 500), 31);

    const auto empty = plainText(QString());
    EXPECT_EQ(headingLevel(*empty, 0), std::nullopt);
    EXPECT_EQ(listKind(*empty, 0), std::nullopt);
    EXPECT_FALSE(isQuote(*empty, 0));
    EXPECT_EQ(paragraphContentEnd(*empty, 0), std::nullopt);

    // Only the integers 1 and 2 are list kinds.
    for (const QVariant& value : {QVariant::fromValue<qint64>(0), QVariant::fromValue<qint64>(3), QVariant(u"2"_s)}) {
        auto odd = plainText(u"x"_s);
        QTextCursor cursor(odd.get());
        QTextBlockFormat format;
        // Writes the raw property, so that values outside ListKind or of another type reach
        // listKind. The string "2" must not pass for the number 2.
        format.setProperty(propertyID(TextAttribute::paperListKind), value);
        cursor.setBlockFormat(format);
        EXPECT_EQ(listKind(*odd, 0), std::nullopt) << value.toString().toStdString();
    }
}

TEST(TextStylingQueriesTest, ListMarkers)
{
    struct Case {
        const char* name;
        QString markdown;
        std::optional<int> markerEnd;
        std::optional<qint64> number;
    };
    const QList<Case> cases{
        {"bullet", u"- a"_s, 2, std::nullopt},
        {"ordered", u"7. a"_s, 3, 7},
        {"two digits", u"12. a"_s, 4, 12},
        {"no list", u"a\tb"_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.markdown);
        const TextRange paragraph{0, textLength(*text)};
        // The marker ends just after its tab, at 3 for "7." and a tab. A tab alone decides
        // nothing: "a", tab, "b" has one but is no list item, and value_or(0) then makes an empty
        // range, which has no number.
        const std::optional<int> end = listMarkerEnd(*text, paragraph);
        EXPECT_EQ(end, c.markerEnd) << c.name;
        EXPECT_EQ(orderedListMarkerNumber(*text, TextRange{0, end.value_or(0)}), c.number) << c.name;
    }

    // Marker texts as the user may have edited them.
    struct Marker {
        const char* name;
        QString marker;
        std::optional<qint64> number;
    };
    const QList<Marker> markers{
        {"with a sign", u"+3.\t"_s, 3},
        {"negative", u"-2.\t"_s, -2},
        {"no full stop", u"4\t"_s, 4},
        {"only one full stop dropped", u"4..\t"_s, std::nullopt},
        {"letters", u"a.\t"_s, std::nullopt},
        {"only a full stop", u".\t"_s, std::nullopt},
        {"only the tab", u"\t"_s, std::nullopt},
    };
    for (const Marker& c : markers) {
        // This document has no list format, so the number comes from the characters of the range
        // alone, and the x lies outside it. At most one full stop is dropped: "4.." leaves "4.",
        // which is no number.
        const auto text = plainText(c.marker + u"x"_s);
        EXPECT_EQ(orderedListMarkerNumber(*text, TextRange{0, int(c.marker.size())}), c.number) << c.name;
    }
    const auto text = textOf(u"1. a"_s);
    EXPECT_EQ(listMarkerEnd(*text, TextRange{0, 0}), std::nullopt) << "an empty paragraph";
}

TEST(TextStylingQueriesTest, BlockInsertionSnapsToParagraphBoundaries)
{
    const auto text = textOf(u"## Head\n\nbody text\n\n- item"_s);
    // Head 0-4 (line break at 4), body 5-14 (line break at 14), "•\titem" 15-20
    struct Case {
        const char* name;
        int location;
        int boundary;
        int insertion;
    };
    // Headings and list items are not split: 2 goes to 5, behind the heading, and 17 to 21. Body
    // text may be split, so 8 stays 8, but its end at 14 moves past the break to 15. The boundary
    // is the next paragraph start or the end of the text, unless the location already is one.
    const QList<Case> cases{
        {"heading, after its start", 2, 5, 5},
        {"heading start", 0, 0, 0},
        {"inside body text", 8, 15, 8},
        {"body start", 5, 5, 5},
        {"end of body text", 14, 15, 15},
        {"list item", 17, 21, 21},
        {"before the text", -4, 0, 0},
        {"at the end", 21, 21, 21},
        {"past the end", 40, 21, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paragraphBoundary(*text, c.location), c.boundary) << c.name;
        EXPECT_EQ(blockInsertionLocation(*text, c.location), c.insertion) << c.name;
    }
    const auto empty = plainText(QString());
    EXPECT_EQ(paragraphBoundary(*empty, 3), 0);
    EXPECT_EQ(blockInsertionLocation(*empty, 3), 0);
}

TEST(TextStylingQueriesTest, FragmentsOfARangeAreFoundFromEitherEndOfTheParagraph)
{
    // A first paragraph, then one of runs in alternating formats (lengths 1
    // to 5), then a last one: every range of the middle paragraph, some
    // reaching into its neighbours, gives the fragments Qt places there.
    auto document = plainText(u"lead\n\ntail"_s);
    QTextCursor cursor(document->findBlockByNumber(1));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    for (int run = 0; run < 9; ++run)
        cursor.insertText(QString(run % 5 + 1, QChar(u'a' + run)), run % 2 == 0 ? bold : plain);
    const QTextBlock block = document->findBlockByNumber(1);
    const int start = block.position();
    // Text typed into a run later is a piece of its own in Qt's store, of
    // the run's format: runs made of several pieces, at the start, inside
    // and at the end of the paragraph.
    const QTextCharFormat boldRun = bold;
    // Goes from the back to the front, so that an insertion leaves the smaller offsets valid. The
    // pieces have the format of a run they touch: offset 12 falls inside the fifth run, which is
    // bold and covers 10 to 14.
    for (const auto& [offset, format] : {std::pair{21, plain}, std::pair{12, boldRun}, std::pair{2, plain}}) {
        cursor.setPosition(start + offset);
        cursor.insertText(u"zz"_s, format);
    }
    // A block's length includes its separator, so this is the position of the paragraph's line
    // break.
    const int end = start + block.length() - 1;
    ASSERT_EQ(end - start, 1 + 2 + 3 + 4 + 5 + 1 + 2 + 3 + 4 + 6);

    for (int from = start - 2; from <= end + 1; ++from) {
        for (int to = from + 1; to <= end + 2; ++to) {
            QList<std::pair<int, int>> expected;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Both ranges are half open: the first fragment, one character at start, belongs
                // to the range from start to start + 1 but not to one that begins at start + 1.
                if (fragment.position() < to && fragment.position() + fragment.length() > from)
                    expected.append({fragment.position(), fragment.length()});
            }
            QList<std::pair<int, int>> found;
            for (const PlacedFragment& placed : fragmentsIn(block, from, to)) {
                found.append({placed.position, placed.fragment.length()});
                EXPECT_EQ(placed.fragment.position(), placed.position);
            }
            // The lists are compared in order, so the fragments must come in document order,
            // whichever end they were looked up from.
            EXPECT_EQ(found, expected) << "from " << from << " to " << to;
        }
        EXPECT_TRUE(fragmentsIn(block, from, from).empty()) << "empty at " << from;
    }
}
