// Markdown written by other tools: what the editor has no element for is kept
// as it stands, shown as its source and written back unchanged.

#include "WriterTesting.h"
#include "richtext/TextAttributes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

struct Construct {
    const char* name;
    QString markdown;
    QStringList words; // shown in the editor's text
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. A construct added here has to end in text shown as its source, because the test
// types an exclamation mark at the end of its last block and looks for it right behind the
// Markdown.
const QList<Construct>& constructs()
{
    static const QList<Construct> list{
        {"HTML block", u"<div class=\"note\">A note kept in HTML.</div>"_s, {u"note"_s, u"HTML."_s}},
        {"HTML block over lines", u"<div>\nFirst line\nsecond line\n</div>"_s, {u"second"_s}},
        {"link with destination and title", u"See [the data portal](https://example.org/data_v2?x=1 \"Portal\")."_s,
            {u"portal](https://example.org/data_v2?x=1"_s}},
        {"link reference definition", u"See [the portal][p].\n\n[p]: https://example.org/p \"P\""_s,
            {u"[p]:"_s, u"https://example.org/p"_s}},
        {"thematic break", u"***"_s, {u"***"_s}},
        {"strikethrough", u"Not ~~this~~ but that."_s, {u"~~this~~"_s}},
        {"link in a list item", u"- one\n- see [x](https://x.org/a_b)\n- three"_s, {u"[x](https://x.org/a_b)"_s}},
        {"HTML block in a quote", u"> quoted\n>\n> <aside>kept</aside>"_s, {u"<aside>kept</aside>"_s}},
        {"display math between double dollars", u"$$ F = k \\Delta C $$"_s, {u"\\Delta"_s}},
        {"display math over lines", u"$$\nF = k \\Delta C\n$$"_s, {u"\\Delta"_s}},
        {"display math over lines after a formula over lines", u"See <b>$a +\nb$</b> here.\n\n$$\n\\int_0^1 x\n$$"_s,
            {u"<b>$a +"_s, u"\\int_0^1"_s}},
        {"inline double dollars", u"Energy $$E = mc^2$$ here."_s, {u"mc^2$$"_s}},
        {"citation group with a locator", u"As shown [@doe2019; @lee2018, p. 4]."_s, {u"@lee2018, p. 4]"_s}},
        {"citation with a locator", u"As shown [see @doe2019, ch. 2]."_s, {u"[see @doe2019, ch. 2]"_s}},
        {"citation in the text", u"As @smith2020 says."_s, {u"@smith2020"_s}},
        {"double dollars in a table cell", u"| a | b |\n|---|---|\n| $$x^2$$ | y |"_s, {u"x^2"_s}},
        {"citation group beside code", u"Run `\\ref{x}` and ``[@a; b]`` as [@doe2019; @lee2018]."_s, {u"[@doe2019;"_s}},
        {"paragraph right before a table", u"Before [@a; @b].\n| a | b |\n|---|---|\n| c | d |"_s, {u"[@a; @b]"_s}},
        {"table right after a paragraph", u"Before.\n| a | b |\n|---|---|\n| $$c$$ | d |"_s, {u"$$c$$"_s}},
        {"citation without the author", u"Smith [-@smith2020] says."_s, {u"[-@smith2020]"_s}},
        {"footnote", u"Term[^1] here.\n\n[^1]: The note."_s, {u"Term[^1]"_s, u"note."_s}},
        {"LaTeX command", u"See \\ref{fig:a} above."_s, {u"\\ref{fig:a}"_s}},
        {"LaTeX command in a list item", u"- see \\cite{k}\n- plain"_s, {u"\\cite{k}"_s}},
        {"image with a title", u"A map ![the map](media/map.png \"Map\") here."_s, {u"the map"_s}},
        {"autolink", u"Write to <https://example.org/a_b> today."_s, {u"example.org"_s}},
        {"inline HTML", u"A <span class=\"smallcaps\">word</span> kept."_s, {u"word"_s}},
        {"citation with a suffix after the author", u"As @smith2020 [p. 33] says."_s, {u"@smith2020 [p. 33]"_s}},
        {"citation group with prefixes", u"Shown [see @doe2019, p. 3; also @lee2018]."_s, {u"also @lee2018]"_s}},
        {"fenced div", u"::: note\nA fenced note.\n:::"_s, {u"fenced note."_s}},
        {"display math in brackets", u"\\[ x^2 \\]"_s, {u"x^2"_s}},
    };
    return list;
}

// The test finds its way by these two paragraphs: `before` has to be the first block, where a word
// is typed, and `after` the last, from which it steps back into the construct.
const QString before = u"Opening words here."_s;
const QString after = u"Closing words."_s;

// Blank lines keep the construct from running into its neighbours. The text ends without a newline
// and is compared exactly with what is written, so the writer may not add one.
QString manuscript(const Construct& c)
{
    return before + u"\n\n"_s + c.markdown + u"\n\n"_s + after;
}

} // namespace

TEST(ForeignMarkdownTest, ConstructsAreKeptAsTheyStand)
{
    for (const Construct& c : constructs()) {
        SCOPED_TRACE(c.name);
        const QString markdown = manuscript(c);
        const Reading reading = read(markdown);
        EXPECT_EQ(MarkdownRichText::markdown(*reading.document), markdown) << "read and written unchanged";
        for (const QString& word : c.words)
            EXPECT_TRUE(reading.plainText().contains(word)) << word.toStdString();

        // A word typed in another paragraph leaves the construct as it was.
        QTextCursor cursor(reading.document->firstBlock());
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(u" More"_s);
        QString edited = markdown;
        // `before` opens the manuscript, so its length, 19, is also the offset in the Markdown
        // where the typed word belongs.
        edited.insert(before.size(), u" More"_s);
        EXPECT_EQ(MarkdownRichText::markdown(*reading.document), edited) << "edited elsewhere";

        // An edit inside writes the edited source.
        QTextCursor inside(reading.document->lastBlock().previous());
        inside.movePosition(QTextCursor::EndOfBlock);
        inside.insertText(u"!"_s);
        const QString written = MarkdownRichText::markdown(*reading.document);
        // The first edit is still in the document, so only the construct's own source is looked
        // for: `***` has to come out as `***!`.
        EXPECT_TRUE(written.contains(c.markdown + u"!"_s)) << written.toStdString();
    }
}

TEST(ForeignMarkdownTest, KeptSourceDoesNotSpreadToTheWritersOwnMarkdown)
{
    // What the editor reads as its own elements stays so beside kept source,
    // and what it writes for them is what it always wrote.
    const QString markdown
        = u"# Title\n\n---\n\nSome *emphasis* and [@key].\n\n<div>x</div>\n\n- item\n\nCode `\\ref{x}` and `[@a; b]`."_s;
    const Reading reading = read(markdown);
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document), markdown);
    // Runs without the attribute are passed over. One that has it must be text, since an
    // attachment would stand in place of the source instead of showing it.
    for (const StyledRun& run : reading.runs()) {
        if (hasAttribute(run.format, TextAttribute::paperMarkdownSource)) {
            EXPECT_EQ(run.attachment, nullptr);
        }
    }
    EXPECT_TRUE(reading.plainText().startsWith(u"Title\n---\n"_s));
    // The backticks are gone from the shown text, so these spans were read as code, although
    // `\ref{x}` outside code would be kept as source.
    EXPECT_EQ(reading.paragraphs().constLast(), u"Code \\ref{x} and [@a; b]."_s) << "code is no other tool's Markdown";
}

namespace {

// What pandoc reads from a text, as its native form; nothing when it is
// missing or fails.
std::optional<QString> pandocReading(const QString& markdown)
{
    const QString program = QStandardPaths::findExecutable(u"pandoc"_s);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {u"--from=markdown"_s, u"--to=native"_s});
    // start() does not wait for the program, so one that cannot be run is noticed only here.
    if (!process.waitForStarted(30000))
        return std::nullopt;
    process.write(markdown.toUtf8());
    // pandoc reads its input to the end. With the channel left open it would wait for more until
    // the time limit below.
    process.closeWriteChannel();
    // An exit code means something only after a normal exit, so the status is asked first. Running
    // past 120 seconds counts as a failure too.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Compares what the two texts mean to pandoc and not how they are spelled: the saved paper and the
// hand-edited one must give the same native form, so the writer may choose another spelling that
// pandoc reads alike.
TEST(ForeignMarkdownTest, PandocReadsTheSavedPaperAsTheOriginalPlusWhatWasTyped)
{
    // pandocReading() returns nothing both for a missing program and for a failed run. Skipping
    // here sorts out the first, so that the ASSERT further down reports real failures.
    if (QStandardPaths::findExecutable(u"pandoc"_s).isEmpty())
        GTEST_SKIP() << "pandoc is not installed";
    const QString paper = uR"md(# Introduction

Diffusion was measured before [@doe2019; @lee2018, p. 4]. As @smith2020 notes,
the flux follows the law of Fick[^1] and [see @doe2019, ch. 2].

$$
F = -D \frac{\partial C}{\partial x}
$$

The data are on [the data portal](https://example.org/data_v2?x=1 "Portal") and
in Figure \ref{fig:a}. Smith [-@smith2020] agrees; ~~not~~ all do. Energy $$E = mc^2$$.

<div class="note">
A note kept in HTML.
</div>

::: aside
A fenced note, as @smith2020 [p. 33] puts it, beside ![a map](media/map.png "Map").
:::

- first point with $x^2$ and [@key]
- second point with [a link](https://x.org/a_b)

| Term | Value |
|------|-------|
| $$k$$ | 2 |

***

[^1]: Fick, 1855.
)md"_s;
    // Typed after kept source, and read by other tools as it was typed.
    const QString sentence = u"We add *one* sentence."_s;
    const Reading reading = read(paper);
    // The heading is the first block and the paragraph on diffusion the second. Typing at the end
    // of that one puts the new paragraph right before the display formula.
    QTextCursor cursor(reading.document->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.movePosition(QTextCursor::EndOfBlock);
    // insertBlock() takes the formats at the cursor over into the new paragraph, so the sentence
    // starts out with whatever formatting the paragraph before it ends with.
    cursor.insertBlock();
    cursor.insertText(sentence);
    const QString saved = MarkdownRichText::markdown(*reading.document);

    QString expected = paper;
    // The first blank line followed by `$$` comes after the paragraph where the cursor stood.
    // Typed asterisks are characters and not emphasis, so the expected Markdown escapes them:
    // `*one*` becomes `\*one\*`.
    expected.insert(expected.indexOf(u"\n\n$$"_s), u"\n\nWe add \\*one\\* sentence."_s);
    const std::optional<QString> original = pandocReading(expected);
    const std::optional<QString> afterSaving = pandocReading(saved);
    ASSERT_TRUE(original && afterSaving);
    EXPECT_EQ(*afterSaving, *original) << saved.toStdString();
}
