// The controls a writer reaches for every day, each tried where it used to
// do nothing or the wrong thing: Paste with nothing to paste, Revert with
// nothing to revert, Comment on Selection with nothing selected, an abstract
// that is there already, Run All Code Cells with nothing to run, a click on
// the title, and a paper opened from a window never written in.

#include "WritingWindow.h"

#include "app/TitleLineField.h"
#include "app/TitlePageHeader.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

// Drives the whole window: controls are found by their menu text or object name, used by mouse,
// keyboard or trigger(), and then checked against the document, the screen and the saved text.
// Members used here without a declaration, such as window, prompts, controller, dir and path, come
// from the base fixture.
class EverydayControlsTest : public apptest::WritingWindowTest {
protected:
    // Opens the menu bar's menu `title` with the mouse, as a writer does, and
    // closes it again: its items are brought up to date on the way.
    void lookAtMenu(const QString& title)
    {
        QMenuBar* bar = window->menuBar();
        // actionGeometry gives the title's place in the bar's own coordinates, which is what
        // mouseClick expects. The title has to be spelled as the action has it: callers pass
        // "&File" with its mnemonic but "Format" without one.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuItem(title)).center());
        ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        // Closing the popup can leave the keyboard with the menu bar. One more Escape takes it
        // out, or the next keys typed would go to the bar and not to the text.
        if (QApplication::focusWidget() == bar)
            press(Qt::Key_Escape);
        textView()->setFocus();
        spinUntil([&] { return QApplication::focusWidget() == textView(); });
    }
    TitlePageHeader* header() const { return window->editorView()->titlePageHeader(); }
};

TEST_F(EverydayControlsTest, PasteWithAnEmptyClipboardChangesNothing)
{
    ASSERT_NE(openPaper(u"First.\n\nSecond."_s), nullptr);
    QApplication::clipboard()->clear();
    press(Qt::Key_Home, Qt::ControlModifier);
    menuItem(u"Paste"_s)->trigger();
    press(Qt::Key_V, Qt::ControlModifier);
    // A clipboard holding an empty text is as empty.
    auto* empty = new QMimeData;
    // The mime data now offers a text format that holds no characters, so a paste that looked only
    // for the format would go ahead.
    empty->setText(QString());
    // The clipboard takes ownership of the object, so the test doesn't delete it.
    QApplication::clipboard()->setMimeData(empty);
    menuItem(u"Paste"_s)->trigger();

    EXPECT_EQ(shownMarkdown(), u"First.\n\nSecond."_s);
    // Equal text isn't proof enough: an empty paste could still push a command that changes
    // nothing and leaves Undo switched on.
    EXPECT_FALSE(window->undoStack()->canUndo()) << "nothing pasted, nothing to undo";
    EXPECT_EQ(expectScreenMatchesFile(), u"First.\n\nSecond."_s);
}

TEST_F(EverydayControlsTest, RevertIsOnOnlyOnceThePaperChanged)
{
    // A paper with a bit of everything, as a writer leaves it.
    PaperSettings settings;
    settings.titlePage.title = u"Night Reefs"_s;
    settings.references = {Reference{.key = u"alpha"_s, .author = u"Alpha, Ann"_s, .year = 2020, .title = u"One"_s}};
    const QString paper = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nWe measured the glow.\n\n"
                          u"# Introduction\n\nReefs glow [@alpha], see [#tbl1] and [#eq1].\n\n"
                          u"<!-- lumivarka-id: tbl1 -->\n| Site | Depth |\n| --- | --- |\n| North | 12 |\n\n"
                          u"<!-- lumivarka-id: eq1 -->\n```latex\nE = mc^2\n```\n\nThey glow."_s;
    ASSERT_NE(openPaper(paper, settings), nullptr);
    // Taken from the screen after opening and not from `paper`, so the comparison after the revert
    // doesn't depend on opening keeping every character as it was written.
    const QString opened = shownMarkdown();
    // The File menu has to be opened before Revert is asked about, since its items are refreshed
    // then. The same holds after the typing and after the revert below.
    lookAtMenu(u"&File"_s);
    EXPECT_FALSE(menuItem(u"Revert"_s)->isEnabled()) << "nothing to revert in a paper just opened";
    EXPECT_FALSE(menuItem(u"Revert"_s)->toolTip().isEmpty()) << "the item says why it is off";

    type(u" Softly."_s);
    lookAtMenu(u"&File"_s);
    ASSERT_TRUE(menuItem(u"Revert"_s)->isEnabled());
    // The answer is queued before the trigger, because the question comes up while Revert is being
    // carried out.
    prompts->revertAnswers.push_back(true);
    menuItem(u"Revert"_s)->trigger();
    ASSERT_TRUE(spinUntil([&] { return shownMarkdown() == opened; }));
    lookAtMenu(u"&File"_s);
    EXPECT_FALSE(menuItem(u"Revert"_s)->isEnabled()) << "reverted, nothing is left to revert";
}

TEST_F(EverydayControlsTest, CommentOnSelectionWithoutASelectionSaysWhatItNeeds)
{
    ASSERT_NE(openPaper(u"Reefs glow at night."_s), nullptr);
    lookAtMenu(u"Format"_s);
    QAction* comment = menuItem(u"Comment on Selection"_s);
    // The item stays on without a selection, and its tooltip carries the explanation instead.
    EXPECT_TRUE(comment->isEnabled());
    EXPECT_EQ(comment->toolTip(), u"Select the text to comment on first."_s);
    // The shortcut reaches the command without going through the menu, so it needs its own check
    // that no comment is started.
    press(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(editor()->pendingCommentAnchor().has_value()) << "no comment begins on nothing";

    // "Reefs" is the first five characters, so from 0, the value 5 covers the word exactly.
    textView()->setSelection({0, 5});
    lookAtMenu(u"Format"_s);
    EXPECT_NE(comment->toolTip(), u"Select the text to comment on first."_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"Reefs glow at night."_s);
}

TEST_F(EverydayControlsTest, AnAbstractThatIsThereAlreadyIsGoneTo)
{
    const QString manuscript
        = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nWe measured the glow.\n\n# Introduction\n\nText."_s;
    ASSERT_NE(openPaper(manuscript), nullptr);
    // The caret starts at the far end of the paper, outside the abstract, so that finding the
    // focus in the abstract afterwards can only be the menu item's doing.
    press(Qt::Key_End, Qt::ControlModifier);
    menuItem(u"English"_s)->trigger();
    ASSERT_TRUE(spinUntil([] {
        // The focus may sit on a widget inside the abstract, so the walk goes up through the
        // parents until it meets the container or runs out of them.
        for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
            if (qobject_cast<AbstractContainerView*>(widget) != nullptr)
                return true;
        }
        return false;
    })) << "the keyboard goes into the abstract";
    // Each abstract is introduced by one such marker, so a count of 2 would mean another had been
    // inserted.
    EXPECT_EQ(window->document()->manuscript().count(u"lumivarka-abstract"_s), 1) << "no second English abstract";
    textView()->setFocus();
    EXPECT_EQ(expectScreenMatchesFile(), manuscript);
}

TEST_F(EverydayControlsTest, RunAllCodeCellsWithOnlyAnEquationSaysThereIsNothingToRun)
{
    // The equation is a fenced block just as a code cell is, but with nothing in it to execute.
    ASSERT_NE(openPaper(u"Energy:\n\n```latex\nE = mc^2\n```\n\nAfter."_s), nullptr);
    press(Qt::Key_R, Qt::ControlModifier);
    QMessageBox* told = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        told = window->findChild<QMessageBox*>(u"nothingToRunMessage"_s);
        return told != nullptr && told->isVisible();
    }));
    EXPECT_EQ(told->text(), u"There\u2019s no code to run."_s);
    EXPECT_EQ(window->findChild<QMessageBox*>(u"codeTrustPrompt"_s), nullptr) << "no code to trust";
    told->accept();
}

TEST_F(EverydayControlsTest, OneClickOnTheTitleEditsIt)
{
    ASSERT_NE(openPaper(u"Body text."_s), nullptr);
    auto* title = header()->findChild<QLabel*>(u"title"_s);
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    ASSERT_TRUE(spinUntil(
        [&] { return QApplication::focusWidget() == header()->findChild<TitleLineField*>(u"titleEditor"_s); }));
    type(u"Night Reefs"_s);
    // Return commits the title. The settings are read on the very next line without a wait, so the
    // commit has to be finished when the key press returns.
    press(Qt::Key_Return);
    EXPECT_EQ(window->document()->settings().titlePage.title, u"Night Reefs"_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"Body text."_s) << "the click typed nothing into the text";
}

TEST_F(EverydayControlsTest, APaperOpenedFromAnUntouchedUntitledWindowTakesItsPlace)
{
    path = dir.filePath(u"Reefs.lumivarka"_s);
    apptest::writePaper(path, u"Reefs glow."_s);
    DocumentWindow* untitled = controller->newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(untitled));
    prompts->openAnswers.push_back({path});
    controller->openWithDialog(untitled);
    // This wait has to come before the one for a single window: the untitled window alone also
    // makes a count of 1, so the count by itself could pass before the paper had opened.
    ASSERT_TRUE(spinUntil([&] { return controller->windowFor(path) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return controller->windows().size() == 1; })) << "the empty window gave way";
    EXPECT_EQ(controller->windows().constFirst(), controller->windowFor(path));

    // A window with words in it stays.
    DocumentWindow* written = controller->newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(written));
    // The text is set on the document directly, which is enough to make the window one that has
    // been written in.
    written->document()->setManuscript(u"A draft."_s);
    const QString other = dir.filePath(u"Other.lumivarka"_s);
    apptest::writePaper(other, u"Other."_s);
    prompts->openAnswers.push_back({other});
    controller->openWithDialog(written);
    ASSERT_TRUE(spinUntil([&] { return controller->windowFor(other) != nullptr; }));
    // The three are Reefs, the draft and Other: the draft's window was not replaced.
    EXPECT_EQ(controller->windows().size(), 3);
    // The draft is still unsaved, so an answer is left ready for the question its closing can
    // raise.
    prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
}

} // namespace
} // namespace lumivarka
