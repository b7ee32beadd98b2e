/*
 * Feeds short Markdown texts through the parser and the renderer and searches the resulting
 * WordprocessingML with regular expressions and exact fragments. The render helper makes a fresh
 * package for each call, so bookmark ids, relationship ids and list numbers start over and can be
 * expected as literals. Paragraph styles are reduced to one comma-separated string, which shows
 * the block structure at a glance; numbering, references and widths are read from captured
 * attributes.
 */
#include "export/docx/WordRenderer.h"
#include "manuscript/ProtectedSpans.h"

#include "markdown/QtText.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace lumivarka;
using namespace lumivarka::docx;
using namespace Qt::StringLiterals;

namespace {

struct Rendered {
    QString body;
    QList<OrderedList> orderedLists;
};

// A failed parse gives an empty result. The heading offset is worked out from the parsed document
// and overwrites the caller's value, so a test sets the title, not the offset.
Rendered render(const QString& markdownText, WordRenderer::Inputs inputs = {})
{
    markdown::ParseOptions options;
    options.sourcePositions = false;
    // Smart punctuation would turn the two hyphens of an attribution into a dash before the
    // renderer sees them.
    options.smartPunctuation = false;
    const auto document = internal::parseProtected(markdownText, options);
    if (!document)
        return {};
    inputs.headingOffset = WordRenderer::headingOffset(*document, inputs.title);
    WordPackage package;
    WordRenderer renderer(inputs, package);
    // Braced initialisers run from left to right, so the body is rendered before orderedLists is
    // copied. The other way round, the copy would be taken before the lists are registered.
    return {renderer.render(*document), package.orderedLists};
}

// The pattern needs a capturing group. A match in which that group took no part adds an empty
// string, which styles() relies on.
QStringList all(const QString& text, const QString& pattern)
{
    QStringList out;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// An unstyled paragraph leaves an empty place between the commas, so a trailing comma means that
// the last one has no style. A single unstyled paragraph and a body without paragraphs both give
// the empty string; only the body itself tells them apart.
QString styles(const QString& body)
{
    return all(body, QStringLiteral("<w:p>(?:<w:pPr><w:pStyle w:val=\"(\\w+)\"/>)?")).join(u',');
}

} // namespace

TEST(WordRenderer, TitleAndHeadingLevels)
{
    WordRenderer::Inputs inputs;
    inputs.title = QStringLiteral("My Paper");
    const auto r = render(QStringLiteral("# My Paper\n\n## Intro\n\n### Deeper\n\n# My Paper\n"), inputs);
    // The title paragraph carries no bookmark; the later heading equal to the
    // title is an ordinary heading and counts for the offset (0 here).
    EXPECT_EQ(styles(r.body), QStringLiteral("Title,Heading2,Heading3,Heading1"));
    EXPECT_FALSE(r.body.section(QStringLiteral("</w:p>"), 0, 0).contains(QStringLiteral("bookmark")));

    // With the title set apart, the highest heading left is at level 2, so the offset lifts levels
    // 2, 3 and 4 to Heading1, Heading2 and Heading3.
    const auto lifted = render(QStringLiteral("# My Paper\n\n## Intro\n\n### Deeper\n\n#### Deepest\n"), inputs);
    EXPECT_EQ(styles(lifted.body), QStringLiteral("Title,Heading1,Heading2,Heading3"));
}

TEST(WordRenderer, BookmarkNamesAreShortUniqueAndShared)
{
    const QString sixty(60, u'a');
    const QString body
        = render(QStringLiteral("# %1\n\n# %1b\n\n# Intro\n\n# Intro\n\n# ?!\n\nSee [intro](#intro).\n").arg(sixty))
              .body;
    // Names stop at 40 characters, Word's limit for bookmarks: p_ and 38 letters. The second
    // heading differs only past the cut, so it gives up two more letters for its suffix, and 2 +
    // 36 + 2 is 40 again. Both Intro headings keep the same name, and a heading of punctuation
    // alone is left with the bare prefix.
    EXPECT_EQ(all(body, QStringLiteral("w:name=\"(\\w+)\"")),
        (QStringList{QStringLiteral("p_") + QString(38, u'a'),
            QStringLiteral("p_") + QString(36, u'a') + QStringLiteral("_2"), QStringLiteral("p_intro"),
            QStringLiteral("p_intro"), QStringLiteral("p_")}));
    EXPECT_EQ(all(body, QStringLiteral("w:bookmarkStart w:id=\"(\\d+)\"")).join(u','), QStringLiteral("0,1,2,3,4"));
    EXPECT_TRUE(body.contains(QStringLiteral("<w:hyperlink w:anchor=\"p_intro\" w:history=\"1\"><w:r><w:rPr><w:rStyle "
                                             "w:val=\"Hyperlink\"/></w:rPr><w:t xml:space=\"preserve\">intro</w:t>")));
}

TEST(WordRenderer, BlockStylesTable)
{
    // The backslash before the single hyphen keeps Markdown from opening a list there, so the
    // paragraph reaches the attribution check and fails it. In the bibliography case the empty
    // last place is C., which the heading After has put back into plain style.
    const struct {
        const char* name;
        const char* markdown;
        const char* styles;
    } cases[] = {
        {"quote and attributions", "> Words\n>\n> — Someone\n>\n> -- Other\n>\n> —Direct\n>\n> - item\n",
            "Quote,QuoteAttribution,QuoteAttribution,QuoteAttribution,ListParagraph"},
        {"single hyphen stays a quote", "> Words\n>\n> \\- Someone\n", "Quote,Quote"},
        {"bibliography until the next heading", "# References\n\nA.\n\nB.\n\n# After\n\nC.\n",
            "Heading1,Bibliography,Bibliography,Heading1,"},
        {"thematic break inside a quote is unstyled", "> ---\n", ""},
        {"code", "```\na\tb\n\n```\n", "SourceCode"},
        {"an item starting with code has no number", "- ```\n  x\n  ```\n\n  later\n", "SourceCode,ListParagraph"},
        {"html marker renders nothing", "<!-- lumivarka-id: fig-a -->\n", ""},
        {"html text is kept", "<div>x</div>\n", ""},
        {"a figure in a list item is a figure", "- ![a](x.png)\n", "Figure,Caption"},
        {"an image after a link is words", "[l](https://a.org) ![i](x.png)\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styles(render(QString::fromUtf8(c.markdown)).body), QString::fromUtf8(c.styles)) << c.name;

    WordRenderer::Inputs german;
    german.labels.language = DocumentLanguage::german;
    // The heading that opens a bibliography follows the label language: in German, Literatur does
    // and References does not, so B. stays unstyled.
    EXPECT_EQ(styles(render(QStringLiteral("# Literatur\n\nA.\n\n# References\n\nB.\n"), german).body),
        QStringLiteral("Heading1,Bibliography,Heading1,"));

    EXPECT_TRUE(render(QStringLiteral("> ---\n")).body.contains(QStringLiteral("<w:pBdr><w:bottom")));
    EXPECT_TRUE(render(QStringLiteral("<div>x</div>\n")).body.contains(QStringLiteral("&lt;div&gt;x&lt;/div&gt;")));
    EXPECT_EQ(render(QStringLiteral("<!-- just a note -->\n")).body, QString());
    EXPECT_TRUE(render(QStringLiteral("<!-- lumivarka-id: fig1 --> <div>kept</div>\n"))
                    .body.contains(QStringLiteral("&lt;div&gt;kept&lt;/div&gt;")));
    // Two trailing newlines keep one line break.
    EXPECT_TRUE(render(QStringLiteral("```\na\n\n```\n"))
                    .body.contains(QStringLiteral("<w:t xml:space=\"preserve\">a</w:t><w:br/></w:r>")));
    EXPECT_TRUE(render(QStringLiteral("- ```\n  x\n  ```\n\n  later\n"))
                    .body.contains(QStringLiteral("<w:ind w:left=\"720\"/>")));
}

// A caption prints the number a reference to it prints, wherever the figures
// before it stand.
TEST(WordRenderer, CaptionsAndReferencesShareTheirNumbers)
{
    // The digit in fig2 is only part of its name. The images in the list item and in the quote
    // count first, so the reference at the top, which comes before all three, must already print
    // 3.
    const QString body = render(u"See [#fig2].\n\n- ![a](x.png)\n\n> ![b](y.png) and words\n\n"
                                "<!-- lumivarka-id: fig2 -->\n![c](z.png)\n"_s)
                             .body;
    EXPECT_TRUE(body.contains(u"Figure\u00A03</w:t>"_s)) << body.toStdString();
    EXPECT_EQ(all(body, u"ARABIC </w:instrText>.*?<w:t xml:space=\"preserve\">(\\d+)</w:t>"_s).join(u','), u"1,2,3"_s);
    EXPECT_EQ(all(body, u"w:name=\"(\\w+)\""_s).last(), u"p_fig2"_s);
}

TEST(WordRenderer, ListsRegisterTheirNumbering)
{
    // The empty comment splits what Markdown would otherwise read as one ordered list. Bullets,
    // task items included, use numId 1 and the ordered lists take 2 and 3 in their order. A list
    // written from 0 is registered with start 1.
    const auto r = render(QStringLiteral("0. zero\n\n<!-- -->\n\n7. seven\n8. eight\n\n- [x] done\n- [ ] open\n"));
    ASSERT_EQ(r.orderedLists.size(), 2);
    EXPECT_EQ(r.orderedLists[0].start, 1);
    EXPECT_EQ(r.orderedLists[1].start, 7);
    EXPECT_EQ(all(r.body, QStringLiteral("<w:numId w:val=\"(\\d+)\"/>")).join(u','), QStringLiteral("2,3,3,1,1"));
    EXPECT_TRUE(r.body.contains(QStringLiteral("\u2611 ")));
    EXPECT_TRUE(r.body.contains(QStringLiteral("\u2610 ")));

    // Ten levels meet Word's nine, numbered 0 to 8, so the tenth item shares the deepest one.
    QString nested;
    for (int depth = 0; depth < 10; ++depth)
        nested += QString(depth * 2, u' ') + QStringLiteral("- level\n");
    EXPECT_EQ(all(render(nested).body, QStringLiteral("<w:ilvl w:val=\"(\\d+)\"/>")).join(u','),
        QStringLiteral("0,1,2,3,4,5,6,7,8,8"));
}

TEST(WordRenderer, FloatsTakePendingIdsCaptionsAndNumbers)
{
    // The id and caption comments wait for the next float, here the first table. Floats without an
    // id are named by kind and position: p_table_2 is the second table, although the first is
    // called p_tbl1.
    const QString md = QStringLiteral(
        "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: First -->\n\n| a | b | c |\n|---|---|---|\n| 1 |\n\n"
        "| x |\n|---|\n\nSee [#tbl1], [#tbl9], [#eq1], [#supp-x] and [#thing1].\n\n"
        "![Growth](media/missing.png)\n\n![](  )\n\n```math\n% caption: Energy balance\nE = mc^2\n```\n");
    const QString body = render(md).body;
    EXPECT_EQ(all(body, QStringLiteral("w:bookmarkStart w:id=\"\\d+\" w:name=\"(\\w+)\"")).join(u','),
        QStringLiteral("p_tbl1,p_table_2,p_figure_1,p_figure_2"));
    // Short cells weigh 4 each; a short row still gets all its cells.
    const QString first = body.section(QStringLiteral("</w:tbl>"), 0, 0);
    // Three equal columns fill the default text width of 9024 twips. The six cells are the header
    // row and the one-cell row filled up to three.
    EXPECT_EQ(first.count(QStringLiteral("<w:gridCol w:w=\"3008\"/>")), 3);
    EXPECT_EQ(first.count(QStringLiteral("<w:tc>")), 6);
    EXPECT_EQ(first.section(QStringLiteral("</w:tr>"), 0, 0).count(QStringLiteral("<w:tcBorders>")), 3);
    // Only ids of a prefix and digits are numbered.
    EXPECT_TRUE(body.contains(QStringLiteral(
        "<w:hyperlink w:anchor=\"p_tbl1\" w:history=\"1\"><w:r><w:t xml:space=\"preserve\">Table\u00A01<")));
    // A reference without a target still prints the kind its prefix names, with a question mark
    // for the number; the unknown prefix thing falls back to Reference. The equation in this text
    // has no id, so eq1 finds nothing.
    EXPECT_TRUE(body.contains(QStringLiteral("Table\u00A0?")));
    EXPECT_TRUE(body.contains(QStringLiteral("Equation\u00A0?")));
    EXPECT_TRUE(body.contains(QStringLiteral("Supplement\u00A0?")));
    EXPECT_TRUE(body.contains(QStringLiteral("Reference\u00A0?")));
    EXPECT_TRUE(
        body.contains(QStringLiteral("<w:i/></w:rPr><w:t xml:space=\"preserve\">Image not found: missing.png</w:t>")));
    // The equation's grid spans the same 9024 twips: 15 percent, rounded down to 1353, on either
    // side and the remaining 6318 in the middle.
    EXPECT_TRUE(body.contains(
        QStringLiteral("<w:tblGrid><w:gridCol w:w=\"1353\"/><w:gridCol w:w=\"6318\"/><w:gridCol w:w=\"1353\"/>")));
    EXPECT_TRUE(body.contains(
        QStringLiteral("<w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Energy balance")));
}

TEST(WordRenderer, FiguresStoredAsPdfShowTheirFirstPage)
{
    WordRenderer::Inputs inputs;
    inputs.media = {{u"plot.pdf"_s, lumivarka::testing::pdfBytes(QSizeF(100, 50), Qt::darkBlue)},
        {u"broken.pdf"_s, QByteArray("%PDF-1.4 broken")}};
    const QString body = render(
        u"![Plot](media/plot.pdf)\n\nInline ![mark](media/plot.pdf) too.\n\n![Broken](media/broken.pdf)\n"_s, inputs)
                             .body;
    // At the page's own size: 100 by 50 points in EMU.
    EXPECT_EQ(body.count(u"<wp:extent cx=\"1270000\" cy=\"635000\"/>"_s), 2) << body.toStdString();
    EXPECT_FALSE(body.contains(u"Image not found: plot.pdf"_s));
    EXPECT_TRUE(body.contains(u"Image not found: broken.pdf"_s)) << "a PDF that does not open is still named";
}

// Widths followed the cells' character counts, so an abbreviation column beside
// two long ones got 0.3 in and broke its words between letters.
TEST(WordRenderer, TableColumnsHoldTheirLongestWords)
{
    const QString sentence = u"a description long enough to wrap over several lines in any column it is given"_s;
    const QString body = render(u"| Abbr | Meaning | Notes |\n|:--|---|---|\n| ASAN | "_s + sentence + u" | "_s
        + sentence + u" |\n| UBSAN | "_s + sentence + u" | "_s + sentence + u" |\n"_s)
                             .body;
    const QStringList widths = all(body, u"<w:gridCol w:w=\"(\\d+)\"/>"_s);
    ASSERT_EQ(widths.size(), 3);
    // Cell margins of 216 twips and five letters of 115 make 791 twips, about 0.55 in.
    EXPECT_GE(widths[0].toInt(), 216 + 5 * 115) << "UBSAN on one line";
    EXPECT_EQ(all(body, u"<w:tcW w:w=\"(\\d+)\""_s).mid(0, 3), widths) << "cells as wide as their columns";
    EXPECT_TRUE(body.contains(u"<w:tblW w:w=\""_s
        + QString::number(widths[0].toInt() + widths[1].toInt() + widths[2].toInt()) + u"\" w:type=\"dxa\"/>"_s));
}

TEST(WordRenderer, LinksOnlyForSafeSchemes)
{
    const QString body
        = render(QStringLiteral("[a](https://x.org/?q=1&r=2) [b](https://x.org/?q=1&r=2) [c](javascript:alert(1)) "
                                "[d](mailto:me@x.org) [e](relative/path)\n"))
              .body;
    // Equal addresses share one relationship, so the first two links both carry rId1. The
    // javascript and relative targets get neither a relationship nor a hyperlink element.
    EXPECT_EQ(all(body, QStringLiteral("r:id=\"(rId\\d+)\"")).join(u','), QStringLiteral("rId1,rId1,rId2"));
    EXPECT_EQ(body.count(QStringLiteral("<w:hyperlink")), 3);
}

// Recursion with a frame per level could overflow the stack here, which would end the whole test
// program and not just fail an expectation. The checks ask only that the innermost text arrives,
// not how the nesting is drawn.
TEST(WordRenderer, DeepNestingDoesNotExhaustTheStack)
{
    const struct {
        const char* name;
        QString markdown;
        const char* text;
    } cases[] = {
        {"block quotes", QString(20000, u'>') + QStringLiteral(" deep\n"), "deep"},
        {"lists", QStringLiteral("- ").repeated(20000) + QStringLiteral("deep\n"), "deep"},
        {"quoted lists", QStringLiteral("> ") + QStringLiteral("- ").repeated(20000) + QStringLiteral("deep\n"),
            "deep"},
        {"emphasis", QString(20000, u'*') + QStringLiteral("deep") + QString(20000, u'*') + u'\n', "deep"},
        {"links",
            QStringLiteral("[").repeated(5000) + QStringLiteral("deep") + QStringLiteral("](#x)").repeated(5000)
                + u'\n',
            "deep"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(render(c.markdown).body.contains(QString::fromUtf8(c.text))) << c.name;
}
