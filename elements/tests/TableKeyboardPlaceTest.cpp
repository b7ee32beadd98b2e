// Where the keyboard goes when a table that had it changes shape: the new
// row or column takes it, otherwise the cell moves with its neighbours and
// falls back to the nearest cell when its own is gone.

#include "elements/TableHandlers.h"

#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextViewCoordinator.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using Change = TableHandlers::ShapeChange;
using Place = TableKeyboardPlace;

// A table of `rows` rows of `columns` cells.
PaperTable grid(int rows, int columns)
{
    // Each cell's text is its own position, so grid(2, 1) holds "0:0" in the header row and "1:0"
    // below it. No two cells share a text.
    QList<QStringList> cells;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(QString::number(r) + u':' + QString::number(c));
        cells.append(row);
    }
    return PaperTable{cells};
}

// Each case starts from the same 3 by 3 table and differs in where the keyboard is and how the
// table changes. The function under test is given the tables before and after along with the
// change, and returns a place without touching a text view, so the test needs no editor.
TEST(TableKeyboardPlace, FollowsTheChangeOfTheTable)
{
    const PaperTable three = grid(3, 3);
    // The cases below fill these fields by position, so a new field or a new order here means
    // changing every case.
    struct Case {
        const char* name;
        Place before;
        Change change;
        // The row or column the change was asked for, which may lie outside the table. The append
        // cases and the refill pass 0, and their expected places do not follow from it: appending
        // a row to `three` expects row 3.
        qsizetype index;
        PaperTable after;
        Place expected;
    };
    // Row 0 is the header. Deleting row 1 shifts a cell in row 2 to row 1; deleting row 2 itself
    // leaves rows 0 and 1, so the place drops to row 1. A request to insert at 9 lands at the end,
    // row 3, and one at 0 lands at row 1.
    const Case cases[] = {
        {"insert row below takes the new row's first cell", Place::cell(1, 2), Change::insertRow, 2,
            three.insertingRow(2), Place::cell(2, 0)},
        {"insert row above the first body row", Place::cell(1, 1), Change::insertRow, 1, three.insertingRow(1),
            Place::cell(1, 0)},
        {"a request above the header inserts below it", Place::cell(0, 1), Change::insertRow, 0, three.insertingRow(0),
            Place::cell(1, 0)},
        {"insert row past the end", Place::cell(2, 2), Change::insertRow, 9, three.insertingRow(9), Place::cell(3, 0)},
        {"the add-row rail from the caption", Place::captionField(), Change::appendRow, 0, three.appendingRow(),
            Place::cell(3, 0)},
        {"insert column keeps the row", Place::cell(2, 0), Change::insertColumn, 1, three.insertingColumn(1),
            Place::cell(2, 1)},
        {"insert column from the caption names it in the header", Place::captionField(), Change::insertColumn, 3,
            three.insertingColumn(3), Place::cell(0, 3)},
        {"the add-column rail", Place::cell(1, 0), Change::appendColumn, 0, three.appendingColumn(), Place::cell(1, 3)},
        {"deleting a row above moves the cell up", Place::cell(2, 1), Change::deleteRow, 1,
            PaperTable{QList<QStringList>{three.rows[0], three.rows[2]}}, Place::cell(1, 1)},
        {"deleting its own last row: the row before", Place::cell(2, 1), Change::deleteRow, 2,
            PaperTable{QList<QStringList>{three.rows[0], three.rows[1]}}, Place::cell(1, 1)},
        {"deleting a row below leaves it", Place::cell(1, 2), Change::deleteRow, 2,
            PaperTable{QList<QStringList>{three.rows[0], three.rows[1]}}, Place::cell(1, 2)},
        {"a deletion outside the table leaves it", Place::cell(2, 1), Change::deleteRow, 7, three, Place::cell(2, 1)},
        {"deleting a column left of it", Place::cell(1, 2), Change::deleteColumn, 0, three.removingColumn(0),
            Place::cell(1, 1)},
        {"deleting its own last column", Place::cell(1, 2), Change::deleteColumn, 2, three.removingColumn(2),
            Place::cell(1, 1)},
        {"deleting a column right of it", Place::cell(1, 0), Change::deleteColumn, 1, three.removingColumn(1),
            Place::cell(1, 0)},
        {"the caption stays the caption", Place::captionField(), Change::deleteRow, 1,
            PaperTable{QList<QStringList>{three.rows[0], three.rows[2]}}, Place::captionField()},
        {"refilled with fewer rows: the nearest cell", Place::cell(2, 2), Change::none, 0, grid(2, 1),
            Place::cell(1, 0)},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, since all cases share the one EXPECT_EQ,
        // which lets the remaining cases run after a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableHandlers::keyboardPlaceAfter(c.before, c.change, c.index, three, c.after), c.expected);
    }
}

} // namespace
} // namespace lumivarka
