// The abstract view in a real editor: its menu of languages, its size, its
// length count, and the comments painted inside it.

#include "ElementsFixture.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using elementstest::RequestRecorder;

// Two abstracts of three words each, English at index 0 and German at 1, which leaves French and
// Spanish free for the menu. The bold word in the German one makes Markdown offsets and inner
// offsets differ.
const QString twoAbstracts = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nOne two three.\n\n"
                             "<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nEins **zwei** drei.\n\n"
                             "# Body\n\nText."_s;

class AbstractViewTest : public elementstest::ElementsFixture {
protected:
    // A fatal failure while opening ends SetUp as failed, and the test body is then not run on a
    // half-made editor.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(twoAbstracts)); }

    // The index counts abstracts in the text, not characters. Positions are looked up on each
    // call, and the tests check the result for null before using it.
    AbstractContainerView* abstractView(int index) const
    {
        return viewAt<AbstractContainerView>(positionsOf(AttachmentKind::abstract).at(index));
    }
};

// Seen from the German abstract: its own language is ticked, the one the other abstract has is
// disabled, and the free ones can be chosen.
TEST_F(AbstractViewTest, MenuOffersTheLanguagesWithoutAnAbstract)
{
    AbstractContainerView* german = abstractView(1);
    ASSERT_NE(german, nullptr);
    std::unique_ptr<QMenu> menu = german->makeMenu();
    const QList<QAction*> actions = menu->actions();
    // Stops the test before the fixed indexes below could read past the end of a shorter menu.
    ASSERT_GE(actions.size(), 8);
    struct Expected {
        QString title;
        bool checked;
        bool enabled;
    };
    const QList<Expected> languages{{u"English"_s, false, false}, {u"Deutsch"_s, true, true},
        {u"Français"_s, false, true}, {u"Español"_s, false, true}};
    for (qsizetype i = 0; i < languages.size(); ++i) {
        EXPECT_EQ(actions[i]->text(), languages[i].title);
        EXPECT_EQ(actions[i]->isChecked(), languages[i].checked) << languages[i].title.toStdString();
        EXPECT_EQ(actions[i]->isEnabled(), languages[i].enabled) << languages[i].title.toStdString();
    }
    // The languages checked above take entries 0 to 3; the submenu for a further abstract is entry
    // 5.
    QMenu* add = actions[5]->menu();
    ASSERT_NE(add, nullptr);
    QStringList offered;
    for (const QAction* item : add->actions())
        offered.append(item->text());
    EXPECT_EQ(offered, (QStringList{u"Français"_s, u"Español"_s}));

    // Made just before the click, so what it records comes from that click.
    RequestRecorder requests(*coordinator());
    add->actions().first()->trigger();
    const QList<ElementRequest> adds = requests.of(ElementAction::abstractAdd);
    ASSERT_EQ(adds.size(), 1);
    // The request carries the language's code, not the title shown in the menu, and names the
    // abstract whose menu was used.
    EXPECT_EQ(adds.first().language, u"fr"_s);
    EXPECT_EQ(adds.first().attachment, german->attachment());
}

TEST_F(AbstractViewTest, CollapsingShrinksTheBlockToItsHeader)
{
    AbstractContainerView* english = abstractView(0);
    ASSERT_NE(english, nullptr);
    const int position = positionsOf(AttachmentKind::abstract).first();
    EXPECT_GE(english->sizeForWidth(600).height(), 70);
    english->toggleCollapsed();
    settle();
    // Asked of the view first and then of the host: the height the view wants, and the height it
    // was given in the text.
    EXPECT_EQ(english->sizeForWidth(600).height(), AbstractContainerView::collapsedHeight);
    EXPECT_EQ(host().objectRect(position)->height(), AbstractContainerView::collapsedHeight);
    EXPECT_TRUE(english->editor()->isHidden());
    // The primary field is hidden while the block is collapsed, so focusing it has to open the
    // block; the attachment's flag shows that it did.
    EXPECT_TRUE(english->focusPrimaryField());
    EXPECT_FALSE(english->attachment()->isCollapsed);
}

TEST_F(AbstractViewTest, ReadOnlyHidesTheMenuAndKeepsTheTextSelectable)
{
    // Goes through the editor's inputs rather than the view's own setter, to check that the
    // setting gets as far as the hosted view.
    MarkdownTextViewInputs readOnly = editor->inputs();
    readOnly.isEditable = false;
    editor->applyInputs(readOnly);
    // Fetched after the inputs were applied, so it does not matter whether the view was kept or
    // made anew.
    AbstractContainerView* english = abstractView(0);
    ASSERT_NE(english, nullptr);
    EXPECT_TRUE(english->menuButton()->isHidden());
    EXPECT_TRUE(english->editor()->isReadOnly());
    EXPECT_TRUE(english->editor()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(AbstractViewTest, CountsTheWordsOfTheAbstract)
{
    AbstractContainerView* german = abstractView(1);
    ASSERT_NE(german, nullptr);
    // The German text is used because of its bold markers: a count of 3 shows that they add no
    // word. Only the start of the label is compared, which leaves its wording open.
    EXPECT_TRUE(german->countLabel()->text().startsWith(u"3"_s)) << german->countLabel()->text().toStdString();
    EXPECT_FALSE(german->countLabel()->isHidden());
}

// The steps build on each other: the badge needs the painted ranges, and the clearing at the end
// needs something to clear.
TEST_F(AbstractViewTest, CommentsArePaintedInsideAndAnchoredInItsMarkdown)
{
    AbstractContainerView* german = abstractView(1);
    ASSERT_NE(german, nullptr);
    // "Eins **zwei** drei.": "zwei" is Markdown 7..11, inner text 5..9.
    QSet<QString> opened;
    // Of four ranges two are painted. "c2" covers the bare word and "c1" the word with its
    // markers, while "empty" has no length. "out" starts inside the 19 characters of Markdown but
    // ends far beyond them, and is left out rather than cut short.
    german->paintCommentHighlights(
        {PaperCommentHighlight{u"c2"_s, MarkdownRange{7, 11}}, PaperCommentHighlight{u"c1"_s, MarkdownRange{5, 13}},
            PaperCommentHighlight{u"out"_s, MarkdownRange{15, 400}},
            PaperCommentHighlight{u"empty"_s, MarkdownRange{3, 3}}},
        [&](const QSet<QString>& ids) { opened = ids; });
    ASSERT_EQ(german->paintedComments().size(), 2);
    // TextRange holds a start and a length, MarkdownRange a start and an end: {5, 4} is the inner
    // text 5..9.
    EXPECT_EQ(german->paintedComments().first().second, (TextRange{5, 4}));

    german->focusEditor(false);
    QTextCursor cursor = german->editor()->textCursor();
    cursor.setPosition(9); // the end of a range counts
    german->editor()->setTextCursor(cursor);
    ASSERT_NE(german->commentBadge(), nullptr);
    EXPECT_FALSE(german->commentBadge()->isHidden());
    EXPECT_EQ(german->commentBadge()->text(), u"2"_s);
    german->commentBadge()->click();
    EXPECT_EQ(opened, (QSet<QString>{u"c1"_s, u"c2"_s}));
    // Inside "drei", two characters past the end of the painted word, so no comment is left for
    // the badge to count.
    cursor.setPosition(11);
    german->editor()->setTextCursor(cursor);
    EXPECT_TRUE(german->commentBadge()->isHidden());

    EXPECT_FALSE(german->selectionCommentAnchor().has_value()) << "a caret anchors nothing";
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    german->editor()->setTextCursor(cursor);
    const std::optional<AbstractCommentAnchor> anchor = german->selectionCommentAnchor();
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(anchor->text, u"zwei"_s);
    // The bold markers go with the word.
    EXPECT_EQ(anchor->lower, 5);
    EXPECT_EQ(anchor->upper, 13);

    // An empty list takes the earlier painting away; the call replaces the highlights and does not
    // add to them.
    german->paintCommentHighlights({}, {});
    EXPECT_TRUE(german->paintedComments().isEmpty());
    EXPECT_TRUE(german->editor()->extraSelections().isEmpty());
    EXPECT_EQ(german->attachment()->contentMarkdown, u"Eins **zwei** drei."_s) << "painting never edits";
}

TEST_F(AbstractViewTest, UpOnTheFirstLineLeavesTheAbstract)
{
    AbstractContainerView* english = abstractView(0);
    ASSERT_NE(english, nullptr);
    english->focusEditor(true);
    RequestRecorder requests(*coordinator());
    QTest::keyClick(english->editor(), Qt::Key_Up);
    // One exit is expected, and it must name the view that was left.
    EXPECT_EQ(requests.exits, QList<QWidget*>{english});
    // The outer selection covers the abstract's own character, one long, so the writer stands on
    // the block and not beside it.
    EXPECT_EQ(text()->selection(), (TextRange{positionsOf(AttachmentKind::abstract).first(), 1}));
}

// The return value tells whether the abstract dealt with a command, not whether it changed
// anything: a bullet list gives true and edits nothing, while focusBody gives false and is left to
// the outer text.
TEST_F(AbstractViewTest, StyleCommandsApplyInsideAndBlockCommandsDoNot)
{
    AbstractContainerView* english = abstractView(0);
    ASSERT_NE(english, nullptr);
    english->focusEditor(false);
    QTextCursor cursor = english->editor()->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor); // "two"
    english->editor()->setTextCursor(cursor);
    EXPECT_TRUE(english->perform(EditorCommand::bold()));
    EXPECT_EQ(english->attachment()->contentMarkdown, u"One **two** three."_s);
    EXPECT_TRUE(english->activeStyleState().styles.contains(InlineStyle::bold()));
    EXPECT_TRUE(english->activeStyleState().hasSelection);
    // Nothing is selected again in between, so this also shows that the word stays selected after
    // the first change.
    EXPECT_TRUE(english->perform(EditorCommand::bold()));
    EXPECT_EQ(english->attachment()->contentMarkdown, u"One two three."_s) << "bold everywhere: removed";

    EXPECT_TRUE(english->perform(*EditorCommand::plain(EditorCommandKind::bulletList))) << "swallowed";
    EXPECT_FALSE(english->perform(*EditorCommand::plain(EditorCommandKind::focusBody))) << "left to the text";
    // Checked after both commands, so neither of them may have touched the text.
    EXPECT_EQ(english->attachment()->contentMarkdown, u"One two three."_s);
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// One abstract with a formula between its words. In the inner text "Let " takes 0 to 3, the
// formula is a single character at 4, and " be." follows. Each test starts with the editor
// focused.
class AbstractFormulaTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            open(u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nLet $x^2$ be.\n\n# Body\n\nText."_s));
        view = viewAt<AbstractContainerView>(positionsOf(AttachmentKind::abstract).first());
        ASSERT_NE(view, nullptr);
        view->focusEditor(false);
    }

    // Ends a formula edit as the writer would and expects the field to be gone afterwards. A field
    // must already be open; if it is not, the ASSERT leaves only this helper and the test goes on.
    void finishWith(const QString& latex)
    {
        ASSERT_NE(view->mathField(), nullptr);
        EXPECT_TRUE(view->mathField()->isTransient());
        view->mathField()->sourceView()->setPlainText(latex);
        view->mathField()->toggleCollapsed(); // the field's Done
        EXPECT_EQ(view->mathField(), nullptr);
    }

    AbstractContainerView* view = nullptr;
};

TEST_F(AbstractFormulaTest, DoubleClickOnAFormulaEditsIt)
{
    // "Let " then the chip at 4.
    QTextCursor chip(view->editor()->document());
    chip.setPosition(5);
    // Position 5 is the caret just behind the chip. Two pixels to the left of its middle lies the
    // chip itself, which the click has to hit.
    const QPoint point = view->editor()->cursorRect(chip).center() - QPoint(2, 0);
    // Sent to the viewport because a Qt text edit gets its mouse events there, and cursorRect is
    // given in the viewport's coordinates.
    QTest::mouseDClick(view->editor()->viewport(), Qt::LeftButton, {}, point);
    ASSERT_NE(view->mathField(), nullptr);
    EXPECT_EQ(view->mathField()->sourceView()->toPlainText(), u"x^2"_s);
    // The spaces around the source are there to be trimmed: "  y_1 " has to come back as $y_1$.
    finishWith(u"  y_1 "_s);
    EXPECT_EQ(view->attachment()->contentMarkdown, u"Let $y_1$ be."_s);

    // Opened by position this time. The chip is still at 4, since the text before it did not
    // change.
    view->beginMathEdit(4);
    finishWith(QString());
    // Both spaces that stood around the formula remain, hence the two in a row.
    EXPECT_EQ(view->attachment()->contentMarkdown, u"Let  be."_s) << "an emptied formula goes";
}

TEST_F(AbstractFormulaTest, InsertInlineMathAddsAFormulaAtTheCaret)
{
    QTextCursor end = view->editor()->textCursor();
    end.movePosition(QTextCursor::End);
    view->editor()->setTextCursor(end);
    EXPECT_TRUE(view->perform(*EditorCommand::plain(EditorCommandKind::insertInlineMath)));
    // The first round gives up the new formula, the second fills it in. The caret is not set again
    // in between, so it has to be back at the end after the first.
    finishWith(QString());
    EXPECT_EQ(view->attachment()->contentMarkdown, u"Let $x^2$ be."_s) << "an empty new formula adds nothing";
    EXPECT_TRUE(view->perform(*EditorCommand::plain(EditorCommandKind::insertInlineMath)));
    finishWith(u"z"_s);
    // The formula goes exactly where the caret stood, right behind the full stop and without an
    // added space.
    EXPECT_EQ(view->attachment()->contentMarkdown, u"Let $x^2$ be.$z$"_s);
}

TEST_F(AbstractFormulaTest, ReadOnlyAbstractsOpenNoField)
{
    // Switched on a view that is already live and focused, after SetUp opened it editable.
    view->setEditable(false);
    QTextCursor chip(view->editor()->document());
    chip.setPosition(5);
    QTest::mouseDClick(view->editor()->viewport(), Qt::LeftButton, {}, view->editor()->cursorRect(chip).center());
    EXPECT_EQ(view->mathField(), nullptr);
}

} // namespace
} // namespace lumivarka
