// Markdown written by other tools: what the editor has no element for is kept
// as it stands, shown as its source and written back unchanged.

#include "WriterTesting.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

struct Construct {
    const char* name;
    QString markdown;
    QStringList words; // shown in the editor's text
};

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
        {"inline double dollars", u"Energy $$E = mc^2$$ here."_s, {u"mc^2$$"_s}},
        {"citation without the author", u"Smith [-@smith2020] says."_s, {u"[-@smith2020]"_s}},
        {"footnote", u"Term[^1] here.\n\n[^1]: The note."_s, {u"Term[^1]"_s, u"note."_s}},
        {"LaTeX command", u"See \\ref{fig:a} above."_s, {u"\\ref{fig:a}"_s}},
        {"LaTeX command in a list item", u"- see \\cite{k}\n- plain"_s, {u"\\cite{k}"_s}},
    };
    return list;
}

const QString before = u"Opening words here."_s;
const QString after = u"Closing words."_s;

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
        edited.insert(before.size(), u" More"_s);
        EXPECT_EQ(MarkdownRichText::markdown(*reading.document), edited) << "edited elsewhere";

        // An edit inside writes the edited source.
        QTextCursor inside(reading.document->lastBlock().previous());
        inside.movePosition(QTextCursor::EndOfBlock);
        inside.insertText(u"!"_s);
        const QString written = MarkdownRichText::markdown(*reading.document);
        EXPECT_TRUE(written.contains(c.markdown + u"!"_s)) << written.toStdString();
    }
}

TEST(ForeignMarkdownTest, KeptSourceDoesNotSpreadToTheWritersOwnMarkdown)
{
    // What the editor reads as its own elements stays so beside kept source,
    // and what it writes for them is what it always wrote.
    const QString markdown = u"# Title\n\n---\n\nSome *emphasis* and [@key].\n\n<div>x</div>\n\n- item"_s;
    const Reading reading = read(markdown);
    EXPECT_EQ(MarkdownRichText::markdown(*reading.document), markdown);
    for (const StyledRun& run : reading.runs()) {
        if (hasAttribute(run.format, TextAttribute::paperMarkdownSource)) {
            EXPECT_EQ(run.attachment, nullptr);
        }
    }
    EXPECT_TRUE(reading.plainText().startsWith(u"Title\n---\n"_s));
    EXPECT_EQ(reading.paragraphs().constLast(), u"\u2022\titem"_s);
}
