// The find bar over a real editor: its count, buttons and keys follow the
// query through the window's EditorController and the editor's find.

#include "editor/EditorFindBar.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// countText() is called on the class itself, so the wording of the count is checked here without
// building a bar or a controller.
TEST(EditorFindBarCountTest, CountTextFollowsQueryAndResult)
{
    struct Row {
        const char* name;
        QString query;
        int current;
        int total;
        QString expected;
    };
    // The query is looked at first: an empty one gives an empty text even when 2 of 5 is passed
    // in. With a query, a total of 0 or below gives "0"; otherwise the text is current/total, so 3
    // and 12 give "3/12".
    const Row rows[] = {
        {"empty query shows nothing", u""_s, 0, 0, u""_s},
        {"empty query hides a stale count", u""_s, 2, 5, u""_s},
        {"no match", u"x"_s, 0, 0, u"0"_s},
        {"negative total counts as none", u"x"_s, 0, -1, u"0"_s},
        {"current of total", u"x"_s, 3, 12, u"3/12"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EditorFindBar::countText(row.query, row.current, row.total), row.expected) << row.name;
}

class EditorFindBarTest : public ::testing::Test {
protected:
    // The order matters: the editor has to exist before the bar that is built on it, and the
    // selection is put at 0 so that the first search starts from the top of the text.
    // ASSERT_NO_FATAL_FAILURE leaves here when the editor could not be shown, before text() would
    // follow a null pointer. The short spin lets the focus reach the search field, which the tests
    // type into.
    void open(const QString& manuscript)
    {
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        text()->setSelection({0, 0});
        controller.setIsFindPresented(true);
        bar = std::make_unique<EditorFindBar>(&controller, editor.get());
        bar->show();
        spin(10ms);
        ASSERT_EQ(bar->searchField(), QApplication::focusWidget());
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    // Cuts the selected range out of the plain text, which has one character for each document
    // position, so {11, 3} in the first test reads "Alp". This shows the matched letters as the
    // text spells them, not as the query does.
    QString selectedText() const
    {
        const TextRange selection = text()->selection();
        return text()->document()->toPlainText().mid(selection.location, selection.length);
    }
    // The step is printed with each failure because the failing line lies in this helper and would
    // not tell which key or click came before it. Both buttons are held to one value: they are
    // enabled and disabled together.
    void expectState(const QString& count, TextRange selection, bool buttonsEnabled, const char* step)
    {
        EXPECT_EQ(bar->countLabel()->text(), count) << step;
        EXPECT_EQ(text()->selection(), selection) << step;
        EXPECT_EQ(bar->previousButton()->isEnabled(), buttonsEnabled) << step;
        EXPECT_EQ(bar->nextButton()->isEnabled(), buttonsEnabled) << step;
    }

    // Members are destroyed from the last to the first: the bar goes before the editor and the
    // controller it was given plain pointers to, and the controller goes last.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    std::unique_ptr<EditorFindBar> bar;
};

TEST_F(EditorFindBarTest, TypingSearchesAgainAndKeysStepThroughMatches)
{
    // Matches of "alp" (any case) at 0, 11 and 23.
    open(u"alpha beta Alpha gamma alpha"_s);
    QLineEdit* field = bar->searchField();
    EXPECT_EQ(bar->countLabel()->text(), u""_s);
    EXPECT_FALSE(bar->nextButton()->isEnabled());

    // Each letter arrives as its own key press, so the search runs for "a" and then for "al". The
    // selection moves from {0, 0} to the match itself, {0, 2}.
    QTest::keyClicks(field, u"al"_s);
    EXPECT_EQ(controller.findQuery(), u"al"_s);
    expectState(u"1/3"_s, {0, 2}, true, "typed al");
    // The longer query is searched from the start of the selection, not its end. From the end at 2
    // the next match would be the one at 11, and the count would jump to 2/3 while the user is
    // still typing.
    QTest::keyClick(field, Qt::Key_P);
    expectState(u"1/3"_s, {0, 3}, true, "typed alp: the match at the selection stays");

    QTest::keyClick(field, Qt::Key_Return);
    expectState(u"2/3"_s, {11, 3}, true, "Return");
    EXPECT_EQ(selectedText(), u"Alp"_s);
    bar->nextButton()->click();
    expectState(u"3/3"_s, {23, 3}, true, "next button");
    QTest::keyClick(field, Qt::Key_Return);
    expectState(u"1/3"_s, {0, 3}, true, "Return wraps to the first");
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    expectState(u"3/3"_s, {23, 3}, true, "Shift-Return wraps to the last");
    bar->previousButton()->click();
    expectState(u"2/3"_s, {11, 3}, true, "previous button");

    // A new query searches from the selection: the match at 11 is the
    // first at or after it.
    field->selectAll();
    // The first letter replaces the selected old query. "A", "AL" and the longer ones all match at
    // 11 as well, so the selection stays there through the typing and only grows to length 5.
    QTest::keyClicks(field, u"ALPHA"_s);
    expectState(u"2/3"_s, {11, 5}, true, "retyped query");

    // The query is now "ALPHAZ", which occurs nowhere. The marks of the previous query have to go
    // too, or the text would still show matches beside a count of 0.
    QTest::keyClick(field, Qt::Key_Z);
    EXPECT_EQ(bar->countLabel()->text(), u"0"_s);
    EXPECT_TRUE(bar->showsNothingFound());
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    EXPECT_TRUE(text()->extraSelections().isEmpty());

    // An empty query is not a failed search: the label is empty instead of "0", and the bar does
    // not report that nothing was found.
    field->clear();
    EXPECT_EQ(bar->countLabel()->text(), u""_s);
    EXPECT_FALSE(bar->showsNothingFound());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
}

TEST_F(EditorFindBarTest, MatchesAreHighlightedUntilDismissed)
{
    open(u"one two one two one"_s);
    QTest::keyClicks(bar->searchField(), u"one"_s);
    // "one" stands at 0, 8 and 14. The marks are in text order, so index 1 is the match at 8.
    EXPECT_EQ(text()->extraSelections().size(), 3);
    EXPECT_EQ(text()->extraSelections().at(1).cursor.selectionStart(), 8);

    bar->doneButton()->click();
    EXPECT_FALSE(controller.isFindPresented());
    EXPECT_EQ(controller.findCurrent(), 0);
    EXPECT_EQ(controller.findTotal(), 0);
    EXPECT_TRUE(text()->extraSelections().isEmpty());
}

TEST_F(EditorFindBarTest, EscapeDismissesAndTheQueryComesBack)
{
    open(u"one two one"_s);
    QTest::keyClicks(bar->searchField(), u"two"_s);
    EXPECT_EQ(bar->countLabel()->text(), u"1/1"_s);

    QTest::keyClick(bar->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(controller.isFindPresented());
    EXPECT_EQ(controller.findQuery(), u"two"_s);
    // Destroys the first bar before the second is built. The assignment below alone would
    // construct the new bar while the old one still existed on the same controller and editor.
    bar.reset();

    // Reopened: the kept query with counts at 0 until the user steps.
    controller.setIsFindPresented(true);
    bar = std::make_unique<EditorFindBar>(&controller, editor.get());
    bar->show();
    spin(10ms);
    EXPECT_EQ(bar->searchField()->text(), u"two"_s);
    EXPECT_EQ(bar->countLabel()->text(), u"0"_s);
    EXPECT_EQ(bar->searchField(), QApplication::focusWidget());
    text()->setSelection({0, 0});
    // The step goes through the controller instead of the bar's button, so the label has to follow
    // the controller's counts. From 0 the next and only match of "two" is at 4.
    controller.navigateFind(FindDirection::next);
    EXPECT_EQ(bar->countLabel()->text(), u"1/1"_s);
    EXPECT_EQ(text()->selection(), (TextRange{4, 3}));
}

// Marking every match of a query asks the layout where each one is; on a
// long paper still being laid out that must not lay the text out down to the
// last match (seconds on a book-length paper, all on the first typed letter).
// Scrolled to, a far match is still marked.
TEST_F(EditorFindBarTest, MarkingMatchesAllOverALongPaperLaysOutOnlyWhatIsShown)
{
    // Each of the 1500 paragraphs holds one "Needle", so the match count equals the paragraph
    // count. Shorter queries on the way match far more: "n" alone is also in "grown", "under" and
    // "again".
    QString manuscript;
    for (int paragraph = 0; paragraph < 1500; ++paragraph)
        manuscript += u"Seedlings grown under light were measured again and again. "_s.repeated(4) + u"Needle.\n\n"_s;
    open(manuscript);
    QTextDocument* document = text()->document();
    const double before = layoutProgress(*document);
    // A precondition of the check after the search: if more than half were laid out already, that
    // check could not tell what the search itself had caused.
    ASSERT_LT(before, 0.5);

    QTest::keyClicks(bar->searchField(), u"needle"_s);
    EXPECT_EQ(bar->countLabel()->text(), u"1/1500"_s);
    EXPECT_EQ(text()->extraSelections().size(), 1500);
    EXPECT_LT(layoutProgress(*document), 0.5);

    // The last match, stepped to, is revealed and still marked.
    QTest::keyClick(bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    // Stepping back from the first match wraps to the last, the farthest jump from the part laid
    // out so far.
    EXPECT_EQ(bar->countLabel()->text(), u"1500/1500"_s);
    const TextRange last = text()->selection();
    EXPECT_EQ(text()->extraSelections().constLast().cursor.selectionStart(), last.location);
    // The viewport's rectangle and cursorRect() share the viewport's coordinates, so an overlap
    // means that the caret at the match is on screen.
    const QRect shown = text()->viewport()->rect();
    EXPECT_TRUE(shown.intersects(text()->cursorRect()));

    bar->doneButton()->click();
    EXPECT_TRUE(text()->extraSelections().isEmpty());
}

TEST(EditorFindWithoutEditorTest, StepsAnswerNothingFound)
{
    EditorController controller;
    EditorFindBar bar(&controller);
    // The query is set on the controller, not typed, and with no editor to search the bar still
    // has to answer "0" instead of an empty label.
    controller.setFindQuery(u"word"_s);
    EXPECT_EQ(bar.countLabel()->text(), u"0"_s);
    EXPECT_TRUE(bar.showsNothingFound());
    bar.nextButton()->click(); // disabled: nothing happens
    EXPECT_EQ(controller.findTotal(), 0);
}

} // namespace
} // namespace lumivarka
