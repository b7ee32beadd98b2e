/*
 * Checks the edits that move a paragraph block to another place in a QTextDocument. The planning
 * functions get the document and the block's range and return an optional BlockMoveEdit; the
 * document changes only when a test hands the edit's range and replacement to replaceCharacters.
 * The first test works on bare characters and the limits of a move. The others follow formats,
 * attached elements and list items, largely by comparing the moved text with a fresh reading of
 * the Markdown it should now equal.
 */
#include "TextStylingTesting.h"
#include "richtext/BlockMoves.h"
#include "richtext/FigureTextAttachment.h"

#include <gtest/gtest.h>

#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using stylingtest::paragraphs;
using stylingtest::readsLike;
using stylingtest::textOf;

namespace {

enum class Move { swapDown, swapUp, toBoundary, anywhere };

// Turns a table row into a call, so that one loop can drive all three planning functions. The
// swaps ignore destination; their last argument picks the direction, true for down.
std::optional<BlockMoveEdit> plan(const QTextDocument& text, Move move, TextRange block, int destination)
{
    switch (move) {
    case Move::swapDown:
        return swapParagraphBlock(text, block, true);
    case Move::swapUp:
        return swapParagraphBlock(text, block, false);
    case Move::toBoundary:
        return moveBlockToParagraphBoundary(text, block, destination);
    case Move::anywhere:
        return moveBlock(text, block, destination);
    }
    return std::nullopt;
}

} // namespace

TEST(TextStylingMovesTest, MovesOfPlainParagraphs)
{
    // "a\nbb\nccc": a at 0 (line break 1), bb at 2 (line break 4), ccc at 5.
    const QString start = u"a\nbb\nccc"_s;
    struct Case {
        const char* name;
        Move move;
        // Location and length, counting the line break that ends the paragraph: {0, 2} is "a" with
        // its break, while {5, 3} is "ccc" alone, because the last paragraph has none.
        TextRange block;
        // Counted in the text before the move: "a" with its break sent down to 5 lands at 3, since
        // the two characters it took away lay before the destination.
        int destination;
        QString result; // empty: no move
        int movedTo;
    };
    // A destination inside a paragraph splits it. At 3, between the two letters of "bb", the moved
    // "a" gives the paragraphs b, a, b, ccc, with the block at 2. At 1, the end of "a", the split
    // leaves an empty paragraph behind the moved "bb".
    const QList<Case> cases{
        {"swap the first paragraph down", Move::swapDown, {0, 2}, 0, u"bb\na\nccc"_s, 3},
        {"swap the middle paragraph up", Move::swapUp, {2, 3}, 0, u"bb\na\nccc"_s, 0},
        {"swap the last paragraph up: still no final line break", Move::swapUp, {5, 3}, 0, u"a\nccc\nbb"_s, 2},
        {"swap the middle paragraph down past the last", Move::swapDown, {2, 3}, 0, u"a\nccc\nbb"_s, 6},
        {"nothing above the first", Move::swapUp, {0, 2}, 0, QString(), 0},
        {"nothing below the last", Move::swapDown, {5, 3}, 0, QString(), 0},
        {"down to a paragraph start", Move::toBoundary, {0, 2}, 5, u"bb\na\nccc"_s, 3},
        {"down to the end", Move::toBoundary, {0, 2}, 8, u"bb\nccc\na"_s, 7},
        {"up with its line break", Move::toBoundary, {2, 3}, 0, u"bb\na\nccc"_s, 0},
        {"last paragraph up takes the line break before it", Move::toBoundary, {5, 3}, 0, u"ccc\na\nbb"_s, 0},
        {"last paragraph down is no move", Move::toBoundary, {5, 3}, 8, QString(), 0},
        {"destination inside the block", Move::toBoundary, {2, 3}, 3, QString(), 0},
        {"destination right after the block", Move::toBoundary, {2, 3}, 5, QString(), 0},
        {"destination beyond the text", Move::toBoundary, {0, 2}, 9, QString(), 0},
        {"down into the middle of a paragraph", Move::anywhere, {0, 2}, 3, u"b\na\nb\nccc"_s, 2},
        {"up into the middle of a paragraph", Move::anywhere, {5, 3}, 3, u"a\nb\nccc\nb"_s, 4},
        {"middle paragraph up into the first", Move::anywhere, {2, 3}, 1, u"a\nbb\n\nccc"_s, 2},
        {"to a paragraph start like the boundary move", Move::anywhere, {0, 2}, 5, u"bb\na\nccc"_s, 3},
        {"inside its own text", Move::anywhere, {5, 3}, 6, QString(), 0},
    };
    for (const Case& c : cases) {
        QTextDocument text;
        text.setPlainText(start);
        const std::optional<BlockMoveEdit> edit = plan(text, c.move, c.block, c.destination);
        if (c.result.isEmpty()) {
            EXPECT_FALSE(edit.has_value()) << c.name;
            continue;
        }
        // Fatal, because the edit is dereferenced below; a failure here leaves the later rows
        // unrun.
        ASSERT_TRUE(edit.has_value()) << c.name;
        EXPECT_EQ(text.toPlainText(), start) << c.name << ": planning changes nothing";
        replaceCharacters(text, edit->range, edit->replacement);
        EXPECT_EQ(text.toPlainText(), c.result) << c.name;
        EXPECT_EQ(edit->movedBlockLocation, c.movedTo) << c.name;
    }
}

TEST(TextStylingMovesTest, MovedParagraphsKeepTheirFormatsAndElements)
{
    // The heading takes 0 to 3 and its break 4, the figure is one object character at 5 with its
    // break at 6, and the item with its marker and tab fills 7 to 12.
    const auto text = textOf(u"## Head\n\n![f](media/f.png)\n\n- item"_s);
    ASSERT_EQ(paragraphs(*text), (QStringList{u"Head {h2}"_s, u"[obj]"_s, u"\u2022\\titem {ul}"_s}));
    const AttachmentRegistry* registry = AttachmentRegistry::find(text.get());
    ASSERT_NE(registry, nullptr);
    const auto figure = registry->attachmentAs<FigureTextAttachment>(attributesAt(*text, 5).character);
    ASSERT_NE(figure, nullptr);

    // The figure up above the heading, then the item up above the figure.
    std::optional<BlockMoveEdit> edit = swapParagraphBlock(*text, TextRange{5, 2}, false);
    ASSERT_TRUE(edit.has_value());
    replaceCharacters(*text, edit->range, edit->replacement);
    EXPECT_EQ(edit->movedBlockLocation, 0);
    EXPECT_TRUE(readsLike(*text, u"![f](media/f.png)\n\n## Head\n\n- item"_s));
    EXPECT_EQ(registry->attachment(attributesAt(*text, 0).character), figure) << "the same element object";

    // The item is the last paragraph, so its 6 characters include no line break; the edit must
    // supply one in front of the figure.
    edit = moveBlock(*text, TextRange{7, 6}, 0);
    ASSERT_TRUE(edit.has_value());
    replaceCharacters(*text, edit->range, edit->replacement);
    EXPECT_EQ(edit->movedBlockLocation, 0);
    EXPECT_EQ(paragraphs(*text), (QStringList{u"\u2022\\titem {ul}"_s, u"[obj]"_s, u"Head {h2}"_s}));
    EXPECT_TRUE(readsLike(*text, u"- item\n\n![f](media/f.png)\n\n## Head"_s));

    // Split into the middle of the heading: both halves stay headings.
    edit = moveBlock(*text, TextRange{0, 7}, 11);
    ASSERT_TRUE(edit.has_value());
    replaceCharacters(*text, edit->range, edit->replacement);
    EXPECT_EQ(paragraphs(*text), (QStringList{u"[obj]"_s, u"He {h2}"_s, u"\u2022\\titem {ul}"_s, u"ad {h2}"_s}));
    // The heading started at 9, so 11 fell after "He". With the item's 7 characters gone, the
    // figure and its break take 0 and 1, "He" and the new break 2 to 4, and the item starts at 5.
    EXPECT_EQ(edit->movedBlockLocation, 5);
}

TEST(TextStylingMovesTest, BlocksSwapPastListItemsAndLeaveTheListBehind)
{
    // A block that follows a list item and moves up takes the item's place;
    // the item, marker and all, stays an item of its list below the block.
    struct Case {
        const char* name;
        QString markdown;
        int block; // a position in the moving block's paragraph
        bool down;
        QString result;
    };
    const QList<Case> cases{
        {"figure up past a bullet item", u"- one\n\n![f](media/f.png)\n\nafter"_s, 6, false,
            u"![f](media/f.png)\n\n- one\n\nafter"_s},
        {"figure up past a numbered item", u"1. one\n\n![f](media/f.png)\n\nafter"_s, 7, false,
            u"![f](media/f.png)\n\n1. one\n\nafter"_s},
        {"code cell up past a numbered item", u"1. one\n\n```python\nx = 1\n```\n\nafter"_s, 7, false,
            u"```python\nx = 1\n```\n\n1. one\n\nafter"_s},
        {"figure down past a bullet item", u"![f](media/f.png)\n\n- one\n- two"_s, 0, true,
            u"- one\n\n![f](media/f.png)\n\n- two"_s},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.markdown);
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(paragraphs(*text).join(u" | "_s).toStdString());
        const TextRange block = paragraphRangeAt(*text, c.block);
        // The offsets in the table count the marker and its tab: "1.", tab, "one" and the break
        // fill 0 to 6, so that block stands at 7. A wrong offset stops here, before it can turn
        // into a puzzling mismatch.
        ASSERT_EQ(text->characterAt(block.location), QChar::ObjectReplacementCharacter) << "the fixture's block";
        const std::optional<BlockMoveEdit> edit = swapParagraphBlock(*text, block, c.down);
        ASSERT_TRUE(edit.has_value());
        replaceCharacters(*text, edit->range, edit->replacement);
        EXPECT_TRUE(readsLike(*text, c.result));
    }
}
