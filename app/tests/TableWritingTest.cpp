// Tables written in the window as a writer writes them: a new table filled
// with the keyboard, rows added from its menu and its rail, the caption
// reached with Tab, and how the table sits among the paragraphs. Every key
// typed must land where the screen shows it and reach the file.

#include "WritingWindow.h"

#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "inline/TableContainerView.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

class TableWritingTest : public apptest::WritingWindowTest {
protected:
    // The view of the paper's first table.
    TableContainerView* table() const
    {
        const int at = shownText().indexOf(QChar::ObjectReplacementCharacter);
        if (at < 0)
            return nullptr;
        textView()->elementViewHost().updateViews();
        return qobject_cast<TableContainerView*>(window->editorView()->editor()->coordinator()->elementContainerAt(at));
    }

    // The popup menu the next click opens is worked with the keys a writer
    // uses: Down until `title` is the active item, then Return.
    void chooseInNextMenu(const QString& title)
    {
        auto* poll = new QTimer(window);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, title] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            for (qsizetype i = 0; i < menu->actions().size(); ++i) {
                QTest::keyClick(menu, Qt::Key_Down);
                if (menu->activeAction() != nullptr && menu->activeAction()->text() == title) {
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no item " << title.toStdString();
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        poll->start();
    }

    // A right-click on a cell, as the mouse gives it, with `title` chosen in
    // the menu it opens.
    void chooseFromCellMenu(int row, int column, const QString& title)
    {
        TableContainerView* view = table();
        ASSERT_NE(view, nullptr);
        TableCellField* cell = view->cellField(row, column);
        ASSERT_NE(cell, nullptr);
        chooseInNextMenu(title);
        // Through the window, which turns a right-click into the context
        // menu event as the platform's does.
        QWindow* handle = cell->window()->windowHandle();
        ASSERT_NE(handle, nullptr);
        QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, cell->mapTo(cell->window(), cell->rect().center()));
        // The offscreen platform leaves no window active once the popup has
        // closed; a desktop gives the keyboard back to the paper's window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Waits until the keyboard is in the table's cell (row, column).
    bool keyboardIn(int row, int column)
    {
        return spinUntil([&] {
            TableContainerView* view = table();
            return view != nullptr && QApplication::focusWidget() == view->cellField(row, column);
        });
    }
};

TEST_F(TableWritingTest, ARowInsertedFromTheTableMenuTakesTheNextKeys)
{
    ASSERT_NE(openPaper(u"Intro text."_s), nullptr);
    press(Qt::Key_Return);
    press(Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(keyboardIn(0, 0)) << "a new table takes the keyboard at its first heading";
    type(u"Name"_s);
    press(Qt::Key_Tab);
    type(u"Value"_s);
    press(Qt::Key_Tab);
    type(u"a1"_s);
    press(Qt::Key_Tab);
    type(u"a2"_s);

    chooseFromCellMenu(1, 1, u"Insert Row Below"_s);
    ASSERT_TRUE(keyboardIn(2, 0)) << "the new row's first cell has the keyboard";
    type(u"b1"_s);
    press(Qt::Key_Tab);
    type(u"b2"_s);
    EXPECT_EQ(table()->attachment()->table.rows,
        (QList<QStringList>{{u"Name"_s, u"Value"_s}, {u"a1"_s, u"a2"_s}, {u"b1"_s, u"b2"_s}}));

    const QString saved = expectScreenMatchesFile();
    EXPECT_TRUE(saved.startsWith(u"Intro text.\n\n| Name | Value |\n| --- | --- |\n| a1 | a2 |\n| b1 | b2 |"_s))
        << saved.toStdString();
}

TEST_F(TableWritingTest, TheAddRowRailAndTheDeleteButtonKeepTheKeysInTheTable)
{
    ASSERT_NE(openPaper(u"| Dose | Height |\n| --- | --- |\n| 1 | 10 |\n\nAfter."_s), nullptr);
    TableContainerView* view = table();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->cellField(1, 1), Qt::LeftButton);
    ASSERT_TRUE(keyboardIn(1, 1));
    type(u"5"_s);

    // The rail shows while the pointer is over the table.
    QTest::mouseMove(view, view->gridFrame().center().toPoint());
    ASSERT_TRUE(spinUntil([&] { return view->addRowRail()->isVisible(); }));
    QTest::mouseClick(view->addRowRail(), Qt::LeftButton);
    ASSERT_TRUE(keyboardIn(2, 0)) << "the added row has the keyboard";
    type(u"2"_s);
    press(Qt::Key_Tab);
    type(u"20"_s);

    // The row's delete button left of the grid, with the pointer on row 1.
    view = table();
    const QRectF grid = view->gridFrame();
    QTest::mouseMove(view, QPoint(int(grid.left()) + 5, int(grid.top() + 1.5 * TableContainerView::rowHeight)));
    ASSERT_TRUE(spinUntil([&] { return view->deleteRowButton()->isVisible(); }));
    ASSERT_EQ(view->hoveredDeleteRow(), 1);
    QTest::mouseClick(view->deleteRowButton(), Qt::LeftButton);
    ASSERT_TRUE(keyboardIn(1, 1)) << "the cell that had the keyboard moved up with its row";
    type(u"0"_s);

    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"| Dose | Height |\n| --- | --- |\n| 2 | 200 |\n\nAfter."_s);
}

TEST_F(TableWritingTest, TabFromTheLastCellWritesTheCaption)
{
    ASSERT_NE(openPaper(u"| Dose | Height |\n| --- | --- |\n| 1 | 10 |\n\nAfter."_s), nullptr);
    QTest::mouseClick(table()->cellField(1, 1), Qt::LeftButton);
    ASSERT_TRUE(keyboardIn(1, 1));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table()->captionField()) << "after the last cell comes the caption";
    type(u"Heights by dose"_s);

    const QString saved = expectScreenMatchesFile();
    EXPECT_TRUE(saved.startsWith(u"<!-- lumivarka-caption: Heights by dose -->\n| Dose | Height |"_s))
        << saved.toStdString();
    EXPECT_EQ(table()->captionField()->toPlainText(), u"Heights by dose"_s) << "the reopened table shows it";
}

TEST_F(TableWritingTest, AnEditedTableLeavesNoOldFrameOnScreen)
{
    ASSERT_NE(openPaper(u"Before.\n\n| A | B |\n| --- | --- |\n| a rather long cell text | 2 |\n\nAfter."_s), nullptr);
    TableContainerView* view = table();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->cellField(1, 0), Qt::LeftButton);
    ASSERT_TRUE(keyboardIn(1, 0));
    QTest::mouseMove(view, view->gridFrame().center().toPoint());
    ASSERT_TRUE(spinUntil([&] { return view->isHovering(); }));
    const QRectF wide = view->gridFrame();
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"x"_s);
    ASSERT_GT(view->gridFrame().left(), wide.left() + 20) << "the grid narrowed and moved right";
    QTest::qWait(50);

    // The screen along the old grid's left edge against a fresh drawing.
    QWidget* top = view->window();
    const QImage shown = top->screen()->grabWindow(top->winId()).toImage();
    const QImage fresh = top->grab().toImage();
    ASSERT_EQ(shown.size(), fresh.size());
    const QRect band
        = QRect(view->mapTo(top, wide.topLeft().toPoint()) - QPoint(10, 6), QSize(12, int(wide.height()) + 12))
              .intersected(shown.rect());
    ASSERT_FALSE(band.isEmpty());
    EXPECT_EQ(shown.copy(band), fresh.copy(band)) << "an edge of the old hover backdrop stays on screen";

    const QString saved = expectScreenMatchesFile();
    EXPECT_TRUE(saved.contains(u"| x | 2 |"_s)) << saved.toStdString();
}

TEST_F(TableWritingTest, TheTextAfterATableFollowsItAsAfterAnyBlock)
{
    ASSERT_NE(openPaper(u"Before.\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\nAfter."_s), nullptr);
    TableContainerView* view = table();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->attachment()->captionStyle.above) << "every citation style puts a table's caption above it";
    const QTextBlock after = shownDocument()->lastBlock();
    ASSERT_EQ(after.text(), u"After."_s);
    const QRectF next = shownDocument()->documentLayout()->blockBoundingRect(after);
    const int scroll = textView()->verticalScrollBar()->value();
    const QRect viewRect = view->geometry();
    // The grid ends the table on screen; the add-row rail below it shows
    // only while the pointer is over the table.
    const double gap = next.top() - scroll - (viewRect.top() + view->gridFrame().bottom());
    const double descent = QFontMetricsF(after.charFormat().font()).descent();
    EXPECT_LE(gap, TableContainerView::railBand + descent + 1)
        << "the rail's band and the space after a block do not add up";
    EXPECT_GE(gap, TableContainerView::spaceAfter());

    type(u" More."_s);
    expectScreenMatchesFile();
}

} // namespace
} // namespace lumivarka
