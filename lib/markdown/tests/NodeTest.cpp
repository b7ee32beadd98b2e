/*
 * Checks what parsed nodes report about themselves: their typed views, plain text, source
 * positions and links to neighbours. Most checks sit in one table, where a row pairs a Markdown
 * text with a function that gets the parsed document and looks up its node through first(), which
 * walks the tree, or childKinds(), which reads one level. The remaining tests cover parse options,
 * null nodes, nodes held across a move of their document, and empty input.
 */
#include "markdown/Document.h"
#include "markdown/Walker.h"

#include "MarkdownTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ranges>
#include <string>
#include <vector>

using namespace lumivarka::markdown;
using lumivarka::markdowntest::parsed;

namespace {

// The first node of the kind in document order; null when there is none.
Node first(const Document& document, NodeKind kind)
{
    // The walker reports a node on entering and again on leaving. Taking entering events alone
    // gives document order, so of two nested nodes of the same kind the outer one is returned.
    Walker walker(document.root());
    while (const std::optional<WalkEvent> event = walker.next()) {
        if (event->entering && event->node.kind() == kind)
            return event->node;
    }
    // A default Node is the null node, and as<>() on it gives an empty optional. Rows that assert
    // the optional first end there instead of dereferencing it.
    return {};
}

// Lists direct children and does not descend, so a list yields its items but not the paragraphs
// inside them.
std::vector<NodeKind> childKinds(Node node)
{
    std::vector<NodeKind> kinds;
    for (const Node child : node.children())
        kinds.push_back(child.kind());
    return kinds;
}

} // namespace

TEST(NodeTest, TypedViews)
{
    // The function receives the document by reference, and the nodes it takes from it are used
    // only while that document lives.
    struct Case {
        const char* name;
        const char* markdown;
        std::function<void(const Document&)> check;
    };
    const std::vector<Case> cases{
        {"ATX heading level", "### Methods ###\n",
            [](const Document& d) {
                // The closing run of # is neither counted nor kept: three opening marks give level
                // 3 and the text is just "Methods".
                const std::optional<Heading> heading = first(d, NodeKind::heading).as<Heading>();
                ASSERT_TRUE(heading);
                EXPECT_EQ(heading->level(), 3);
                EXPECT_EQ(heading->plainText(), "Methods");
            }},
        {"setext heading level", "Results\n-------\n",
            [](const Document& d) { EXPECT_EQ(first(d, NodeKind::heading).as<Heading>()->level(), 2); }},
        {"ordered list from 3 with parentheses, loose", "3) one\n\n4) two\n",
            [](const Document& d) {
                // The start number comes from the first marker, and the blank line between the two
                // items is what makes the list loose.
                const std::optional<List> list = first(d, NodeKind::list).as<List>();
                ASSERT_TRUE(list);
                EXPECT_EQ(list->listType(), ListType::ordered);
                EXPECT_EQ(list->delimiter(), ListDelimiter::paren);
                EXPECT_EQ(list->start(), 3);
                EXPECT_FALSE(list->isTight());
                EXPECT_EQ(childKinds(*list), (std::vector{NodeKind::item, NodeKind::item}));
            }},
        {"tight bullet list", "- a\n- b\n",
            [](const Document& d) {
                const std::optional<List> list = first(d, NodeKind::list).as<List>();
                EXPECT_EQ(list->listType(), ListType::bullet);
                // A bullet has no character after a number, so the delimiter is none rather than
                // period or paren.
                EXPECT_EQ(list->delimiter(), ListDelimiter::none);
                EXPECT_TRUE(list->isTight());
            }},
        {"task items, checked and not", "- [x] done\n- [ ] open\n- plain\n",
            [](const Document& d) {
                // Pairs of isTask and isChecked. The second item shows why both are needed: it is
                // a task but unchecked, while the plain item is neither.
                std::vector<std::pair<bool, bool>> states;
                for (const Node item : first(d, NodeKind::list).children())
                    states.emplace_back(item.as<Item>()->isTask(), item.as<Item>()->isChecked());
                EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}, {false, false}}));
                // The first item is a task, and its XML name differs from that of an ordinary item
                // although its kind is still item.
                EXPECT_EQ(first(d, NodeKind::item).xmlName(), "tasklist");
            }},
        {"fenced code block", "  ````python file=a.py\nx = 1\n  ````\n",
            [](const Document& d) {
                // The opening line holds two spaces, four backticks and the info string, hence
                // offset 2 and length 4. The language is the info up to its first space, and the
                // code keeps its final newline.
                const std::optional<CodeBlock> code = first(d, NodeKind::codeBlock).as<CodeBlock>();
                ASSERT_TRUE(code);
                EXPECT_TRUE(code->isFenced());
                EXPECT_EQ(code->info(), "python file=a.py");
                EXPECT_EQ(code->language(), "python");
                EXPECT_EQ(code->code(), "x = 1\n");
                EXPECT_EQ(code->fenceCharacter(), '`');
                EXPECT_EQ(code->fenceLength(), 4);
                EXPECT_EQ(code->fenceOffset(), 2);
            }},
        {"tilde fence with entity in info", "~~~ r&#32;x\ny\n~~~\n",
            [](const Document& d) {
                // The entity &#32; is decoded to a space before the info string is split, so the
                // info reads "r x" and the language ends at that space.
                const std::optional<CodeBlock> code = first(d, NodeKind::codeBlock).as<CodeBlock>();
                EXPECT_EQ(code->fenceCharacter(), '~');
                EXPECT_EQ(code->info(), "r x");
                EXPECT_EQ(code->language(), "r");
            }},
        {"indented code block", "    indented\n",
            [](const Document& d) {
                const std::optional<CodeBlock> code = first(d, NodeKind::codeBlock).as<CodeBlock>();
                // Without a fence the info is empty and the length 0, and the four columns of
                // indent are not part of the code.
                EXPECT_FALSE(code->isFenced());
                EXPECT_EQ(code->info(), "");
                EXPECT_EQ(code->fenceLength(), 0);
                EXPECT_EQ(code->code(), "indented\n");
            }},
        {"table with alignments", "| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n",
            [](const Document& d) {
                const std::optional<Table> table = first(d, NodeKind::table).as<Table>();
                ASSERT_TRUE(table);
                // The colons of the delimiter row set the alignment: left, both sides, right, and
                // none for plain dashes.
                EXPECT_EQ(table->columnCount(), 4);
                EXPECT_EQ(table->alignments(),
                    (std::vector{Table::Alignment::left, Table::Alignment::center, Table::Alignment::right,
                        Table::Alignment::none}));
                // The delimiter row makes no row node of its own, so the first child is the header
                // and the last is the single body row.
                const std::optional<TableRow> header = table->firstChild().as<TableRow>();
                const std::optional<TableRow> body = table->lastChild().as<TableRow>();
                EXPECT_TRUE(header->isHeader());
                EXPECT_FALSE(body->isHeader());
                EXPECT_EQ(header->xmlName(), "table_header");
                EXPECT_EQ(body->firstChild().kind(), NodeKind::tableCell);
                EXPECT_EQ(body->lastChild().plainText(), "4");
            }},
        {"inline kinds in order", "*e* **s** ~~x~~ `c` <b> [l](u \"t\") ![i](p.png 'q')  \nend\nnext",
            [](const Document& d) {
                const Node paragraph = first(d, NodeKind::paragraph);
                // Text nodes hold the spaces between the constructs. Dropping them leaves the
                // order of the other kinds to compare.
                std::vector<NodeKind> kinds;
                for (const NodeKind kind : childKinds(paragraph)) {
                    if (kind != NodeKind::text)
                        kinds.push_back(kind);
                }
                // Two spaces before the newline make the hard line break. The newline after "end"
                // has none and becomes a soft break.
                EXPECT_EQ(kinds,
                    (std::vector{NodeKind::emphasis, NodeKind::strong, NodeKind::strikethrough, NodeKind::code,
                        NodeKind::htmlInline, NodeKind::link, NodeKind::image, NodeKind::lineBreak,
                        NodeKind::softBreak}));
                const std::optional<Link> link = first(d, NodeKind::link).as<Link>();
                EXPECT_EQ(link->url(), "u");
                EXPECT_EQ(link->title(), "t");
                const std::optional<Image> image = first(d, NodeKind::image).as<Image>();
                EXPECT_EQ(image->url(), "p.png");
                EXPECT_EQ(image->title(), "q");
                EXPECT_EQ(image->altText(), "i");
                EXPECT_EQ(first(d, NodeKind::code).literal(), "c");
                EXPECT_EQ(first(d, NodeKind::htmlInline).literal(), "<b>");
                // Two spaces stand between "c" and "l" because those on both sides of the removed
                // tag remain. Hard and soft breaks both come out as a newline.
                EXPECT_EQ(paragraph.plainText(), "e s x c  l i\nend\nnext"); // the HTML is left out
            }},
        {"HTML block keeps its text", "<!-- lumivarka-id: fig1 -->\n![a](b.png)\n",
            [](const Document& d) {
                // An HTML comment block ends on the line that holds its closing mark, so the image
                // line starts a paragraph without a blank line between them.
                EXPECT_EQ(childKinds(d.root()), (std::vector{NodeKind::htmlBlock, NodeKind::paragraph}));
                EXPECT_EQ(d.root().firstChild().literal(), "<!-- lumivarka-id: fig1 -->\n");
            }},
        {"block quote and thematic break", "> quoted\n\n***\n",
            [](const Document& d) {
                EXPECT_EQ(childKinds(d.root()), (std::vector{NodeKind::blockQuote, NodeKind::thematicBreak}));
            }},
        {"smart punctuation", "\"Quoted\" -- it's... ---",
            [](const Document& d) {
                // Smart punctuation is on here without being asked for, since the table parses
                // with default options. Two hyphens become an en dash, three an em dash.
                EXPECT_EQ(
                    first(d, NodeKind::paragraph).plainText(), "\u201cQuoted\u201d \u2013 it\u2019s\u2026 \u2014");
            }},
        {"source positions", "# Title\n\nSome *words*\n",
            [](const Document& d) {
                // Positions are line and column, counted from 1, with the end included: "# Title"
                // has seven characters and ends at column 7. The emphasis runs from 6 to 12
                // because its asterisks belong to it.
                EXPECT_EQ(first(d, NodeKind::heading).sourceRange(), (SourceRange{{1, 1}, {1, 7}}));
                EXPECT_EQ(first(d, NodeKind::emphasis).sourceRange(), (SourceRange{{3, 6}, {3, 12}}));
                EXPECT_TRUE(d.root().sourceRange().isKnown());
            }},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the checks of the whole table share one test.
        SCOPED_TRACE(c.name);
        // The temporary document lives until the call returns, so the nodes a check takes from it
        // stay valid throughout.
        c.check(parsed(c.markdown));
    }
}

TEST(NodeTest, OptionsTurnOff)
{
    // Both options default to on, as the table above relies on, so they are switched off by name.
    const Document plain = parsed("\"a\" -- b\n", {.sourcePositions = false, .smartPunctuation = false});
    const Node paragraph = plain.root().firstChild();
    EXPECT_EQ(paragraph.plainText(), "\"a\" -- b");
    EXPECT_FALSE(paragraph.sourceRange().isKnown());
    // An unknown range equals a default one, so callers can compare as well as ask isKnown().
    EXPECT_EQ(paragraph.sourceRange(), SourceRange{});
    EXPECT_FALSE(plain.options().smartPunctuation);
}

TEST(NodeTest, NullNodesAndNavigation)
{
    // A null node answers queries with empty results instead of failing, which lets lookups be
    // chained without a test after each step.
    const Node null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.kind(), NodeKind::other);
    EXPECT_TRUE(null.parent().isNull());
    EXPECT_TRUE(null.children().empty());
    EXPECT_EQ(null.literal(), "");
    EXPECT_EQ(null.plainText(), "");
    EXPECT_FALSE(null.as<Heading>());

    const Document document = parsed("a\n\nb\n\nc\n");
    const Node a = document.root().firstChild();
    const Node c = document.root().lastChild();
    // Holds at compile time: children can be passed over more than once and handed to the standard
    // range algorithms used below.
    static_assert(std::forward_iterator<ChildIterator>);
    EXPECT_EQ(std::ranges::distance(document.root().children()), 3);
    EXPECT_EQ(std::ranges::count_if(
                  document.root().children(), [](Node block) { return block.kind() == NodeKind::paragraph; }),
        3);
    // Nodes reached by different paths compare equal when they stand for the same place in the
    // tree.
    EXPECT_EQ(a.next().next(), c);
    EXPECT_EQ(c.previous().previous(), a);
    EXPECT_EQ(a.parent(), document.root());
    EXPECT_TRUE(document.root().parent().isNull());
    EXPECT_TRUE(a.previous().isNull());
    // Asking for the wrong view yields an empty optional, not a view that misreads the node.
    EXPECT_FALSE(a.as<Heading>());
    EXPECT_TRUE(a.isBlock());
    EXPECT_TRUE(a.firstChild().isInline());
}

TEST(NodeTest, NodesOutliveMovesOfTheirDocument)
{
    Document document = parsed("# Kept\n");
    // Taken before the move and read after it, so the tree must stay where it is when ownership
    // passes to another Document.
    const Node heading = document.root().firstChild();
    Document moved = std::move(document);
    EXPECT_EQ(heading.plainText(), "Kept");
    EXPECT_EQ(moved.root().firstChild(), heading);
    EXPECT_TRUE(document.root().isNull()); // NOLINT(bugprone-use-after-move): moved-from state is specified
}

TEST(NodeTest, EmptyInput)
{
    // Empty text is not an error: it parses to a document node without children.
    const Document document = parsed("");
    EXPECT_EQ(document.root().kind(), NodeKind::document);
    EXPECT_TRUE(document.root().children().empty());
}
