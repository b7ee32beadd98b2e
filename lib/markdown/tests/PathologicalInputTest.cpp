// Inputs built to break a parser or its owner: depth, size, width, bytes that
// are no text. Every row must parse, walk and free without touching the
// stack's limit, and every text that comes out must be valid UTF-8.

#include "markdown/Document.h"
#include "markdown/Walker.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace lumivarka::markdown;

namespace {

// Decodes the text scalar by scalar instead of checking byte patterns alone, because overlong
// forms, surrogates and values past U+10FFFF have well-formed patterns. Empty text is valid.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t scalar = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // The high bits of the lead byte give the sequence length and the low bits start the
        // scalar. For C3 A9, C3 leaves 3, and (3 << 6) | 0x29 gives 0xE9.
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
            scalar = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            scalar = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            scalar = byte & 0x07;
        } else {
            // A continuation byte without a lead, or a byte from F8 up, cannot start a sequence.
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // text is refused without reading past it.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto continuation = static_cast<unsigned char>(text[i + k]);
            if ((continuation & 0xC0) != 0x80)
                return false;
            scalar = (scalar << 6) | (continuation & 0x3F);
        }
        // The smallest scalar that needs this length. C0 AF decodes to 0x2F, below 0x80, and is
        // refused as overlong.
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        // ED A0 80 decodes to 0xD800, a surrogate, and F4 90 80 80 to 0x110000, just past the last
        // scalar.
        if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Gathered in a single walk, so a row can ask for several counts without walking a huge tree
// again. The kinds stand in document order.
struct TreeFacts {
    std::size_t nodes = 0;
    std::size_t maxDepth = 0;
    std::size_t count(NodeKind kind) const { return static_cast<std::size_t>(std::ranges::count(kinds, kind)); }
    std::vector<NodeKind> kinds;
    bool allTextValid = true;
    bool anyNul = false;
};

TreeFacts factsOf(const Document& document)
{
    TreeFacts facts;
    // The number of nodes entered and not yet left. It returns to zero only because a leaf gets a
    // leaving event too.
    std::size_t depth = 0;
    Walker walker(document.root());
    while (const std::optional<WalkEvent> event = walker.next()) {
        if (!event->entering) {
            --depth;
            continue;
        }
        // Raised before it is compared, so the root counts as depth 1.
        facts.maxDepth = std::max(facts.maxDepth, ++depth);
        ++facts.nodes;
        const Node node = event->node;
        facts.kinds.push_back(node.kind());
        // Strings that are not the node's literal are added by kind, so info strings, addresses
        // and titles go through the same checks.
        std::vector<std::string_view> texts{node.literal()};
        if (const auto code = node.as<CodeBlock>())
            texts.push_back(code->info());
        if (const auto link = node.as<Link>()) {
            texts.push_back(link->url());
            texts.push_back(link->title());
        }
        if (const auto image = node.as<Image>()) {
            texts.push_back(image->url());
            texts.push_back(image->title());
        }
        for (const std::string_view text : texts) {
            // Once false it stays false, so a single bad string anywhere in the tree fails the
            // row.
            facts.allTextValid = facts.allTextValid && isValidUtf8(text);
            facts.anyNul = facts.anyNul || text.find('\0') != std::string_view::npos;
        }
    }
    return facts;
}

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    // Reserved in full at once, as some inputs are built from hundreds of thousands of pieces.
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(PathologicalInputTest, ParsesWalksAndFrees)
{
    // The input is a function so that a large text exists only while its own row is being parsed.
    struct Case {
        const char* name;
        std::function<std::string()> input;
        std::function<void(const Document&, const TreeFacts&)> check;
    };
    // The rows that need this capture it by value, since their functions are stored in the table.
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    const std::vector<Case> cases{
        {"10,000 nested block quotes", [] { return repeated(">", 10'000) + " deep\n"; },
            [](const Document& d, const TreeFacts& f) {
                EXPECT_EQ(f.count(NodeKind::blockQuote), 10'000u);
                EXPECT_EQ(f.maxDepth, 10'003u); // document, quotes, paragraph, text
                EXPECT_EQ(d.root().plainText(), "deep");
            }},
        {"100,000 nested block quotes", [] { return repeated(">", 100'000) + " deeper\n"; },
            [](const Document&, const TreeFacts& f) { EXPECT_EQ(f.count(NodeKind::blockQuote), 100'000u); }},
        {"5,000 nested list items on one line", [] { return repeated("- ", 5'000) + "a\n"; },
            [](const Document&, const TreeFacts& f) {
                // Each marker on the line opens a list with a single item, so the two counts are
                // equal.
                EXPECT_EQ(f.count(NodeKind::list), 5'000u);
                EXPECT_EQ(f.count(NodeKind::item), 5'000u);
            }},
        {"quotes and lists interleaved 3,000 deep", [] { return repeated("> - ", 3'000) + "a\n"; },
            [](const Document&, const TreeFacts& f) { EXPECT_GE(f.maxDepth, 9'000u); }},
        {"50,000 emphasis delimiters each side", [] { return repeated("*", 50'000) + "a" + repeated("*", 50'000); },
            [](const Document& d, const TreeFacts& f) {
                EXPECT_EQ(d.root().plainText(), "a");
                // Paired stars would give about 25,000 strong nodes; the check asks for more than
                // 20,000 rather than an exact figure.
                EXPECT_GT(f.count(NodeKind::strong), 20'000u);
            }},
        {"100,000 open brackets", [] { return repeated("[", 100'000) + "a\n"; },
            [](const Document& d, const TreeFacts&) { EXPECT_EQ(d.root().plainText(), repeated("[", 100'000) + "a"); }},
        {"30,000 unclosed links", [] { return repeated("[a](b", 30'000) + "\n"; },
            [](const Document&, const TreeFacts& f) { EXPECT_EQ(f.count(NodeKind::link), 0u); }},
        {"1,000 rows of 100 columns",
            [] {
                // The row text serves as header and as body. With the header there are 1,001 rows
                // of 100 cells, which makes 100,100; the delimiter row adds none.
                const std::string row = repeated("| cell ", 100) + "|\n";
                return row + repeated("|---", 100) + "|\n" + repeated(row, 1'000);
            },
            [](const Document& d, const TreeFacts& f) {
                const std::optional<Table> table = d.root().firstChild().as<Table>();
                ASSERT_TRUE(table);
                EXPECT_EQ(table->columnCount(), 100);
                EXPECT_EQ(f.count(NodeKind::tableRow), 1'001u);
                EXPECT_EQ(f.count(NodeKind::tableCell), 100'100u);
            }},
        {"10,000 columns", [] { return repeated("|a", 10'000) + "|\n" + repeated("|-", 10'000) + "|\n" + "|1|\n"; },
            [](const Document& d, const TreeFacts&) {
                // The body row has one cell, yet the table keeps the 10,000 columns of its header,
                // with one alignment for each.
                const std::optional<Table> table = d.root().firstChild().as<Table>();
                ASSERT_TRUE(table);
                EXPECT_EQ(table->columnCount(), 10'000);
                EXPECT_EQ(table->alignments().size(), 10'000u);
            }},
        {"100,000 rows without pipes", [] { return "|a|b|\n|-|-|\n" + repeated("x\n", 100'000); },
            [](const Document&, const TreeFacts& f) { EXPECT_EQ(f.count(NodeKind::tableRow), 100'001u); }},
        {"NUL bytes", [] { return std::string("a\0b\n\0# h\0\n```\0\n\0\n```\n", 20); },
            [replacement](const Document& d, const TreeFacts& f) {
                // The input is built with an explicit length because a plain C string would end at
                // its first NUL.
                EXPECT_FALSE(f.anyNul);
                // The replaced NUL keeps "# h" from opening a heading.
                EXPECT_EQ(
                    d.root().firstChild().plainText(), "a" + replacement + "b\n" + replacement + "# h" + replacement);
            }},
        {"invalid UTF-8 in text",
            [] { return std::string("\xFF\xFE caf\xC3 \xED\xA0\x80 \xF4\x90\x80\x80 \xC0\xAF \xE2\x82\n"); },
            [replacement](const Document& d, const TreeFacts&) {
                // Invalid bytes are replaced, not refused, so parsing succeeds and the replacement
                // character shows up in the text.
                EXPECT_NE(d.root().plainText().find(replacement), std::string::npos);
            }},
        {"invalid UTF-8 in code, HTML, links and images",
            [] {
                // Bad bytes sit in an info string, code, an HTML block, an inline tag, and the
                // text, address and title of a link and an image. The shared check after parsing
                // covers the strings that come out.
                return std::string("```\xFF info\n\xFE\n```\n\n<div>\xFF</div>\n\n[\xFF](\xFE \"\xFF\") "
                                   "![\xC3](\xC3 '\xC3') `\xFF` <b \xFF>\n");
            },
            [](const Document&, const TreeFacts& f) {
                // The bad bytes must not stop the link and the image from being recognised, or
                // their addresses and titles would go unchecked.
                EXPECT_EQ(f.count(NodeKind::link), 1u);
                EXPECT_EQ(f.count(NodeKind::image), 1u);
            }},
        {"1 MB line of words", [] { return repeated("word ", 200'000) + "\n"; },
            [](const Document& d, const TreeFacts& f) {
                EXPECT_EQ(f.count(NodeKind::paragraph), 1u);
                // 200,000 pieces of five characters make 1,000,000, and the space at the end of
                // the paragraph is dropped.
                EXPECT_EQ(d.root().plainText().size(), 999'999u);
            }},
        {"1 MB line of backticks and stars", [] { return repeated("`*", 500'000); },
            [](const Document&, const TreeFacts& f) { EXPECT_EQ(f.count(NodeKind::paragraph), 1u); }},
        {"1 MB HTML comment line", [] { return "<!--" + repeated("x", 1'000'000) + "-->\n"; },
            [](const Document& d, const TreeFacts&) {
                EXPECT_EQ(d.root().firstChild().kind(), NodeKind::htmlBlock);
                // Four characters open the comment, three close it and the newline is kept:
                // 1,000,000 + 8.
                EXPECT_EQ(d.root().firstChild().literal().size(), 1'000'008u);
            }},
        {"500,000 short lines", [] { return repeated("a\n", 500'000); },
            [](const Document&, const TreeFacts& f) { EXPECT_EQ(f.count(NodeKind::softBreak), 499'999u); }},
        {"carriage returns alone end lines", [] { return std::string("a\rb\r# h\r"); },
            [](const Document& d, const TreeFacts&) {
                EXPECT_EQ(d.root().lastChild().kind(), NodeKind::heading);
                EXPECT_EQ(d.root().lastChild().sourceRange().start.line, 3);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input string dies at the end of this statement, so the checks below also need the
        // document to own its text. The document is freed at the end of each pass, which exercises
        // the release of deep trees.
        std::expected<Document, ParseError> document = Document::parse(c.input());
        // A failure here leaves the whole test, so the rows after it do not run.
        ASSERT_TRUE(document.has_value());
        const TreeFacts facts = factsOf(*document);
        EXPECT_TRUE(facts.allTextValid);
        c.check(*document, facts);
    }
}

TEST(PathologicalInputTest, RefusesInputPastTheLimit)
{
    // An untouched mapping: the parser must refuse before reading a byte, so
    // no page of it is ever made real.
    const std::size_t size = Document::maximumInputSize + 1;
    // Read-only, private and without reserved swap, so asking for this much address space costs
    // hardly any memory.
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(bytes, MAP_FAILED);
    const std::expected<Document, ParseError> refused
        = Document::parse(std::string_view(static_cast<const char*>(bytes), size));
    // Unmapped before the assertions, since a failing ASSERT returns at once and would leave the
    // mapping behind. What is read afterwards is the error value, not the bytes.
    munmap(bytes, size);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ParseError::inputTooLarge);
}
