/*
 * Exercises the helpers that keep a paper's looks consistent while it is edited. An edit first
 * goes into the QTextDocument with whatever format it brought; normalising then works out the
 * paragraph's kind and gives the characters the matching look, keeping inline styles such as bold.
 * A narrower routine restyles just the typed characters and returns false when that is not enough,
 * in which case the caller must normalise the paragraph. Further tests cover the empty line made
 * by Return and the fonts of cross-reference chips. Ranges are positions in the text after the
 * edit.
 */
#include "richtext/EditingHelpers.h"
#include "TextStylingTesting.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/InlineChip.h"
#include "richtext/StyledFont.h"
#include "theme/SystemFonts.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using stylingtest::paragraphs;
using stylingtest::readsLike;
using stylingtest::textOf;

namespace {

// Inserts `typed` at `location` in `format`, as typing or pasting with
// attributes from elsewhere does, and normalises the edit.
void insertAndNormalize(QTextDocument& text, int location, const QString& typed, const QTextCharFormat& format)
{
    QTextCursor cursor(&text);
    cursor.setPosition(location);
    cursor.insertText(typed, format);
    // The range covers the inserted characters where they now stand, so normalising has to come
    // after the insertion. Its length is in UTF-16 units, as document positions are.
    normalizeParagraphStyles(text, TextRange{location, int(typed.size())}, PaperTheme::standard());
}

// Whether two texts hold the same characters in the same looks, run by run.
::testing::AssertionResult normalisedTextsLookAlike(const QTextDocument& a, const QTextDocument& b)
{
    const StyledText first = StyledText::fromDocument(a);
    const StyledText second = StyledText::fromDocument(b);
    // Run counts are compared before the loop because it reads both lists by one index. The same
    // look split into a different number of runs therefore counts as a difference.
    if (first.text() != second.text() || first.runs().size() != second.runs().size())
        return ::testing::AssertionFailure() << richtexttest::describe(first).toStdString() << "\nagainst "
                                             << richtexttest::describe(second).toStdString();
    for (qsizetype i = 0; i < first.runs().size(); ++i) {
        const StyledRun& x = first.runs()[i];
        const StyledRun& y = second.runs()[i];
        // Paragraph formats pass through `withoutReadSource` first, so what that helper removes
        // cannot make two texts differ.
        if (x.length != y.length || !sameFormat(x.format, y.format)
            || !sameFormat(richtexttest::withoutReadSource(x.paragraph), richtexttest::withoutReadSource(y.paragraph)))
            return ::testing::AssertionFailure()
                << "run " << i << " differs: " << stylingtest::describeFormat(x.format).toStdString() << "\nagainst "
                << stylingtest::describeFormat(y.format).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Makes the format that inserted text brings along: the font for a style and heading level, the
// body color and the inline style attribute. The tests choose a level that often does not suit the
// target paragraph, so that normalising has something to correct.
QTextCharFormat runFormat(InlineStyle style, std::optional<int> headingLevel)
{
    QTextCharFormat format;
    replaceFont(format, styledFont(style, headingLevel, PaperTheme::standard()));
    format.setForeground(PaperTheme::standard().bodyColor());
    setInlineStyle(format, style);
    return format;
}

} // namespace

TEST(EditingHelpersTest, ParagraphKindOfAttributes)
{
    struct Case {
        const char* name;
        QList<std::pair<TextAttribute, QVariant>> keys;
        ParagraphKind expected;
    };
    // The order of precedence is heading, then list, then quote. List kinds 1 and 2 are bullet and
    // ordered, and 3 falls back to body text. A quote counts whatever its value, here even a
    // string, while a heading level must be a number: the string "2" is ignored.
    const QList<Case> cases{
        {"nothing", {}, ParagraphKind::text(false)},
        {"heading", {{TextAttribute::paperHeadingLevel, qint64{2}}}, ParagraphKind::heading(2)},
        {"heading before list",
            {{TextAttribute::paperHeadingLevel, qint64{1}}, {TextAttribute::paperListKind, qint64{1}}},
            ParagraphKind::heading(1)},
        {"bullet", {{TextAttribute::paperListKind, qint64{1}}}, ParagraphKind::list(ListKind::bullet)},
        {"ordered before quote", {{TextAttribute::paperListKind, qint64{2}}, {TextAttribute::paperQuote, qint64{1}}},
            ParagraphKind::list(ListKind::ordered)},
        {"list kind 3 is text", {{TextAttribute::paperListKind, qint64{3}}}, ParagraphKind::text(false)},
        {"quote of any value", {{TextAttribute::paperQuote, u"yes"_s}}, ParagraphKind::text(true)},
        {"heading level as text is none", {{TextAttribute::paperHeadingLevel, u"2"_s}}, ParagraphKind::text(false)},
    };
    for (const Case& c : cases) {
        AttributeSet attributes;
        for (const auto& [key, value] : c.keys)
            attributes.paragraph.setProperty(propertyID(key), value);
        EXPECT_EQ(paragraphKind(attributes), c.expected) << c.name;
    }
    // Kinds compare with their details, so the heading level and the quote flag count, not just
    // the broad sort of paragraph.
    EXPECT_NE(ParagraphKind::heading(2), ParagraphKind::heading(3));
    EXPECT_NE(ParagraphKind::text(true), ParagraphKind::text(false));
    EXPECT_NE(ParagraphKind::list(ListKind::bullet), ParagraphKind::text(false));
    EXPECT_EQ(ParagraphKind::list(ListKind::ordered), ParagraphKind::list(ListKind::ordered));
}

TEST(EditingHelpersTest, NormalisingGivesEditedTextTheLookOfItsParagraph)
{
    struct Case {
        const char* name;
        QString markdown;
        int location;
        QString typed;
        QTextCharFormat format;
        QString after;
    };
    // Locations count the list marker, which takes two characters: in "- item" the end is 2 + 4 =
    // 6. The paragraph decides the font, while the inline style of the inserted text stays, so
    // bold made at heading size becomes bold at list size, and heading text without a style simply
    // becomes quote text.
    const QList<Case> cases{
        {"typed at the start of a heading", u"## Heading"_s, 0, u"ab"_s, runFormat({}, std::nullopt),
            u"## abHeading"_s},
        {"bold pasted into a bullet item", u"- item"_s, 6, u"x"_s, runFormat(InlineStyle::bold(), 1), u"- item**x**"_s},
        {"heading text pasted into a quote", u"> quoted"_s, 0, u"big "_s, runFormat({}, 1), u"> big quoted"_s},
        {"italic typed into body text stays italic", u"plain"_s, 5, u"x"_s, runFormat(InlineStyle::italic(), 2),
            u"plain*x*"_s},
        {"code in a heading", u"# Head"_s, 4, u"x"_s, runFormat(InlineStyle::code(), std::nullopt), u"# Head`x`"_s},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.markdown);
        insertAndNormalize(*text, c.location, c.typed, c.format);
        EXPECT_TRUE(readsLike(*text, c.after)) << c.name;
    }

    // Joined paragraphs take the look of the first one's kind.
    struct Join {
        const char* name;
        QString markdown;
        QString after;
    };
    const QList<Join> joins{
        {"body text joined to a heading", u"## Head\n\nbody"_s, u"## Headbody"_s},
        {"quote joined to body text", u"body\n\n> quoted"_s, u"bodyquoted"_s},
        {"heading joined to a list item", u"- item\n\n# Head"_s, u"- itemHead"_s},
    };
    for (const Join& c : joins) {
        const auto text = textOf(c.markdown);
        // A block's length includes its separator, so the line break sits at length - 1: for
        // "Head" that is 5 - 1 = 4. Deleting the character there joins the two paragraphs.
        const int lineBreak = int(text->begin().length()) - 1;
        QTextCursor cursor(text.get());
        cursor.setPosition(lineBreak);
        cursor.deleteChar();
        // An empty range at the seam is enough: the paragraph holding that position is normalised
        // as a whole, including the text that came from the second one.
        normalizeParagraphStyles(*text, TextRange{lineBreak, 0}, PaperTheme::standard());
        EXPECT_TRUE(readsLike(*text, c.after)) << c.name;
    }
}

TEST(EditingHelpersTest, NormalisingInsideOneParagraphLooksLikeNormalisingItWhole)
{
    // What a key restyles inside a paragraph must be what restyling the
    // whole paragraph gives.
    struct Case {
        const char* name;
        QString markdown;
        int location;
        QString typed;
        QTextCharFormat format;
    };
    // Position 7 in the chip case is right behind the chip, since "plain " fills 0 to 5 and the
    // chip is one character at 6. Position 6 in "some plain text" splits the word after its "p",
    // and the last case brings the look the text already has.
    const QList<Case> cases{
        {"typed at the start of a heading", u"## Heading\n\nbody"_s, 0, u"ab"_s, runFormat({}, std::nullopt)},
        {"bold pasted into a bullet item", u"- item\n- next"_s, 6, u"x"_s, runFormat(InlineStyle::bold(), 1)},
        {"heading text pasted into a quote", u"> quoted [#fig1] on"_s, 0, u"big "_s, runFormat({}, 1)},
        {"italic typed after a chip", u"plain [#fig1] more"_s, 7, u"x"_s, runFormat(InlineStyle::italic(), 2)},
        {"typed into the middle of a run", u"some plain text"_s, 6, u"zz"_s, runFormat({}, 3)},
        {"typed in the look it already has", u"some plain text"_s, 4, u"ee"_s, runFormat({}, std::nullopt)},
    };
    for (const Case& c : cases) {
        const auto local = textOf(c.markdown);
        const auto whole = textOf(c.markdown);
        // Both copies get the identical edit, so a difference found later can only come from the
        // two ways of normalising.
        for (QTextDocument* text : {local.get(), whole.get()}) {
            QTextCursor cursor(text);
            cursor.setPosition(c.location);
            cursor.insertText(c.typed, c.format);
        }
        const TextRange typed{c.location, int(c.typed.size())};
        // True means the job is done and the paragraph needs no further normalising. The other
        // copy takes the full route and serves as the expected result.
        EXPECT_TRUE(normalizeRunStylesWithin(*local, typed, PaperTheme::standard())) << c.name;
        normalizeParagraphStyles(*whole, typed, PaperTheme::standard());
        EXPECT_TRUE(normalisedTextsLookAlike(*local, *whole)) << c.name;
    }

    // Where the characters alone are not enough, nothing changes and the
    // caller is told to normalise the paragraph.
    const auto intoLineBreak = textOf(u"first\n\nsecond"_s);
    QTextCursor cursor(intoLineBreak.get());
    cursor.setPosition(5);
    cursor.insertText(u"x"_s, runFormat({}, 1));
    // Repeats the same edit without normalising, as the state the refused call must leave behind.
    const auto unchanged = textOf(u"first\n\nsecond"_s);
    QTextCursor same(unchanged.get());
    same.setPosition(5);
    same.insertText(u"x"_s, runFormat({}, 1));
    // After the insertion "x" is at 5 and the line break at 6, so a range of length 2 reaches over
    // the paragraph's end.
    EXPECT_FALSE(normalizeRunStylesWithin(*intoLineBreak, TextRange{5, 2}, PaperTheme::standard()))
        << "a range over the line break";
    EXPECT_TRUE(normalisedTextsLookAlike(*intoLineBreak, *unchanged));

    const auto quotedHeading = textOf(u"# Head"_s);
    QTextCursor quoting(quotedHeading.get());
    QTextBlockFormat paragraph = quoting.blockFormat();
    // Heading wins over quote, so the paragraph is still a heading, but it now carries a quote
    // attribute that does not belong to that kind. Restyling characters could not remove it.
    setAttribute(paragraph, TextAttribute::paperQuote, qint64{1});
    quoting.setBlockFormat(paragraph);
    quoting.setPosition(2);
    quoting.insertText(u"x"_s, runFormat({}, std::nullopt));
    // Taken after the edit and before the call, so the comparison below shows that a refusal
    // changes nothing.
    const QString unfitting = richtexttest::describe(StyledText::fromDocument(*quotedHeading));
    EXPECT_FALSE(normalizeRunStylesWithin(*quotedHeading, TextRange{2, 1}, PaperTheme::standard()))
        << "a paragraph whose own attributes do not fit its kind";
    EXPECT_EQ(richtexttest::describe(StyledText::fromDocument(*quotedHeading)), unfitting);
    // The fallback a caller must use after false: it brings the paragraph attributes into line
    // with the heading as well as the characters.
    normalizeParagraphStyles(*quotedHeading, TextRange{2, 1}, PaperTheme::standard());
    EXPECT_TRUE(readsLike(*quotedHeading, u"# Hexad"_s));

    // A deletion inside a paragraph put nothing in.
    const auto deleted = textOf(u"plain text"_s);
    // An empty range has nothing to restyle and reports success, so a deletion within a paragraph
    // does not force the full pass.
    EXPECT_TRUE(normalizeRunStylesWithin(*deleted, TextRange{3, 0}, PaperTheme::standard()));
}

TEST(EditingHelpersTest, NormalisingLeavesWhatAlreadyFits)
{
    // A text as the reader makes it is already normal.
    const QString markdown
        = u"# Title [#fig1]\n\nbody **bold** `code` *it*\n\n- item\n\n> quote\n\n![f](media/f.png)"_s;
    const auto text = textOf(markdown);
    const StyledText before = StyledText::fromDocument(*text);
    normalizeParagraphStyles(*text, TextRange{0, textLength(*text)}, PaperTheme::standard());
    EXPECT_TRUE(readsLike(*text, markdown));
    // Compares the described runs before and after as well as the Markdown, so a change of look
    // that the Markdown would not show can still be noticed.
    EXPECT_EQ(richtexttest::describe(StyledText::fromDocument(*text)), richtexttest::describe(before));

    // A paragraph led by a block element is never touched, whatever follows
    // the element in it.
    const auto figure = textOf(u"![f](media/f.png)"_s);
    QTextCursor cursor(figure.get());
    // The figure is one character at 0, so position 1 is directly behind it and the text becomes
    // three characters long. The heading-sized "zz" must keep its format although the range covers
    // it.
    cursor.setPosition(1);
    const QTextCharFormat big = runFormat({}, 1);
    cursor.insertText(u"zz"_s, big);
    normalizeParagraphStyles(*figure, TextRange{0, 3}, PaperTheme::standard());
    EXPECT_TRUE(sameFormat(attributesAt(*figure, 1).character, big));

    // Empty text, or a range beyond the text: nothing.
    QTextDocument empty;
    normalizeParagraphStyles(empty, TextRange{0, 0}, PaperTheme::standard());
    EXPECT_EQ(textLength(empty), 0);
    const auto heading = textOf(u"# H"_s);
    QTextCursor typing(heading.get());
    typing.setPosition(0);
    typing.insertText(u"x"_s, runFormat({}, std::nullopt));
    // The text "xH" has two characters and the range asks for five. It is not shortened to fit:
    // the call does nothing, and "x" keeps its body look inside the heading.
    normalizeParagraphStyles(*heading, TextRange{0, 5}, PaperTheme::standard());
    EXPECT_FALSE(readsLike(*heading, u"# xH"_s)) << "a range beyond the text is refused";
}

TEST(EditingHelpersTest, EmptyLineAfterReturn)
{
    const PaperTheme& theme = PaperTheme::standard();
    // "quoted\n\n" after a quote: the empty paragraph at 7 ends with the line
    // break at 7; the empty end of the text is at 8.
    const auto make = [] {
        auto text = textOf(u"> quoted"_s);
        QTextCursor cursor(text.get());
        cursor.movePosition(QTextCursor::End);
        // A new block takes over the format of the one before it, so both added paragraphs begin
        // as quotes. That is why the unchanged cases below still show {q} on them.
        cursor.insertBlock();
        cursor.insertBlock();
        return text;
    };
    struct Case {
        const char* name;
        bool quote;
        int location;
        QStringList expected;
    };
    // Only location 7 acts, because the line break there belongs to an empty paragraph. At 6 the
    // break ends the word "quoted", 8 is the end of the text with no character to hold attributes,
    // and -1 lies before the text; those three leave the quotes as they were.
    const QList<Case> cases{
        {"body line", false, 7, {u"quoted {q}"_s, u""_s, u" {q}"_s}},
        {"quote line", true, 7, {u"quoted {q}"_s, u" {q}"_s, u" {q}"_s}},
        {"line break ending text changes nothing", false, 6, {u"quoted {q}"_s, u" {q}"_s, u" {q}"_s}},
        {"end of the text changes nothing", false, 8, {u"quoted {q}"_s, u" {q}"_s, u" {q}"_s}},
        {"before the text changes nothing", false, -1, {u"quoted {q}"_s, u" {q}"_s, u" {q}"_s}},
    };
    for (const Case& c : cases) {
        const auto text = make();
        applyAttributesAfterNewline(*text, c.quote, c.location, theme);
        EXPECT_EQ(paragraphs(*text), c.expected) << c.name;
    }

    const auto text = make();
    applyAttributesAfterNewline(*text, false, 7, theme);
    const AttributeSet line = attributesAt(*text, 7);
    EXPECT_EQ(line.character.font(), theme.bodyFont());
    EXPECT_EQ(line.character.foreground().color(), theme.bodyColor());
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(line.paragraph), theme.paragraphStyle(0, true));
    // The line break's own format and the block's character format are stored separately. Qt uses
    // the latter for typing into an empty block, so both have to be set.
    EXPECT_EQ(text->findBlock(7).charFormat().foreground().color(), theme.bodyColor()) << "what Qt types there";

    // Runs on the line just turned into body text, which shows that the change also works in the
    // other direction and does not depend on the quote format the line began with.
    applyAttributesAfterNewline(*text, true, 7, theme);
    const AttributeSet quoteLine = attributesAt(*text, 7);
    EXPECT_EQ(quoteLine.character.foreground().color(), theme.quoteColor());
    EXPECT_EQ(intAttribute(quoteLine.paragraph, TextAttribute::paperQuote), 1);
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(quoteLine.paragraph), theme.quoteParagraphStyle());
}

TEST(EditingHelpersTest, CrossReferenceChipFonts)
{
    PaperTheme theme = PaperTheme::standard();
    // Relies on the chip's first run carrying an InlineChipAttachment. The cast is static, so
    // another kind of attachment would not be detected here.
    const auto labelFont = [](const StyledText& chip) {
        return std::static_pointer_cast<InlineChipAttachment>(chip.runs()[0].attachment)->labelFont.pointSizeF();
    };
    const StyledText body = makeCrossReferenceChip(u"fig1"_s, 3, theme, std::nullopt);
    // The label is nine tenths of the size of the text around it: 15.3 for body text at 17, and 27
    // for the level 1 heading at 30 below. The run itself keeps the full-sized font.
    EXPECT_DOUBLE_EQ(labelFont(body), 0.9 * 17);
    EXPECT_EQ(body.runs()[0].format.font(), theme.bodyFont());
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(body.runs()[0].paragraph), theme.paragraphStyle(0, true));

    const StyledText heading = makeCrossReferenceChip(u"fig1"_s, std::nullopt, theme, 1);
    EXPECT_DOUBLE_EQ(labelFont(heading), 0.9 * 30);
    EXPECT_EQ(heading.runs()[0].format.font(), theme.font(true, true, 30));
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(heading.runs()[0].paragraph), theme.paragraphStyle(1, false));
    // Without a number the reference is unresolved: the number attribute is left off altogether,
    // not set to zero, and the chip takes the alert tone.
    EXPECT_FALSE(hasAttribute(heading.runs()[0].format, TextAttribute::paperReferenceNumber));
    EXPECT_EQ(
        std::static_pointer_cast<InlineChipAttachment>(heading.runs()[0].attachment)->tone, InlineChipTone::alert);
}
