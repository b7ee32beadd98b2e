// Reading a manuscript a block at a time gives the text reading it at once
// gives: the abstracts between stretches of body, blocks kept as written
// (foreign Markdown, reference definitions, a table's lead lines), numbered
// elements and the cross-references to them, and the print rendering.

#include "RandomManuscript.h"
#include "RichTextTesting.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

using namespace lumivarka;
using namespace lumivarka::richtexttest;
using namespace Qt::StringLiterals;

namespace {

// Read with a deadline that has always passed: one block per step.
MarkdownRichText::ReadResult readBlockByBlock(const QString& markdown, const PaperTheme& theme, int& steps)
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
    return staged.finish();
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
        EXPECT_EQ(staged.simplified, once.simplified);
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
