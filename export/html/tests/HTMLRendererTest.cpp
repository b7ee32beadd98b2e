/*
 * Checks the HTML that the renderer writes, from single blocks to hostile manuscripts and extreme
 * nesting. A shared helper parses the Markdown, renders it, shortens the drawn formulas and reads
 * the figure and table lists from the same renderer. Block markup and link targets are tables of
 * cases run as parameterized tests; the tests after them cover numbering, captions,
 * cross-references, supplements and escaping. The block cases compare the whole output, so an
 * added space or line break fails them too.
 */
#include "export/html/HTMLRenderer.h"
#include "export/html/HTMLExporter.h"
#include "manuscript/ProtectedSpans.h"

#include "markdown/QtText.h"

#include "HtmlTesting.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

// The HTML of one rendering together with the lists that the same renderer gathered, so a test can
// compare the numbers in both.
struct Rendered {
    QString html;
    QList<HTMLRenderer::ListedElement> figures;
    QList<HTMLRenderer::ListedElement> tables;
};

// Parses the way the exports do, with protected spans, and leaves media, labels and supplements at
// plain defaults so that a test names only what it is about.
Rendered renderMarkdown(const QString& markdown, const QMap<QString, QByteArray>& media = {},
    const DocumentLabels& labels = DocumentLabels::standard(), const QList<Supplement>& supplements = {})
{
    const auto document = internal::parseProtected(markdown, {});
    EXPECT_TRUE(document.has_value());
    HTMLRenderer renderer(media, {}, supplements, labels);
    Rendered out;
    out.html = htmltest::shortFormulas(renderer.render(*document));
    // The lists are read after rendering, from the same renderer, so that they describe the
    // document just written.
    out.figures = renderer.listOfFigures();
    out.tables = renderer.listOfTables();
    return out;
}

// One manuscript and its full HTML. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct BlockCase {
    const char* name;
    const char* markdown;
    const char* expected; // the whole output
};

class RendererBlocks : public ::testing::TestWithParam<BlockCase> { };

TEST_P(RendererBlocks, WritesTheExpectedMarkup)
{
    // The literals hold UTF-8 bytes, such as the three of an em dash, so both sides are decoded
    // before they are compared.
    EXPECT_EQ(renderMarkdown(QString::fromUtf8(GetParam().markdown)).html, QString::fromUtf8(GetParam().expected));
}

// Ids are unique across the page: a repeated heading gets methods-2 and methods-3, and a heading
// "Figure 1" gives way to the figure that follows it and becomes figure-1-2. A heading of
// punctuation alone gets no id. An ordered list states its start only when that is not 1. In the
// case of the escaped backslash the manuscript reads \\$5 and $x$: the first dollar opens a
// formula that ends at the second, so "5 and " is drawn and x$ stays text. Of the raw tags, sup
// shows as text while u and the citation link pass.
INSTANTIATE_TEST_SUITE_P(Cases, RendererBlocks,
    ::testing::Values(BlockCase{"heading", "# Results & Discussion\n",
                          "<h1 id=\"results-discussion\">Results &amp; Discussion</h1>\n"},
        BlockCase{"unicodeHeading", "## 2.1 Über uns\n", "<h2 id=\"2-1-über-uns\">2.1 Über uns</h2>\n"},
        BlockCase{"punctuationHeadingHasNoId", "### ?!\n", "<h3>?!</h3>\n"},
        BlockCase{"equalHeadingsGetDistinctIds", "# Methods\n\n# Methods\n\n# Methods\n",
            "<h1 id=\"methods\">Methods</h1>\n<h1 id=\"methods-2\">Methods</h1>\n<h1 id=\"methods-3\">Methods</h1>\n"},
        BlockCase{"headingAvoidsFigureIds", "# Figure 1\n\n![a](x.png)\n",
            "<h1 id=\"figure-1-2\">Figure 1</h1>\n<figure id=\"figure-1\"><img src=\"x.png\" "
            "alt=\"a\"/><figcaption><strong>Figure "
            "1:</strong> a</figcaption></figure>\n"},
        BlockCase{"orderedFromOne", "1. a\n2. b\n", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n"},
        BlockCase{"orderedFromThree", "3. a\n", "<ol start=\"3\">\n<li>a</li>\n</ol>\n"},
        BlockCase{"looseItem", "- one\n\n  two\n", "<ul>\n<li><p>one</p>\n<p>two</p>\n</li>\n</ul>\n"},
        BlockCase{"attribution", "> Said.\n>\n> \xE2\x80\x94 The editors\n",
            "<blockquote>\n<p>Said.</p>\n<footer class=\"attribution\">\xE2\x80\x94 The "
            "editors</footer>\n</blockquote>\n"},
        BlockCase{"singleHyphenStaysParagraph", "> - x\n", "<blockquote>\n<ul>\n<li>x</li>\n</ul>\n</blockquote>\n"},
        BlockCase{"codeBlock", "```python\nx = 1 < 2\n```\n", "<pre><code>x = 1 &lt; 2\n</code></pre>\n"},
        BlockCase{"mathBlock", "```Math\n% caption: Energy balance\nE = m\nc^2\n```\n",
            "<figure class=\"equation\"><div class=\"lumivarka-math\" style=\"position: relative\"><svg \"E = m c^2\">"
            "<span class=\"lumivarka-equation-number\" style=\"position: absolute; right: 0; top: 50%; transform: "
            "translateY(-50%)\">(1)</span></div><figcaption>Energy "
            "balance</figcaption></figure>\n"},
        BlockCase{"rawHTMLBlockShownAsText", "<div>hi</div>\n", "<p>&lt;div&gt;hi&lt;/div&gt;\n</p>\n"},
        BlockCase{"commentOnly", "<!-- note -->\n", ""},
        BlockCase{"underlineBlockPasses", "<U>\n", "<p><U>\n</u></p>\n"},
        // Stray closing tags cannot close the page's elements around the text,
        // and a tag left open is closed where its element ends.
        BlockCase{"strayClosingTagsShowAsText", "a </a> b </span> c </u>\n",
            "<p>a &lt;/a&gt; b &lt;/span&gt; c &lt;/u&gt;</p>\n"},
        BlockCase{"strayClosingBlockShowsAsText", "</a>\n", "<p>&lt;/a&gt;\n</p>\n"},
        BlockCase{"strayClosingInsideALink", "[a </a> b](https://x.org)\n",
            "<p><a href=\"https://x.org\">a &lt;/a&gt; b</a></p>\n"},
        BlockCase{"openTagClosedAtItsParagraphsEnd", "<u>open\n\nnext\n", "<p><u>open</u></p>\n<p>next</p>\n"},
        BlockCase{"closingInsideEmphasisLeavesTheOuterTag", "<u>a *b</u>* c</u>\n",
            "<p><u>a <em>b&lt;/u&gt;</em> c</u></p>\n"},
        BlockCase{"closingAnOuterTagClosesTheInnerOnes", "<u><span class=\"cite-group\">x</u> y\n",
            "<p><u><span class=\"cite-group\">x</span></u> y</p>\n"},
        BlockCase{"headingTagsClosedWithin", "# T <u>x\n", "<h1 id=\"t-x\">T <u>x</u></h1>\n"},
        BlockCase{"thematicBreak", "---\n", "<hr/>\n"},
        BlockCase{"inlineMath", "x is $a^2$ & y\n",
            "<p>x is <span class=\"lumivarka-math\"><svg \"a^2\"></span> &amp; y</p>\n"},
        BlockCase{"escapedDollar", "costs \\$5 and $x$\n",
            "<p>costs $5 and <span class=\"lumivarka-math\"><svg \"x\"></span></p>\n"},
        // An escaped backslash escapes no dollar, as in the editor.
        BlockCase{"escapedBackslashBeforeMath", "costs \\\\$5 and $x$\n",
            "<p>costs \\<span class=\"lumivarka-math\"><svg \"5 and \"></span>x$</p>\n"},
        BlockCase{"mathOverALineBreak", "area $a_1 +\nb_2$ grows\n",
            "<p>area <span class=\"lumivarka-math\"><svg \"a_1 + b_2\"></span> grows</p>\n"},
        BlockCase{"escapedDollarsOverALineBreak", "costs \\$5 and\n\\$6\n", "<p>costs $5 and $6</p>\n"},
        BlockCase{"inlineMarkup", "**b** *i* ~~s~~ `<br>`\n",
            "<p><strong>b</strong> <em>i</em> <del>s</del> <code>&lt;br&gt;</code></p>\n"},
        BlockCase{"inlineTags", "<u>u</u> <sup>2</sup> <!-- c --> <a class=\"cite\" href=\"#ref-3\">3</a>\n",
            "<p><u>u</u> &lt;sup&gt;2&lt;/sup&gt;  <a class=\"cite\" href=\"#ref-3\">3</a></p>\n"},
        BlockCase{"inlineImageKeepsSpaces", "see ![ a b ](x.png)\n", "<p>see <img src=\"x.png\" alt=\" a b \"/></p>\n"},
        BlockCase{"lineBreak", "a  \nb\n", "<p>a<br/>\nb</p>\n"},
        // Blocks are what the exports' one reading says they are.
        BlockCase{"figureInAListItem", "- ![a](x.png)\n",
            "<ul>\n<li><figure id=\"figure-1\"><img src=\"x.png\" alt=\"a\"/><figcaption><strong>Figure 1:</strong> "
            "a</figcaption></figure>\n</li>\n</ul>\n"},
        BlockCase{"linkBeforeAnImageIsNoFigure", "[l](https://a.org) ![i](x.png)\n",
            "<p><a href=\"https://a.org\">l</a> <img src=\"x.png\" alt=\"i\"/></p>\n"},
        BlockCase{"wordsBesideAMarkerStay", "<!-- lumivarka-id: fig1 --> <div>kept</div>\n",
            "<p> &lt;div&gt;kept&lt;/div&gt;\n</p>\n"},
        BlockCase{"dashLedFigureInAQuoteIsAFigure", "> ![\xE2\x80\x94 a](x.png)\n",
            "<blockquote>\n<figure id=\"figure-1\"><img src=\"x.png\" alt=\"\xE2\x80\x94 "
            "a\"/><figcaption><strong>Figure "
            "1:</strong> \xE2\x80\x94 a</figcaption></figure>\n</blockquote>\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A link target from the manuscript and the attribute value expected for it, which is already
// escaped.
struct HrefCase {
    const char* destination;
    const char* href;
};

class SafeHref : public ::testing::TestWithParam<HrefCase> { };

TEST_P(SafeHref, AllowsOnlyKnownSchemes)
{
    EXPECT_EQ(HTMLExporter::safeHref(QString::fromUtf8(GetParam().destination)), QString::fromUtf8(GetParam().href));
}

// A refused target becomes "#", so the link stays but leads nowhere. Control characters inside a
// scheme do not hide it; browsers drop a tab there, which would turn the fourth row into a working
// script link. Case is ignored in the comparison but kept in the output, as HTTPS shows. A colon
// after a slash or a hash begins no scheme, so notes/a:b.html and #sec:intro pass, and an empty
// target stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, SafeHref,
    ::testing::Values(HrefCase{"data:text/html,x", "#"}, HrefCase{"file:x", "#"}, HrefCase{"JavaScript:alert(1)", "#"},
        HrefCase{"java\tscript:alert(1)", "#"}, HrefCase{"java\x01script:x", "#"},
        HrefCase{"HTTPS://a.org", "HTTPS://a.org"}, HrefCase{"notes/a:b.html", "notes/a:b.html"},
        HrefCase{"#sec:intro", "#sec:intro"},
        HrefCase{"https://a.org/?a=1&b=\"2\"", "https://a.org/?a=1&amp;b=&quot;2&quot;"}, HrefCase{"", ""}));

TEST(HTMLRenderer, FigureEmbedsMediaAndListsIt)
{
    // The link has a folder, but the media map is keyed by the bare file name. The three bytes
    // "PNG" are embedded as they are, and UE5H is their Base64 form.
    const Rendered out = renderMarkdown(
        QStringLiteral("![Growth rate](media/plot.png)\n"), {{QStringLiteral("plot.png"), QByteArray("PNG")}});
    EXPECT_EQ(out.html,
        QStringLiteral("<figure id=\"figure-1\"><img src=\"data:image/png;base64,UE5H\" alt=\"Growth rate\"/>"
                       "<figcaption><strong>Figure 1:</strong> Growth rate</figcaption></figure>\n"));
    // The list entry repeats the id, number and caption of the figure, so a list of figures can
    // link to it.
    ASSERT_EQ(out.figures.size(), 1);
    EXPECT_EQ(
        out.figures[0], (HTMLRenderer::ListedElement{QStringLiteral("figure-1"), 1, QStringLiteral("Growth rate")}));
}

TEST(HTMLRenderer, MissingFiguresBecomePlaceholdersAndWebImagesStay)
{
    // Three images without media: a file that is missing, an empty target and a web address. The
    // first two get placeholders, and the third keeps its address with the ampersand escaped.
    const Rendered out
        = renderMarkdown(QStringLiteral("![](media/plot.png)\n\n![a](<>)\n\n![b](https://x.org/a.png?a&b)\n"));
    EXPECT_TRUE(out.html.contains(u"Image not found: plot.png")) << out.html.toStdString();
    EXPECT_TRUE(out.html.contains(u"<figure id=\"figure-2\"><div class=\"figure-placeholder\""));
    EXPECT_TRUE(out.html.contains(u"<img src=\"https://x.org/a.png?a&amp;b\" alt=\"b\"/>"));
    // A missing image still counts, so the numbers of later figures do not depend on which files
    // were found.
    EXPECT_EQ(out.figures.size(), 3);
    EXPECT_TRUE(out.figures[0].caption.isEmpty());
    // Without alternative text the figure is numbered and listed but shows no caption.
    EXPECT_FALSE(out.html.section(u'\n', 0, 0).contains(u"figcaption"));
}

// An image at the start of a paragraph becomes a figure and the rest a paragraph of its own; an
// image after words stays inline and gets no number.
TEST(HTMLRenderer, ImageLedParagraphSplitsIntoFigureAndText)
{
    EXPECT_EQ(renderMarkdown(QStringLiteral("![a](x.png)\nmore text\n")).html,
        QStringLiteral("<figure id=\"figure-1\"><img src=\"x.png\" alt=\"a\"/><figcaption><strong>Figure 1:</strong> "
                       "a</figcaption></figure>\n<p>more text</p>\n"));
    EXPECT_EQ(renderMarkdown(QStringLiteral("text ![a](x.png)\n")).html,
        QStringLiteral("<p>text <img src=\"x.png\" alt=\"a\"/></p>\n"));
}

TEST(HTMLRenderer, MarkersGiveIdsAndCaptionsAndCrossReferencesResolve)
{
    // The first paragraph points at elements that come later, so their numbers must be known
    // before it is written. The manuscript holds two figures, one table and one equation; fig9 and
    // sec1 have no target. An unknown fig id still reads "Figure" with a question mark, while sec1
    // falls back to "Reference".
    const QString markdown = QStringLiteral("See [#fig3], [#tbl1], [#eq1], [#fig9] and [#sec1].\n\n"
                                            "> ![nested](x.png)\n\n"
                                            "<!-- lumivarka-id: fig3 -->\n\n"
                                            "![Main](y.png)\n\n"
                                            "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Counts -->\n\n"
                                            "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                            "<!-- lumivarka-id: eq1 -->\n\n```math\nx\n```\n");
    const Rendered out = renderMarkdown(markdown);
    // The nested figure comes first, so the marked one is figure 2 in its
    // caption and in the text that points at it.
    EXPECT_TRUE(
        out.html.startsWith(QStringLiteral("<p>See <a href=\"#fig3\">Figure&nbsp;2</a>, <a "
                                           "href=\"#tbl1\">Table&nbsp;1</a>, <a href=\"#eq1\">Equation&nbsp;1</a>, "
                                           "Figure&nbsp;? and Reference&nbsp;?.</p>\n")))
        << out.html.toStdString();
    // The marker sets only the id. The number still counts the nested figure, so fig3 is figure 2.
    EXPECT_TRUE(out.html.contains(
        u"<figure id=\"fig3\"><img src=\"y.png\" alt=\"Main\"/><figcaption><strong>Figure 2:</strong>"));
    // Two markers in a row both apply to the table after them, one for its id and one for its
    // caption. The table sits in a scrolling container inside the figure, with the caption outside
    // it.
    EXPECT_TRUE(out.html.contains(
        QStringLiteral("<figure class=\"table\" id=\"tbl1\">\n<div "
                       "class=\"table-scroll\"><table>\n<thead><tr><th>a</th><th>b</th></tr></thead>\n"
                       "<tbody>\n<tr><td>1</td><td>2</td></tr>\n</tbody></table></div>\n"
                       "<figcaption><strong>Table 1:</strong> Counts</figcaption>\n</figure>\n")))
        << out.html.toStdString();
    // This equation has no caption line, so it gets a number but no figcaption, unlike the
    // captioned case in the table of blocks.
    EXPECT_TRUE(out.html.contains(
        u"<figure class=\"equation\" id=\"eq1\"><div class=\"lumivarka-math\" style=\"position: relative\"><svg \"x\">"
        u"<span class=\"lumivarka-equation-number\" style=\"position: absolute; right: 0; top: 50%; transform: "
        u"translateY(-50%)\">(1)</span></div></figure>"));
    ASSERT_EQ(out.tables.size(), 1);
    // The list uses the marker's id and not table-1, or its link would miss the table.
    EXPECT_EQ(out.tables[0], (HTMLRenderer::ListedElement{QStringLiteral("tbl1"), 1, QStringLiteral("Counts")}));
}

// Both captions are set above their element, but only the figure's is stacked, with its text on a
// line of its own and in italics. The abbreviation has to reach the caption and the text that
// refers to it alike.
TEST(HTMLRenderer, CaptionStylesAndAbbreviations)
{
    DocumentLabels labels = DocumentLabels::standard();
    labels.abbreviated = true;
    labels.presentation.figureCaption = {QStringLiteral("."), true, true, true};
    labels.presentation.tableCaption = {QStringLiteral("."), true, false, false};
    const Rendered out = renderMarkdown(
        QStringLiteral("[#fig1] [#fig2]\n\n<!-- lumivarka-id: fig1 -->\n\n![A & B](x.png)\n\n| a |\n|---|\n"), {},
        labels);
    // fig2 has no target, so even the abbreviated label ends in a question mark.
    EXPECT_TRUE(out.html.contains(u"<a href=\"#fig1\">Fig.&nbsp;1</a> Fig.&nbsp;?"));
    // In a stacked caption the line break parts label and text, so the period set as separator is
    // left out. The period in "Fig." belongs to the abbreviation.
    EXPECT_TRUE(out.html.contains(u"<figure id=\"fig1\"><figcaption class=\"stacked above\"><strong>Fig. "
                                  u"1</strong><br><em>A &amp; B</em></figcaption><img"));
    // A table without a caption still shows its number, and no separator follows, since there is
    // no text to separate.
    EXPECT_TRUE(out.html.contains(u"<figure class=\"table\" id=\"table-1\">\n<figcaption class=\"above\"><strong>Table "
                                  u"1</strong></figcaption>\n"))
        << out.html.toStdString();
}

TEST(HTMLRenderer, SupplementReferences)
{
    Supplement first;
    first.slug = QStringLiteral("data");
    Supplement second;
    second.slug = QStringLiteral("code");
    // Supplements are numbered by their place in the list and not by their first mention: code
    // comes second in the list, so it is S2 although the text names it first. A slug that is not
    // listed gives a question mark.
    const Rendered out = renderMarkdown(
        QStringLiteral("[#supp-code] [#supp-none]\n"), {}, DocumentLabels::standard(), {first, second});
    EXPECT_EQ(out.html, QStringLiteral("<p><a href=\"#supp-code\">Supplement&nbsp;S2</a> Supplement&nbsp;?</p>\n"));
}

// Element-id markers, cross-references and headings come from the
// manuscript; nothing in them may open a tag or an attribute. Entities reach
// the text nodes decoded, so they carry quotes and angle brackets past the
// Markdown parser.
TEST(HTMLRenderer, ManuscriptIdsCannotAddMarkup)
{
    // Each place that takes text from the manuscript gets a payload: references, the markers of a
    // figure, a table and an equation, a heading, a raw tag, a link and an image target. The alert
    // numbers tell them apart in a failure message.
    const QString markdown
        = QStringLiteral("[#fig1&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;] [#supp-a\"><script>]\n\n"
                         "<!-- lumivarka-id: fig1\"><script>alert(1)</script> -->\n\n![x](y.png)\n\n"
                         "<!-- lumivarka-id: tbl1\"><script>alert(2)</script> -->\n\n| a |\n|---|\n\n"
                         "<!-- lumivarka-id: eq1\"><script>alert(3)</script> -->\n\n```math\nx\n```\n\n"
                         "# &quot;&gt;&lt;script&gt;alert(4)&lt;/script&gt;\n\n<script>alert(5)</script>\n\n"
                         "[l](javascript:alert(6)) <script>x</script> ![i](&quot;onerror=&quot;alert(7))\n");
    // The slug equals the one in the reference above, so the link does resolve and the hostile
    // text has to pass through an attribute.
    Supplement supplement;
    supplement.slug = QStringLiteral("a\"><script>");
    const QString html = renderMarkdown(markdown, {}, DocumentLabels::standard(), {supplement}).html;
    // Tag names ignore case in HTML, so the search does too.
    EXPECT_FALSE(html.contains(u"<script", Qt::CaseInsensitive)) << html.toStdString();
    // The reference resolves to the first supplement, and its quote and brackets are escaped
    // inside the href.
    EXPECT_TRUE(html.contains(u"<a href=\"#supp-a&quot;&gt;&lt;script&gt;\">Supplement&nbsp;S1</a>"))
        << html.toStdString();
    // The entities in the image target have been decoded to quotes, which must be escaped again,
    // or onerror would become an attribute of its own.
    EXPECT_TRUE(html.contains(u"<img src=\"&quot;onerror=&quot;alert(7)\" alt=\"i\"/>")) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<a href=\"#\">l</a>")) << html.toStdString();
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

// Rendering that recursed once per level would use up the stack on such input, so nesting stops at
// a fixed depth and what lies deeper is written as text.
TEST(HTMLRenderer, DeepNestingBecomesTextInsteadOfOverflowingTheStack)
{
    // Each row nests a different construct, because block quotes, lists and emphasis reach the
    // limit in different places. Each holds a word at its innermost level that can be looked for
    // later.
    const struct {
        const char* name;
        QString markdown;
    } cases[] = {
        {"quotes", QString(20000, u'>') + QStringLiteral(" deep & deeper\n")},
        {"lists", QStringLiteral("- ").repeated(20000) + QStringLiteral("item\n")},
        // Here an item, not a list, meets the limit.
        {"quoted lists", QStringLiteral("> ") + QStringLiteral("- ").repeated(20000) + QStringLiteral("item\n")},
        {"emphasis",
            QStringLiteral("*a ").repeated(5000) + QStringLiteral("x") + QStringLiteral(" a*").repeated(5000) + u'\n'},
    };
    // The rows call the parser and renderer directly, as only the markup count and the text matter
    // here, and each check names its row.
    for (const auto& row : cases) {
        const auto document = internal::parseProtected(row.markdown, {});
        ASSERT_TRUE(document.has_value()) << row.name;
        HTMLRenderer renderer({}, {}, {}, DocumentLabels::standard());
        const QString html = renderer.render(*document);
        EXPECT_FALSE(html.isEmpty()) << row.name;
        // The bound leaves room for three elements on each permitted level, each with an opening
        // and a closing tag. It does not grow with the 20000 levels of the input.
        EXPECT_LE(html.count(u'<'), 2 * 3 * HTMLRenderer::maximumNesting) << row.name;
        // The limit may flatten the markup but must not lose the words inside. A word is checked
        // only in the rows whose manuscript contains it.
        for (const QString& word : {QStringLiteral("deep"), QStringLiteral("item"), QStringLiteral("x")}) {
            if (row.markdown.contains(word)) {
                EXPECT_TRUE(html.contains(word)) << row.name << ": " << word.toStdString();
            }
        }
    }
}

} // namespace
} // namespace lumivarka
