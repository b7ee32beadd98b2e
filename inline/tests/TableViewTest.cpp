// The grid editor on its own: its measured size, grid frame and column
// widths, where the caption goes, and which delete buttons the pointer shows.

#include "inline/TableContainerView.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

std::shared_ptr<TableTextAttachment> makeTable(const QList<QStringList>& rows)
{
    auto table = std::make_shared<TableTextAttachment>();
    table->table = PaperTable{PaperTable::normalizedRows(rows)};
    return table;
}

// The grid paints only the rows a paint shows: painted in strips, whose
// edges fall on and between the lines of the rows, it draws what it draws at
// once.
TEST(TableView, TheGridPaintedInStripsDrawsWhatItDrawsAtOnce)
{
    QList<QStringList> rows;
    for (int r = 0; r < 40; ++r)
        rows.append({QString::number(r), u"cell "_s + QString::number(r * 3)});
    TableContainerView view(makeTable(rows));
    view.resize(600, view.sizeForWidth(600).height());
    view.show();
    QWidget* grid = view.gridView();
    ASSERT_EQ(grid->height(), 40 * 30);
    const QImage whole = grid->grab().toImage();
    for (const int strip : {30, 47, 200}) {
        QImage pieced(whole.size(), whole.format());
        pieced.setDevicePixelRatio(whole.devicePixelRatio());
        pieced.fill(Qt::transparent);
        for (int top = 0; top < grid->height(); top += strip) {
            const QRect rect(0, top, grid->width(), std::min(strip, grid->height() - top));
            const QImage part = grid->grab(rect).toImage();
            QPainter painter(&pieced);
            painter.drawImage(rect.topLeft(), part);
        }
        EXPECT_EQ(pieced, whole) << "strips of " << strip;
    }
}

// A captured frame's rows are shared with the table's picture: making the
// fields of the cells shown reads them and must leave them shared, or the
// first cell shown copies the list of every row.
TEST(TableView, CellFieldsReadTheRowsWithoutCopyingThem)
{
    QList<QStringList> rows;
    for (int r = 0; r < 200; ++r)
        rows.append({QString::number(r), u"value "_s + QString::number(r * 7)});
    const std::shared_ptr<TableTextAttachment> table = makeTable(rows);
    const QList<QStringList> kept = table->table.rows;
    TableContainerView view(table);
    view.resize(600, 400);
    view.show();
    TableCellField* field = view.cellField(5, 1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"value 35"_s);
    EXPECT_TRUE(kept.isSharedWith(table->table.rows));
}

TEST(TableView, MeasuresANewTableWithAndWithoutASource)
{
    // Strip 26, one row 30, the rail's band 37, gap 8, caption 20 and the
    // 18 a block keeps below it, which its paragraph leaves to the view.
    TableContainerView plain(makeTable({{QString()}}));
    plain.resize(600, 139);
    EXPECT_EQ(plain.columnWidths(), QList<double>{56});
    EXPECT_EQ(plain.gridFrame(), QRectF(272, 26, 56, 30));
    EXPECT_EQ(plain.sizeForWidth(600), QSize(600, 139));
    EXPECT_EQ(TableContainerView::spaceAfter(), 18);

    auto bound = makeTable({{QString()}});
    bound->source = TableSource{u"python"_s, u"df"_s};
    TableContainerView linked(bound);
    EXPECT_EQ(linked.sizeForWidth(600), QSize(600, 120)) << "the binding line replaces the row rail";
    EXPECT_TRUE(linked.cellField(0, 0)->isReadOnly());
}

TEST(TableView, SizesColumnsByTheirTextWithinBounds)
{
    QString wide;
    const QFontMetricsF metrics(TableContainerView::cellFont(1));
    while (metrics.horizontalAdvance(wide) < 300)
        wide += u"w"_s;
    TableContainerView view(makeTable({{u"H"_s, QString()}, {wide, QString()}}));
    EXPECT_EQ(view.columnWidths(), (QList<double>{260, 56}));

    view.resize(200, 200);
    EXPECT_EQ(view.gridFrame().width(), 152) << "narrower than the columns: the grid scrolls";
    view.resize(100, 200);
    EXPECT_EQ(view.gridFrame().width(), 140) << "never narrower than 140";
}

TEST(TableView, ACaptionAboveMovesTheGridDownAndTheRailEndsTheView)
{
    auto below = makeTable({{u"a"_s}, {u"b"_s}});
    auto above = makeTable({{u"a"_s}, {u"b"_s}});
    above->captionStyle.above = true;
    TableContainerView belowView(below);
    TableContainerView aboveView(above);
    belowView.resize(belowView.sizeForWidth(600));
    aboveView.resize(aboveView.sizeForWidth(600));
    belowView.show();
    aboveView.show();
    const TableContainerView::CaptionFrames frames = aboveView.captionLayout(600, 0);
    const double block = frames.caption.bottom() - frames.number.top();
    EXPECT_EQ(aboveView.gridFrame().top(), block + 8 + 26);
    // Nothing but the space after the table follows its last visible line:
    // the caption below, or the grid whose rail shows in that space.
    EXPECT_EQ(belowView.height(), belowView.captionField()->geometry().bottom() + 1 + 18);
    EXPECT_EQ(aboveView.height(), aboveView.gridFrame().bottom() + TableContainerView::railBand);
    EXPECT_EQ(TableContainerView::railBand, 29);
    EXPECT_EQ(aboveView.addRowRail()->geometry().bottom() + 1, aboveView.height()) << "the rail fits the view";

    auto boundAbove = makeTable({{u"a"_s}, {u"b"_s}});
    boundAbove->captionStyle.above = true;
    boundAbove->source = TableSource{u"r"_s, u"d"_s};
    TableContainerView boundView(boundAbove);
    boundView.resize(boundView.sizeForWidth(600));
    boundView.show();
    EXPECT_EQ(boundView.height(), boundView.gridFrame().bottom() + 18) << "the binding line needs no more";
    EXPECT_LE(boundView.bindingLabel()->geometry().bottom() + 1, boundView.height());

    auto stacked = makeTable({{u"a"_s}});
    stacked->captionStyle.stacked = true;
    TableContainerView stackedView(stacked);
    const TableContainerView::CaptionFrames stackedFrames = stackedView.captionLayout(400, 10);
    EXPECT_EQ(stackedFrames.number, QRectF(2, 10, 398, 20));
    EXPECT_EQ(stackedFrames.caption.topLeft(), QPointF(0, 30));
    EXPECT_EQ(stackedFrames.caption.width(), 400);
}

TEST(TableView, DeleteButtonsFollowThePointer)
{
    TableContainerView view(makeTable({{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}, {u"3"_s, u"4"_s}}));
    view.resize(600, 200);
    const QRectF grid = view.gridFrame();
    struct Case {
        const char* name;
        QPointF point;
        std::optional<int> row;
        std::optional<int> column;
    };
    const Case cases[] = {
        {"header row", QPointF(grid.left() + 5, grid.top() + 10), std::nullopt, 0},
        {"body row, second column", QPointF(grid.right() - 5, grid.top() + 70), 2, 1},
        {"strip above the grid", QPointF(grid.left() + 5, grid.top() - 10), std::nullopt, 0},
        {"left of the grid at a body row", QPointF(grid.left() - 20, grid.top() + 40), 1, std::nullopt},
        {"below the grid", QPointF(grid.left() + 5, grid.bottom() + 20), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        view.updateDeleteButtons(c.point);
        EXPECT_EQ(view.hoveredDeleteRow(), c.row) << c.name;
        EXPECT_EQ(view.hoveredDeleteColumn(), c.column) << c.name;
    }

    TableContainerView single(makeTable({{u"only"_s}}));
    single.resize(600, 200);
    single.updateDeleteButtons(single.gridFrame().center());
    EXPECT_FALSE(single.hoveredDeleteRow().has_value()) << "a table of only a header has no row button";
    EXPECT_FALSE(single.hoveredDeleteColumn().has_value()) << "a one-column table has no column button";
}

} // namespace
} // namespace lumivarka
