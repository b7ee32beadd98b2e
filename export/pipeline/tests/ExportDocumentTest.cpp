/*
 * Checks how ExportDocument::read turns Markdown into a tree of blocks, and how figures, tables
 * and equations in it receive ids, numbers and captions. The tests read short manuscripts and look
 * at the result from several sides: the elements by kind, the map of numbers by id, the nested
 * blocks and the parse nodes behind them. splitEquation, which separates a formula from its
 * caption line, is tested on its own. A last case guards against very deep nesting.
 */
#include "export/pipeline/ExportDocument.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::DocumentExporter;

namespace {

// "fig1 2 Growth": each numbered element as id, number and caption, figures,
// then tables, then equations.
QStringList elementLines(const ExportDocument& document)
{
    // Each line starts with the name of the kind, and a missing id shows as "-", so an image
    // without an id gives "figure - 1 Before". The trim removes the blank left by an empty
    // caption. The caption is filled in last, so a percent sign followed by a digit in it is not
    // taken for a placeholder.
    QStringList lines;
    for (const ReferenceKind kind : {ReferenceKind::figure, ReferenceKind::table, ReferenceKind::equation}) {
        const QString name = kind == ReferenceKind::figure ? u"figure"_s
            : kind == ReferenceKind::table                 ? u"table"_s
                                                           : u"equation"_s;
        for (const ExportBlock& element : document.elements(kind))
            lines.append(u"%1 %2 %3 %4"_s.arg(name, element.id.isEmpty() ? u"-"_s : element.id)
                             .arg(element.number)
                             .arg(element.caption)
                             .trimmed());
    }
    return lines;
}

} // namespace

TEST(ExportDocumentTest, ElementsTakeTheirKindIdNumberAndCaption)
{
    // A marker is held until the next element, across paragraphs and into a quote, and its id goes
    // to that element even if the kind differs: fig3 lands on an equation. Numbers run per kind in
    // document order through nested blocks, so the quoted figure between two others is 2 and the
    // one after it is 3. An image in the middle of a sentence is no figure.
    const struct {
        const char* name;
        QString manuscript;
        QStringList elements;
    } cases[] = {
        {"one of each kind at the top",
            u"<!-- lumivarka-id: fig1 -->\n![Growth](media/g.png)\n\n"
            "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Counts -->\n| a |\n|---|\n| 1 |\n\n"
            "<!-- lumivarka-id: eq1 -->\n```math\n% caption: Flow\nq = 1\n```\n"_s,
            {u"figure fig1 1 Growth"_s, u"table tbl1 1 Counts"_s, u"equation eq1 1 Flow"_s}},
        {"a figure and an equation in a quote",
            u"![Before](a.png)\n\n> <!-- lumivarka-id: fig1 -->\n> ![Growth](media/g.png)\n>\n"
            "> <!-- lumivarka-id: eq4 -->\n> ```math\n> x\n> ```\n\n![After](b.png)\n"_s,
            {u"figure - 1 Before"_s, u"figure fig1 2 Growth"_s, u"figure - 3 After"_s, u"equation eq4 1"_s}},
        {"a marker outside a quote waits for the figure inside it",
            u"<!-- lumivarka-id: fig2 -->\n\n> ![Inside](a.png)\n"_s, {u"figure fig2 1 Inside"_s}},
        {"a figure in a list item", u"- item\n\n  ![Listed](a.png)\n"_s, {u"figure - 1 Listed"_s}},
        {"an image-led paragraph", u"![Logo](a.png) and words.\n\nText ![inline](b.png).\n"_s, {u"figure - 1 Logo"_s}},
        {"a marker waits across paragraphs and takes any kind",
            u"<!-- lumivarka-id: fig3 -->\n\nWords.\n\n```math\nx\n```\n"_s, {u"equation fig3 1"_s}},
        {"an id of no kind is no id", u"<!-- lumivarka-id: figure -->\n![A](a.png)\n"_s, {u"figure - 1 A"_s}},
        {"a caption line in capitals", u"```Math\n% Caption: Energy balance\nE = m\n```\n"_s,
            {u"equation - 1 Energy balance"_s}},
        {"a caption line in second place is LaTeX", u"```tex\nE = m\n% caption: no\n```\n"_s, {u"equation - 1"_s}},
        {"other code is no equation", u"```python\nx = 1\n```\n"_s, {}},
        {"a table caption keeps its emphasis and goes to the next table only",
            u"<!-- lumivarka-caption: The *first* -->\n| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |\n"_s,
            {u"table - 1 The *first*"_s, u"table - 2"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementLines(ExportDocument::read(c.manuscript)), c.elements) << c.name;
}

TEST(ExportDocumentTest, NumbersByIdAgreeWithTheElements)
{
    // The figures are numbered 1, 2 and 3 in reading order, with the quoted one in second place.
    // The id fig2 sits on the second and the third, so the map must give 3 for it.
    const ExportDocument document = ExportDocument::read(
        u"<!-- lumivarka-id: fig7 -->\n![A](a.png)\n\n> <!-- lumivarka-id: fig2 -->\n> ![B](b.png)\n\n"
        "<!-- lumivarka-id: fig2 -->\n![C](c.png)\n\n<!-- lumivarka-id: eq1 -->\n```math\nx\n```\n"_s);
    // An id given twice keeps the number of the last element that carries it.
    EXPECT_EQ(document.numbers(), (QMap<QString, int>{{u"fig7"_s, 1}, {u"fig2"_s, 3}, {u"eq1"_s, 1}}));
}

TEST(ExportDocumentTest, BlocksKeepTheirNesting)
{
    // Holds one block of most shapes in a row: heading, quote, raw HTML, rule, list, and a
    // paragraph that starts with an image. That paragraph splits in two, which makes seven blocks
    // from six.
    const ExportDocument document
        = ExportDocument::read(u"# Title\n\n> <!-- lumivarka-id: fig1 -->\n> ![Growth](media/g.png)\n>\n> Said.\n\n"
                               "<div>raw</div>\n\n---\n\n1. one\n\n![Led](a.png)\nthen words.\n"_s);
    using Kind = ExportBlock::Kind;
    const QList<ExportBlock>& blocks = document.blocks();
    // The checks below index straight into the list, so a wrong count has to end the test before
    // they read past its end.
    ASSERT_EQ(blocks.size(), 7);
    EXPECT_EQ(blocks[0].kind, Kind::heading);
    EXPECT_EQ(blocks[0].level, 1);
    EXPECT_EQ(blocks[0].text, u"Title"_s);
    ASSERT_EQ(blocks[1].kind, Kind::quote);
    // The marker counts as a child of its own, in front of the figure it names.
    ASSERT_EQ(blocks[1].children.size(), 3);
    EXPECT_EQ(blocks[1].children[0].kind, Kind::marker);
    EXPECT_EQ(blocks[1].children[1].kind, Kind::figure);
    // For a figure the text is the path of the image; the words in the square brackets go into the
    // caption.
    EXPECT_EQ(blocks[1].children[1].text, u"media/g.png"_s);
    EXPECT_EQ(blocks[1].children[2].text, u"Said."_s);
    EXPECT_EQ(blocks[2].kind, Kind::html);
    EXPECT_EQ(blocks[3].kind, Kind::rule);
    ASSERT_EQ(blocks[4].kind, Kind::list);
    ASSERT_EQ(blocks[4].children.size(), 1);
    EXPECT_EQ(blocks[4].children[0].kind, Kind::item);
    // An image-led paragraph: the figure, then its words.
    EXPECT_EQ(blocks[5].kind, Kind::figure);
    EXPECT_EQ(blocks[5].caption, u"Led"_s);
    EXPECT_EQ(blocks[6].kind, Kind::paragraph);
    // The line break between the image and the words belongs to neither block, so the text must
    // start at "then".
    EXPECT_EQ(blocks[6].text, u"then words."_s);
}

TEST(ExportDocumentTest, QuoteAttributionsAndWhatTheWritersRender)
{
    using Kind = ExportBlock::Kind;
    // A quote's paragraph becomes an attribution if it starts with an em dash, or with two hyphens
    // and a blank. A single hyphen already means a list in Markdown. Where an image comes first,
    // the dash in the words after it does not count, and they stay a paragraph.
    const struct {
        const char* name;
        QString manuscript;
        QList<Kind> kinds; // the blocks, a quote's children after it
    } cases[] = {
        {"an em dash closes a quote", u"> Said.\n>\n> \u2014 The editors\n"_s,
            {Kind::quote, Kind::paragraph, Kind::attribution}},
        {"two hyphens and a space", u"> -- The editors\n"_s, {Kind::quote, Kind::attribution}},
        {"one hyphen is a list", u"> - x\n"_s, {Kind::quote, Kind::list}},
        {"outside a quote a dash is words", u"\u2014 The editors\n"_s, {Kind::paragraph}},
        {"an image first makes a figure, whatever its text", u"> ![\u2014 a](x.png) \u2014 b\n"_s,
            {Kind::quote, Kind::figure, Kind::paragraph}},
    };
    for (const auto& c : cases) {
        const ExportDocument document = ExportDocument::read(c.manuscript);
        QList<Kind> kinds;
        for (const ExportBlock& block : document.blocks()) {
            kinds.append(block.kind);
            // Goes down one level and no further, which is why the list inside a quote is expected
            // without its item.
            for (const ExportBlock& child : block.children)
                kinds.append(child.kind);
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

// The writers render a block's inlines from the parse: a paragraph after a
// figure starts after the image and the blanks behind it, and the parse of a
// document read from text lives as long as the document.
TEST(ExportDocumentTest, BlocksPointAtTheInlinesTheWritersRender)
{
    // The two blanks before the line feed make a hard line break in Markdown. It has to be skipped
    // along with the image, or the second block would start with a break instead of the strong
    // text.
    const ExportDocument document = ExportDocument::read(u"![a](x.png)  \n**then** words\n\n# Head *one*\n"_s);
    const QList<ExportBlock>& blocks = document.blocks();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].node.kind(), markdown::NodeKind::image);
    // A block may have no inlines, so the node is tested before it is used. The inlines member is
    // the first node of a chain, and the others are reached from it through next().
    ASSERT_TRUE(blocks[1].inlines);
    EXPECT_EQ(blocks[1].inlines.kind(), markdown::NodeKind::strong);
    EXPECT_EQ(blocks[1].text, u"then words"_s);
    ASSERT_TRUE(blocks[2].inlines);
    // The blank before the emphasis belongs to the first text node and must be kept, or the two
    // words would run together when written.
    EXPECT_EQ(blocks[2].inlines.literal(), "Head ");
    // A copy shares the parse.
    const ExportDocument copy = document;
    // Moves from "Head " to the node after it through the copy, so the nodes must still be linked
    // there.
    EXPECT_EQ(copy.blocks()[2].inlines.next().kind(), markdown::NodeKind::emphasis);
}

TEST(ExportDocumentTest, EquationsSplitIntoLatexAndCaption)
{
    // Lines are joined with one blank and a line feed at the end is dropped: "a +\nb\n" becomes "a
    // + b". The caption line is recognised in any case and with blanks around it, and is taken out
    // of the formula even when it holds no caption.
    const struct {
        QString code;
        QString latex;
        QString caption;
    } cases[] = {
        {u"a +\nb\n"_s, u"a + b"_s, QString()},
        {u"  % caption:  Flow  \na\nb"_s, u"a b"_s, u"Flow"_s},
        {u"% CAPTION: Loud\na"_s, u"a"_s, u"Loud"_s},
        {u"% caption:\na"_s, u"a"_s, QString()},
        {u"% a comment\na"_s, u"% a comment a"_s, QString()},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the code itself is printed when one fails.
        const EquationParts parts = splitEquation(c.code);
        EXPECT_EQ(parts.latex, c.latex) << c.code.toStdString();
        EXPECT_EQ(parts.caption, c.caption) << c.code.toStdString();
    }
}

// Ten thousand quote markers are ten thousand levels to the parser; the
// reading stops descending well before the stack runs out, and what lies
// deeper is text, no element.
TEST(ExportDocumentTest, DeepNestingIsReadAsText)
{
    // One line opens all the quotes and holds an image at the bottom; a second image follows at
    // the top level to show that reading goes on normally afterwards.
    const QString deep = u"> "_s.repeated(10000) + u"![Deep](a.png)\n\n![Top](b.png)\n"_s;
    const ExportDocument document = ExportDocument::read(deep);
    // The image at the top is number 1, so the deep one must not have used up a figure number.
    EXPECT_EQ(elementLines(document), QStringList{u"figure - 1 Top"_s});
    ASSERT_FALSE(document.blocks().isEmpty());
    // The outer levels are still read as quotes; the nesting is cut off further down.
    EXPECT_EQ(document.blocks().first().kind, ExportBlock::Kind::quote);
}
