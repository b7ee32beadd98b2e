// The table menu: what it offers for the clicked cell, a code-linked table
// and the table's place in the text, and what its items post.

#include "TableTesting.h"

namespace lumivarka::tablestest {
namespace {

// Opens small manuscripts in a real editor through the shared fixture, builds the table's menu
// from a point in the grid or from the menu button, and either compares it with an expected list
// or triggers its items. Menus are flattened to strings, so one comparison covers order,
// separators, indices and disabled items. A triggered item reaches the editor as a request, which
// a recorder keeps for the test. The editor also acts on it, so settle() has to run before the
// view is fetched again.
const QString fourByFive = u"Intro.\n\n| a | b | c | d | e |\n| --- | --- | --- | --- | --- |\n| 1 | 2 | 3 | 4 | 5 |\n"
                           u"| 1 | 2 | 3 | 4 | 5 |\n| 1 | 2 | 3 | 4 | 5 |\n\nAfter.\n"_s;

class TableMenuTest : public TableEditorFixture {
protected:
    // The point of cell (row, column) in the grid view.
    static QPointF cellPoint(const TableContainerView& grid, int row, int column)
    {
        double x = 0;
        const QList<double> widths = grid.columnWidths();
        for (int c = 0; c < column; ++c)
            x += widths[c];
        // Points are local to the grid, without the frame's offset, and rows are 30 high. The 4
        // puts the point just inside the cell: (2, 0) gives (4, 64), and row 2 spans 60 to 90.
        return QPointF(x + 4, row * 30 + 4);
    }
};

// Turns each action into a line such as "Insert Row Above #1" or "Move Up (off)", with "-" for a
// separator.
QStringList titlesWithIndex(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        QString title = action->isSeparator() ? u"-"_s : action->text();
        const QVariant index = action->property("tableMenuIndex");
        // An action without the property yields an invalid QVariant, so index 0 still prints as #0
        // and is not taken for a missing one.
        if (index.isValid())
            title += u" #"_s + QString::number(index.toInt());
        if (!action->isSeparator() && !action->isEnabled())
            title += u" (off)"_s;
        titles.append(title);
    }
    return titles;
}

TEST_F(TableMenuTest, OffersWhatFitsTheClickedCellAndThePlaceOfTheTable)
{
    struct Case {
        const char* name;
        QString manuscript;
        std::optional<TableCell> click; // none: the menu button
        QStringList titles;
    };
    // Row 0 is the header, so its case has neither Insert Row Above nor Delete Row. An insert
    // index is where the new row or column lands: for column 2, left is 2 and right is 3.
    const Case cases[] = {
        {"body cell", fourByFive, TableCell{1, 2},
            {u"Insert Row Above #1"_s, u"Insert Row Below #2"_s, u"Delete Row #1"_s, u"-"_s, u"Insert Column Left #2"_s,
                u"Insert Column Right #3"_s, u"Delete Column #2"_s, u"-"_s, u"Connect to Code\u2026"_s, u"Move Up"_s,
                u"Move Down"_s, u"-"_s, u"Delete Table"_s}},
        {"header cell", fourByFive, TableCell{0, 0},
            {u"Insert Row Below #1"_s, u"-"_s, u"Insert Column Left #0"_s, u"Insert Column Right #1"_s,
                u"Delete Column #0"_s, u"-"_s, u"Connect to Code\u2026"_s, u"Move Up"_s, u"Move Down"_s, u"-"_s,
                u"Delete Table"_s}},
        {"no active cell", fourByFive, std::nullopt,
            {u"Connect to Code\u2026"_s, u"Move Up"_s, u"Move Down"_s, u"-"_s, u"Delete Table"_s}},
        {"code-linked",
            u"Intro.\n\n<!-- lumivarka-table: python df -->\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nEnd.\n"_s,
            TableCell{1, 1},
            {u"Refresh from Code"_s, u"Change Source\u2026"_s, u"Disconnect from Code"_s, u"Move Up"_s, u"Move Down"_s,
                u"-"_s, u"Delete Table"_s}},
        {"first paragraph", u"| a |\n| --- |\n| 1 |\n\nAfter.\n"_s, std::nullopt,
            {u"Connect to Code\u2026"_s, u"Move Up (off)"_s, u"Move Down"_s, u"-"_s, u"Delete Table"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openTables(c.manuscript));
        TableContainerView* grid = view();
        ASSERT_NE(grid, nullptr);
        const std::unique_ptr<QMenu> menu = c.click.has_value()
            ? grid->contextMenu(cellPoint(*grid, c.click->row, c.click->column))
            : grid->buildMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titlesWithIndex(*menu), c.titles);
        if (table()->source.has_value()) {
            EXPECT_FALSE(grid->activeCell().has_value()) << "a right-click on a code-linked grid picks no cell";
        }
    }
}

TEST_F(TableMenuTest, ItemsPostTheirRequestAboutTheTable)
{
    ASSERT_NO_FATAL_FAILURE(openTables(fourByFive));
    elementstest::RequestRecorder requests(*coordinator());
    TableContainerView* grid = view();
    const std::shared_ptr<TableTextAttachment> attachment = table();

    std::unique_ptr<QMenu> menu = grid->contextMenu(cellPoint(*grid, 2, 0));
    menuItem(*menu, u"Delete Row"_s)->trigger();
    const QList<ElementRequest> deleteRow = requests.of(ElementAction::tableDeleteRow);
    ASSERT_EQ(deleteRow.size(), 1);
    EXPECT_EQ(deleteRow[0].attachment, attachment);
    // Counted with the header as row 0, so 2 is the second body row.
    EXPECT_EQ(deleteRow[0].index, 2);
    settle();

    // The first request changed the table, so the view is fetched again and the next request is
    // compared with this view's own attachment.
    TableContainerView* rebuilt = view();
    menu = rebuilt->buildMenu();
    menuItem(*menu, u"Delete Table"_s)->trigger();
    const QList<ElementRequest> remove = requests.of(ElementAction::tableRemove);
    ASSERT_EQ(remove.size(), 1);
    EXPECT_EQ(remove[0].attachment, rebuilt->attachment());
    settle();
    EXPECT_TRUE(positionsOf(AttachmentKind::table).isEmpty()) << "the editor removed the table";
    EXPECT_FALSE(markdown().contains(u"| a |"_s));
}

TEST_F(TableMenuTest, AReadOnlyTableOffersNoMenuAndNoChrome)
{
    ASSERT_NO_FATAL_FAILURE(openTables(fourByFive));
    TableContainerView* grid = view();
    grid->setEditable(false);
    EXPECT_EQ(grid->contextMenu(cellPoint(*grid, 1, 1)), nullptr);
    EXPECT_TRUE(grid->cellField(1, 1)->isReadOnly());
    EXPECT_TRUE(grid->menuButton()->isHidden());
    EXPECT_TRUE(grid->addRowRail()->isHidden());
    // 45 below the frame's top falls in row 1, a body row whose delete button would show if the
    // grid were editable.
    grid->updateDeleteButtons(QPointF(grid->gridFrame().left() + 5, grid->gridFrame().top() + 45));
    EXPECT_FALSE(grid->hoveredDeleteRow().has_value());
}

} // namespace
} // namespace lumivarka::tablestest
