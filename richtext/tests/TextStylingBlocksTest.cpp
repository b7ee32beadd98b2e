/*
 * Checks the paragraph-level operations: setting a heading level, toggling a quote, return inside
 * a quote, and recognising an empty quote line. A test builds a document from Markdown, applies an
 * operation and compares the result with other Markdown, or with a listing of its paragraphs where
 * exact text and kinds matter. Tabled styling cases use one theme for building, changing and
 * comparing. Positions count characters of the built document, not of the Markdown, so a list
 * marker and a line break take up positions too.
 */
#include "TextStylingTesting.h"
#include "richtext/BlockStyling.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include <functional>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using stylingtest::everything;
using stylingtest::paragraphs;
using stylingtest::readsLike;
using stylingtest::textOf;

namespace {

struct StylingCase {
    const char* name;
    QString before;
    std::function<void(QTextDocument&, const PaperTheme&)> change;
    QString after;
};

// Each case gets a document of its own, so no edit leaks into the next. Failures are expectations,
// not assertions: the remaining cases still run, and c.name tells which one failed.
void expectStylingCases(const QList<StylingCase>& cases, const PaperTheme& theme = PaperTheme::standard())
{
    for (const StylingCase& c : cases) {
        const auto text = textOf(c.before, theme);
        c.change(*text, theme);
        EXPECT_TRUE(readsLike(*text, c.after, theme)) << c.name;
    }
}

} // namespace

TEST(TextStylingBlocksTest, HeadingLevelReadsLikeTheHeading)
{
    // A value of nullopt clears the level. The range is a function because it may depend on the
    // document, as with everything; it is worked out when the change runs.
    const auto level = [](std::optional<int> value, std::function<TextRange(const QTextDocument&)> range) {
        return [=](QTextDocument& text, const PaperTheme& theme) { setHeadingLevel(text, value, range(text), theme); };
    };
    const auto caretAt = [](int location) { return [=](const QTextDocument&) { return TextRange{location, 0}; }; };
    const QList<StylingCase> cases{
        {"body paragraph becomes a heading", u"Title\n\nbody"_s, level(2, caretAt(2)), u"## Title\n\nbody"_s},
        {"heading cleared", u"## Title\n\nbody"_s, level(std::nullopt, caretAt(0)), u"Title\n\nbody"_s},
        {"heading level changed", u"# Title"_s, level(3, caretAt(5)), u"### Title"_s},
        {"inline styles kept", u"a **b** *c* `d` <u>e</u>"_s, level(1, caretAt(0)), u"# a **b** *c* `d` <u>e</u>"_s},
        {"inline styles kept when cleared", u"## a **b** *c*"_s, level(std::nullopt, caretAt(0)), u"a **b** *c*"_s},
        {"quote paragraph ends its quote", u"> quoted"_s, level(2, caretAt(1)), u"## quoted"_s},
        {"every paragraph of the selection", u"one\n\ntwo\n\nthree"_s,
            level(1,
                [](const QTextDocument&) {
                    // The three paragraphs start at 0, 4 and 8. The range ends before 6, so it
                    // covers the first two only in part, yet both become headings as a whole.
                    return TextRange{1, 5};
                }),
            u"# one\n\n# two\n\nthree"_s},
        {"chips take the heading's base font", u"see [@key] here"_s, level(2, caretAt(0)), u"## see [@key] here"_s},
        {"figure paragraph left out", u"one\n\n![f](media/f.png)\n\ntwo"_s, level(1, everything),
            u"# one\n\n![f](media/f.png)\n\n# two"_s},
        // A marker kept in a heading or body paragraph would be written as
        // its text while the paragraph still read as an item.
        {"bullet item becomes a heading", u"- item"_s, level(2, caretAt(3)), u"## item"_s},
        {"ordered item becomes body text", u"1. one\n2. two"_s, level(std::nullopt, caretAt(9)), u"1. one\n\ntwo"_s},
        {"every item of the selection", u"- a\n- b"_s, level(1, everything), u"# a\n\n# b"_s},
    };
    expectStylingCases(cases);

    // A theme's own heading colour goes on, and off again.
    PaperTheme branded = PaperTheme::standard();
    branded.explicitHeadingColor = QColor(0x12, 0x34, 0x56);
    branded.explicitForegroundColor = QColor(0x20, 0x20, 0x20);
    expectStylingCases({{"heading colour", u"Title"_s, level(1, caretAt(0)), u"# Title"_s},
                           {"body colour again", u"# Title"_s, level(std::nullopt, caretAt(0)), u"Title"_s}},
        branded);

    // An item holding only its marker stops being an item, with no text to
    // make a heading of.
    auto item = textOf(u"- a\n- b"_s);
    QTextCursor cursor(item.get());
    // The items are at 0 to 2 and 4 to 6, with a line break at 3. Position 7 is the end, so "b" is
    // deleted and the second marker stays alone at 4 and 5.
    cursor.setPosition(7);
    cursor.deletePreviousChar();
    setHeadingLevel(*item, 2, TextRange{6, 0}, PaperTheme::standard());
    EXPECT_EQ(paragraphs(*item), (QStringList{u"\u2022\\ta {ul}"_s, QString()}));
}

TEST(TextStylingBlocksTest, QuoteToggleReadsLikeTheQuote)
{
    const auto toggleAll
        = [](QTextDocument& text, const PaperTheme& theme) { toggleQuote(text, everything(text), theme); };
    const auto toggleAt = [](int location) {
        return [=](QTextDocument& text, const PaperTheme& theme) { toggleQuote(text, TextRange{location, 0}, theme); };
    };
    // The quote comes off only if all paragraphs of the range have it; otherwise those without it
    // get it too. A paragraph is of one kind at a time, so quoting drops a heading level or a list
    // marker.
    const QList<StylingCase> cases{
        {"body paragraph quoted", u"words *here*"_s, toggleAll, u"> words *here*"_s},
        {"quote removed", u"> words *here*"_s, toggleAll, u"words *here*"_s},
        {"heading quoted at the body size", u"## Head **bold**"_s, toggleAt(2), u"> Head **bold**"_s},
        {"list marker deleted", u"- item"_s, toggleAt(3), u"> item"_s},
        {"ordered item too", u"1. one\n2. two"_s, toggleAll, u"> one\n\n> two"_s},
        {"one paragraph not quoted: all are quoted", u"> one\n\ntwo"_s, toggleAll, u"> one\n\n> two"_s},
        {"all quoted: all lose it", u"> one\n\n> two"_s, toggleAll, u"one\n\ntwo"_s},
        {"chips keep their fonts", u"see [@key]"_s, toggleAll, u"> see [@key]"_s},
        {"figure paragraph left out", u"one\n\n![f](media/f.png)\n\ntwo"_s, toggleAll,
            u"> one\n\n![f](media/f.png)\n\n> two"_s},
    };
    expectStylingCases(cases);

    PaperTheme inked = PaperTheme::standard();
    inked.explicitForegroundColor = QColor(0x10, 0x10, 0x10);
    expectStylingCases({{"quote colour with an explicit foreground", u"text"_s, toggleAll, u"> text"_s},
                           {"body colour back", u"> text"_s, toggleAll, u"text"_s}},
        inked);

    // An item holding only its marker is left as it was: nothing to quote.
    auto item = textOf(u"- a\n- b"_s);
    QTextCursor cursor(item.get());
    cursor.setPosition(7);
    cursor.deletePreviousChar();
    ASSERT_EQ(paragraphs(*item), (QStringList{u"\u2022\\ta {ul}"_s, u"\u2022\\t {ul}"_s}));
    toggleQuote(*item, TextRange{0, textLength(*item)}, PaperTheme::standard());
    // The first item becomes a quote without its marker. The second paragraph ends up with no text
    // at all, still of the list kind {ul} and without {q}.
    EXPECT_EQ(paragraphs(*item), (QStringList{u"a {q}"_s, u" {ul}"_s}));
}

TEST(TextStylingBlocksTest, ReturnInAQuote)
{
    const PaperTheme& theme = PaperTheme::standard();
    // The result is the caret expected after the return, or nullopt when it is not handled as a
    // return in a quote. An empty `after` skips the comparison of the text.
    struct Case {
        const char* name;
        QString markdown;
        int caret;
        int selection;
        std::optional<int> result;
        QString after; // Markdown the text then reads as
    };
    // The new caret sits just behind the inserted line break: caret 1 in "abc" gives "a", a break
    // and "bc", with the caret at 2. In "abcd" the selection "bc" goes first, then the split comes
    // before "d". A caret at 4 or a selection reaching 5 in a text of length 3 is refused, not cut
    // to fit.
    const QList<Case> cases{
        {"middle of a quote", u"> abc"_s, 1, 0, 2, u"> a\n\n> bc"_s},
        {"end of a quote", u"> abc\n\nnext"_s, 3, 0, 4, QString()},
        {"selection deleted first", u"> abcd"_s, 1, 2, 2, u"> a\n\n> d"_s},
        {"body paragraph", u"abc"_s, 1, 0, std::nullopt, u"abc"_s},
        {"caret beyond the text", u"> abc"_s, 4, 0, std::nullopt, u"> abc"_s},
        {"selection beyond the text", u"> abc"_s, 2, 3, std::nullopt, u"> abc"_s},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.markdown);
        EXPECT_EQ(continueQuoteOnReturn(*text, c.caret, c.selection, theme), c.result) << c.name;
        if (!c.after.isEmpty()) {
            EXPECT_TRUE(readsLike(*text, c.after)) << c.name;
        }
    }

    // At the end of a quote the new line is an empty quote line.
    const auto text = textOf(u"> abc\n\nnext"_s);
    ASSERT_EQ(continueQuoteOnReturn(*text, 3, 0, theme), 4);
    EXPECT_EQ(paragraphs(*text), (QStringList{u"abc {q}"_s, u" {q}"_s, u"next"_s}));
    AttributeSet quoteTyping;
    // The check looks at the typing attributes as well as the text, so the quote mark is set by
    // hand. Position 4 is the new paragraph's line break.
    setAttribute(quoteTyping.paragraph, TextAttribute::paperQuote, qint64{1});
    EXPECT_TRUE(isEmptyQuoteParagraph(*text, 4, 0, quoteTyping));
}

TEST(TextStylingBlocksTest, EmptyQuoteParagraphs)
{
    // "abc\n\n" in a quote, then body text: paragraphs at 0, 4 (lone line
    // break) and the empty end at 5.
    auto text = textOf(u"> abc"_s);
    QTextCursor cursor(text.get());
    cursor.movePosition(QTextCursor::End);
    // Without a format of its own, insertBlock() takes over the current block's, so both new
    // paragraphs carry the quote.
    cursor.insertBlock();
    cursor.insertBlock();
    ASSERT_EQ(textLength(*text), 5);
    AttributeSet quoted;
    setAttribute(quoted.paragraph, TextAttribute::paperQuote, qint64{1});
    struct Case {
        const char* name;
        int caret;
        int selection;
        AttributeSet typing;
        bool expected;
    };
    // Position 4 gives true only with quoted typing attributes and no selection; changing either
    // one gives false. Caret 5 equals the text length and is accepted, while 6 lies past it and is
    // not.
    const QList<Case> cases{
        {"lone line break", 4, 0, quoted, true},
        {"empty end of the text", 5, 0, quoted, true},
        {"typing attributes without the quote", 4, 0, AttributeSet{}, false},
        {"a selection", 4, 1, quoted, false},
        {"paragraph with text", 1, 0, quoted, false},
        {"beyond the text", 6, 0, quoted, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isEmptyQuoteParagraph(*text, c.caret, c.selection, c.typing), c.expected) << c.name;

    const auto last = textOf(u"> abc"_s);
    EXPECT_FALSE(isEmptyQuoteParagraph(*last, 3, 0, quoted)) << "a last paragraph with text is not empty";
}
