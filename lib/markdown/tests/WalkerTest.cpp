/*
 * Checks the order in which a tree is walked, by turning the events into strings and comparing
 * them. The same order is tested through two interfaces: Walker, which is pulled event by event in
 * trace(), and walk(), which calls a Visitor and obeys the action it returns. Skipping, stopping,
 * subtree and null starts are covered.
 */
#include "markdown/Walker.h"

#include "MarkdownTesting.h"
#include "markdown/Document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumivarka::markdown;
using lumivarka::markdowntest::parsed;

namespace {

// "+kind" on entering, "-kind" on leaving.
std::string trace(Walker& walker, NodeKind skipAt = NodeKind::other)
{
    // Runs the walker to its end, so a caller gets the remaining events and an exhausted walker.
    // The expected strings end in a space because each event appends one.
    std::string out;
    while (const std::optional<WalkEvent> event = walker.next()) {
        out += event->entering ? '+' : '-';
        out += name(event->node.kind());
        out += ' ';
        // Skipping applies to the node just entered and drops its children but not its leaving
        // event, so a skipped quote still reads "+blockQuote -blockQuote".
        if (event->entering && event->node.kind() == skipAt)
            walker.skipChildren();
    }
    return out;
}

} // namespace

TEST(WalkerTest, EventsInDocumentOrder)
{
    struct Case {
        const char* name;
        const char* markdown;
        NodeKind skipAt;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"empty document", "", NodeKind::other, "+document -document "},
        {"leaves are entered and left at once", "a *b*\n", NodeKind::other,
            "+document +paragraph +text -text +emphasis +text -text -emphasis -paragraph -document "},
        {"nesting and siblings", "> # h\n\n---\n", NodeKind::other,
            "+document +blockQuote +heading +text -text -heading -blockQuote +thematicBreak -thematicBreak -document "},
        {"skipping a node's children", "> # h\n\n---\n", NodeKind::blockQuote,
            "+document +blockQuote -blockQuote +thematicBreak -thematicBreak -document "},
        {"skipping at a leaf changes nothing", "a\n", NodeKind::text,
            "+document +paragraph +text -text -paragraph -document "},
    };
    for (const Case& c : cases) {
        const Document document = parsed(c.markdown);
        Walker walker(document.root());
        EXPECT_EQ(trace(walker, c.skipAt), c.expected) << c.name;
        // An exhausted walker keeps returning nothing and does not start over.
        EXPECT_FALSE(walker.next()) << c.name;
    }
}

TEST(WalkerTest, SubtreeWalkStaysInside)
{
    const Document document = parsed("first *x*\n\nsecond\n");
    // The walk ends on leaving the node it started from, so the second paragraph does not appear.
    Walker walker(document.root().firstChild());
    EXPECT_EQ(trace(walker), "+paragraph +text -text +emphasis +text -text -emphasis -paragraph ");

    Walker leaf(document.root().lastChild().firstChild());
    EXPECT_EQ(trace(leaf), "+text -text ");

    // The braces matter: with parentheses this line would declare a function. A null start gives
    // no events at all.
    Walker none{Node()};
    EXPECT_FALSE(none.next());
}

TEST(WalkerTest, VisitorActions)
{
    // Logs each call before choosing the action, so the node that stops the walk is still in the
    // log.
    struct Recorder : Visitor {
        std::string log;
        NodeKind skipAt = NodeKind::other;
        NodeKind stopAt = NodeKind::other;
        VisitAction enter(Node node) override
        {
            log += '+';
            log += name(node.kind());
            log += ' ';
            if (node.kind() == stopAt)
                return VisitAction::stop;
            return node.kind() == skipAt ? VisitAction::skipChildren : VisitAction::proceed;
        }
        VisitAction leave(Node node) override
        {
            // The full log below shows that this return value loses no sibling.
            log += '-';
            log += name(node.kind());
            log += ' ';
            // From leave(), skipping is the same as going on.
            return VisitAction::skipChildren;
        }
    };
    const Document document = parsed("- a\n\n# b\n");

    Recorder all;
    EXPECT_TRUE(walk(document.root(), all));
    EXPECT_EQ(all.log,
        "+document +list +item +paragraph +text -text -paragraph -item -list +heading +text -text -heading -document ");

    // A new recorder for each run, because the log grows and is not cleared.
    Recorder skipping;
    skipping.skipAt = NodeKind::list;
    EXPECT_TRUE(walk(document.root(), skipping));
    EXPECT_EQ(skipping.log, "+document +list -list +heading +text -text -heading -document ");

    Recorder stopping;
    stopping.stopAt = NodeKind::item;
    // walk() returns false when stopped. No leave() follows for the nodes still open, so the log
    // ends at the item.
    EXPECT_FALSE(walk(document.root(), stopping));
    EXPECT_EQ(stopping.log, "+document +list +item ");

    // The base visitor visits everything and changes nothing.
    Visitor plain;
    EXPECT_TRUE(walk(document.root(), plain));
}
