/*
 * Turns short Markdown texts into documents and checks what came out, at the level of paragraphs
 * and at the level of styled runs. The Markdown comes from a named fixture case or a literal;
 * read() makes a reading of it, optionally under a given theme. Structure is checked by condensing
 * the document's blocks into summary strings, while fonts, colours and custom attributes are
 * checked by looking up a run by its text. Some texts are read under both the default and the
 * print theme, because the expected result differs. The tests share no state, so they can run in
 * any order.
 */
#include "RichTextTesting.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineStyle.h"
#include "richtext/ListKind.h"
#include "theme/ParagraphStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QTextBlock>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using richtexttest::fixtureCase;
using richtexttest::read;

namespace {

// One paragraph of the result: its text and paragraph keys, "h2", "ul",
// "ol" and "q" for heading level 2, bullet and ordered items and quotes.
QString paragraphSummary(const QTextBlock& block)
{
    // Pictures and tabs become visible ASCII in this copy, so a bullet item's marker compares as
    // the bullet followed by a backslash and a t. That is why the expected strings below write the
    // tab with a doubled backslash.
    QString text = block.text();
    text.replace(QChar::ObjectReplacementCharacter, u"[obj]"_s);
    text.replace(u'\t', u"\\t"_s);
    QStringList keys;
    // The keys come from the block's own format, not from its characters. Each is tested
    // independently, so a block holding several attributes lists them all, in the order heading,
    // list, quote.
    const QTextBlockFormat format = block.blockFormat();
    if (const auto level = intAttribute(format, TextAttribute::paperHeadingLevel))
        keys.append(u"h"_s + QString::number(*level));
    if (const auto kind = listKind(format))
        keys.append(*kind == ListKind::bullet ? u"ul"_s : u"ol"_s);
    if (hasAttribute(format, TextAttribute::paperQuote))
        keys.append(u"q"_s);
    // Plain body text gets no braces at all, so an attribute that appears where none belongs
    // changes the string and fails the comparison. A level 2 heading "Two" gives "Two {h2}".
    return keys.isEmpty() ? text : text + u" {"_s + keys.join(u',') + u'}';
}

QStringList readParagraphs(const QTextDocument& document)
{
    QStringList out;
    // Empty blocks are listed too. A QTextDocument has at least one block, so reading empty text
    // gives a list with one empty string, and a figure at the end shows up as "[obj]" followed by
    // an empty string.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out.append(paragraphSummary(block));
    return out;
}

} // namespace

TEST(ReaderBlocksTest, ParagraphsOfEachBlockConstruct)
{
    // The file and case names select the fixture text and are also printed on failure, which tells
    // the rows of the table apart.
    struct Case {
        const char* file;
        const char* name;
        QStringList expected;
    };
    // Absent keys matter as much as present ones: the list inside a quote is expected as {ul}
    // without q, so a list item does not keep the quote attribute. Numbers are compared as text,
    // so the list written from zero must show "1." and "2.".
    const QList<Case> cases{
        {"blocks.md", "headings", {u"One {h1}"_s, u"Two {h2}"_s, u"Six {h6}"_s, u"Setext {h2}"_s}},
        // A hard line break, code the dialect has no cell for and comments
        // are kept as they stand, their lines shown as line separators.
        {"blocks.md", "paragraph breaks", {u"first line\u2028second line  \u2028third line"_s}},
        {"blocks.md", "thematic break", {u"before"_s, u"---"_s, u"after"_s}},
        {"blocks.md", "code text", {u"```ruby\u2028x = $a\u2028  y\u2028\u2028```"_s}},
        {"blocks.md", "indented code", {u"    plain $x$ code"_s}},
        {"blocks.md", "empty", {u""_s}},
        {"blocks.md", "ends with text", {u"Just text."_s}},
        {"blocks.md", "ends with figure", {u"Text."_s, u"[obj]"_s, u""_s}},
        {"blocks.md", "quotes",
            {u"first quoted {q}"_s, u"nested {q}"_s, u"\u2022\\ta list in a quote {ul}"_s, u"after"_s}},
        {"blocks.md", "html block", {u"<div>dropped</div>"_s, u"<!-- an ordinary comment -->"_s, u"kept"_s}},
        {"lists.md", "bullets", {u"\u2022\\tone {ul}"_s, u"\u2022\\ttwo {ul}"_s, u"\u2022\\tthree bold {ul}"_s}},
        {"lists.md", "ordered from three", {u"3.\\tfour {ol}"_s, u"4.\\tfive {ol}"_s}},
        {"lists.md", "ordered from zero", {u"1.\\tzero {ol}"_s, u"2.\\tone {ol}"_s}},
        {"lists.md", "joined paragraphs", {u"\u2022\\talpha beta {ul}"_s, u"\u2022\\tnested {ul}"_s}},
        {"lists.md", "tasks", {u"\u2022\\topen task {ul}"_s, u"\u2022\\tdone task {ul}"_s}},
        // A picture carries paperImagePath, so a text ending in one gets a
        // trailing paragraph too.
        {"lists.md", "picture in item", {u"\u2022\\t[obj] {ul}"_s, u""_s}},
        {"inlines.md", "heading math", {u"Results [obj] {h2}"_s}},
    };
    for (const Case& c : cases) {
        const auto reading = read(fixtureCase(QString::fromLatin1(c.file), QString::fromLatin1(c.name)));
        // The whole list is compared, so a lost or additional paragraph fails as well as a wrong
        // one. EXPECT rather than ASSERT lets the remaining cases still run.
        EXPECT_EQ(readParagraphs(*reading.document), c.expected) << c.file << " / " << c.name;
    }
}

// Nesting the dialect has no form for comes out at one level with every word,
// and the reading says that it simplified the text.
TEST(ReaderBlocksTest, NestingIsFlattenedWithEveryWord)
{
    struct Case {
        const char* file;
        const char* name;
        QStringList expected;
        // Whether the reading must report that it flattened something. The last two cases hold
        // nothing nested and expect false, which guards against a flag that is simply set for
        // every text.
        bool simplified;
    };
    // Flattening keeps document order and each list's own numbering: an outer list from 3 with two
    // sub-items reads 3, 1, 2, 4, 5. Two paragraphs in one item are joined by a space into a
    // single paragraph.
    const QList<Case> cases{
        {"imported.md", "item of two paragraphs",
            {u"1.\\tCollect the samples. Store them at 4 \u00b0C. {ol}"_s, u"2.\\tFreeze them. {ol}"_s}, true},
        {"imported.md", "nested list",
            {u"\u2022\\tMethods {ul}"_s, u"\u2022\\tPCR {ul}"_s, u"\u2022\\tELISA {ul}"_s, u"\u2022\\tResults {ul}"_s},
            true},
        {"imported.md", "nested ordered lists",
            {u"3.\\tFirst {ol}"_s, u"1.\\tsub one {ol}"_s, u"2.\\tsub two {ol}"_s, u"4.\\tSecond {ol}"_s,
                u"5.\\tThird {ol}"_s},
            true},
        {"imported.md", "quote in an item in a quote",
            {u"\u2022\\titem {ul}"_s, u"quoted in the item {q}"_s, u"after the list {q}"_s}, true},
        {"imported.md", "blocks inside an item",
            {u"\u2022\\tSteps {ul}"_s, u"run it"_s, u"[obj]"_s, u"A heading {h2}"_s, u"\u2022\\tnext {ul}"_s}, true},
        {"imported.md", "a quote holding a heading and a list",
            {u"Heading in a quote {h1}"_s, u"\u2022\\tlisted {ul}"_s, u"deeper {q}"_s}, true},
        {"lists.md", "bullets", {u"\u2022\\tone {ul}"_s, u"\u2022\\ttwo {ul}"_s, u"\u2022\\tthree bold {ul}"_s}, false},
        {"blocks.md", "attribution", {u"Words of wisdom. {q}"_s, u"\u2014 Someone {q}"_s}, false},
    };
    for (const Case& c : cases) {
        const QString markdown = fixtureCase(QString::fromLatin1(c.file), QString::fromLatin1(c.name));
        const auto reading = read(markdown);
        EXPECT_EQ(readParagraphs(*reading.document), c.expected) << c.file << " / " << c.name;
        // The same Markdown is read a second time through the class itself, since the simplified
        // flag is taken from its ReadResult and the paragraphs from the helper's reading.
        const MarkdownRichText::ReadResult result
            = MarkdownRichText::read(markdown, PaperTheme::standard(), {}, {}, {}, {});
        EXPECT_EQ(result.simplified, c.simplified) << c.file << " / " << c.name;
    }

    // Items after blocks that came out of the item before them start their
    // list where they stand, as the Markdown written for them will.
    const auto ordered = read(fixtureCase(u"imported.md"_s, u"nested ordered lists"_s));
    // "3." opens the outer list at a number other than 1, and "4." resumes it after the sub-items
    // have come between. Both therefore need a stored start.
    const QStringList starts{u"3.\t"_s, u"4.\t"_s};
    for (const QString& marker : starts) {
        const auto runs = ordered.runsWithText(marker);
        // Exactly one run must match before runs[0] is used; ASSERT leaves the test here instead
        // of indexing an empty list.
        ASSERT_EQ(runs.size(), 1) << marker.toStdString();
        EXPECT_TRUE(hasAttribute(runs[0].format, TextAttribute::paperListStart)) << marker.toStdString();
    }
    // These need no stored start: "1." begins at the ordinary number, while "2." and "5." directly
    // follow an item of their own list.
    for (const QString& marker : {u"1.\t"_s, u"2.\t"_s, u"5.\t"_s}) {
        for (const StyledRun& run : ordered.runsWithText(marker))
            EXPECT_FALSE(hasAttribute(run.format, TextAttribute::paperListStart)) << marker.toStdString();
    }
}

TEST(ReaderBlocksTest, HeadingsAndBodyRunsCarryTheirFontsColoursAndStyles)
{
    // The theme is copied so that it can be changed. Different colours for headings and body show
    // which of the two a run took, and the spacing of 40 checked below holds for a heading spacing
    // scale of 2.
    PaperTheme theme = PaperTheme::standard();
    theme.explicitForegroundColor = QColor(Qt::darkGreen);
    theme.explicitHeadingColor = QColor(Qt::darkBlue);
    theme.headingSpacingScale = 2;
    const auto reading = read(u"## Two *it*\n\nBody **bold**"_s, theme);

    // A run ends where the format changes, so the blank before the emphasis belongs to "Two " and
    // must be part of the text looked up. The same goes for "Body " below.
    const auto heading = reading.runsWithText(u"Two "_s);
    ASSERT_EQ(heading.size(), 1);
    EXPECT_EQ(heading[0].format.font().pointSizeF(), 24);
    EXPECT_TRUE(heading[0].format.font().bold());
    EXPECT_EQ(heading[0].format.foreground().color(), QColor(Qt::darkBlue));
    // A heading's boldness lives in its font alone. The inline style attribute holds what the text
    // itself marked, so "it" further down has a bold italic font but an inline style of just
    // italic.
    EXPECT_FALSE(hasAttribute(heading[0].format, TextAttribute::paperInlineStyle));
    const ParagraphStyle headingStyle = ParagraphStyle::fromBlockFormat(reading.document->begin().blockFormat());
    EXPECT_EQ(headingStyle.paragraphSpacingBefore, 40);
    EXPECT_EQ(headingStyle.paragraphSpacing, 12);
    EXPECT_DOUBLE_EQ(headingStyle.lineHeightMultiple, 1.1);

    const auto italic = reading.runsWithText(u"it"_s);
    ASSERT_EQ(italic.size(), 1);
    EXPECT_TRUE(italic[0].format.font().italic());
    EXPECT_TRUE(italic[0].format.font().bold()) << "headings are bold";
    EXPECT_EQ(inlineStyle(italic[0].format), InlineStyle::italic());

    const auto body = reading.runsWithText(u"Body "_s);
    ASSERT_EQ(body.size(), 1);
    EXPECT_EQ(body[0].format.font().pointSizeF(), 17);
    EXPECT_FALSE(body[0].format.font().bold());
    EXPECT_EQ(body[0].format.foreground().color(), QColor(Qt::darkGreen));
    // The first block is the heading and the last one the body paragraph; text that ends in words
    // gets no trailing paragraph, so lastBlock() is the body here.
    const ParagraphStyle bodyStyle = ParagraphStyle::fromBlockFormat(reading.document->lastBlock().blockFormat());
    EXPECT_DOUBLE_EQ(bodyStyle.lineHeightMultiple, 1.3);
    EXPECT_EQ(bodyStyle.paragraphSpacing, 14);
    EXPECT_FALSE(hasAttribute(reading.document->lastBlock().blockFormat(), TextAttribute::paperHeadingLevel));

    const auto bold = reading.runsWithText(u"bold"_s);
    ASSERT_EQ(bold.size(), 1);
    EXPECT_TRUE(bold[0].format.font().bold());
    // This checks the raw integer kept in the format, 1 for bold alone, where the italic check
    // goes through InlineStyle. Renumbering the styles would fail here.
    EXPECT_EQ(intAttribute(bold[0].format, TextAttribute::paperInlineStyle), 1);

    // Without explicit colours the platform's text colour.
    const auto plain = read(u"Body"_s);
    EXPECT_EQ(plain.runs()[0].format.foreground().color(), PlatformColors::textColor());
}

TEST(ReaderBlocksTest, CodeTextIsMonospacedBodyTextInPrint)
{
    // The editor keeps such code as it stands (a fence it could not write
    // back); print shows it as code text.
    EXPECT_EQ(read(fixtureCase(u"blocks.md"_s, u"code text"_s)).plainText(),
        u"```ruby\u2028x = $a\u2028  y\u2028\u2028```"_s);
    // The same fixture under the print theme loses its fence but keeps the indentation, so the
    // line is looked up with its two leading blanks.
    const auto reading = read(fixtureCase(u"blocks.md"_s, u"code text"_s), richtexttest::printTheme());
    const auto line = reading.runsWithText(u"  y"_s);
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(line[0].format.font().families(), SystemFonts::monospacedFamilies());
    EXPECT_EQ(inlineStyle(line[0].format), InlineStyle::code());
    EXPECT_FALSE(hasAttribute(line[0].format, TextAttribute::paperHeadingLevel));
}

TEST(ReaderBlocksTest, ListMarkersAndNumbering)
{
    const PaperTheme& theme = PaperTheme::standard();
    const auto ordered = read(fixtureCase(u"lists.md"_s, u"ordered from three"_s));
    const auto first = ordered.runsWithText(u"3.\t"_s);
    ASSERT_EQ(first.size(), 1);
    // The list's start is stored on the marker's run as a number. That attribute also separates
    // the marker from the item's text, which is why "3." and its tab can be found as a run of
    // their own.
    EXPECT_EQ(intAttribute(first[0].format, TextAttribute::paperListStart), 3);
    EXPECT_EQ(first[0].format.font().pointSizeF(), theme.bodyPointSize);
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(ordered.document->begin().blockFormat()), theme.listParagraphStyle());
    // Without a start attribute the marker has the same format as the words after it, so both form
    // one run and are looked up together.
    const auto second = ordered.runsWithText(u"4.\tfive"_s);
    ASSERT_EQ(second.size(), 1) << richtexttest::describe(ordered.text).toStdString();
    EXPECT_FALSE(hasAttribute(second[0].format, TextAttribute::paperListStart)) << "only the first marker";

    const auto fromZero = read(fixtureCase(u"lists.md"_s, u"ordered from zero"_s));
    // Checks all runs, not just the marker, so a stored start of 0 or 1 anywhere in the list would
    // fail.
    for (const StyledRun& run : fromZero.runs())
        EXPECT_FALSE(hasAttribute(run.format, TextAttribute::paperListStart)) << "a start of 0 reads as 1";

    const auto picture = read(fixtureCase(u"lists.md"_s, u"picture in item"_s));
    ASSERT_EQ(picture.attachments().size(), 1);
    EXPECT_FALSE(hasAttribute(picture.attachments()[0].format, TextAttribute::paperFigureNumber))
        << "an image in a list item is an inline picture";
}

TEST(ReaderBlocksTest, QuotesAreGreyAndAttributionsRightAlignedInPrint)
{
    PaperTheme theme = PaperTheme::standard();
    // With black set explicitly, the grey expected for the quote shows that the theme's text
    // colour does not override the quote's. Under the print theme below, the quote is expected in
    // the secondary label colour instead.
    theme.explicitForegroundColor = QColor(Qt::black);
    const auto quote = read(fixtureCase(u"blocks.md"_s, u"quotes"_s), theme);
    const auto quoted = quote.runsWithText(u"quoted"_s);
    ASSERT_EQ(quoted.size(), 1);
    EXPECT_EQ(quoted[0].format.foreground().color(), PlatformColors::white(0.25));
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(quote.document->begin().blockFormat()), theme.quoteParagraphStyle());

    // On screen the attribution line keeps natural alignment; the right alignment and the smaller
    // font belong to print.
    const auto screen = read(fixtureCase(u"blocks.md"_s, u"attribution"_s));
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(screen.document->lastBlock().blockFormat()).alignment,
        ParagraphStyle::Alignment::natural);

    const auto print = read(fixtureCase(u"blocks.md"_s, u"attribution"_s), richtexttest::printTheme());
    const QTextBlock attribution = print.document->lastBlock();
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(attribution.blockFormat()).alignment, ParagraphStyle::Alignment::right);
    // The attribution is restyled but remains a quote paragraph, so its quote attribute must
    // survive the change of alignment.
    EXPECT_EQ(intAttribute(attribution.blockFormat(), TextAttribute::paperQuote), 1);
    const auto someone = print.runsWithText(u"\u2014 Someone"_s);
    ASSERT_EQ(someone.size(), 1);
    EXPECT_EQ(someone[0].format.font().pointSizeF(), 16) << "one point smaller";
    const auto wisdom = print.runsWithText(u"Words of wisdom."_s);
    ASSERT_EQ(wisdom.size(), 1);
    EXPECT_EQ(wisdom[0].format.font().pointSizeF(), 17);
    EXPECT_EQ(wisdom[0].format.foreground().color(), PlatformColors::secondaryLabelColor());
}

TEST(ReaderBlocksTest, BreaksKeepTheirLinesOnScreenAndAreLineSeparatorsInPrint)
{
    // A plain newline inside a paragraph is a soft break and reads as a space.
    EXPECT_EQ(read(u"first line\nsecond line"_s).plainText(), u"first line second line"_s);
    // A hard break makes the editor keep the whole paragraph as written: the soft break in it also
    // shows as a line separator, and the two blanks that mark the hard break stay in the text.
    EXPECT_EQ(read(fixtureCase(u"blocks.md"_s, u"paragraph breaks"_s)).plainText(),
        u"first line\u2028second line  \u2028third line"_s);
    // In print the same paragraph is interpreted: the soft break becomes a space, the hard break a
    // line separator, and its two marking blanks are gone.
    EXPECT_EQ(read(fixtureCase(u"blocks.md"_s, u"paragraph breaks"_s), richtexttest::printTheme()).plainText(),
        u"first line second line\u2028third line"_s);
}

TEST(ReaderBlocksTest, TheTextNeverEndsInAnElement)
{
    const auto figure = read(fixtureCase(u"blocks.md"_s, u"ends with figure"_s));
    // The pointer refers to a run held by the reading, so figure has to stay alive while it is
    // used.
    const StyledRun* last = figure.text.lastRun();
    ASSERT_NE(last, nullptr);
    // The empty trailing paragraph adds no characters of its own, so the text ends in the newline
    // that separates it from the figure. That newline must have the body size of 17 points.
    EXPECT_EQ(figure.plainText().back(), u'\n');
    EXPECT_EQ(last->format.font().pointSizeF(), 17);
    const QTextBlock trailing = figure.document->lastBlock();
    EXPECT_TRUE(trailing.text().isEmpty());
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(trailing.blockFormat()), PaperTheme::standard().paragraphStyle(0, true));

    // The trailing paragraph is added after an element, not after words, and input that is empty
    // or just white space gives empty text.
    EXPECT_FALSE(read(fixtureCase(u"blocks.md"_s, u"ends with text"_s)).plainText().endsWith(u'\n'));
    EXPECT_TRUE(read(QString()).plainText().isEmpty());
    EXPECT_TRUE(read(u"\n\n  \n"_s).plainText().isEmpty());

    // The separator before a paragraph carries the attributes of the element
    // before it, less the element's own.
    for (const StyledRun& run : figure.runs()) {
        // Runs with an attachment are the elements themselves and may carry an image path; the
        // check is for the text around them, the separator included.
        if (run.attachment == nullptr) {
            EXPECT_FALSE(hasAttribute(run.format, TextAttribute::paperImagePath));
        }
    }
}

TEST(ReaderBlocksTest, PathologicalNestingIsRead)
{
    // Deep quotes and deep emphasis must not exhaust the stack.
    QString quotes = QString(u'>').repeated(5000) + u" deep"_s;
    // All 5000 levels come out as one quote paragraph, with the same single q that one level would
    // give.
    const auto deepQuote = read(quotes);
    EXPECT_EQ(readParagraphs(*deepQuote.document), QStringList{u"deep {q}"_s});

    // Stars pair off in twos as strong emphasis, so 20000 on each side make 10000 nested levels
    // with none left over. The text must then be just "x", in bold.
    const QString emphasis = QString(u'*').repeated(20000) + u"x"_s + QString(u'*').repeated(20000);
    const auto deepEmphasis = read(emphasis);
    EXPECT_EQ(deepEmphasis.plainText(), u"x"_s);
    EXPECT_TRUE(inlineStyle(deepEmphasis.runs()[0].format).contains(InlineStyle::bold()));
}
