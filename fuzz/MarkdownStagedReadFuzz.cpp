// Fuzzes reading Markdown into the editor's text in steps, as a long paper
// is opened: the parse on the thread pool, the blocks a step at a time, the
// passes over the text a share at a time. Whatever the steps, the text and
// what its paragraphs remember of their source are those the whole read
// gives (compared as the rich-text tests compare them), and a reading
// dropped after any step leaves nothing behind (the parse under way on
// another thread included).
//
// The input is the manuscript's bytes, read as in markdown_read_fuzz. The
// steps come from a hash of the input, so that every input repeats its run:
// each step's budget is a deadline already passed (one block, or one share
// of the passes) or none (the rest at once); the reading may turn to the
// passes before every block is read; a second reading is dropped after some
// step. The fuzz build takes small shares of the passes (see
// richtext/CMakeLists.txt), so that a short text is cut into many.

#include "FuzzManuscript.h"

#include "../richtext/tests/TextComparison.h"
#include "richtext/MarkdownRichText.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

using namespace lumivarka;

namespace {

// The steps' choices: a small generator seeded by the input's hash.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            m_state = (m_state ^ data[i]) * 0x100000001b3ULL;
    }
    // A number below `bound`.
    unsigned below(unsigned bound)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return unsigned(m_state % bound);
    }
    // A step's budget: mostly one block or share, now and then the rest.
    QDeadlineTimer deadline() { return below(8) == 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(0); }

private:
    std::uint64_t m_state = 0xcbf29ce484222325ULL;
};

// Steps of the reading up to `stepsBefore` (all, when none), the same as
// the editor takes them; true once the reading is finished.
bool step(MarkdownRichText::StagedRead& staged, Choices& choices, std::optional<int> stepsBefore)
{
    bool read = false;
    bool finished = false;
    // A block step with a deadline that has passed reads nothing while the
    // parse it needs is still under way.
    for (int steps = 0; !finished && (!stepsBefore || steps < *stepsBefore); ++steps) {
        if (!read && choices.below(16) != 0) {
            const double before = staged.progress();
            read = staged.readUntil(choices.deadline());
            if (staged.progress() < before) {
                std::fprintf(stderr, "The reading's progress went back\n");
                __builtin_trap();
            }
            continue;
        }
        read = true;
        const double before = staged.finishProgress();
        finished = staged.finishUntil(choices.deadline());
        if (staged.finishProgress() < before) {
            std::fprintf(stderr, "The passes' progress went back\n");
            __builtin_trap();
        }
    }
    return finished;
}

void fail(const char* what, const QString& difference, const QString& markdown)
{
    std::fprintf(stderr, "Read in steps, %s differs from the whole read:\n%s\n---\nMarkdown:\n%s\n", what,
        qPrintable(difference), qPrintable(markdown));
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString markdown = fuzz::manuscript(data, size);
    Choices choices(data, size);
    PaperTheme theme = PaperTheme::standard();
    theme.rendersInteractiveChrome = choices.below(4) != 0;

    const MarkdownRichText::ReadResult whole = MarkdownRichText::read(markdown, theme, {}, {}, {}, {});
    {
        MarkdownRichText::StagedRead staged(markdown, theme, {}, {}, {}, {});
        step(staged, choices, std::nullopt);
        const MarkdownRichText::ReadResult stepped = staged.finish();
        if (const std::optional<QString> difference = richtexttest::attributedTextDifference(whole.text, stepped.text))
            fail("the text", *difference, markdown);
        if (const std::optional<QString> difference = richtexttest::readSourceDifference(whole.text, stepped.text))
            fail("what the paragraphs remember of their source", *difference, markdown);
        if (stepped.simplified != whole.simplified)
            fail("whether the text was simplified", QString(), markdown);
    }
    {
        // Dropped after a few steps, possibly none (while the parse runs).
        MarkdownRichText::StagedRead dropped(markdown, theme, {}, {}, {}, {});
        step(dropped, choices, int(choices.below(24)));
    }
    return 0;
}
