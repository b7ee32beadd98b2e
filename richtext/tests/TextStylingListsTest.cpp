/*
 * Checks toggling lists, renumbering ordered ones, turning typed Markdown prefixes into structure,
 * and return inside an item. Markers are real characters of the text, a bullet or a number with a
 * full stop, then a tab. Rewriting one can therefore shift later positions, and functions that are
 * given a caret return its new place. Numbers count from the first item of a list, whose marker
 * may carry a start value. A shortcut is first detected, which yields its kind and prefix range,
 * and then applied with both.
 */
#include "TextStylingTesting.h"
#include "richtext/ListStyling.h"
#include "richtext/MarkdownShortcut.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using stylingtest::everything;
using stylingtest::paragraphs;
using stylingtest::readsLike;
using stylingtest::textOf;

namespace {

const PaperTheme& theme()
{
    return PaperTheme::standard();
}

// Replaces the characters of `range` by plain `replacement` in the format of
// the first of them, as typing over them would.
void overwrite(QTextDocument& text, TextRange range, const QString& replacement)
{
    QTextCursor cursor(&text);
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    // insertText() replaces the selection, so an empty range makes this an insertion and an empty
    // replacement a deletion. The format is passed because a cursor's own usually comes from the
    // character before it, which may belong to another run.
    cursor.insertText(replacement, attributesAt(text, range.location).character);
}

// A text read from `markdown` with `typed` inserted at `location` in the
// format of the character there, as a user types it.
std::unique_ptr<QTextDocument> typedInto(const QString& markdown, int location, const QString& typed)
{
    auto text = textOf(markdown);
    overwrite(*text, TextRange{location, 0}, typed);
    return text;
}

} // namespace

TEST(TextStylingListsTest, ToggleListReadsLikeTheList)
{
    struct Case {
        const char* name;
        QString before;
        ListKind kind;
        QString after;
    };
    // The list comes off only if every paragraph of the range is already an item of the requested
    // kind. Bullets followed by body text fail that test, so all become bullets; bullets toggled
    // as ordered change kind instead of losing the list.
    const QList<Case> cases{
        {"three bullets lose the list", u"- a\n- b\n- c"_s, ListKind::bullet, u"a\n\nb\n\nc"_s},
        {"two bullets and body text become three bullets", u"- a\n- b\n\nc"_s, ListKind::bullet, u"- a\n- b\n- c"_s},
        {"bullets become numbered", u"- a\n- b"_s, ListKind::ordered, u"1. a\n2. b"_s},
        {"numbered items become bullets", u"1. a\n2. b"_s, ListKind::bullet, u"- a\n- b"_s},
        {"numbered items lose the list", u"1. a\n2. b"_s, ListKind::ordered, u"a\n\nb"_s},
        {"quote ends", u"> a *b*"_s, ListKind::bullet, u"- a *b*"_s},
        {"figure paragraph left out", u"a\n\n![f](media/f.png)\n\nb"_s, ListKind::bullet,
            u"- a\n\n![f](media/f.png)\n\n- b"_s},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.before);
        toggleList(*text, c.kind, everything(*text), theme());
        EXPECT_TRUE(readsLike(*text, c.after)) << c.name;
    }

    // An empty paragraph fails the removal test and gets a marker too; the
    // provisional numbers follow the selection.
    QTextDocument withEmpty;
    withEmpty.setPlainText(u"a\n\nb"_s);
    toggleList(withEmpty, ListKind::ordered, everything(withEmpty), theme());
    EXPECT_EQ(paragraphs(withEmpty), (QStringList{u"1.\\ta {ol}"_s, u"2.\\t {ol}"_s, u"3.\\tb {ol}"_s}));

    // A heading loses its level but keeps its fonts (the normaliser fixes
    // the look at the next edit).
    const auto heading = textOf(u"## Head"_s);
    // A caret is enough to convert the whole paragraph. The result is checked by its paragraphs
    // alone, since the heading fonts it keeps differ from those of a list item read from Markdown.
    toggleList(*heading, ListKind::bullet, TextRange{0, 0}, theme());
    EXPECT_EQ(paragraphs(*heading), QStringList{u"\u2022\\tHead {ul}"_s});
}

TEST(TextStylingListsTest, RenumberingCountsFromTheListStart)
{
    struct Case {
        const char* name;
        QString markdown;
        std::function<void(QTextDocument&)> edit;
        int location;
        QStringList expected;
    };
    const QList<Case> cases{
        {"a list starting at 5 is unchanged", u"5. a\n6. b\n7. c"_s, [](QTextDocument&) {}, 6,
            {u"5.\\ta {ol,start=5}"_s, u"6.\\tb {ol}"_s, u"7.\\tc {ol}"_s}},
        {"deleting the middle item closes the gap", u"5. a\n6. b\n7. c"_s,
            [](QTextDocument& text) {
                // Items start at 0, 5 and 10. This takes the middle one with its line break, so
                // "7." follows "5." and must become 6.
                QTextCursor cursor(&text);
                cursor.setPosition(5);
                cursor.setPosition(10, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            },
            0, {u"5.\\ta {ol,start=5}"_s, u"6.\\tc {ol}"_s}},
        {"a lone line break uses up a number", u"1. a\n2. b\n3. c"_s,
            [](QTextDocument& text) {
                // The text of item 2 goes but its line break stays, an empty paragraph at 5. The
                // third item now starts at 6, and its digit is set to 9 so that a rewrite is
                // needed. The empty paragraph counts as 2, so the item becomes 3.
                QTextCursor cursor(&text);
                cursor.setPosition(5);
                cursor.setPosition(9, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                overwrite(text, TextRange{6, 1}, u"9"_s);
            },
            7, {u"1.\\ta {ol}"_s, u" {ol}"_s, u"3.\\tc {ol}"_s}},
        {"joined lists keep the first start only", u"3. a\n\nbetween\n\n5. b"_s,
            [](QTextDocument& text) {
                // The break at 4 and "between" at 5 to 11 go, while the break at 12 stays and now
                // parts the two items. The second item loses its start value and counts on from 3
                // to 4. Location 9 is the end of the joined text.
                QTextCursor cursor(&text);
                cursor.setPosition(4);
                cursor.setPosition(12, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            },
            9, {u"3.\\ta {ol,start=3}"_s, u"4.\\tb {ol}"_s}},
        {"the walk stops at a bullet item", u"- x\n\n1. a\n1. b"_s,
            [](QTextDocument& text) {
                // The ordered items start at 4 and 9, and the second is given a wrong 7. The
                // bullet above uses up no number, so they become 1 and 2.
                overwrite(text, TextRange{9, 1}, u"7"_s);
            },
            4, {u"\u2022\\tx {ul}"_s, u"1.\\ta {ol}"_s, u"2.\\tb {ol}"_s}},
        {"an item without a tab keeps its text", u"1. a\n2. b\n3. c"_s,
            [](QTextDocument& text) {
                // Without its tab at 7 the second item reads "2.b". It is not rewritten but still
                // uses up number 2, so the third item, set to 1 at its new place 9, becomes 3.
                QTextCursor cursor(&text);
                cursor.setPosition(7);
                cursor.deleteChar();
                overwrite(text, TextRange{9, 1}, u"1"_s);
            },
            0, {u"1.\\ta {ol}"_s, u"2.b {ol}"_s, u"3.\\tc {ol}"_s}},
        {"body text is no list", u"text"_s, [](QTextDocument&) {}, 0, {u"text"_s}},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.markdown);
        c.edit(*text);
        renumberOrderedList(*text, c.location, 0);
        EXPECT_EQ(paragraphs(*text), c.expected) << c.name;
    }

    // The caret moves with every marker rewritten before it.
    const auto text = textOf(u"8. a\n9. b\n10. c"_s);
    QTextCursor cursor(text.get());
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    // The start value is in the character format of the marker at 0 to 2; without it the count
    // begins at 1. setCharFormat() replaces the whole format, whereas merging could not take an
    // attribute away.
    QTextCharFormat format = cursor.charFormat();
    removeAttribute(format, TextAttribute::paperListStart);
    cursor.setCharFormat(format);
    // "10." shrinks to "3.", so the text goes from 15 characters to 14 and the caret at its end
    // moves along.
    EXPECT_EQ(renumberOrderedList(*text, 0, textLength(*text)), 14);
    EXPECT_EQ(paragraphs(*text), (QStringList{u"1.\\ta {ol}"_s, u"2.\\tb {ol}"_s, u"3.\\tc {ol}"_s}));
    EXPECT_TRUE(readsLike(*text, u"1. a\n2. b\n3. c"_s));
    EXPECT_EQ(renumberOrderedList(*text, 0, 3), 3) << "nothing to rewrite";

    QTextDocument empty;
    EXPECT_EQ(renumberOrderedList(empty, 0, 4), 4);
}

TEST(TextStylingListsTest, MarkdownShortcutsAreDetected)
{
    using Kind = MarkdownShortcut;
    struct Case {
        const char* name;
        QString text;
        int caret;
        std::optional<DetectedMarkdownShortcut> expected;
    };
    // The prefix must open its paragraph and the caret must follow its blank, which the returned
    // range leaves out: "### Title" with caret 4 gives {0, 3}. In the last case the paragraph
    // starts at 5, hence {5, 2}. Heading levels end at 3. "120." is still accepted as a number and
    // "1000." is too long; a plus sign is allowed, but zero and negative numbers are not.
    const QList<Case> cases{
        {"level 1", u"# "_s, 2, DetectedMarkdownShortcut{Kind::heading(1), {0, 1}}},
        {"level 3 before text", u"### Title"_s, 4, DetectedMarkdownShortcut{Kind::heading(3), {0, 3}}},
        {"four number signs", u"#### "_s, 5, std::nullopt},
        {"dash", u"- "_s, 2, DetectedMarkdownShortcut{Kind::list(ListKind::bullet), {0, 1}}},
        {"star", u"* "_s, 2, DetectedMarkdownShortcut{Kind::list(ListKind::bullet), {0, 1}}},
        {"quote", u"> "_s, 2, DetectedMarkdownShortcut{Kind::quote(), {0, 1}}},
        {"number", u"3. "_s, 3, DetectedMarkdownShortcut{Kind::list(ListKind::ordered), {0, 2}}},
        {"three digits", u"120. "_s, 5, DetectedMarkdownShortcut{Kind::list(ListKind::ordered), {0, 4}}},
        {"signed number", u"+2. "_s, 4, DetectedMarkdownShortcut{Kind::list(ListKind::ordered), {0, 3}}},
        {"zero", u"0. "_s, 3, std::nullopt},
        {"negative", u"-1. "_s, 4, std::nullopt},
        {"prefix too long", u"1000. "_s, 6, std::nullopt},
        {"no full stop", u"3 "_s, 2, std::nullopt},
        {"in the middle of a paragraph", u"a # "_s, 4, std::nullopt},
        {"no blank before the caret", u"#x"_s, 2, std::nullopt},
        {"caret too early", u" "_s, 1, std::nullopt},
        {"caret beyond the text", u"# "_s, 3, std::nullopt},
        {"second paragraph", u"text\n## "_s, 8, DetectedMarkdownShortcut{Kind::heading(2), {5, 2}}},
    };
    for (const Case& c : cases) {
        QTextDocument text;
        text.setPlainText(c.text);
        EXPECT_EQ(detectMarkdownShortcut(text, c.caret), c.expected) << c.name;
    }
    // Equality has to cover the heading level and the list kind, or the loop above could accept
    // the wrong shortcut.
    EXPECT_NE(Kind::heading(1), Kind::heading(2));
    EXPECT_NE(Kind::list(ListKind::bullet), Kind::list(ListKind::ordered));
    EXPECT_EQ(Kind::quote(), Kind::quote());
}

TEST(TextStylingListsTest, MarkdownShortcutsApply)
{
    struct Case {
        const char* name;
        QString markdown; // before the prefix is typed
        int location; // where the prefix is typed
        QString prefix; // with its blank
        int caret;
        QString after;
    };
    // The prefix and its blank are gone when the caret is returned: it is 0 for headings and
    // quotes, 2 behind a bullet and its tab, 3 behind "3." and its tab. In the continued list "b"
    // starts at 5, and the typed 7 gives way to 2, so the caret is 5 + 3 = 8. A quote prefix typed
    // in a quote does not toggle the quote off.
    const QList<Case> cases{
        {"level-3 heading", u"Title"_s, 0, u"### "_s, 0, u"### Title"_s},
        {"bullet item", u"item"_s, 0, u"- "_s, 2, u"- item"_s},
        {"numbered from 3", u"item"_s, 0, u"3. "_s, 3, u"3. item"_s},
        {"numbered from 1 has no start", u"item"_s, 0, u"1. "_s, 3, u"1. item"_s},
        {"quote", u"words"_s, 0, u"> "_s, 0, u"> words"_s},
        {"already a quote", u"> words"_s, 0, u"> "_s, 0, u"> words"_s},
        {"a number after a list continues it", u"1. a\n\nb"_s, 5, u"7. "_s, 8, u"1. a\n2. b"_s},
        {"a bold run keeps its style", u"**item**"_s, 0, u"- "_s, 2, u"- **item**"_s},
    };
    for (const Case& c : cases) {
        const auto text = typedInto(c.markdown, c.location, c.prefix);
        const std::optional<DetectedMarkdownShortcut> detected
            = detectMarkdownShortcut(*text, c.location + int(c.prefix.size()));
        ASSERT_TRUE(detected.has_value()) << c.name;
        // The prefix range holds positions of the text as it was detected, so no edit may come
        // between the two calls.
        EXPECT_EQ(applyMarkdownShortcut(*text, detected->shortcut, detected->prefixRange, theme()), c.caret) << c.name;
        EXPECT_TRUE(readsLike(*text, c.after)) << c.name;
    }

    // In an empty text the list item is made with its marker alone.
    QTextDocument empty;
    empty.setPlainText(u"3. "_s);
    const auto detected = detectMarkdownShortcut(empty, 3);
    ASSERT_TRUE(detected.has_value());
    EXPECT_EQ(applyMarkdownShortcut(empty, detected->shortcut, detected->prefixRange, theme()), 3);
    EXPECT_EQ(paragraphs(empty), QStringList{u"3.\\t {ol,start=3}"_s});
}

TEST(TextStylingListsTest, ReturnInAListItem)
{
    struct Case {
        const char* name;
        QString markdown;
        int caret;
        int selection;
        std::optional<int> result;
        QStringList after;
    };
    // "1.\tx\n2.\tabc\n3.\ty": item 2 at 5, its text at 8.
    const QString numbered = u"1. x\n2. abc\n3. y"_s;
    // With caret 9, item 2 keeps "a" and ends at 8, the break is at 9 and the new marker takes 10
    // to 12, so the caret is 13. Caret 6 is one character into the marker: the empty item goes
    // above, and the caret stays one character into the moved item, now at 9, hence 10. Caret 0
    // works the same way, and the start value stays with the first item.
    const QList<Case> cases{
        {"middle of item 2", numbered, 9, 0, 13,
            {u"1.\\tx {ol}"_s, u"2.\\ta {ol}"_s, u"3.\\tbc {ol}"_s, u"4.\\ty {ol}"_s}},
        {"right after the marker", numbered, 8, 0, 12,
            {u"1.\\tx {ol}"_s, u"2.\\t {ol}"_s, u"3.\\tabc {ol}"_s, u"4.\\ty {ol}"_s}},
        {"inside the marker opens the new item above", numbered, 6, 0, 10,
            {u"1.\\tx {ol}"_s, u"2.\\t {ol}"_s, u"3.\\tabc {ol}"_s, u"4.\\ty {ol}"_s}},
        {"selection deleted first", numbered, 8, 2, 12,
            {u"1.\\tx {ol}"_s, u"2.\\t {ol}"_s, u"3.\\tc {ol}"_s, u"4.\\ty {ol}"_s}},
        {"bullet item", u"- abc"_s, 3, 0, 6, {u"\u2022\\ta {ul}"_s, u"\u2022\\tbc {ul}"_s}},
        {"end of the last item", u"- abc"_s, 5, 0, 8, {u"\u2022\\tabc {ul}"_s, u"\u2022\\t {ul}"_s}},
        {"start of a list with a start keeps it on the first item", u"3. abc\n4. d"_s, 0, 0, 4,
            {u"3.\\t {ol,start=3}"_s, u"4.\\tabc {ol}"_s, u"5.\\td {ol}"_s}},
        {"body text", u"abc"_s, 1, 0, std::nullopt, {u"abc"_s}},
        {"caret beyond the text", u"- abc"_s, 6, 0, std::nullopt, {u"\u2022\\tabc {ul}"_s}},
    };
    for (const Case& c : cases) {
        const auto text = textOf(c.markdown);
        EXPECT_EQ(continueListOnReturn(*text, c.caret, c.selection, theme()), c.result) << c.name;
        EXPECT_EQ(paragraphs(*text), c.after) << c.name;
    }

    // The new items read like the same list read from Markdown.
    const auto text = textOf(numbered);
    ASSERT_EQ(continueListOnReturn(*text, 9, 0, theme()), 13);
    EXPECT_TRUE(readsLike(*text, u"1. x\n2. a\n3. bc\n4. y"_s));

    // Return on an item holding only its marker ends the list there.
    auto ending = textOf(u"- a\n- b"_s);
    overwrite(*ending, TextRange{6, 1}, QString());
    ASSERT_EQ(paragraphs(*ending), (QStringList{u"\u2022\\ta {ul}"_s, u"\u2022\\t {ul}"_s}));
    // No paragraph is added: the marker goes, the item becomes empty body text, and the caret
    // moves from 6 to the paragraph's start at 4.
    EXPECT_EQ(continueListOnReturn(*ending, 6, 0, theme()), 4);
    EXPECT_EQ(paragraphs(*ending), (QStringList{u"\u2022\\ta {ul}"_s, u""_s}));
}
