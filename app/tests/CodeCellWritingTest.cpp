// Code cells written in the window as a writer writes them: inserted with
// Insert ▸ Code Cell, typed into, switched to another language from the
// cell's own menu, saved and opened again. The card stands where the text
// makes room for it, and what its header says is what the file keeps.

#include "WritingWindow.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "elements/CodeBlockContainerView.h"

#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;
using namespace std::chrono_literals;

class CodeCellWritingTest : public apptest::WritingWindowTest {
protected:
    // The positions of the object characters of the text.
    QList<int> objectPositions() const
    {
        QList<int> positions;
        const QString text = shownText();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QChar::ObjectReplacementCharacter)
                positions.append(int(i));
        }
        return positions;
    }

    // The card of the code cell at `position`, once the editor has placed it.
    CodeBlockContainerView* cellAt(int position) const
    {
        CodeBlockContainerView* cell = nullptr;
        spinUntil([&] {
            cell = qobject_cast<CodeBlockContainerView*>(
                window->editorView()->editor()->coordinator()->elementContainerAt(position));
            return cell != nullptr && cell->isVisible();
        });
        return cell;
    }

    // Whether the card stands exactly where the text leaves room for its
    // character, clear of the paragraphs before and after it.
    bool standsInItsPlace(const CodeBlockContainerView& cell, int position) const
    {
        const std::optional<QRect> room = textView()->elementViewHost().objectRect(position);
        if (!room.has_value() || cell.geometry() != *room)
            return false;
        const QRect before = textView()->cursorRect(cursorAt(position - 1));
        const QRect after = textView()->cursorRect(cursorAt(position + 2));
        return before.bottom() < cell.geometry().top() && cell.geometry().bottom() < after.top();
    }

    QTextCursor cursorAt(int position) const
    {
        QTextCursor cursor(shownDocument());
        cursor.setPosition(position);
        return cursor;
    }

    // Chooses `path` (a menu item, then the items of its submenus) from the
    // popup menus that the next step opens, with mouse clicks on the items;
    // it looks for each menu while the step's own event loop runs.
    // Gives how many items have been chosen so far.
    static std::shared_ptr<qsizetype> choosePopupPath(const QStringList& path)
    {
        auto* timer = new QTimer(qApp);
        auto next = std::make_shared<qsizetype>(0);
        const QDeadlineTimer deadline(apptest::patience);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, next, path, deadline] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* item = nullptr;
            if (menu != nullptr && menu->isVisible()) {
                for (QAction* action : menu->actions()) {
                    if (action->text() == path.at(*next))
                        item = action;
                }
            }
            if (item != nullptr) {
                ++*next;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
            } else if (deadline.hasExpired()) {
                QStringList seen;
                if (menu != nullptr) {
                    for (const QAction* action : menu->actions())
                        seen.append(action->text());
                }
                ADD_FAILURE() << "no menu item " << path.at(*next).toStdString() << " in "
                              << seen.join(u", "_s).toStdString();
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                *next = path.size();
            }
            if (*next >= path.size())
                timer->deleteLater();
        });
        timer->start(20);
        return next;
    }

    // The cell's own menu, opened with a right click on its header. An item
    // that moves the cell leaves the keyboard where it was: no wait for it.
    void chooseFromCellMenu(CodeBlockContainerView& cell, const QStringList& items, bool focusesCell = true)
    {
        const std::shared_ptr<qsizetype> chosen = choosePopupPath(items);
        // What a right press on the header makes of itself (the offscreen
        // platform makes no context menu event from the press).
        const QPoint header(cell.width() / 3, 16);
        QContextMenuEvent event(QContextMenuEvent::Mouse, header, cell.mapToGlobal(header));
        QApplication::sendEvent(&cell, &event);
        spinUntil([&] { return *chosen >= items.size() && QApplication::activePopupWidget() == nullptr; });
        // The offscreen platform may leave no window active once the popup
        // has closed; a desktop gives the keyboard back to the paper's window.
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        if (focusesCell)
            spinUntil([&] { return QApplication::focusWidget() == cell.sourceView(); });
    }
};

TEST_F(CodeCellWritingTest, ANewCellMakesRoomBetweenTheParagraphs)
{
    ASSERT_NE(openPaper(u"The paragraph above the cell.\n\nThe paragraph below."_s), nullptr);
    const int endOfFirst = int(u"The paragraph above the cell."_s.size());
    clickAt(viewportPoint(endOfFirst));
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

    ASSERT_EQ(objectPositions().size(), 1);
    const int position = objectPositions().constFirst();
    CodeBlockContainerView* cell = cellAt(position);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(spinUntil([&] { return standsInItsPlace(*cell, position); }, 3s))
        << "card at y " << cell->geometry().top() << "–" << cell->geometry().bottom() << ", its room "
        << textView()->elementViewHost().objectRect(position).value_or(QRect()).top() << " text above ends at "
        << textView()->cursorRect(cursorAt(position - 1)).bottom() << ", text below starts at "
        << textView()->cursorRect(cursorAt(position + 2)).top();
    ASSERT_EQ(QApplication::focusWidget(), cell->sourceView()) << "a new cell takes the keys";

    type(u"total = 1 + 2"_s);
    EXPECT_TRUE(spinUntil([&] { return standsInItsPlace(*cell, position); }, 3s));
    // The line the insertion left below the card takes the next paragraph.
    clickAt(viewportPoint(position + 2));
    type(u"Between."_s);
    EXPECT_TRUE(spinUntil([&] { return standsInItsPlace(*cell, position); }, 3s));
    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(
        saved, u"The paragraph above the cell.\n\n```python\ntotal = 1 + 2\n```\n\nBetween.\n\nThe paragraph below."_s);
}

TEST_F(CodeCellWritingTest, EditUndoFromTheMenuUndoesTheSourceNotTheText)
{
    ASSERT_NE(openPaper(u"Intro."_s), nullptr);
    clickAt(viewportPoint(int(u"Intro."_s.size())));
    type(u" More."_s);
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(objectPositions().size(), 1);
    CodeBlockContainerView* cell = cellAt(objectPositions().constFirst());
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), cell->sourceView());
    type(u"x = 1"_s);
    press(Qt::Key_Return);
    type(u"y = 2"_s);

    // Edit ▸ Undo and Redo, whatever action name they carry.
    QMenu* edit = nullptr;
    for (QAction* top : window->menuBar()->actions()) {
        if (top->menu() != nullptr && top->text() == u"&Edit"_s)
            edit = top->menu();
    }
    ASSERT_NE(edit, nullptr);
    ASSERT_GE(edit->actions().size(), 2);
    QAction* undo = edit->actions().at(0);
    QAction* redo = edit->actions().at(1);
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(cell->sourceView()->toPlainText(), u"x = 1"_s) << "the new line and what followed: one step";
    EXPECT_TRUE(shownText().startsWith(u"Intro. More."_s)) << "the text keeps its typing";
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(cell->sourceView()->toPlainText(), u"x = 1\ny = 2"_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"Intro. More.\n\n```python\nx = 1\ny = 2\n```"_s);
}

TEST_F(CodeCellWritingTest, EveryLanguageChosenFromTheCellMenuReachesTheFile)
{
    ASSERT_NE(openPaper(u"Intro."_s), nullptr);
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(objectPositions().size(), 1);
    const int position = objectPositions().constFirst();
    CodeBlockContainerView* cell = cellAt(position);
    ASSERT_NE(cell, nullptr);
    type(u"x <- 1"_s);

    struct Step {
        const char* language;
        QString title;
        QString fence;
    };
    const Step steps[] = {
        {"R", u"R"_s, u"```r\n"_s},
        {"LaTeX", u"LaTeX"_s, u"```latex\n"_s},
        {"Python", u"Python"_s, u"```python\n"_s},
        {"LaTeX again", u"LaTeX"_s, u"```latex\n"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.language);
        chooseFromCellMenu(*cell, {u"Language"_s, step.title});
        EXPECT_TRUE(cell->chipLabelText().startsWith(step.title)) << cell->chipLabelText().toStdString();
        ASSERT_EQ(QApplication::focusWidget(), cell->sourceView());
        // More edits, then the save shortcut, as the writer goes on.
        press(Qt::Key_End);
        type(u" "_s);
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(spinUntil([&] { return apptest::manuscriptOnDisk(path).contains(step.fence); }))
            << apptest::manuscriptOnDisk(path).toStdString();
    }
    EXPECT_EQ(cell->runtimeLabel()->text(), u"Equation 1"_s) << "a LaTeX block is a numbered equation";

    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"Intro.\n\n```latex\nx <- 1    \n```"_s);
    CodeBlockContainerView* reopened = cellAt(objectPositions().value(0, -1));
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->chipLabelText().startsWith(u"LaTeX"_s));
    EXPECT_EQ(reopened->runtimeLabel()->text(), u"Equation 1"_s);
}

TEST_F(CodeCellWritingTest, ADisplayEquationWrittenInANewCellComesBackAsTheSameEquation)
{
    ASSERT_NE(openPaper(u"Energy and mass are related:"_s), nullptr);
    press(Qt::Key_Return);
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(objectPositions().size(), 1);
    const int position = objectPositions().constFirst();
    CodeBlockContainerView* cell = cellAt(position);
    ASSERT_NE(cell, nullptr);
    chooseFromCellMenu(*cell, {u"Language"_s, u"LaTeX"_s});
    ASSERT_EQ(QApplication::focusWidget(), cell->sourceView());
    type(u"E = mc^2"_s);
    clickAt(viewportPoint(position + 2));
    type(u"where c is the speed of light."_s);

    EXPECT_TRUE(cell->chipLabelText().startsWith(u"LaTeX"_s));
    EXPECT_EQ(cell->runtimeLabel()->text(), u"Equation 1"_s);
    EXPECT_TRUE(standsInItsPlace(*cell, position));
    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"Energy and mass are related:\n\n```latex\nE = mc^2\n```\n\nwhere c is the speed of light."_s);

    CodeBlockContainerView* reopened = cellAt(position);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->chipLabelText().startsWith(u"LaTeX"_s));
    EXPECT_EQ(reopened->runtimeLabel()->text(), u"Equation 1"_s);
    EXPECT_EQ(reopened->sourceView()->toPlainText(), u"E = mc^2"_s);
    EXPECT_TRUE(reopened->sourceView()->isVisible()) << "the equation reopens with its LaTeX shown";
    EXPECT_TRUE(standsInItsPlace(*reopened, position));
}

TEST_F(CodeCellWritingTest, CellsNobodyCollapsedReopenOpen)
{
    ASSERT_NE(
        openPaper(u"Data:\n\n```python\nx = 1\n```\n\n```r\ny <- 2\n```\n\n```latex\na^2 + b^2 = c^2\n```"_s), nullptr);
    const QList<int> positions = objectPositions();
    ASSERT_EQ(positions.size(), 3);
    for (const int position : positions) {
        CodeBlockContainerView* cell = cellAt(position);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->sourceView()->isVisible()) << position;
        EXPECT_GT(cell->height(), CodeBlockContainerView::headerHeight) << position;
    }

    // A click on the header folds the cell and a second opens it again;
    // the writer goes on typing in it.
    CodeBlockContainerView* first = cellAt(positions.constFirst());
    ASSERT_NE(first, nullptr);
    const QPoint header(first->width() / 3, CodeBlockContainerView::headerHeight / 2);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_TRUE(spinUntil([&] { return first->height() == CodeBlockContainerView::headerHeight; }));
    EXPECT_FALSE(first->sourceView()->isVisible());
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, header);
    EXPECT_TRUE(spinUntil([&] { return first->sourceView()->isVisible(); }));
    QTest::mouseClick(first->sourceView()->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), first->sourceView());
    press(Qt::Key_End);
    type(u" + 1"_s);

    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"Data:\n\n```python\nx = 1 + 1\n```\n\n```r\ny <- 2\n```\n\n```latex\na^2 + b^2 = c^2\n```"_s);
    for (const int position : positions) {
        CodeBlockContainerView* cell = cellAt(position);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->sourceView()->isVisible()) << position;
        EXPECT_TRUE(standsInItsPlace(*cell, position)) << position;
    }
}

// The cell's Move Up and Move Down pass list items like any paragraph: the
// card goes to its new place, the items stay items, and the file follows.
TEST_F(CodeCellWritingTest, MovingACellPastListItemsTakesTheCardAlong)
{
    ASSERT_NE(openPaper(u"1. one\n2. two\n\n```python\nx = 1\n```\n\nAfter."_s), nullptr);
    const QString original = shownMarkdown();
    const int before = objectPositions().value(0, -1);
    CodeBlockContainerView* cell = cellAt(before);
    ASSERT_NE(cell, nullptr);

    chooseFromCellMenu(*cell, {u"Move Up"_s}, false);
    ASSERT_TRUE(spinUntil([&] { return objectPositions().value(0, -1) < before; })) << shownText().toStdString();
    const int moved = objectPositions().constFirst();
    EXPECT_TRUE(shownText().startsWith(u"1.\tone\n\uFFFC\n2.\ttwo"_s)) << shownText().toStdString();
    CodeBlockContainerView* shown = cellAt(moved);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(spinUntil([&] { return standsInItsPlace(*shown, moved); })) << "the card stands at its new place";
    EXPECT_EQ(shownMarkdown(), u"1. one\n\n```python\nx = 1\n```\n\n2. two\n\nAfter."_s);

    chooseFromCellMenu(*shown, {u"Move Down"_s}, false);
    ASSERT_TRUE(spinUntil([&] { return objectPositions().value(0, -1) == before; })) << shownText().toStdString();
    EXPECT_EQ(expectScreenMatchesFile(), original);
}

} // namespace
} // namespace lumivarka
