// The grid editor on its own: its measured size and grid frame.

#include "inline/TableContainerView.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

TEST(TableView, MeasuresANewTable)
{
    auto table = std::make_shared<TableTextAttachment>();
    table->table = PaperTable{PaperTable::normalizedRows({{QString()}})};
    TableContainerView view(table);
    view.resize(600, 121);
    EXPECT_EQ(view.columnWidths(), QList<double>{56});
    EXPECT_EQ(view.gridFrame(), QRectF(272, 26, 56, 30));
    EXPECT_EQ(view.sizeForWidth(600), QSize(600, 121));
}

} // namespace
} // namespace lumivarka
