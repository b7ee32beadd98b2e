/*
 * Checks that the Markdown written for a styled text reads back as the same text, even where its
 * characters look like markup. The first tests assemble texts with TextBuilder from styled runs,
 * paragraph formats and elements, and writeAndRead writes them and reads the result. Comparing the
 * written string pins the notation; comparing semanticText pins the meaning. The later tests start
 * from Markdown instead and follow element ids and trailing blanks through reading and writing,
 * both untouched and after an edit.
 */
#include "WriterTesting.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "theme/PaperTheme.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;
using WA = lumivarka::TextAttribute;

// Text typed in the editor must come back as typed after saving and opening
// the paper again: each case is the Markdown written for a text and the check
// that reading it gives the same text, paragraph kinds, styles and elements.
TEST(WriterMendsTest, TypedTextReadsBackUnchanged)
{
    const InlineStyle none;
    // Asterisks open emphasis only where their neighbours allow it; between a letter and
    // punctuation, as in a*(b)*c, they do not. An empty comment in front puts a ">" there, which
    // counts as punctuation, so the italic is recognised and the text gains no character.
    const InlineStyle bold = InlineStyle::bold();
    const InlineStyle italic = InlineStyle::italic();
    // Markdown takes one blank off each end of a code span that has blanks at both, so " x " is
    // written with two on each side. The fence must differ in length from the backtick runs
    // inside: "a``b" gets three.
    const InlineStyle code = InlineStyle::code();
    // The marker is part of an item's text, as a bullet or number followed by a tab, and the
    // writer turns it into Markdown's own marker. What follows is escaped like a paragraph: "2.
    // Results" in a bullet item becomes "- 2\. Results".
    const QTextBlockFormat bullet = listParagraph(ListKind::bullet);
    const QTextBlockFormat ordered = listParagraph(ListKind::ordered);
    // Put on the marker "3." below, this makes the item open a new list although its number would
    // simply continue the one before. It is written as "3)", since in Markdown a change of
    // delimiter starts another list.
    QTextCharFormat listStart;
    setAttribute(listStart, WA::paperListStart, qint64{3});
    const auto paragraph = [](const QString& text) { return TextBuilder().text(text); };

    struct Case {
        const char* name;
        TextBuilder text;
        // Neighbouring pieces need a separator where their marks would merge, such as the closing
        // backtick of a code span and the opening one of a value. After a citation a backslash
        // does it: "[@k]: see" at the start of a line would be read as a link reference
        // definition.
        QString expected;
        bool sameParagraphs = true; // false where the writer splits a paragraph on purpose
    };
    // Four blanks or a tab at the start would open indented code. Writing the first blank as a
    // character reference is enough, because the three left over are too few. Blanks at the end
    // would be stripped, so an empty comment follows them and makes them inner characters. After
    // an abstract, an empty heading "#" ends its section before body text, which a real heading
    // does by itself. A source that holds a fence of three backticks is fenced with four.
    const QList<Case> cases{
        // Inline HTML, autolinks, entities and strikethrough.
        {"angle brackets", paragraph(u"List<String> and <u>x</u> and <https://a.b>"_s),
            u"List\\<String> and \\<u>x\\</u> and \\<https://a.b>"_s},
        {"an HTML block start", paragraph(u"<div>kept</div>"_s), u"\\<div>kept\\</div>"_s},
        {"entities", paragraph(u"AT&amp;T, &#42; &x27; & R&D;"_s), u"AT\\&amp;T, \\&#42; \\&x27; & R\\&D;"_s},
        {"tildes", paragraph(u"~~x~~ and ~5 mm"_s), u"\\~\\~x\\~\\~ and \\~5 mm"_s},
        // Lines that would open another block.
        {"a tilde fence", paragraph(u"~~~"_s), u"\\~\\~\\~"_s},
        {"a backtick fence", paragraph(u"```"_s), u"\\`\\`\\`"_s},
        {"a thematic break", paragraph(u"---"_s), u"\\-\\-\\-"_s},
        {"a spaced thematic break", paragraph(u"- - -"_s), u"\\- \\- \\-"_s},
        {"a lone hyphen", paragraph(u"-"_s), u"\\-"_s},
        {"a plus and a tab", paragraph(u"+\tx"_s), u"\\+\tx"_s},
        {"an ordered marker at the end", paragraph(u"12."_s), u"12\\."_s},
        {"a tab at the start", paragraph(u"\tcode?"_s), u"&#9;code?"_s},
        {"four blanks at the start", paragraph(u"    code?"_s), u"&#32;   code?"_s},
        {"blanks at the end", paragraph(u"end  "_s), u"end  <!-- -->"_s},
        {"a tab at the end", paragraph(u"end \t"_s), u"end&#32;&#9;"_s},
        {"a heading closed by number signs", TextBuilder(headingParagraph(1)).text(u"Title ##"_s), u"# Title \\##"_s},
        {"a heading of number signs", TextBuilder(headingParagraph(2)).text(u"#"_s), u"## \\#"_s},
        {"C# needs nothing", TextBuilder(headingParagraph(2)).text(u"C#"_s), u"## C#"_s},
        {"a heading with blanks around", TextBuilder(headingParagraph(3)).text(u" x "_s), u"### &#32;x <!-- -->"_s},
        // List items and quotes are escaped like paragraphs.
        {"an item that looks ordered", TextBuilder(bullet).text(u"\u2022\t2. Results"_s), u"- 2\\. Results"_s},
        {"an item that looks like a heading", TextBuilder(bullet).text(u"\u2022\t# x"_s), u"- \\# x"_s},
        {"an item that looks like an item", TextBuilder(ordered).text(u"1.\t- x"_s), u"1. \\- x"_s},
        {"an item indented like code", TextBuilder(bullet).text(u"\u2022\t    x"_s), u"- &#32;   x"_s},
        {"an item that looks like a task", TextBuilder(bullet).text(u"\u2022\t[ ] x"_s), u"- \\[ \\] x"_s},
        // Blanks that end an item or a quote are kept as those of a paragraph.
        {"an item ending in a blank", TextBuilder(bullet).text(u"\u2022\tend "_s), u"- end <!-- -->"_s},
        {"an item ending in a tab", TextBuilder(ordered).text(u"1.\tend\t"_s), u"1. end&#9;"_s},
        {"a quote ending in two blanks", TextBuilder(quoteParagraph()).text(u"end  "_s), u"> end  <!-- -->"_s},
        {"a quote that quotes", TextBuilder(quoteParagraph()).text(u"> x"_s), u"> \\> x"_s},
        // Ordered lists that follow each other stay apart.
        {"two lists of one item", TextBuilder(ordered).text(u"1.\ta"_s).paragraph(ordered).text(u"1.\tb"_s),
            u"1. a\n\n1) b"_s},
        {"a list that starts where the last one ended",
            TextBuilder(ordered)
                .text(u"1.\ta"_s)
                .paragraph(ordered)
                .text(u"2.\ta"_s)
                .paragraph(ordered)
                .text(u"3."_s, none, listStart)
                .text(u"\tb"_s),
            u"1. a\n\n2. a\n\n3) b"_s},
        // Emphasis the parser could not pair.
        {"punctuation inside, letters outside", TextBuilder().text(u"a"_s).text(u"(b)"_s, italic).text(u"c"_s),
            u"a<!-- -->*(b)*<!-- -->c"_s},
        {"italic then bold", TextBuilder().text(u"a."_s, italic).text(u"b"_s, bold), u"*a.*<!-- -->**b**"_s},
        {"italic then bold, letters", TextBuilder().text(u"a"_s, italic).text(u"b"_s, bold), u"*a*<!-- -->**b**"_s},
        {"a no-break space inside", TextBuilder().text(u"\u00a0x\u00a0"_s, bold), u"**&#160;x&#160;**"_s},
        {"escaped characters at the edges", TextBuilder().text(u"x"_s).text(u"*y*"_s, bold).text(u"z"_s),
            u"x<!-- -->**\\*y\\***<!-- -->z"_s},
        // Pieces that would run together.
        {"code next to code",
            TextBuilder().text(u"a"_s, code).text(u"b"_s, InlineStyle::of({code, InlineStyle::underline()})),
            u"`a`<u>`b`</u>"_s},
        {"code next to a value",
            TextBuilder()
                .text(u"a"_s, code)
                .element(attributes({{WA::paperValueExpression, u"x"_s}, {WA::paperValueLanguage, u"python"_s}})),
            u"`a`<!-- -->`{python} x`"_s},
        {"code spans keep outer blanks", TextBuilder().text(u" x "_s, code), u"`  x  `"_s},
        {"a backslash before math", TextBuilder().text(u"a\\"_s).element(attributes({{WA::paperMathLatex, u"x"_s}})),
            u"a\\\\<!-- -->$x$"_s},
        {"a citation before a parenthesis",
            TextBuilder().element(attributes({{WA::paperCitationKey, u"k"_s}})).text(u"(p. 5)"_s), u"[@k]\\(p. 5)"_s},
        {"a citation before a colon",
            TextBuilder().element(attributes({{WA::paperCitationKey, u"k"_s}})).text(u": see"_s), u"[@k]\\: see"_s},
        {"an inline picture that opens a paragraph",
            TextBuilder()
                .element(attributes({{WA::paperImagePath, u"media/a.png"_s}, {WA::paperImageAlt, u"a"_s}}))
                .text(u" and text"_s),
            u"<u></u>![a](media/a.png) and text"_s},
        // Abstracts.
        {"a paragraph after an abstract",
            TextBuilder()
                .element(attributes({{WA::paperAbstractLanguage, u"de"_s}, {WA::paperAbstractContent, u"Kurz."_s}}))
                .paragraph()
                .text(u"Body text."_s),
            u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nKurz.\n\n#\n\nBody text."_s},
        {"a heading after an abstract needs nothing",
            TextBuilder()
                .element(attributes({{WA::paperAbstractLanguage, u"en"_s}, {WA::paperAbstractContent, u""_s}}))
                .paragraph(headingParagraph(1))
                .text(u"Introduction"_s),
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\n# Introduction"_s},
        {"a heading that names an abstract", TextBuilder(headingParagraph(2)).text(u"Summary:"_s), u"## Summary: #"_s},
        {"a long code span before an abstract",
            TextBuilder()
                .text(u"a``b"_s, code)
                .paragraph()
                .element(attributes({{WA::paperAbstractLanguage, u"en"_s}, {WA::paperAbstractContent, u"Text."_s}}))
                .paragraph(),
            u"<u></u>``` a``b ```\n\n<!-- lumivarka-abstract: en -->\n## Abstract\n\nText."_s},
        // Figures.
        {"a figure path with blanks and parentheses",
            TextBuilder()
                .element(attributes({{WA::paperImagePath, u"media/my plot (1).png"_s},
                    {WA::paperImageAlt, u"A *plot*"_s}, {WA::paperFigureNumber, 1}}))
                .paragraph(),
            u"![A \\*plot\\*](<media/my plot (1).png>)"_s},
        {"a figure path with dollars and angle brackets",
            TextBuilder()
                .element(attributes({{WA::paperImagePath, u"a$b$<c>.png"_s}, {WA::paperFigureNumber, 1}}))
                .paragraph(),
            u"![](<a\\$b\\$\\<c\\>.png>)"_s},
        {"a caption on two lines",
            TextBuilder()
                .element(attributes(
                    {{WA::paperImagePath, u"p.png"_s}, {WA::paperImageAlt, u"one\ntwo"_s}, {WA::paperFigureNumber, 1}}))
                .paragraph(),
            u"![one&#10;two](p.png)"_s},
        // Block elements stand alone, whatever the paragraph around them.
        {"a code cell inside a quoted line",
            TextBuilder(quoteParagraph())
                .text(u"before"_s)
                .element(attributes({{WA::paperCodeLanguage, u"python"_s}, {WA::paperCodeSource, u"x"_s}}))
                .text(u"after"_s),
            u"> before\n\n```python\nx\n```\n\n> after"_s, false},
        {"an equation holding a fence",
            TextBuilder()
                .element(attributes({{WA::paperCodeLanguage, u"latex"_s}, {WA::paperCodeSource, u"a\n```\nb"_s}}))
                .paragraph(),
            u"````latex\na\n```\nb\n````"_s},
    };
    for (const Case& c : cases) {
        // The checks below do not stop the loop, so a failing row leaves the others running.
        const WriteAndRead result = writeAndRead(c.text.styledText());
        EXPECT_EQ(result.written, c.expected) << c.name;
        // In the row that sets this to false, a code cell sits inside one quoted paragraph. It is
        // written as a block of its own between two quotes, so the reading has more paragraphs
        // than the text.
        if (c.sameParagraphs) {
            EXPECT_EQ(semanticText(result.reading.text), semanticText(c.text.styledText())) << c.name;
        }
    }
}

TEST(WriterMendsTest, InlineMathThatCannotStandBetweenDollarsStaysMath)
{
    struct Case {
        const char* name;
        QString latex;
        QString written; // the LaTeX between the dollars
    };
    // The LaTeX is rewritten where it would end the dollars early or span lines. \mathdollar takes
    // a blank only before a letter, which would otherwise join the command's name: "\$x" needs it,
    // "\$5" does not. A comment in front of a line break is dropped, since on one line it would
    // swallow the "b"; the blank before the percent sign and the one for the break remain, hence
    // two. A comment at the end has nothing after it to swallow. Empty math gets braces, as two
    // adjacent dollars are not inline math.
    const QList<Case> cases{
        {"plain", u"x^2"_s, u"x^2"_s},
        {"a literal dollar", u"\\$5 + x"_s, u"\\mathdollar5 + x"_s},
        {"a literal dollar before a letter", u"\\$x"_s, u"\\mathdollar x"_s},
        {"math inside text", u"\\text{if $x$}"_s, u"\\text{if \\(x\\)}"_s},
        {"a line break", u"a +\nb"_s, u"a + b"_s},
        {"a comment before a line break", u"a % why\nb"_s, u"a  b"_s},
        {"a comment at the end", u"a % why"_s, u"a % why"_s},
        {"an escaped percent sign", u"5\\%\nb"_s, u"5\\% b"_s},
        {"empty", u""_s, u"{}"_s},
    };
    for (const Case& c : cases) {
        TextBuilder text;
        text.text(u"see "_s).element(attributes({{WA::paperMathLatex, c.latex}}));
        const WriteAndRead result = writeAndRead(text.styledText());
        EXPECT_EQ(result.written, u"see $"_s + c.written + u'$') << c.name;
        // Expects the rewritten LaTeX, not c.latex: reading does not turn \mathdollar back into an
        // escaped dollar.
        EXPECT_EQ(semanticText(result.reading.text), u"\"see \" [math:"_s + c.written + u"] "_s) << c.name;
    }
}

// The id marker before a code cell stays with the cell; the figure after it
// keeps its own.
TEST(WriterMendsTest, IdsStayWithTheirElements)
{
    const RoundTrip trip
        = roundTrip(u"<!-- lumivarka-id: fig7 -->\n```python\nx = 1\n```\n\n![A cat](media/cat.png)\n\n"
                    "<!-- lumivarka-id: fig8 -->\n![A dog](media/dog.png)"_s);
    EXPECT_EQ(trip.written,
        u"<!-- lumivarka-id: fig7 -->\n```python\nx = 1\n```\n\n![A cat](media/cat.png)\n\n"
        "<!-- lumivarka-id: fig8 -->\n![A dog](media/dog.png)"_s);
    const auto figures = trip.second.attachmentsOf<FigureTextAttachment>();
    ASSERT_EQ(figures.size(), 2);
    // The cat comes right after a cell marked fig7 and right before the marker fig8. It must take
    // neither and stay without an id.
    EXPECT_EQ(figures[0]->elementID, std::nullopt);
    EXPECT_EQ(figures[1]->elementID, u"fig8"_s);
    EXPECT_TRUE(sameAttributedText(trip.first.text, trip.second.text));
}

// Blanks at the end of a block used to be written plain but for the last one,
// which was a character reference: such a text reads as it did, is written
// back as it was read while nobody touches it, and the present way once
// edited.
TEST(WriterMendsTest, BlanksAtTheEndWrittenTheEarlierWayReadTheSame)
{
    // Three spellings of "end" and two blanks: the last blank as a reference, both as references,
    // and the empty comment that the writer uses for edited text.
    for (const QString& markdown : {u"end &#32;"_s, u"end&#32;&#32;"_s, u"end  <!-- -->"_s}) {
        const std::unique_ptr<QTextDocument> document
            = MarkdownRichText::attributedString(markdown, PaperTheme::standard(), {}, {}, {}, {});
        EXPECT_EQ(document->toPlainText(), u"end  "_s) << qPrintable(markdown);
        // Untouched text comes back in the spelling it was read with, so saving a paper does not
        // rewrite such lines.
        EXPECT_EQ(MarkdownRichText::markdown(*document), markdown) << qPrintable(markdown);
        // A new cursor stands at position 0, so the edit happens far from the blanks. The
        // paragraph is still written anew as a whole, and all three spellings end in the same
        // form.
        QTextCursor(document.get()).insertText(u"the "_s);
        EXPECT_EQ(MarkdownRichText::markdown(*document), u"the end  <!-- -->"_s) << qPrintable(markdown);
    }
}
