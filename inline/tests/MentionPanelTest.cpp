/*
 * Checks the mention panel as a writer meets it: where an "@" opens it, how typing filters the
 * rows, and how keys, clicks and caret moves end the search. Each test opens a paper in the shared
 * fixture, types at the end of the text and reads the session, the panel and the document. A
 * search ends either in a pick, which turns the "@" and query into a chip, or without one, which
 * leaves the typed characters in place. The "@" has to be the last key of a typing call, since the
 * search starts on a later turn of the event loop.
 */
#include "MentionFixture.h"

#include "editor/MarkdownSync.h"
#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
#include "richtext/CitationChip.h"

#include <QLabel>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::mentiontest;

namespace {

// Roe is second author of doe2020a and sole author of roe2019, so the query "roe" reaches one by
// its author and the other by its key. The two Doe works of 2020 force the year suffixes a and b.
PaperSettings withReferences()
{
    PaperSettings settings;
    settings.references = {
        reference(u"doe2020a"_s, u"Doe, Jane; Roe, Richard"_s, 2020, u"Alpha study"_s),
        reference(u"doe2020b"_s, u"Doe, Jane"_s, 2020, u"Beta study"_s),
        reference(u"roe2019"_s, u"Roe, Richard"_s, 2019, u"Gamma"_s),
    };
    return settings;
}

// Both 2020 works of Doe are cited, so they read "Doe 2020a" and "Doe 2020b".
const QString citingManuscript = u"Earlier [@doe2020a] and [@doe2020b].\n\nSee"_s;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class MentionPanelTest : public MentionFixture { };

} // namespace

TEST_F(MentionPanelTest, AtSignOpensThePanelAtTheCaretAndTypingFilters)
{
    open(citingManuscript, withReferences());
    caretAtEnd();
    type(u" @"_s);
    ASSERT_TRUE(session().isOpen());
    // The "@" was typed last, so it is the final character of the document.
    const int at = textLength(document()) - 1;
    ASSERT_EQ(characterAt(document(), at), u'@');

    // Right below the "@" line, starting where the "@" starts.
    QTextCursor cursor(&document());
    cursor.setPosition(at);
    // cursorRect() answers in viewport coordinates, and the panel is a child of the viewport, so
    // the two rectangles can be compared without mapping.
    const QRect caret = text()->cursorRect(cursor);
    const QRect panel = session().panel()->geometry();
    EXPECT_EQ(session().panel()->parentWidget(), text()->viewport());
    // The panel keeps at least 12 pixels from the left edge: a caret at 5 would put it at 12, a
    // caret at 80 at 80. Two pixels of slack allow for rounding.
    EXPECT_NEAR(panel.left(), std::max(12, caret.left()), 2);
    EXPECT_GE(panel.top(), caret.bottom());
    EXPECT_LE(panel.top(), caret.bottom() + 8);
    EXPECT_EQ(panel.width(), 340);
    EXPECT_TRUE(session().panel()->isVisible());

    // With a blank query the rows keep the library order.
    EXPECT_EQ(candidateIDs(), (QStringList{u"cite:doe2020a"_s, u"cite:doe2020b"_s, u"cite:roe2019"_s}));
    type(u"roe"_s);
    ASSERT_TRUE(session().isOpen());
    // The key that starts with the query first, then the author match.
    EXPECT_EQ(candidateIDs(), (QStringList{u"cite:roe2019"_s, u"cite:doe2020a"_s}));
    EXPECT_EQ(session().panelModel().selectedID(), u"cite:roe2019"_s);
    ASSERT_NE(session().panel()->rowFor(u"cite:roe2019"_s), nullptr);
    EXPECT_FALSE(session().panel()->emptyLabel()->isVisible());

    // The query is now "roezz", which matches nothing, yet the panel stays open and says so.
    type(u"zz"_s);
    EXPECT_TRUE(candidateIDs().isEmpty());
    EXPECT_TRUE(session().panel()->emptyLabel()->isVisible());
    EXPECT_EQ(session().panel()->emptyLabel()->text(), u"No matches"_s);

    // A blank with nothing listed ends the search and is typed as usual.
    type(u" "_s);
    EXPECT_FALSE(session().isOpen());
    EXPECT_TRUE(plain().endsWith(u"See @roezz "_s));
}

TEST_F(MentionPanelTest, ArrowsAndReturnInsertTheChosenCitationWithItsYearSuffix)
{
    open(citingManuscript, withReferences());
    caretAtEnd();
    type(u" @"_s);
    // Both Zotero answers are awaited before the arrows are used, because a late refresh would put
    // the selection back on the first row and Return would pick the wrong work.
    settleZotero();
    type(u"doe"_s);
    settleZoteroSearch();
    ASSERT_TRUE(session().isOpen());
    EXPECT_EQ(session().panelModel().selectedID(), u"cite:doe2020a"_s);
    press(Qt::Key_Down);
    press(Qt::Key_Down); // stops at the last row
    EXPECT_EQ(session().panelModel().selectedID(), u"cite:doe2020b"_s);
    // Up goes to doe2020a and Down returns to doe2020b, so the pick is right only if both keys
    // moved the selection by one row.
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    press(Qt::Key_Return);

    EXPECT_FALSE(session().isOpen());
    EXPECT_FALSE(mentions->mentionLocation().has_value());
    // "See " stays, the "@doe" became one chip, no line break was typed.
    ASSERT_TRUE(plain().endsWith(u"See "_s + chipCharacter));
    // The chip is one character long and is the last one in the document.
    const int chip = textLength(document()) - 1;
    EXPECT_EQ(stringAttribute(formatAt(chip), TextAttribute::paperCitationKey), u"doe2020b"_s);
    EXPECT_EQ(stringAttribute(formatAt(chip), TextAttribute::paperCitationYearSuffix), u"b"_s);
    ASSERT_NE(chipAt(chip), nullptr);
    EXPECT_EQ(chipAt(chip)->label, u"Doe 2020b"_s);
    EXPECT_EQ(chipAt(chip)->tone, InlineChipTone::accent);
    // The caret stands right behind the chip with nothing selected, so further typing does not
    // overwrite it.
    EXPECT_EQ(text()->selection(), (TextRange{chip + 1, 0}));

    // Typing goes on in body text, and the Markdown cites the key.
    type(u" x"_s);
    EXPECT_TRUE(plain().endsWith(chipCharacter + u" x"_s));
    // Text typed behind the chip must not inherit its citation key, or the blank and the "x" would
    // count as part of the citation.
    EXPECT_FALSE(stringAttribute(formatAt(textLength(document()) - 1), TextAttribute::paperCitationKey).has_value());
    // Syncs at once instead of waiting for the editor to do it. The Markdown carries the bare key;
    // the suffix "b" belongs to the label and is not written.
    coordinator()->syncMarkdownNow();
    EXPECT_TRUE(coordinator()->sync().lastSynced().contains(u"See [@doe2020b] x"_s))
        << coordinator()->sync().lastSynced().toStdString();
}

// Labels of citations read from Markdown, without any search. A braced author is treated as an
// organisation and its two words shrink to "DF"; two such works of 2021 get the suffixes a and b.
// A reference with no author or year falls back to "@" and its key in the normal tone, while a key
// the paper does not know looks alike but takes the alert tone.
TEST_F(MentionPanelTest, CitationChipLabelsFollowTheAuthorYearForm)
{
    PaperSettings settings = withReferences();
    settings.references.append(reference(u"dfg"_s, u"{Deutsche Forschungsgemeinschaft}"_s, 2021, u"Report"_s));
    settings.references.append(reference(u"dfg2"_s, u"{Deutsche Forschungsgemeinschaft}"_s, 2021, u"Report 2"_s));
    settings.references.append(reference(u"anon"_s, u""_s, 0, u"Anonymous"_s));
    open(u"[@doe2020a] [@doe2020b] [@roe2019] [@dfg] [@dfg2] [@anon] [@missing]"_s, settings);
    const struct {
        QString key;
        QString label;
        InlineChipTone tone;
    } cases[] = {
        {u"doe2020a"_s, u"Doe 2020a"_s, InlineChipTone::accent},
        {u"doe2020b"_s, u"Doe 2020b"_s, InlineChipTone::accent},
        {u"roe2019"_s, u"Roe 2019"_s, InlineChipTone::accent},
        {u"dfg"_s, u"DF 2021a"_s, InlineChipTone::accent},
        {u"dfg2"_s, u"DF 2021b"_s, InlineChipTone::accent},
        {u"anon"_s, u"@anon"_s, InlineChipTone::accent},
        {u"missing"_s, u"@missing"_s, InlineChipTone::alert},
    };
    // The manuscript cites each key once, so no chip replaces another in the map.
    QMap<QString, std::shared_ptr<InlineChipAttachment>> chips;
    for (int i = 0; i < textLength(document()); ++i) {
        if (const auto key = stringAttribute(formatAt(i), TextAttribute::paperCitationKey))
            chips.insert(*key, chipAt(i));
    }
    for (const auto& testCase : cases) {
        // A key without a chip yields a null pointer here, and the assertion stops the test before
        // the label is read through it.
        ASSERT_NE(chips.value(testCase.key), nullptr) << testCase.key.toStdString();
        EXPECT_EQ(chips.value(testCase.key)->label, testCase.label) << testCase.key.toStdString();
        EXPECT_EQ(chips.value(testCase.key)->tone, testCase.tone) << testCase.key.toStdString();
    }
}

TEST_F(MentionPanelTest, EscapeClosesWithoutChangingTheText)
{
    open(citingManuscript, withReferences());
    caretAtEnd();
    type(u" @"_s);
    type(u"ro"_s);
    ASSERT_TRUE(session().isOpen());
    // Taken with "@ro" already typed; Escape must keep those characters and insert nothing.
    const QString before = plain();
    press(Qt::Key_Escape);
    EXPECT_FALSE(session().isOpen());
    EXPECT_EQ(plain(), before);
    EXPECT_FALSE(mentions->mentionLocation().has_value());
    // Typing on opens nothing again.
    type(u"e"_s);
    EXPECT_FALSE(session().isOpen());
    EXPECT_TRUE(plain().endsWith(u"@roe"_s));
}

// The character before the "@" decides: a letter or digit keeps the panel shut, while "(" or a
// blank lets it open.
TEST_F(MentionPanelTest, WhereAnAtSignOpensThePanel)
{
    open(u"Mail"_s, withReferences());
    const struct {
        QString before;
        bool opens;
    } cases[] = {
        {u"Mail"_s, false}, // right after a letter: an address
        {u"Mail ("_s, true},
        {u"Mail 2"_s, false},
        {u"Mail, "_s, true},
    };
    for (const auto& testCase : cases) {
        // Selecting everything makes the next key replace it, which also clears the "@" left by
        // the case before.
        text()->setSelection({0, textLength(document())});
        type(testCase.before.left(1));
        // Replace the whole text by the case's lead-in.
        text()->setSelection({0, textLength(document())});
        QTest::keyClicks(text(), testCase.before);
        QTest::qWait(5);
        // Typed apart from the lead-in, so that the deferred start finds the "@" as the latest
        // input.
        type(u"@"_s);
        EXPECT_EQ(session().isOpen(), testCase.opens) << testCase.before.toStdString();
        // Ends a search this case may have opened, so that the next case starts with the panel
        // closed.
        press(Qt::Key_Escape);
    }
}

TEST_F(MentionPanelTest, ReturnWithNothingListedClosesAndBreaksTheLine)
{
    // A paper without references or elements offers no rows, so Return has nothing to pick. It
    // then closes the panel and still acts as a line break, unlike Return on a listed row.
    open(u"Text"_s, PaperSettings{});
    caretAtEnd();
    type(u" @"_s);
    ASSERT_TRUE(session().isOpen());
    EXPECT_TRUE(candidateIDs().isEmpty());
    press(Qt::Key_Return);
    EXPECT_FALSE(session().isOpen());
    EXPECT_TRUE(plain().startsWith(u"Text @\n"_s)) << plain().toStdString();
}

TEST_F(MentionPanelTest, CaretMovedAwayClosesThePanel)
{
    open(citingManuscript, withReferences());
    caretAtEnd();
    type(u" @"_s);
    type(u"d"_s);
    ASSERT_TRUE(session().isOpen());
    // From behind the "d", two steps to the left put the caret in front of the "@", outside the
    // mention.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_FALSE(session().isOpen());

    // Going back to the old "@d" and typing on does not revive its search; it takes a new "@" to
    // start one.
    caretAtEnd();
    type(u"o"_s);
    EXPECT_FALSE(session().isOpen()); // a search ended stays ended
    type(u" @"_s);
    ASSERT_TRUE(session().isOpen());
    press(Qt::Key_Backspace); // the "@" itself goes
    EXPECT_FALSE(session().isOpen());
}

TEST_F(MentionPanelTest, ClickingARowPicksIt)
{
    open(citingManuscript, withReferences());
    caretAtEnd();
    type(u" @"_s);
    ASSERT_TRUE(session().isOpen());
    QWidget* row = session().panel()->rowFor(u"cite:roe2019"_s);
    // Guards the click below: rowFor() gives null when the id has no row in the panel.
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QTest::qWait(5);
    EXPECT_FALSE(session().isOpen());
    // The click ends in the same chip as a pick by Return. Its label has no suffix, as there is
    // one work by Roe as first author in 2019.
    const int chip = textLength(document()) - 1;
    EXPECT_EQ(stringAttribute(formatAt(chip), TextAttribute::paperCitationKey), u"roe2019"_s);
    EXPECT_EQ(chipAt(chip)->label, u"Roe 2019"_s);
}
