// Parses on several threads at once read each text as a parse alone does:
// cmark-gfm keeps the characters that open an extension's inlines (the
// strikethrough's tilde) in one table for the whole process.

#include "markdown/Document.h"
#include "markdown/Walker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace lumivarka::markdown;

namespace {

int countOf(const Document& document, NodeKind kind)
{
    int count = 0;
    Walker walker(document.root());
    while (const std::optional<WalkEvent> event = walker.next()) {
        if (event->entering && event->node.kind() == kind)
            ++count;
    }
    return count;
}

} // namespace

TEST(ConcurrentParseTest, StrikethroughReadsTheSameWhileOtherThreadsParse)
{
    std::string text;
    constexpr int paragraphs = 200;
    for (int i = 0; i < paragraphs; ++i)
        text += "Words ~~struck " + std::to_string(i) + "~~ and *more*.\n\n";
    // Many short parses end (and begin) while the long ones read their inlines.
    const std::string shortText = "a ~~b~~ c\n";

    constexpr int threads = 4;
    constexpr int rounds = 40;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                const bool isLong = (round + t) % 2 == 0;
                const auto parsed = Document::parse(isLong ? text : shortText);
                if (!parsed || countOf(*parsed, NodeKind::strikethrough) != (isLong ? paragraphs : 1))
                    ++wrong;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
}
