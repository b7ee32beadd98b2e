// Reading a manuscript a block at a time gives the text reading it at once
// gives: the abstracts between stretches of body, blocks kept as written
// (foreign Markdown, reference definitions, a table's lead lines), numbered
// elements and the cross-references to them, and the print rendering.

#include "RandomManuscript.h"
#include "RichTextTesting.h"
#include "richtext/ReadSource.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThreadPool>

#include <future>
#include <memory>
#include <vector>

using namespace lumivarka;
using namespace lumivarka::richtexttest;
using namespace Qt::StringLiterals;

namespace {

// Read with a deadline that has always passed: one block per step once the
// parse is in, then the passes over the text a share per step.
MarkdownRichText::ReadResult readBlockByBlock(
    const QString& markdown, const PaperTheme& theme, int& steps, int* finishingSteps = nullptr)
{
    MarkdownRichText::StagedRead staged(markdown, theme, {}, {}, {}, {});
    steps = 0;
    double progress = staged.progress();
    EXPECT_GE(progress, 0.0);
    while (!staged.readUntil(QDeadlineTimer(0))) {
        ++steps;
        EXPECT_GE(staged.progress(), progress) << "progress never goes back";
        progress = staged.progress();
    }
    EXPECT_EQ(staged.progress(), 1.0);
    double finished = staged.finishProgress();
    EXPECT_EQ(finished, 0.0);
    int finishing = 1;
    for (; !staged.finishUntil(QDeadlineTimer(0)); ++finishing) {
        EXPECT_GE(staged.finishProgress(), finished) << "progress never goes back";
        EXPECT_LT(staged.finishProgress(), 1.0);
        finished = staged.finishProgress();
    }
    EXPECT_EQ(staged.finishProgress(), 1.0);
    EXPECT_TRUE(staged.finishUntil(QDeadlineTimer(0))) << "finished stays finished";
    if (finishingSteps != nullptr)
        *finishingSteps = finishing;
    return staged.finish();
}

// What the paragraphs of two readings remember of their source, less the
// ids each reading hands out afresh.
::testing::AssertionResult sameReadSources(const StyledText& expected, const StyledText& actual)
{
    if (const std::optional<QString> difference = readSourceDifference(expected, actual))
        return ::testing::AssertionFailure() << difference->toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(StagedReadTest, ReadingBlockByBlockGivesTheTextOfReadingAtOnce)
{
    struct Case {
        std::string name;
        QString markdown;
        PaperTheme theme = PaperTheme::standard();
    };
    QList<Case> cases;
    for (const QString& file : {u"abstracts.md"_s, u"blocks.md"_s, u"imported.md"_s, u"inlines.md"_s, u"lists.md"_s,
             u"markers.md"_s, u"mends.md"_s, u"tables.md"_s})
        cases.append({file.toStdString(), fixture(file)});
    cases.append({"print rendering", fixture(u"blocks.md"_s), printTheme()});
    cases.append({"line breaks of another system", fixture(u"lists.md"_s).replace(u'\n', u"\r\n"_s)});
    cases.append({"abstract between cross-referenced elements",
        u"Intro cites @fig:late.\n\n## Abstract\n\nThe summary.\n\n## Methods\n\n"
        u"<!-- lumivarka-id: fig:late -->\n![A late figure](late.png)\n\n"
        u"[ref]: https://example.org\n\n$$\nx^2\n$$\n"_s});
    cases.append({"empty", QString()});
    for (quint32 seed = 1; seed <= 40; ++seed)
        cases.append({"random " + std::to_string(seed), RandomManuscript(seed).document()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkdownRichText::ReadResult once = MarkdownRichText::read(c.markdown, c.theme, {}, {}, {}, {});
        int steps = 0;
        const MarkdownRichText::ReadResult staged = readBlockByBlock(c.markdown, c.theme, steps);
        EXPECT_TRUE(sameAttributedText(once.text, staged.text));
        EXPECT_TRUE(sameReadSources(once.text, staged.text));
        EXPECT_EQ(staged.simplified, once.simplified);
        // Read at once, with the passes run at once.
        MarkdownRichText::StagedRead atOnce(c.markdown, c.theme, {}, {}, {}, {});
        EXPECT_TRUE(sameAttributedText(once.text, atOnce.finish().text));
    }
}

// The passes over a long text go in many steps, and their stretches part
// nothing the writer reads as one: the blocks of a tight list, a block read
// otherwise than the writer writes it, blocks of several paragraphs (a quote,
// a nested list), blank lines kept between blocks, a chip resolved once its
// element is read.
TEST(StagedReadTest, ThePassesOverALongTextRunAShareAtATime)
{
    QString markdown = u"Intro cites @fig:last and @tbl:none.\n\n"_s;
    for (int i = 0; i < 300; ++i) {
        markdown += u"## Part "_s + QString::number(i) + u"\n\n"_s;
        markdown += u"- one\n- two\n- three "_s + QString::number(i) + u"\n\n"_s;
        markdown += u"Words  __of__  part "_s + QString::number(i) + u".\n\n\n"_s;
        markdown += u"1) first\n2) second\n\n> Quoted one\n>\n> quoted two\n\n- outer\n  - inner\n\n"_s;
    }
    markdown += u"<!-- lumivarka-id: fig:last -->\n![The last figure](last.png)\n\n\n"_s;
    int steps = 0;
    int finishingSteps = 0;
    const MarkdownRichText::ReadResult staged
        = readBlockByBlock(markdown, PaperTheme::standard(), steps, &finishingSteps);
    EXPECT_GT(finishingSteps, 8);
    const MarkdownRichText::ReadResult once = MarkdownRichText::read(markdown, PaperTheme::standard(), {}, {}, {}, {});
    EXPECT_TRUE(sameAttributedText(once.text, staged.text));
    EXPECT_TRUE(sameReadSources(once.text, staged.text));
}

// A reading may be dropped at any step: while its parse runs on another
// thread, between blocks, between the passes.
TEST(StagedReadTest, AReadingDroppedAtAnyStepLeavesNothingBehind)
{
    QString markdown;
    for (int i = 0; i < 2000; ++i)
        markdown += u"Paragraph "_s + QString::number(i) + u" with $x_"_s + QString::number(i) + u"$ in it.\n\n"_s;
    for (int steps = 0; steps < 6; ++steps) {
        SCOPED_TRACE(steps);
        auto staged = std::make_unique<MarkdownRichText::StagedRead>(markdown, PaperTheme::standard(),
            QList<Reference>{}, QMap<QString, QByteArray>{}, ComputeCache{}, QList<Supplement>{});
        for (int step = 0; step < steps; ++step) {
            if (step < 3)
                staged->readUntil(QDeadlineTimer(1));
            else
                staged->finishUntil(QDeadlineTimer(0));
        }
        staged.reset();
    }
}

// Steps are bounded by the deadline, not by the text: a long manuscript
// takes many, and reading on after the last one changes nothing.
TEST(StagedReadTest, AStepEndsAtItsDeadline)
{
    QString markdown;
    for (int i = 0; i < 400; ++i)
        markdown += u"## Part "_s + QString::number(i) + u"\n\nWords of part "_s + QString::number(i) + u".\n\n"_s;
    int steps = 0;
    const MarkdownRichText::ReadResult staged = readBlockByBlock(markdown, PaperTheme::standard(), steps);
    EXPECT_GE(steps, 799) << "one block per step";
    EXPECT_TRUE(
        sameAttributedText(MarkdownRichText::read(markdown, PaperTheme::standard(), {}, {}, {}, {}).text, staged.text));

    MarkdownRichText::StagedRead atOnce(markdown, PaperTheme::standard(), {}, {}, {}, {});
    EXPECT_TRUE(atOnce.readUntil(QDeadlineTimer(QDeadlineTimer::Forever)));
    EXPECT_TRUE(atOnce.readUntil(QDeadlineTimer(0)));
    EXPECT_TRUE(sameAttributedText(staged.text, atOnce.finish().text));
}

// The parse waits for a thread of the pool; with every one of them busy
// the reading makes it itself rather than waiting for one.
TEST(StagedReadTest, AReadingGoesOnWhileEveryThreadOfThePoolIsBusy)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.start([released] { released.wait(); });

    const QString markdown = fixture(u"blocks.md"_s);
    int steps = 0;
    const MarkdownRichText::ReadResult staged = readBlockByBlock(markdown, PaperTheme::standard(), steps);
    release.set_value();
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    EXPECT_TRUE(
        sameAttributedText(MarkdownRichText::read(markdown, PaperTheme::standard(), {}, {}, {}, {}).text, staged.text));
}

// Readings on the pool's threads and one on this thread at the same time
// each read the text a reading alone reads: the parser's inline passes do
// not take each other's strikethrough away, which would turn a block kept
// as written (the dialect has no strikethrough) into one read as text, its
// tildes escaped once written.
TEST(StagedReadTest, ReadingsAtOnceOnSeveralThreadsReadTheSameText)
{
    QString markdown;
    for (int i = 0; i < 150; ++i)
        markdown += u"Words ~~struck "_s + QString::number(i) + u"~~ and *more*.\n\n"_s;
    const MarkdownRichText::ReadResult alone = MarkdownRichText::read(markdown, PaperTheme::standard(), {}, {}, {}, {});
    ASSERT_TRUE(alone.text.text().contains(u"~~struck 149~~"_s));

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<MarkdownRichText::StagedRead>> staged;
        for (int reading = 0; reading < 3; ++reading)
            staged.push_back(std::make_unique<MarkdownRichText::StagedRead>(markdown, PaperTheme::standard(),
                QList<Reference>{}, QMap<QString, QByteArray>{}, ComputeCache{}, QList<Supplement>{}));
        const MarkdownRichText::ReadResult meanwhile
            = MarkdownRichText::read(markdown, PaperTheme::standard(), {}, {}, {}, {});
        EXPECT_TRUE(sameAttributedText(alone.text, meanwhile.text));
        EXPECT_TRUE(sameReadSources(alone.text, meanwhile.text));
        for (const auto& reading : staged) {
            const StyledText text = reading->finish().text;
            EXPECT_TRUE(sameAttributedText(alone.text, text));
            EXPECT_TRUE(sameReadSources(alone.text, text));
        }
    }
}
