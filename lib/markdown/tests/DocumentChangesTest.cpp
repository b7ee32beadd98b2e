// Words put into a parse instead of parsing a changed text again: what the
// tree holds afterwards, and that its positions stay those of the text read.

#include "markdown/DocumentChanges.h"
#include "markdown/Document.h"
#include "markdown/Walker.h"

#include "MarkdownTesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumivarka::markdown;
using lumivarka::markdowntest::parsed;

namespace {

// Kind, first line and literal of every node, in order.
std::string outline(const Document& document)
{
    std::string out;
    Walker walker(document.root());
    while (const std::optional<WalkEvent> event = walker.next()) {
        if (!event->entering)
            continue;
        out += std::string(event->node.xmlName()) + ' ' + std::to_string(event->node.sourceRange().start.line) + ' '
            + std::string(event->node.literal()) + '\n';
    }
    return out;
}

TEST(DocumentChanges, WordsGoIntoTheTreeWhereTheyWereRead)
{
    Document document = parsed("# Title\n\nSee [a] and `x` here.\n\n<!-- note -->\n\n## \n\nEnd.\n");
    joinTextRuns(document);
    const Node heading = document.root().firstChild();
    const Node paragraph = heading.next();
    const Node html = paragraph.next();
    const Node empty = html.next();
    // The parser leaves a bracket a node of its own; joined, the run is one.
    ASSERT_EQ(paragraph.firstChild().kind(), NodeKind::text);
    EXPECT_EQ(paragraph.firstChild().literal(), "See [a] and ");

    setLiteral(document, paragraph.firstChild(), "See (Smith, 2020) and ");
    setLiteral(document, paragraph.firstChild().next(), "y");
    prependText(document, heading, "1 ");
    prependText(document, empty, "2");
    remove(document, html);

    EXPECT_EQ(outline(document),
        "document 1 \n"
        "heading 1 \ntext 0 1 \ntext 1 Title\n"
        "paragraph 3 \ntext 3 See (Smith, 2020) and \ncode 3 y\ntext 3  here.\n"
        "heading 7 \ntext 0 2\n"
        "paragraph 9 \ntext 9 End.\n");
}

} // namespace
