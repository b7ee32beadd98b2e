/*
 * Checks character-level styling: toggling bold, italic, underline and code over a range, and
 * finding the attributes that newly typed text gets. A range is seen as runs of equal attributes,
 * and a run lacking the style makes the toggle add it instead of removing it. For typing, the
 * toggle works on an AttributeSet, a character format paired with a paragraph format, without
 * touching a document. Style mark and font have to change together, and the font also depends on
 * the paragraph's heading level.
 */
#include "TextStylingTesting.h"
#include "richtext/InlineStyling.h"
#include "richtext/StyledFont.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using stylingtest::readsLike;
using stylingtest::textOf;

TEST(TextStylingInlineTest, ToggleOverARangeReadsLikeTheStyledText)
{
    struct Case {
        const char* name;
        QString before;
        InlineStyle style;
        TextRange range;
        QString after;
    };
    // Ranges are location and length. In "- a b" the marker and its tab take 0 and 1, so {2, 1} is
    // "a". In "**a**b" one of the two runs lacks bold, so both end up bold; a range loses the
    // style only if it has it throughout. In the figure case "a" is at 0, the figure at 2 and "b"
    // at 4, with line breaks between them.
    const QList<Case> cases{
        {"bold on a word", u"a b c"_s, InlineStyle::bold(), {2, 1}, u"a **b** c"_s},
        {"bold off", u"**abc**"_s, InlineStyle::bold(), {0, 3}, u"abc"_s},
        {"one run lacks it: added to all", u"**a**b"_s, InlineStyle::bold(), {0, 2}, u"**ab**"_s},
        {"italic over bold", u"**abc**"_s, InlineStyle::italic(), {0, 3}, u"***abc***"_s},
        {"underline", u"a b"_s, InlineStyle::underline(), {2, 1}, u"a <u>b</u>"_s},
        {"code", u"a b"_s, InlineStyle::code(), {2, 1}, u"a `b`"_s},
        {"code off", u"a `b`"_s, InlineStyle::code(), {2, 1}, u"a b"_s},
        {"in a heading", u"## a b"_s, InlineStyle::bold(), {2, 1}, u"## a **b**"_s},
        {"italic in a heading", u"## a b"_s, InlineStyle::italic(), {0, 3}, u"## *a b*"_s},
        {"first word of a list item keeps the item", u"- a b"_s, InlineStyle::bold(), {2, 1}, u"- **a** b"_s},
        {"first word of a quote keeps the quote", u"> a b"_s, InlineStyle::italic(), {0, 1}, u"> *a* b"_s},
        {"figure passed over", u"a\n\n![f](media/f.png)\n\nb"_s, InlineStyle::bold(), {0, 5},
            u"**a**\n\n![f](media/f.png)\n\n**b**"_s},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.before);
        toggleInlineStyle(*text, c.style, c.range, PaperTheme::standard());
        EXPECT_TRUE(readsLike(*text, c.after)) << c.name;
    }
}

TEST(TextStylingInlineTest, RunsOfARange)
{
    const auto text = textOf(u"***a** b* c\n\n![f](media/f.png)"_s);
    // "a b c" at 0-4, the line break at 5, the figure at 6, the trailing
    // paragraph's line break at 7.
    ASSERT_EQ(textLength(*text), 8);
    const InlineStyle both = InlineStyle::of({InlineStyle::bold(), InlineStyle::italic()});
    // The common style is what all runs share: "a" has both, adding " b" leaves italic, adding the
    // plain " c" leaves nothing. An empty list of runs gives no style either.
    EXPECT_EQ(commonInlineStyle(attributeRuns(*text, TextRange{0, 1})), both);
    EXPECT_EQ(commonInlineStyle(attributeRuns(*text, TextRange{0, 3})), InlineStyle::italic());
    EXPECT_EQ(commonInlineStyle(attributeRuns(*text, TextRange{0, 5})), InlineStyle{});
    EXPECT_EQ(commonInlineStyle({}), InlineStyle{});

    const AttributeRun first = attributeRuns(*text, TextRange{0, 1}).constFirst();
    EXPECT_FALSE(runLacksInlineStyle(InlineStyle::bold(), first));
    EXPECT_TRUE(runLacksInlineStyle(InlineStyle::code(), first));
    // A combined style is lacking as soon as one part is missing: "a" is bold but not code.
    EXPECT_TRUE(runLacksInlineStyle(InlineStyle::of({InlineStyle::bold(), InlineStyle::code()}), first));

    const QList<AttributeRun> figureRuns = attributeRuns(*text, TextRange{6, 1});
    ASSERT_EQ(figureRuns.size(), 1);
    const AttributeRun& figure = figureRuns.constFirst();
    // If a figure reported a missing style, a range of bold text around it could never lose its
    // bold, since the toggle would keep adding.
    EXPECT_FALSE(runLacksInlineStyle(InlineStyle::bold(), figure)) << "block elements are passed over";
    const QTextCharFormat before = figure.attributes.character;
    toggleInlineStyleOnRun(*text, InlineStyle::bold(), false, figure, PaperTheme::standard());
    EXPECT_TRUE(sameFormat(attributesAt(*text, 6).character, before));
}

TEST(TextStylingInlineTest, TogglingTypingAttributes)
{
    const PaperTheme& theme = PaperTheme::standard();
    AttributeSet italic;
    setInlineStyle(italic.character, InlineStyle::italic());
    // Mark and font are set separately. Both are needed here, or toggling bold on and off could
    // not end at an equal format below.
    replaceFont(italic.character, styledFont(InlineStyle::italic(), std::nullopt, theme));

    const AttributeSet boldItalic = attributesTogglingInlineStyle(InlineStyle::bold(), italic, theme);
    const InlineStyle both = InlineStyle::of({InlineStyle::bold(), InlineStyle::italic()});
    EXPECT_EQ(inlineStyle(boldItalic.character), both);
    EXPECT_EQ(boldItalic.character.font(), styledFont(both, std::nullopt, theme));

    const AttributeSet back = attributesTogglingInlineStyle(InlineStyle::bold(), boldItalic, theme);
    EXPECT_EQ(inlineStyle(back.character), InlineStyle::italic());
    EXPECT_TRUE(sameFormat(back.character, italic.character));

    // In a heading the font is the heading's; the underline goes with the style.
    AttributeSet heading;
    // Only the paragraph format is filled, so the heading size expected in the character format
    // must come from the level and the theme.
    setAttribute(heading.paragraph, TextAttribute::paperHeadingLevel, qint64{2});
    const AttributeSet underlined = attributesTogglingInlineStyle(InlineStyle::underline(), heading, theme);
    EXPECT_EQ(underlined.character.font().pointSizeF(), theme.headingPointSize(2));
    EXPECT_EQ(underlined.character.underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_TRUE(sameFormat(underlined.paragraph, heading.paragraph));
    const AttributeSet plain = attributesTogglingInlineStyle(InlineStyle::underline(), underlined, theme);
    // The property has to be absent, not set to NoUnderline, and the style mark absent too, not
    // kept with an empty value.
    EXPECT_FALSE(plain.character.hasProperty(QTextFormat::TextUnderlineStyle));
    EXPECT_FALSE(hasAttribute(plain.character, TextAttribute::paperInlineStyle));
}

TEST(TextStylingInlineTest, TypingAttributesAtTheCaret)
{
    PaperTheme theme = PaperTheme::standard();
    theme.explicitHeadingColor = QColor(0x40, 0x10, 0x10);

    // After a chip in a heading: the heading's plain text, no chip keys.
    const auto heading = textOf(u"## Title [@key]"_s, theme);
    // The character before the caret is the chip, so its format cannot be taken over as it is: the
    // paragraph stays a level 2 heading, but the character format is that heading's plain one.
    const std::optional<AttributeSet> afterChip = typingAttributes(*heading, textLength(*heading), theme);
    ASSERT_TRUE(afterChip.has_value());
    EXPECT_FALSE(hasAttribute(afterChip->character, TextAttribute::paperCitationKey));
    EXPECT_EQ(afterChip->character.objectType(), QTextFormat::NoObject);
    EXPECT_EQ(afterChip->character.font(), styledFont(InlineStyle{}, 2, theme));
    EXPECT_EQ(afterChip->character.foreground().color(), *theme.explicitHeadingColor);
    EXPECT_EQ(intAttribute(afterChip->paragraph, TextAttribute::paperHeadingLevel), 2);
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(afterChip->paragraph), theme.paragraphStyle(2, false));

    // An empty paragraph after a quote types body text.
    auto quote = textOf(u"> quoted"_s, theme);
    QTextCursor cursor(quote.get());
    cursor.movePosition(QTextCursor::End);
    // insertBlock() copies the quote's block format to the new paragraph; the typing attributes
    // have to drop it all the same.
    cursor.insertBlock();
    const std::optional<AttributeSet> afterQuote = typingAttributes(*quote, textLength(*quote), theme);
    ASSERT_TRUE(afterQuote.has_value());
    EXPECT_FALSE(hasAttribute(afterQuote->paragraph, TextAttribute::paperQuote));
    EXPECT_EQ(ParagraphStyle::fromBlockFormat(afterQuote->paragraph), theme.paragraphStyle(0, true));
    EXPECT_EQ(afterQuote->character.font(), theme.bodyFont());
    EXPECT_EQ(afterQuote->character.foreground().color(), theme.bodyColor());

    // Inside text: the character before the caret, with its paragraph's kind.
    const auto list = textOf(u"- **bold** and\n\n> quoted"_s, theme);
    // "•\tbold and" 0-9, line break 10, "quoted" 11-16
    struct Case {
        const char* name;
        int caret;
        InlineStyle style;
        ParagraphStyle paragraphStyle;
    };
    // The character before the caret normally decides: at 6 that is the bold "d" at 5. At 0 there
    // is none, and at 11 it would be the line break of the list item, so the character at the
    // caret is used, which gives the quote's style. Caret 40 is past the length of 17 and counts
    // as the end.
    const QList<Case> cases{
        {"after a bold run in a list item", 6, InlineStyle::bold(), theme.listParagraphStyle()},
        {"at the start of the text: the character there", 0, InlineStyle{}, theme.listParagraphStyle()},
        {"at a paragraph start: the character there", 11, InlineStyle{}, theme.quoteParagraphStyle()},
        {"end of the text", 40, InlineStyle{}, theme.quoteParagraphStyle()},
    };
    for (const Case& c : cases) {
        const std::optional<AttributeSet> typing = typingAttributes(*list, c.caret, theme);
        ASSERT_TRUE(typing.has_value()) << c.name;
        EXPECT_EQ(inlineStyle(typing->character), c.style) << c.name;
        EXPECT_EQ(ParagraphStyle::fromBlockFormat(typing->paragraph), c.paragraphStyle) << c.name;
    }

    // With no character to take attributes from, the result is nullopt, which a caller has to be
    // ready for.
    QTextDocument empty;
    EXPECT_FALSE(typingAttributes(empty, 0, theme).has_value());
}
