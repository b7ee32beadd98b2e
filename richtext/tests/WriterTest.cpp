/*
 * Compares the Markdown written by MarkdownRichText with exact expected strings. The input comes
 * from three sources: documents the reader makes, single elements described by character
 * attributes or attachment objects, and text put together run by run with TextBuilder. Most tests
 * walk a table of named cases, build a document for each one, have it written and compare the
 * result. The last two tests write only the characters between two positions of one document. Only
 * the first test goes through the reader, so a failure elsewhere lies in the writer, the builder
 * or the expectation, not in parsing. The tests share no state and can run in any order.
 */
#include "WriterTesting.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;

namespace {

// The dialect's own form of what the reader makes, as if it had been typed.
QString typedForm(const QString& markdown)
{
    // Kept in a local for the whole function, since both later steps work on the document that the
    // reading holds.
    const Reading reading = read(markdown);
    // Changes the document in place, so it has to come after reading and before writing. The cases
    // below rely on this step to see canonical forms, such as "- one" for an item read as "* one".
    forgetReadSources(*reading.document);
    return MarkdownRichText::markdown(*reading.document);
}

} // namespace

// What the reader makes of each construct is written in its canonical form.
TEST(WriterTest, CanonicalFormsOfWhatTheReaderMakes)
{
    // One construct: the Markdown given to the reader and the exact text expected back. Where the
    // two strings are equal, the case shows that the construct is already canonical or is kept as
    // it stands.
    struct Case {
        const char* name;
        QString markdown;
        QString expected;
    };
    // Some results follow from CommonMark's rules. A code span's fence is one backtick longer than
    // the longest run inside it: "a ` b" gets two, "``" gets three, and the padding blanks are
    // stripped again on reading. Nested ordered items are written at the top level, so "1. sub
    // one" becomes "1) sub one": the other delimiter starts a new list, and "4. Second" then
    // starts another at 4. For straight punctuation one backslash breaks up a pair: "\-\-verbose"
    // comes back as "-\-verbose", which smart punctuation doesn't turn into a dash.
    const QList<Case> cases{
        {"empty", u""_s, u""_s},
        {"paragraphs", u"one\n\ntwo"_s, u"one\n\ntwo"_s},
        {"soft breaks become spaces", u"a\nb\nc"_s, u"a b c"_s},
        // The dialect has no line break: a block with one stays as it stands.
        {"hard breaks are kept", u"a\nb  \nc"_s, u"a\nb  \nc"_s},
        {"headings, setext too", u"# One\n\n###### Six\n\nSetext\n------"_s, u"# One\n\n###### Six\n\n## Setext"_s},
        {"bullets of any marker", u"* one\n+ two\n- three"_s, u"- one\n\n- two\n\n- three"_s},
        {"ordered items keep their numbers", u"3. a\n4. b"_s, u"3. a\n\n4. b"_s},
        {"two ordered lists stay two", u"1. a\n2. b\n\n1) c\n\n<!-- -->\n\n5. d"_s,
            u"1. a\n\n2. b\n\n1) c\n\n<!-- -->\n\n5. d"_s},
        {"a list from zero counts from one", u"0. zero\n1. one"_s, u"1. zero\n\n2. one"_s},
        {"item paragraphs join with a blank, nested lists follow", u"- alpha\n\n  beta\n\n  - nested"_s,
            u"- alpha beta\n\n- nested"_s},
        {"nested ordered lists keep their numbers", u"3. First\n   1. sub one\n   2. sub two\n4. Second\n5. Third"_s,
            u"3. First\n\n1) sub one\n\n2) sub two\n\n4. Second\n\n5. Third"_s},
        {"a quote in an item follows it", u"- item\n\n  > quoted"_s, u"- item\n\n> quoted"_s},
        {"quotes, nested ones at one level", u"> first\n>\n> > nested"_s, u"> first\n\n> nested"_s},
        {"inline styles", u"*it* **bold** ***both*** `code` <U>under</U>lined"_s,
            u"*it* **bold** ***both*** `code` <u>under</u>lined"_s},
        {"code spans around backticks", u"``a ` b`` and ` `` `"_s, u"`` a ` b `` and ``` `` ```"_s},
        {"escaped characters", u"a \\* b \\_ c \\` d \\[e\\] \\$f \\\\ g"_s,
            u"a \\* b \\_ c \\` d \\[e\\] \\$f \\\\ g"_s},
        {"number signs, pipes and greater-than signs inside a line", u"a # b | c > d"_s, u"a # b | c > d"_s},
        {"line starts", u"\\# no\n\n\\> no\n\n\\- no\n\n\\+ no\n\n1999\\. no\n\n7\\) no"_s,
            u"\\# no\n\n\\> no\n\n\\- no\n\n\\+ no\n\n1999\\. no\n\n7\\) no"_s},
        {"quoted line start", u"> \\# tag"_s, u"> \\# tag"_s},
        {"links and strikethrough as they stand", u"[link](http://x.org) ~~kept~~"_s,
            u"[link](http://x.org) ~~kept~~"_s},
        {"citations and cross-references", u"See [@smith2020][@jones2021] and [#fig1]."_s,
            u"See [@smith2020][@jones2021] and [#fig1]."_s},
        {"inline math", u"a $x_1$ and $y^2$ b"_s, u"a $x_1$ and $y^2$ b"_s},
        {"inline values", u"`{python} mean(x) ::.2f` and `{r} nrow(d)`"_s,
            u"`{python} mean(x) ::.2f` and `{r} nrow(d)`"_s},
        {"code cells", u"```Python3 file=\"my script.py\"\nprint(1)\n```\n\n```r file=a.R\nx\n```"_s,
            u"```python file=\"my script.py\"\nprint(1)\n```\n\n```r file=a.R\nx\n```"_s},
        {"equations are latex cells", u"```math\n% Caption: Energy\nE = mc^2\n```"_s,
            u"```latex\n% Caption: Energy\nE = mc^2\n```"_s},
        // No cell: kept as it stands, fence, language and all.
        {"code of another language", u"```ruby\nx = 1\n  y\n```"_s, u"```ruby\nx = 1\n  y\n```"_s},
        {"figures with their marker lines",
            u"<!-- lumivarka-id: fig2 -->\n<!-- lumivarka-figure: r 3 -->\n![A [plot]](media/plot.png)"_s,
            u"<!-- lumivarka-id: fig2 -->\n<!-- lumivarka-figure: r 3 -->\n![A \\[plot\\]](media/plot.png)"_s},
        {"an image-led paragraph is two blocks", u"![lead](a.png)\ntext"_s, u"![lead](a.png)\n\ntext"_s},
        {"tables with their marker lines",
            u"<!-- lumivarka-id: tbl3 -->\n<!-- lumivarka-caption: Heights -->\n<!-- lumivarka-table: r h -->\n| A | B |\n|:-|-:|\n| 1 | 2 |"_s,
            u"<!-- lumivarka-id: tbl3 -->\n<!-- lumivarka-caption: Heights -->\n<!-- lumivarka-table: r h -->\n| A | B |\n| --- | --- |\n| 1 | 2 |"_s},
        {"abstracts", u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nEin *Text*.\n\n# Intro"_s,
            u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nEin *Text*.\n\n# Intro"_s},
        {"an abstract without text", u"## Abstract\n\n# Intro"_s,
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\n# Intro"_s},
        {"thematic breaks and HTML as they stand, stray markers dropped",
            u"a\n\n---\n\n<div>x</div>\n\n<!-- lumivarka-id: fig1 -->\n\nb"_s, u"a\n\n---\n\n<div>x</div>\n\nb"_s},
        {"bare addresses and words with underscores as they stand",
            u"Data: https://osf.io/ab_cd/ and https://x.org/~user/_data/, mail first_last@uni.edu, see snake_case."_s,
            u"Data: https://osf.io/ab_cd/ and https://x.org/~user/_data/, mail first_last@uni.edu, see snake_case."_s},
        {"straight characters stay straight", u"5\\'8\\\" tall, \\-\\-verbose, a-\\-\\-b, wait\\.\\.\\. &quot;q&#39;"_s,
            u"5\\'8\\\" tall, -\\-verbose, a-\\-\\-b, wait.\\.\\. \\\"q\\'"_s},
        {"cells lose their code spans and HTML line breaks", u"| A |\n|---|\n| `x` y<br>z |"_s,
            u"| A |\n| --- |\n| x y z |"_s},
        {"smart punctuation stays typographic", u"It's \"so\" -- and ..."_s,
            u"It\u2019s \u201cso\u201d \u2013 and \u2026"_s},
    };
    // EXPECT_EQ doesn't end the loop, so one run names all the cases that fail, not just the
    // first.
    for (const Case& c : cases)
        EXPECT_EQ(typedForm(c.markdown), c.expected) << c.name;
}

// Elements whose data is only in their attributes, as other renderings and
// copies of the text carry them.
TEST(WriterTest, ElementsFromTheirAttributes)
{
    using TA = TextAttribute;
    // One element whose data is wholly in a character format, with no attachment object behind it.
    struct Case {
        const char* name;
        QTextCharFormat format;
        QString expected;
    };
    // The entries cover missing, padded and unusable values as well as good ones. The caption "
    // Energy " is trimmed and a blank one leaves out its line. Unknown languages fall back to
    // python for values and en for abstracts, and an undecodable table becomes an empty one of two
    // columns. A file name is quoted only when it needs it: a\b&amp;.R stays bare, its backslash
    // is doubled and its ampersand becomes &amp;, because the parser would otherwise turn the
    // "&amp;" in the name into "&". The source with a final newline keeps it, which shows as a
    // blank line before the closing fence.
    const QList<Case> cases{
        {"citation", attributes({{TA::paperCitationKey, u"key"_s}}), u"[@key]"_s},
        {"cross-reference", attributes({{TA::paperReferenceID, u"tbl2"_s}, {TA::paperReferenceNumber, 2}}),
            u"[#tbl2]"_s},
        {"inline math", attributes({{TA::paperMathLatex, u"a_1"_s}}), u"$a_1$"_s},
        {"display equation with caption and id",
            attributes({{TA::paperMathLatex, u"E=mc^2"_s}, {TA::paperEquationNumber, 3},
                {TA::paperMathCaption, u" Energy "_s}, {TA::paperElementID, u"eq3"_s}}),
            u"<!-- lumivarka-id: eq3 -->\n```math\n% caption: Energy\nE=mc^2\n```"_s},
        {"display equation with a blank caption",
            attributes({{TA::paperMathLatex, u"x"_s}, {TA::paperEquationNumber, 1}, {TA::paperMathCaption, u"  "_s}}),
            u"```math\nx\n```"_s},
        {"code cell linked to a file",
            attributes(
                {{TA::paperCodeLanguage, u"r"_s}, {TA::paperCodeSource, u"x"_s}, {TA::paperCodeFile, u"fit.R"_s}}),
            u"```r file=fit.R\nx\n```"_s},
        {"latex cell never names a file",
            attributes(
                {{TA::paperCodeLanguage, u"latex"_s}, {TA::paperCodeSource, u"x"_s}, {TA::paperCodeFile, u"a.tex"_s}}),
            u"```latex\nx\n```"_s},
        // The file setting's own escapes, then once more for the parser,
        // which resolves escapes and character references in the info string.
        {"file name with a blank and a quote",
            attributes({{TA::paperCodeLanguage, u"python"_s}, {TA::paperCodeSource, u""_s},
                {TA::paperCodeFile, u"my \"x\\y\".py"_s}}),
            uR"(```python file="my \\"x\\\\y\\".py")"_s + u"\n\n```"_s},
        {"file name across two lines",
            attributes({{TA::paperCodeLanguage, u"python"_s}, {TA::paperCodeSource, u"x"_s},
                {TA::paperCodeFile, u"two\nlines\r\n.py"_s}}),
            u"```python file=\"two&#10;lines&#13;&#10;.py\"\nx\n```"_s},
        {"file name with a backslash and an ampersand",
            attributes({{TA::paperCodeLanguage, u"r"_s}, {TA::paperCodeSource, u"x"_s},
                {TA::paperCodeFile, u"a\\b&amp;.R"_s}}),
            uR"(```r file=a\\b&amp;amp;.R)"_s + u"\nx\n```"_s},
        {"a source with four backticks gets a fence of five",
            attributes({{TA::paperCodeLanguage, u"python"_s}, {TA::paperCodeSource, u"s = '````'\n"_s}}),
            u"`````python\ns = '````'\n\n`````"_s},
        {"figure from attributes",
            attributes({{TA::paperImagePath, u"media/a.png"_s}, {TA::paperImageAlt, u"A \\ b"_s},
                {TA::paperFigureNumber, 1}, {TA::paperFigureSource, u"<!-- lumivarka-figure: python -->"_s}}),
            u"<!-- lumivarka-figure: python -->\n![A \\\\ b](media/a.png)"_s},
        {"inline value in R without a format",
            attributes({{TA::paperValueExpression, u"nrow(d)"_s}, {TA::paperValueLanguage, u"r"_s}}),
            u"`{r} nrow(d)`"_s},
        {"inline value whose format does not parse",
            attributes({{TA::paperValueExpression, u"x"_s}, {TA::paperValueFormat, u"%%%"_s}}), u"`{python} x`"_s},
        {"inline value in an unknown language",
            attributes({{TA::paperValueExpression, u"x"_s}, {TA::paperValueLanguage, u"ruby"_s}}), u"`{python} x`"_s},
        {"abstract in an unknown language",
            attributes({{TA::paperAbstractLanguage, u"xx"_s}, {TA::paperAbstractContent, u"\n Text \n"_s}}),
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nText"_s},
        {"table payload that does not decode",
            attributes({{TA::paperTableData, u"oops"_s}, {TA::paperTableCaption, u"  "_s}}),
            u"| Column 1 | Column 2 |\n| --- | --- |\n|  |  |"_s},
        {"table data of another type writes nothing", attributes({{TA::paperTableData, 5}}), u""_s},
        {"presentation-only element writes nothing",
            attributes({{TA::paperCitationKey, u"k"_s}, {TA::paperPresentationOnly, 1}}), u""_s},
        {"a key of another type falls through to the next test",
            attributes({{TA::paperCodeLanguage, 1}, {TA::paperCitationKey, u"k"_s}}), u"[@k]"_s},
    };
    for (const Case& c : cases) {
        // A fresh builder for every case, so the element is the document's whole content and no
        // blank line or neighbour gets into the expected string.
        TextBuilder text;
        text.element(c.format);
        EXPECT_EQ(text.markdown(), c.expected) << c.name;
    }
}

// Attachments hold the element's current data; the attributes may be stale.
TEST(WriterTest, AttachmentDataWinsOverAttributes)
{
    using TA = TextAttribute;
    // This cell sets no language of its own. A language that differs from the attribute is tested
    // by the loop further down.
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    cell->source = u"edited()"_s;
    cell->linkedFileName = u"new.py"_s;
    cell->elementID = u"fig9"_s; // not read: the attribute names the id
    auto figure = std::make_shared<FigureTextAttachment>();
    figure->figureAlt = u"New caption"_s;
    // Differs from the attribute below in both language and number, so "python 2" in the marker
    // line can come only from the attachment.
    figure->source = FigureSource{u"python"_s, 2};

    TextBuilder text;
    // Source and file name differ from those in the attachment. If the writer read the attributes
    // first, the output would show old() and old.py.
    text.attachment(cell,
        attributes({{TA::paperCodeLanguage, u"python"_s}, {TA::paperCodeSource, u"old()"_s},
            {TA::paperCodeFile, u"old.py"_s}, {TA::paperElementID, u"fig4"_s}}));
    // The attachment sets no image path here, so media/p.png in the expected text is taken from
    // the attributes: the two are combined, and the attachment doesn't replace them as a whole.
    text.paragraph().attachment(figure,
        attributes({{TA::paperImagePath, u"media/p.png"_s}, {TA::paperImageAlt, u"Old"_s},
            {TA::paperFigureSource, u"<!-- lumivarka-figure: r -->"_s}}));
    EXPECT_EQ(text.markdown(),
        u"<!-- lumivarka-id: fig4 -->\n```python file=new.py\nedited()\n```\n\n"
        "<!-- lumivarka-figure: python 2 -->\n![New caption](media/p.png)"_s);

    // A language chosen in the cell's menu; an equation takes no file.
    for (const auto& [language, expected] : {std::pair{ComputeLanguage::r, u"```r file=a.py\nx\n```"_s},
             std::pair{ComputeLanguage::latex, u"```latex\nx\n```"_s}}) {
        // A new attachment for each language, so nothing set in the first pass carries over into
        // the second.
        auto switched = std::make_shared<CodeBlockTextAttachment>();
        switched->source = u"x"_s;
        switched->language = language;
        // Set for both languages. For r it must appear in the info string, for latex it must be
        // left out.
        switched->linkedFileName = u"a.py"_s;
        TextBuilder cellText;
        // The attribute says python in both passes, so the language of the fence can come only
        // from the attachment. The format carries no source either, which leaves the attachment as
        // the only origin of "x".
        cellText.attachment(switched, attributes({{TA::paperCodeLanguage, u"python"_s}}));
        EXPECT_EQ(cellText.markdown(), expected);
    }
}

// Text built directly, which allows shapes that are awkward to get from Markdown, such as empty
// paragraphs, blanks at the edge of bold text and odd list markers. A call to paragraph() ends the
// current paragraph and starts the next one; without an argument the new one is plain, even after
// a list item or a heading.
TEST(WriterTest, LinesRunsAndParagraphKinds)
{
    // These formats only mark a paragraph as a list item. The visible marker is ordinary text up
    // to the first tab, which the cases have to supply themselves and the writer has to replace.
    const auto bullet = listParagraph(ListKind::bullet);
    const auto ordered = listParagraph(ListKind::ordered);
    struct Case {
        const char* name;
        // Holds the finished builder, so a case can describe several runs and paragraphs in one
        // chained expression and is written only in the loop.
        TextBuilder text;
        QString expected;
    };
    QTextCharFormat presentation;
    setAttribute(presentation, TextAttribute::paperPresentationOnly, qint64{1});
    // A colour that Markdown can't express. It makes two neighbouring bold runs differ in format,
    // and they must still share one pair of markers: written one by one they would give
    // "**bo****ld**".
    QTextCharFormat green;
    green.setForeground(Qt::darkGreen);
    // Its value is 1 while the marker it is used on shows 7, and the item must be written as 7:
    // the number comes from the digits in the text, not from this attribute.
    QTextCharFormat listStart;
    setAttribute(listStart, TextAttribute::paperListStart, qint64{1});

    // Blocks are joined by a blank line, and one final terminator is ignored. So "a", an empty
    // paragraph and "b" give "a", four newlines and "b", while "a" with two terminators leaves one
    // empty block and ends in two newlines. Blanks move outside bold and italic markers because
    // "** b **" is not emphasis in CommonMark; the HTML tag for underline has no such rule and may
    // enclose them. Heading level 9 is lowered to 6, but level 0 makes plain text, whose leading
    // number sign must then be escaped.
    const QList<Case> cases{
        {"two lines, one blank line between", TextBuilder().text(u"one"_s).paragraph().text(u"two"_s), u"one\n\ntwo"_s},
        {"an empty paragraph is an empty block", TextBuilder().text(u"a"_s).paragraph().paragraph().text(u"b"_s),
            u"a\n\n\n\nb"_s},
        {"one final terminator adds nothing", TextBuilder().text(u"a"_s).paragraph(), u"a"_s},
        {"two final terminators end in a blank line", TextBuilder().text(u"a"_s).paragraph().paragraph(), u"a\n\n"_s},
        {"a line separator ends a block", TextBuilder().text(u"a\u2028b"_s), u"a\n\nb"_s},
        {"presentation-only runs write nothing",
            TextBuilder().text(u"a"_s).text(u"[shown]"_s, {}, presentation).text(u"b"_s), u"ab"_s},
        {"neighbouring runs of one style write one piece",
            TextBuilder().text(u"bo"_s, InlineStyle::bold()).text(u"ld"_s, InlineStyle::bold(), green), u"**bold**"_s},
        {"blanks stay outside emphasis", TextBuilder().text(u"a"_s).text(u" b "_s, InlineStyle::bold()).text(u"c"_s),
            u"a **b** c"_s},
        {"a run of blanks gets no markers",
            TextBuilder().text(u"a"_s).text(u"  "_s, InlineStyle::italic()).text(u"b"_s), u"a  b"_s},
        {"underline goes outside the blanks and markers",
            TextBuilder().text(u"a"_s).text(u" b "_s, InlineStyle::of({InlineStyle::bold(), InlineStyle::underline()})),
            u"a<u> **b** </u>"_s},
        {"bold code keeps its markers",
            TextBuilder().text(
                u"x"_s, InlineStyle::of({InlineStyle::code(), InlineStyle::bold(), InlineStyle::underline()})),
            u"<u>**`x`**</u>"_s},
        {"heading levels",
            TextBuilder(headingParagraph(2)).text(u"Two"_s).paragraph(headingParagraph(9)).text(u"Nine"_s),
            u"## Two\n\n###### Nine"_s},
        {"a heading level below one is no heading", TextBuilder(headingParagraph(0)).text(u"# x"_s), u"\\# x"_s},
        {"bullet marker gives way to the Markdown marker", TextBuilder(bullet).text(u"\u2022\titem"_s), u"- item"_s},
        {"an ordered item keeps the number its marker shows",
            TextBuilder(ordered).text(u"7.\t"_s, {}, listStart).text(u"seven"_s), u"7. seven"_s},
        {"a marker without digits is item 1", TextBuilder(ordered).text(u"a.\tx"_s), u"1. x"_s},
        {"a list line without a tab keeps its text", TextBuilder(bullet).text(u"no tab"_s), u"- no tab"_s},
        {"only the first tab is the marker's", TextBuilder(bullet).text(u"\u2022\ta\tb"_s), u"- a\tb"_s},
        {"a list continues over an empty paragraph",
            TextBuilder(ordered).text(u"1.\ta"_s).paragraph().paragraph(ordered).text(u"2.\tb"_s),
            u"1. a\n\n\n\n2. b"_s},
        {"the marker alone", TextBuilder(bullet).text(u"\u2022\t"_s), u"- "_s},
        {"a quote", TextBuilder(quoteParagraph()).text(u"said"_s), u"> said"_s},
        {"a heading wins over a list",
            TextBuilder([] {
                QTextBlockFormat format = headingParagraph(1);
                // Puts a list kind on a block that already has a heading level, so the result
                // shows which of the two the writer tests first.
                setAttribute(format, TextAttribute::paperListKind, qint64{1});
                return format;
            }())
                .text(u"T"_s),
            u"# T"_s},
        {"a list kind of 3 is no list",
            TextBuilder([] {
                QTextBlockFormat format;
                // Set as a bare number, because listParagraph takes a ListKind. With a value the
                // writer doesn't know, the paragraph must come out as plain text without a marker.
                setAttribute(format, TextAttribute::paperListKind, qint64{3});
                return format;
            }())
                .text(u"x"_s),
            u"x"_s},
    };
    // The builder is written here, so a failure shows the Markdown of just that case next to its
    // name.
    for (const Case& c : cases)
        EXPECT_EQ(c.text.markdown(), c.expected) << c.name;
}

// Ranges are given in text positions, from the first character up to but not including the end.
// They count the characters of the document, marker and paragraph terminator included, not those
// of the Markdown.
TEST(WriterTest, RangesOfADocument)
{
    TextBuilder text(listParagraph(ListKind::bullet));
    // Positions: the bullet is 0 and its tab 1, "first" is 2 to 6, the second tab 7, "item" 8 to
    // 11, the terminator 12 and "*body*" 13 to 18.
    text.text(u"\u2022\tfirst\titem"_s).paragraph().text(u"*body*"_s);
    const auto document = text.document();
    // From inside the item: no visible marker, so its tab stays.
    EXPECT_EQ(MarkdownRichText::markdown(*document, 4, 12), u"- rst\titem"_s);
    // Starts at the bullet, so the tab at 1 ends the marker and is dropped with it. The tab at 7
    // belongs to the text and stays.
    EXPECT_EQ(MarkdownRichText::markdown(*document, 0, 9), u"- first\ti"_s);
    // Takes "m", the terminator and "*body" without its last asterisk. The paragraph that is cut
    // still counts as a list item, and the lone asterisk is escaped like any other.
    EXPECT_EQ(MarkdownRichText::markdown(*document, 11, 18), u"- m\n\n\\*body"_s);
    // An empty range gives an empty string, without the "- " of the item it lies in.
    EXPECT_EQ(MarkdownRichText::markdown(*document, 5, 5), u""_s);
    // Both overloads must agree on the whole text, whether it is passed as styled text or as a
    // document.
    EXPECT_EQ(MarkdownRichText::markdown(text.styledText()), MarkdownRichText::markdown(*document));
}

// The expected side is also produced by the writer, from a second text holding just the characters
// in the range. That checks the cutting alone; the exact Markdown of such texts is pinned by the
// literal strings in the tests above.
TEST(WriterTest, RangesThatCutAParagraphOfSeveralFragments)
{
    // The element takes up one position. In the document below "ab" is 0 and 1, "cd" 2 and 3, the
    // citation 4, "ef" 5 and 6, the terminator 7 and "gh" 8 and 9.
    QTextCharFormat citation;
    setAttribute(citation, TextAttribute::paperCitationKey, u"k"_s);
    const InlineStyle bold = InlineStyle::bold();
    const InlineStyle italic = InlineStyle::italic();
    // a b c d [@k] e f | g h: a range writes as a text of just its characters.
    const auto document = TextBuilder()
                              .text(u"ab"_s)
                              .text(u"cd"_s, bold)
                              .element(citation)
                              .text(u"ef"_s)
                              .paragraph()
                              .text(u"gh"_s, italic)
                              .document();
    // The range from 3 to 9 begins in the middle of the bold run and ends in the middle of the
    // italic one. Each remaining letter must still get a full pair of markers, just as if it had
    // been the whole run.
    const struct {
        const char* name;
        int from;
        int to;
        TextBuilder part;
    } cases[] = {
        {"inside the first and the last fragment", 1, 6,
            TextBuilder().text(u"b"_s).text(u"cd"_s, bold).element(citation).text(u"e"_s)},
        {"into the next paragraph", 3, 9,
            TextBuilder().text(u"d"_s, bold).element(citation).text(u"ef"_s).paragraph().text(u"g"_s, italic)},
        {"the element alone", 4, 5, TextBuilder().element(citation)},
        {"a whole paragraph", 0, 7, TextBuilder().text(u"ab"_s).text(u"cd"_s, bold).element(citation).text(u"ef"_s)},
        {"the last paragraph from its start", 8, 10, TextBuilder().text(u"gh"_s, italic)},
    };
    // The same document serves all ranges, so writing one part must not change it for the next.
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownRichText::markdown(*document, c.from, c.to), c.part.markdown()) << c.name;
}
