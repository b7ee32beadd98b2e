// The grid editor in a real editor: typing into cells, moving between them
// with the keyboard, the one undo step of each cell's editing, adding,
// inserting and deleting rows and columns, and a very wide table. After every
// change the written Markdown must read back as the same tables.

#include "TableTesting.h"

#include "editor/EditorCommand.h"

#include <QEnterEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace lumivarka::tablestest {
namespace {

// Row 0 is the header and the separator line counts as no row, so A is cell (0, 0), B is (0, 1), 1
// is (1, 0) and 2 is (1, 1), the last cell before the caption.
const QString twoByTwo = u"Intro.\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\nAfter.\n"_s;

class TableEditorTest : public TableEditorFixture { };

// Steps are counted from stepsBefore, so whatever opening the document left on the stack does not
// matter. Two cells are edited, one ended by Tab and one by Return, and the undo part at the end
// walks back through exactly these two steps.
TEST_F(TableEditorTest, TypingMovingAndReturnEachMakeOneEditTableStep)
{
    ASSERT_NO_FATAL_FAILURE(openTables(twoByTwo));
    TableContainerView* grid = view();
    ASSERT_NE(grid, nullptr);
    // Held from before the typing, so the check after the first keys looks at the very object the
    // table started with. The checks after undo and redo ask table() again instead of relying on
    // this pointer.
    const std::shared_ptr<TableTextAttachment> attachment = table();
    const int stepsBefore = undoStack().index();

    TableCellField* first = grid->cellField(1, 0);
    first->setFocus(Qt::MouseFocusReason);
    // With the whole text selected the keys replace the "1"; without this the cell would hold the
    // old digit as well.
    first->selectAll();
    // In Markdown the pipe ends a cell and the asterisks make emphasis, so this text only reads
    // back unchanged if it is escaped when written.
    QTest::keyClicks(first, u"a|b *c*"_s);
    EXPECT_EQ(attachment->table.rows[1][0], u"a|b *c*"_s) << "typing writes into the attachment in place";
    EXPECT_EQ(grid->activeCell(), (TableCell{1, 0}));

    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellField(1, 1)) << "Tab moves to the next cell";
    EXPECT_EQ(undoStack().index(), stepsBefore + 1) << "leaving the cell ends its one step";
    EXPECT_EQ(undoStack().undoText(), u"Edit Table"_s);

    QTest::keyClick(grid->cellField(1, 1), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Shift-Tab moves back";
    EXPECT_EQ(undoStack().index(), stepsBefore + 1) << "passing through a cell without typing adds no step";

    QTest::keyClick(grid->cellField(0, 1), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellField(1, 0)) << "from the header's last cell to the next row";

    // The focus is put on the last cell by hand, so Tab starts where no next cell is left and must
    // go on to the caption.
    grid->cellField(1, 1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid->cellField(1, 1), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid->captionField()) << "from the last cell to the caption";

    // Return ends the step as Tab does but does not move on: the field keeps the focus while
    // activeCell() becomes empty. Having the keyboard and being edited are therefore two separate
    // states.
    grid->cellField(1, 1)->setFocus(Qt::MouseFocusReason);
    grid->cellField(1, 1)->selectAll();
    QTest::keyClicks(grid->cellField(1, 1), u"<x> & $y$"_s);
    QTest::keyClick(grid->cellField(1, 1), Qt::Key_Return);
    EXPECT_EQ(undoStack().index(), stepsBefore + 2) << "Return ends the cell's editing";
    EXPECT_EQ(QApplication::focusWidget(), grid->cellField(1, 1)) << "and keeps the cell";
    EXPECT_FALSE(grid->activeCell().has_value());
    expectCmarkReadsTheTables();

    // The first undo takes back only the later edit, so (1, 1) is "2" again while (1, 0) still
    // holds the typed text. The second brings back "1", and one redo replays the edit of (1, 0)
    // alone.
    undoStack().undo();
    settle();
    EXPECT_EQ(table()->table.rows[1], (QStringList{u"a|b *c*"_s, u"2"_s}));
    undoStack().undo();
    settle();
    EXPECT_EQ(table()->table.rows[1], (QStringList{u"1"_s, u"2"_s}));
    undoStack().redo();
    settle();
    EXPECT_EQ(table()->table.rows[1][0], u"a|b *c*"_s);
}

TEST_F(TableEditorTest, EscapeHandsTheKeyboardBackToTheText)
{
    ASSERT_NO_FATAL_FAILURE(openTables(twoByTwo));
    // The recorder starts after the table is open, so it holds just what Escape causes. Comparing
    // the whole list also catches a second exit request, and the entry is the table's view, not
    // the cell field that got the key.
    elementstest::RequestRecorder requests(*coordinator());
    TableContainerView* grid = view();
    grid->cellField(0, 0)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(grid->cellField(0, 0), Qt::Key_Escape);
    EXPECT_EQ(requests.exits, QList<QWidget*>{grid});
}

// In key order the caption comes right after the last cell, so Shift-Tab from it must reach (1,
// 1). The cell arrives selected whole, which is why typing "20" next gives "20" and not "220" or
// "202".
TEST_F(TableEditorTest, CaptionAndCellsShareTheTableKeys)
{
    ASSERT_NO_FATAL_FAILURE(openTables(twoByTwo));
    TableContainerView* grid = view();
    ASSERT_NE(grid, nullptr);
    TableCaptionField* caption = grid->captionField();

    caption->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(caption, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellField(1, 1)) << "Shift-Tab from the caption to the last cell";
    EXPECT_EQ(grid->cellField(1, 1)->selectedText(), u"2"_s) << "the cell is selected whole";

    QTest::keyClicks(grid->cellField(1, 1), u"20"_s);
    QTest::keyClick(grid->cellField(1, 1), Qt::Key_Return);
    EXPECT_EQ(grid->cellField(1, 1)->selectedText(), u"20"_s) << "after Return the cell stays selected";
    EXPECT_FALSE(grid->activeCell().has_value());

    // Made only now, after the moves and the Return above, so that the list of exits belongs to
    // the Escape from the caption alone.
    elementstest::RequestRecorder requests(*coordinator());
    caption->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(caption, Qt::Key_Escape);
    EXPECT_EQ(requests.exits, QList<QWidget*>{grid}) << "Escape leaves the table from the caption too";
    EXPECT_TRUE(caption->toPlainText().isEmpty()) << "the keys type nothing into the caption";
}

// All cases share one open document. Each makes its change, checks it and undoes it, so the next
// one starts from the same two rows; a case that left anything behind would spoil those after it.
TEST_F(TableEditorTest, RowAndColumnChangesRebuildTheTableAsOneUndoableStep)
{
    ASSERT_NO_FATAL_FAILURE(openTables(twoByTwo));
    const Rows original = table()->table.rows;
    struct Case {
        const char* name;
        std::function<void(TableContainerView&)> act;
        Rows expected;
    };
    // Returns a function that opens the context menu over one cell and triggers the entry with the
    // given title. The values are captured by copy, because the function runs long after the call
    // that made it has returned.
    const auto menuAction = [](int row, int column, const QString& title) {
        return [=](TableContainerView& grid) {
            double x = 0;
            const QList<double> widths = grid.columnWidths();
            // The x position is the summed width of the columns to the left plus 5, and rows are
            // taken as 30 high. For cell (1, 1) that is the width of column 0 plus 5, and y = 1 *
            // 30 + 5 = 35.
            for (int c = 0; c < column; ++c)
                x += widths[c];
            const std::unique_ptr<QMenu> menu = grid.contextMenu(QPointF(x + 5, row * 30 + 5));
            // A failed ASSERT leaves only this inner function, not the test, so the checks after
            // act() still run and report the unchanged table too.
            ASSERT_NE(menu, nullptr);
            QAction* item = menuItem(*menu, title);
            ASSERT_NE(item, nullptr) << title.toStdString();
            item->trigger();
        };
    };
    // New cells are empty strings. Inserting below the header and above the first body row both
    // put the new row at index 1, so they expect equal tables. Beside column 1, "left" makes the
    // new column index 1 and "right" makes it index 2. Deleting the one body row is allowed, as
    // the header remains.
    const Case cases[] = {
        {"add-row rail", [](TableContainerView& grid) { grid.addRowRail()->click(); },
            Rows{{u"A"_s, u"B"_s}, {u"1"_s, u"2"_s}, {QString(), QString()}}},
        {"add-column rail", [](TableContainerView& grid) { grid.addColumnRail()->click(); },
            Rows{{u"A"_s, u"B"_s, QString()}, {u"1"_s, u"2"_s, QString()}}},
        {"insert row below the header", menuAction(0, 0, u"Insert Row Below"_s),
            Rows{{u"A"_s, u"B"_s}, {QString(), QString()}, {u"1"_s, u"2"_s}}},
        {"insert row above a body row", menuAction(1, 1, u"Insert Row Above"_s),
            Rows{{u"A"_s, u"B"_s}, {QString(), QString()}, {u"1"_s, u"2"_s}}},
        {"insert column left", menuAction(1, 1, u"Insert Column Left"_s),
            Rows{{u"A"_s, QString(), u"B"_s}, {u"1"_s, QString(), u"2"_s}}},
        {"insert column right", menuAction(1, 1, u"Insert Column Right"_s),
            Rows{{u"A"_s, u"B"_s, QString()}, {u"1"_s, u"2"_s, QString()}}},
        {"delete column", menuAction(1, 0, u"Delete Column"_s), Rows{{u"B"_s}, {u"2"_s}}},
        {"delete row", menuAction(1, 0, u"Delete Row"_s), Rows{{u"A"_s, u"B"_s}}},
        {"row delete button",
            [](TableContainerView& grid) {
                const QRectF frame = grid.gridFrame();
                // With rows 30 high, 45 below the top edge is halfway down row 1.
                // deleteRowButton() takes no row, so the hover set here decides which row the
                // click deletes.
                grid.updateDeleteButtons(QPointF(frame.left() + 5, frame.top() + 45));
                ASSERT_EQ(grid.hoveredDeleteRow(), 1);
                grid.deleteRowButton()->click();
            },
            Rows{{u"A"_s, u"B"_s}}},
        {"column delete button",
            [](TableContainerView& grid) {
                const QRectF frame = grid.gridFrame();
                // Five units in from the right edge lies in the last column, and ten above the top
                // edge lies outside the cells, in the strip where a column is picked instead of a
                // row.
                grid.updateDeleteButtons(QPointF(frame.right() - 5, frame.top() - 10));
                ASSERT_EQ(grid.hoveredDeleteColumn(), 1);
                EXPECT_FALSE(grid.hoveredDeleteRow().has_value()) << "the strip above the grid shows no row button";
                grid.deleteColumnButton()->click();
            },
            Rows{{u"A"_s}, {u"1"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched anew in each round, because changing the table's shape puts a new view in place
        // of the old one; a pointer kept from an earlier round could refer to a view that is gone.
        TableContainerView* grid = view();
        ASSERT_NE(grid, nullptr);
        const int steps = undoStack().index();
        c.act(*grid);
        settle();
        ASSERT_NE(table(), nullptr);
        EXPECT_EQ(table()->table.rows, c.expected);
        // The table takes up one position in the text, so its position plus 1 with length 0 is a
        // caret directly behind it.
        EXPECT_EQ(text()->selection(), (TextRange{positionsOf(AttachmentKind::table)[0] + 1, 0}))
            << "the caret stands after the table";
        EXPECT_FALSE(view()->keyboardPlace().has_value()) << "a table without the keyboard does not take it";
        EXPECT_EQ(undoStack().index(), steps + 1);
        expectCmarkReadsTheTables();
        undoStack().undo();
        settle();
        EXPECT_EQ(table()->table.rows, original) << "undo brings the table back";
    }
}

// Here the writer is typing in a cell when the table changes shape, while in the test before no
// cell had the keyboard. The new view must take the keyboard over and put it in a sensible cell,
// so that the next keys are not lost.
TEST_F(TableEditorTest, ATableWithTheKeyboardKeepsItThroughItsChanges)
{
    const QString threeRows = u"Intro.\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n\nAfter.\n"_s;
    ASSERT_NO_FATAL_FAILURE(openTables(threeRows));
    const Rows original = table()->table.rows;
    struct Case {
        const char* name;
        TableCell typedIn; // where the writer types before the change
        std::function<void(TableContainerView&)> act;
        TableCell keysLandIn; // where the next keys land
    };
    // buildMenu() takes no position, unlike contextMenu(), so the row or column to work on comes
    // from the cell just typed in.
    const auto fromMenu = [](const QString& title) {
        return [title](TableContainerView& grid) {
            const std::unique_ptr<QMenu> menu = grid.buildMenu();
            QAction* item = menuItem(*menu, title);
            ASSERT_NE(item, nullptr) << title.toStdString();
            item->trigger();
        };
    };
    // Keys land in the new row's first column, or in the new column at the same row: a column
    // inserted left of (1, 1) becomes column 1, so the place stays (1, 1). After a deletion at the
    // end the place moves back by one, so (2, 1) gives (1, 1). The rails append, so three rows
    // give row 3 and two columns give column 2.
    const Case cases[] = {
        {"insert row below", {1, 1}, fromMenu(u"Insert Row Below"_s), {2, 0}},
        {"insert row above", {2, 0}, fromMenu(u"Insert Row Above"_s), {2, 0}},
        {"insert column left", {1, 1}, fromMenu(u"Insert Column Left"_s), {1, 1}},
        {"insert column right", {0, 0}, fromMenu(u"Insert Column Right"_s), {0, 1}},
        {"delete row", {2, 1}, fromMenu(u"Delete Row"_s), {1, 1}},
        {"delete column", {1, 1}, fromMenu(u"Delete Column"_s), {1, 0}},
        {"add-row rail", {0, 1}, [](TableContainerView& grid) { grid.addRowRail()->click(); }, {3, 0}},
        {"add-column rail", {2, 0}, [](TableContainerView& grid) { grid.addColumnRail()->click(); }, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableContainerView* grid = view();
        ASSERT_NE(grid, nullptr);
        const int steps = undoStack().index();
        TableCellField* typed = grid->cellField(c.typedIn.row, c.typedIn.column);
        typed->setFocus(Qt::MouseFocusReason);
        // Puts the caret behind the text without selecting, so the plus sign is added to the
        // cell's content instead of replacing it.
        typed->end(false);
        QTest::keyClicks(typed, u"+"_s);
        // No settle() follows: the new view must have the keyboard as soon as the change returns,
        // since a writer may type on at once. From here on grid serves only as an address to
        // compare with, and typed is not used again.
        c.act(*grid);
        ASSERT_NE(view(), grid) << "the change made a new table";
        ASSERT_EQ(view()->keyboardPlace(), TableKeyboardPlace::cell(c.keysLandIn.row, c.keysLandIn.column));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Sent to whichever widget has the focus, not to a field looked up by its cell, so the
        // letter arrives in the right cell only if the keyboard really went there.
        QTest::keyClicks(focused, u"k"_s);
        const Rows& rows = table()->table.rows;
        // Checking just the ending leaves open whether the letter replaced the cell's text or was
        // added to it; both occur, depending on how the cell was entered.
        EXPECT_TRUE(rows[c.keysLandIn.row][c.keysLandIn.column].endsWith(u'k')) << "the keys reach the cell";
        // One step is the plus sign and one the change itself. The letter typed afterwards is not
        // counted yet, because its cell is still being edited; the Return below ends that.
        EXPECT_EQ(undoStack().index(), steps + 2) << "the typing before the change is a step of its own";
        QTest::keyClick(focused, Qt::Key_Return);
        expectCmarkReadsTheTables();
        // Undoes to the remembered index instead of a fixed number of times, so the step of the
        // last letter goes too and the next case finds the original three rows.
        while (undoStack().index() > steps)
            undoStack().undo();
        settle();
        EXPECT_EQ(table()->table.rows, original);
    }
}

TEST_F(TableEditorTest, ACaptionBeingWrittenKeepsTheKeyboardWhenTheTableIsRefilled)
{
    ASSERT_NO_FATAL_FAILURE(openTables(twoByTwo));
    TableCaptionField* caption = view()->captionField();
    caption->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(caption, u"Dose"_s);
    // What a refresh after a run does while the writer is still typing.
    ASSERT_TRUE(tables->handlers().replaceTableAttachment(
        table(), PaperTable{Rows{{u"x"_s}, {u"1"_s}, {u"2"_s}}}, TableSource{u"python"_s, u"df"_s}, false));
    ASSERT_EQ(view()->keyboardPlace(), TableKeyboardPlace::captionField());
    // The caption pointer from above belongs to the view before the refill, so the keys go to the
    // widget that has the focus now.
    QTest::keyClicks(QApplication::focusWidget(), u" and height"_s);
    // Both halves are there only if the new field took over the text "Dose" and put the caret
    // behind it. Had the text been selected, the second half would have replaced it.
    EXPECT_EQ(table()->caption, u"Dose and height"_s);
    EXPECT_TRUE(markdown().contains(u"<!-- lumivarka-caption: Dose and height -->"_s));
}

TEST_F(TableEditorTest, ANarrowerGridLeavesNoOldBackdropOnScreen)
{
    // The long cell makes column 0 wide. Replacing its text with one letter later narrows the
    // grid, and its left edge moves to the right.
    ASSERT_NO_FATAL_FAILURE(openTables(u"Intro.\n\n| A | B |\n| --- | --- |\n| a rather long cell text | 2 |\n"_s));
    TableContainerView* grid = view();
    ASSERT_NE(grid, nullptr);
    TableCellField* cell = grid->cellField(1, 0);
    cell->setFocus(Qt::MouseFocusReason);
    cell->selectAll();
    // The event is made by hand, so the hover state does not depend on where the real mouse
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(grid, &enter);
    ASSERT_TRUE(grid->isHovering());
    // The wide backdrop must be on screen before the grid narrows; without this pause there might
    // be nothing old that could be left behind.
    QTest::qWait(100);
    const QRectF wide = grid->gridFrame();

    // Typing into the cell repaints the cell and the grid; the view itself
    // must follow when its grid moves.
    QTest::keyClicks(cell, u"x"_s);
    // The distance also keeps the compared band clear of the new grid. The band ends about 2 to
    // the right of the old edge, while the new edge is more than 20 to the right of it, so only
    // background belongs there.
    ASSERT_GT(grid->gridFrame().left(), wide.left() + 20) << "the grid narrowed and moved right";
    QTest::qWait(100);

    // What the window shows now against a fresh drawing of it, along the left
    // edge of the old backdrop, well away from the cell's blinking caret.
    QWidget* window = grid->window();
    // grabWindow() reads the pixels the screen shows, whereas grab() has the widgets paint
    // themselves again. Pixels that nobody repainted differ between the two, and a fresh drawing
    // alone would never show them.
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QImage fresh = window->grab().toImage();
    ASSERT_EQ(shown.size(), fresh.size());
    // Twelve wide, starting 10 left of the old edge, and reaching 6 beyond the old grid at top and
    // bottom. Cutting it to the image keeps both copies within real pixels.
    const QRect band
        = QRect(grid->mapTo(window, wide.topLeft().toPoint()) - QPoint(10, 6), QSize(12, int(wide.height()) + 12))
              .intersected(shown.rect());
    // Two empty images would compare equal, so an empty band would let the check below pass
    // without comparing anything.
    ASSERT_FALSE(band.isEmpty());
    EXPECT_EQ(shown.copy(band), fresh.copy(band)) << "an edge of the old backdrop stays on screen";
}

// The requests go straight to the observers, past menus and buttons, so the refusal has to come
// from the code that carries them out. The table has one row and one column, so index 0 names the
// last one left in both cases.
TEST_F(TableEditorTest, DeletionsThatWouldEmptyTheTableChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(openTables(u"| Only |\n| --- |\n\nText.\n"_s));
    coordinator()->observers().elementRequested(
        ElementRequest{.action = ElementAction::tableDeleteRow, .attachment = table(), .index = 0});
    coordinator()->observers().elementRequested(
        ElementRequest{.action = ElementAction::tableDeleteColumn, .attachment = table(), .index = 0});
    settle();
    EXPECT_EQ(table()->table.rows, (Rows{{u"Only"_s}}));
    const std::unique_ptr<QMenu> menu = view()->contextMenu(QPointF(5, 5));
    EXPECT_EQ(menuItem(*menu, u"Delete Column"_s), nullptr) << "a one-column table offers no column deletion";
    expectCmarkReadsTheTables();
}

// A Markdown table cannot do without a header line, so taking away row 0 moves the others up: "a"
// is written as the heading and "b" stays as the only body row.
TEST_F(TableEditorTest, DeletingTheHeaderRowPromotesTheNextRow)
{
    ASSERT_NO_FATAL_FAILURE(openTables(u"| H |\n| --- |\n| a |\n| b |\n"_s));
    coordinator()->observers().elementRequested(
        ElementRequest{.action = ElementAction::tableDeleteRow, .attachment = table(), .index = 0});
    settle();
    EXPECT_EQ(table()->table.rows, (Rows{{u"a"_s}, {u"b"_s}}));
    expectCmarkReadsTheTables();
}

TEST_F(TableEditorTest, AWideTableIsEditedInTheRightCell)
{
    constexpr int columns = 1200;
    QStringList header;
    QStringList separator;
    QStringList body;
    // Each cell carries its own column number, so a write that lands in the wrong column shows in
    // the checks below.
    for (int c = 0; c < columns; ++c) {
        header.append(u"h"_s + QString::number(c));
        separator.append(u"---"_s);
        body.append(QString::number(c));
    }
    const QString manuscript = u"| "_s + header.join(u" | "_s) + u" |\n| "_s + separator.join(u" | "_s) + u" |\n| "_s
        + body.join(u" | "_s) + u" |\n"_s;
    ASSERT_NO_FATAL_FAILURE(openTables(manuscript));
    TableContainerView* grid = view();
    ASSERT_NE(grid, nullptr);
    TableCellField* target = grid->cellField(1, 1100);
    ASSERT_NE(target, nullptr);
    // The field must also report its own place correctly, since a wrong column here would send the
    // typing to another cell.
    EXPECT_EQ(target->cell(), (TableCell{1, 1100}));

    target->setFocus(Qt::MouseFocusReason);
    target->selectAll();
    QTest::keyClicks(target, u"wide"_s);
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(grid->activeCell(), std::nullopt);
    const Rows& rows = table()->table.rows;
    EXPECT_EQ(rows[1][1100], u"wide"_s);
    EXPECT_EQ(rows[1][100], u"100"_s) << "the cell 1,000 columns to the left is untouched";
    EXPECT_EQ(rows[0][1100], u"h1100"_s);
    EXPECT_GT(grid->gridScroll()->horizontalScrollBar()->value(), 0) << "the edited cell was scrolled into view";
    expectCmarkReadsTheTables();
}

// The ink of a rendered cell: the box of the pixels that differ from the
// cell's top-left corner, which is background.
QRect inkBox(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    // Starts as a null rectangle, which united() ignores, so the first differing pixel becomes the
    // box. An image of one colour gives an empty box, and the caller has to check for that. The
    // image needs at least one pixel, as its corner is read first.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

TEST_F(TableEditorTest, ALongTableMakesFieldsOnlyWhereTheWriterGoes)
{
    // The count includes the header, so the loop below writes body rows 1 to 149, and 150 * 20
    // gives the 3,000 cells.
    constexpr int rows = 150;
    constexpr int columns = 20;
    QStringList lines;
    QStringList cells;
    for (int c = 0; c < columns; ++c)
        cells.append(u"h"_s + QString::number(c));
    lines.append(u"| "_s + cells.join(u" | "_s) + u" |"_s);
    lines.append(u"|"_s + QString(u" --- |"_s).repeated(columns));
    for (int r = 1; r < rows; ++r) {
        cells.clear();
        // A cell reads as row times 100 plus column, which is unique with only 20 columns: (2, 3)
        // holds 203 and (5, 7) holds 507.
        for (int c = 0; c < columns; ++c)
            cells.append(QString::number(r * 100 + c));
        lines.append(u"| "_s + cells.join(u" | "_s) + u" |"_s);
    }
    ASSERT_NO_FATAL_FAILURE(openTables(lines.join(u'\n') + u'\n'));
    TableContainerView* grid = view();
    ASSERT_NE(grid, nullptr);
    // This has to come before any call of cellField(), because asking for a field makes it. For
    // the same reason the position below is taken from cellFieldFrame() and not from a field.
    EXPECT_EQ(grid->madeCellFieldCount(), 0) << "3,000 cells, shown without a field each";

    // The drawn text sits where the field shows it.
    const QRect frame = grid->cellFieldFrame(2, 3).toAlignedRect();
    const QRect drawnInk = inkBox(grid->gridView()->grab(frame).toImage());
    ASSERT_FALSE(drawnInk.isEmpty()) << "the cell's text is drawn";
    // Drawing the cell must not have made a field either, or the comparison below would set one
    // field against itself.
    EXPECT_EQ(grid->madeCellFieldCount(), 0);
    TableCellField* field = grid->cellField(2, 3);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"203"_s);
    const QRect fieldInk = inkBox(grid->gridView()->grab(frame).toImage());
    // Left edge, top edge and width are compared, each to within a pixel, so text that jumps or
    // changes size when a field takes over fails here.
    EXPECT_LE(std::abs(fieldInk.left() - drawnInk.left()), 1) << "the field's text starts where the drawn text did";
    EXPECT_LE(std::abs(fieldInk.top() - drawnInk.top()), 1) << "and on the same line";
    EXPECT_LE(std::abs(fieldInk.width() - drawnInk.width()), 1);

    // A click on a drawn cell's text edits that cell.
    const QPoint inCell = grid->cellFieldFrame(5, 7).center().toPoint();
    QTest::mouseClick(grid->gridView(), Qt::LeftButton, {}, inCell);
    // The condition itself makes the field for (5, 7) if there is none, so its existence proves
    // nothing; what counts is that the click gave it the keyboard. Focus may arrive only once
    // events are handled, hence the polling for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid->cellField(5, 7); }, 10'000))
        << "the click gave the cell's new field the keyboard";
    EXPECT_EQ(grid->activeCell(), (TableCell{5, 7}));
    // The click went to the middle of the cell and may have left the caret inside the number. End
    // makes sure that 507 becomes 507x.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), u"x"_s);
    EXPECT_EQ(table()->table.rows[5][7], u"507x"_s);

    // Tab and Shift-Tab cross the row ends on cells that had no field.
    grid->cellField(5, columns - 1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellField(6, 0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid->cellField(5, columns - 1));
    // The cells asked for are (2, 3), (5, 7), (5, 19) and (6, 0), four in all, so the limit leaves
    // room for one more.
    EXPECT_LE(grid->madeCellFieldCount(), 5) << "fields only for the cells visited";
    expectCmarkReadsTheTables();
}

TEST_F(TableEditorTest, ACaptionStaysOneLine)
{
    ASSERT_NO_FATAL_FAILURE(openTables(twoByTwo));
    TableContainerView* grid = view();
    grid->captionField()->setFocus(Qt::MouseFocusReason);
    // Inserted text brings in a line break without the Return key, as a paste would. The break has
    // to become a space, since the caption is written as a one-line comment in the Markdown.
    grid->captionField()->insertPlainText(u"first\nsecond"_s);
    EXPECT_EQ(grid->captionField()->toPlainText(), u"first second"_s);
    EXPECT_EQ(table()->caption, u"first second"_s);
    // Taken after the insertion and before Return, so the one step counted is the caption's
    // editing being ended. Return must add no line to the text either.
    const int steps = undoStack().index();
    QTest::keyClick(grid->captionField(), Qt::Key_Return);
    EXPECT_EQ(undoStack().index(), steps + 1);
    EXPECT_TRUE(markdown().contains(u"<!-- lumivarka-caption: first second -->"_s));
}

TEST_F(TableEditorTest, TypingInANewTableReplacesItsFirstHeading)
{
    ASSERT_NO_FATAL_FAILURE(openTables(u"Intro"_s));
    // "Intro" has five characters, so this is a caret at the end of the text.
    text()->setSelection({5, 0});
    controller.send(EditorCommand::insertTable());
    settle();
    TableContainerView* grid = view();
    ASSERT_NE(grid, nullptr);
    TableCellField* first = grid->cellField(0, 0);
    ASSERT_EQ(QApplication::focusWidget(), first) << "a new table takes the keyboard at its first heading";
    // Nothing is selected by hand here or in the second heading. The exact row expected at the end
    // holds only if each heading arrives selected whole, first on insertion and then through Tab.
    QTest::keyClicks(first, u"Dose"_s);
    QTest::keyClick(first, Qt::Key_Tab);
    QTest::keyClicks(grid->cellField(0, 1), u"Height"_s);
    QTest::keyClick(grid->cellField(0, 1), Qt::Key_Return);
    EXPECT_EQ(table()->table.rows[0], (QStringList{u"Dose"_s, u"Height"_s}));
}

} // namespace
} // namespace lumivarka::tablestest
