/*
 * Checks how lines are cut into slices and how those slices are placed on pages, using made-up
 * line rectangles, so no text is laid out or rendered. The helpers stack lines of chosen heights;
 * sliceLines cuts them by the height available, and planPages combines front matter, body lines
 * and column geometry into slots, each with a page and a frame. Pages and slots count from 0, and
 * a body slice goes into the slot of the same index.
 */
#include "export/pdf/PDFPagination.h"

#include <gtest/gtest.h>

namespace lumivarka::pdf {
namespace {

// Each line has one kind, so no test line is both a heading and a page start; text sets neither
// flag.
enum Kind { text, heading, pageStart };

// Lines stacked from y = 0 with the given heights.
QList<LineFragment> stacked(const QList<std::pair<double, Kind>>& heights)
{
    QList<LineFragment> lines;
    double y = 0;
    for (const auto& [height, kind] : heights) {
        LineFragment line;
        line.rect = QRectF(0, y, 100, height);
        line.isHeading = kind == heading;
        line.startsPage = kind == pageStart;
        lines.append(line);
        y += height;
    }
    return lines;
}

QList<LineFragment> uniform(int count, double height = 10)
{
    return stacked(QList<std::pair<double, Kind>>(count, {height, text}));
}

TEST(PDFPagination, SlicesLinesBetweenLinesOnly)
{
    struct Case {
        const char* name;
        QList<std::pair<double, Kind>> lines;
        double available;
        QList<LineSlice> slices;
    };
    const QList<Case> cases{
        {"no lines", {}, 30, {}},
        {"a line exactly reaching the bottom fits", {{10, text}, {10, text}, {10, text}, {10, text}}, 30,
            {{0, 3}, {3, 4}}},
        {"a heading ending a slice moves on with the next line", {{10, text}, {10, text}, {10, heading}, {10, text}},
            30, {{0, 2}, {2, 4}}},
        {"a run of headings moves together", {{10, text}, {10, heading}, {10, heading}, {10, heading}, {10, text}}, 40,
            {{0, 1}, {1, 5}}},
        {"a heading first in its slice stays", {{10, heading}, {25, text}}, 30, {{0, 1}, {1, 2}}},
        {"a line taller than the slice stands alone", {{10, text}, {50, text}, {10, text}}, 30,
            {{0, 1}, {1, 2}, {2, 3}}},
        {"a page break starts a slice though there is room", {{10, text}, {10, pageStart}, {10, text}}, 100,
            {{0, 1}, {1, 3}}},
        {"a page break on a slice's first line makes no empty slice", {{10, pageStart}, {10, text}, {10, pageStart}},
            100, {{0, 2}, {2, 3}}},
        {"an overflowing page break does not carry the heading before it", {{10, text}, {10, heading}, {15, pageStart}},
            30, {{0, 2}, {2, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliceLines(stacked(c.lines), [&](qsizetype) { return c.available; }), c.slices) << c.name;
}

TEST(PDFPagination, ColumnWidthsOfTheLayouts)
{
    // The fields are column count, gap, margin column width and the gap beside it. Journal gives
    // (451.2 - 22) / 2 = 214.6, margin 451.2 - 130 - 16 = 305.2.
    const ColumnGeometry journal{2, 22, 0, 0};
    const ColumnGeometry margin{1, 0, 130, 16};
    EXPECT_NEAR(journal.columnWidth(451.2), 214.6, 1e-9);
    EXPECT_NEAR(journal.columnWidth(468), 223, 1e-9);
    EXPECT_NEAR(journal.columnX(1, 451.2), 236.6, 1e-9);
    EXPECT_NEAR(margin.columnWidth(451.2), 305.2, 1e-9);
    EXPECT_NEAR(margin.columnWidth(468), 322, 1e-9);
}

TEST(PDFPagination, OnePageFrontSharesTheFirstPageWithTheColumns)
{
    const QSizeF a4(451.2, 697.8);
    const PagePlan plan = planPages(uniform(3, 100), 300, uniform(100, 10), a4, {2, 22, 0, 0});
    ASSERT_GE(plan.slots.size(), 4);
    EXPECT_EQ(plan.frontFullPages, 0);
    // The body starts 14 points below the front: 300 + 14 = 314, leaving 697.8 - 314 = 383.8.
    EXPECT_NEAR(plan.slots[0].frame.top(), 314, 1e-9);
    EXPECT_NEAR(plan.slots[0].frame.height(), 383.8, 1e-9);
    EXPECT_NEAR(plan.slots[1].frame.left(), 236.6, 1e-9);
    // Slots 0 and 1 are the two columns of the first page, so slot 2 opens the next one at full
    // height.
    EXPECT_EQ(plan.slots[2].page, 1);
    EXPECT_NEAR(plan.slots[2].frame.height(), 697.8, 1e-9);
}

TEST(PDFPagination, PageCountFollowsTheSlices)
{
    const QSizeF area(400, 100);
    // One-page front of 36 points: the first page's columns hold 5 lines, later ones 10.
    const PagePlan shared = planPages(uniform(1, 36), 36, uniform(40), area, {2, 10, 0, 0});
    // 36 + 14 leaves 50 points, so the 40 lines fall as 5, 5, 10, 10 and 10. The fifth slice opens
    // the third page.
    EXPECT_EQ(shared.bodySlices.size(), 5);
    EXPECT_EQ(shared.pages, 3);
    EXPECT_EQ(shared.slots[4].page, 2);
    EXPECT_EQ(shared.slots[4].frame.left(), 0);

    const PagePlan ownPages = planPages(uniform(15), 150, uniform(10), area, {1, 0, 0, 0});
    // A front of 150 points overflows one page of 100, so it takes two pages of its own and the
    // body starts at the top of the third.
    EXPECT_EQ(ownPages.frontFullPages, 2);
    EXPECT_EQ(ownPages.pages, 3);
    EXPECT_EQ(ownPages.slots.front().frame.top(), 0);

    // An empty paper still has one page.
    EXPECT_EQ(planPages({}, 0, {}, area, {1, 0, 0, 0}).pages, 1);
}

TEST(PDFPagination, BodyStartsOnTheNextPageWhenTheFrontNearlyFillsTheFirst)
{
    const QSizeF area(400, 100);
    for (const ColumnGeometry& columns : {ColumnGeometry{2, 10, 0, 0}, ColumnGeometry{1, 0, 130, 16}}) {
        // 80 + 14 leaves 6 points, less than one body line.
        const PagePlan plan = planPages(uniform(8), 80, uniform(30), area, columns);
        EXPECT_EQ(plan.frontFullPages, 1);
        EXPECT_EQ(plan.bodyOffset, 0);
        EXPECT_EQ(plan.slots.front().page, 1);
        EXPECT_EQ(plan.slots.front().frame.top(), 0);
        for (qsizetype k = 0; k < plan.bodySlices.size(); ++k) {
            const LineSlice& slice = plan.bodySlices[k];
            // Each line is 10 points tall, so this compares a slice's height with its frame.
            EXPECT_LE((slice.end - slice.begin) * 10, plan.slots[k].frame.height());
        }
    }
    // With room for a line the body stays under the front.
    EXPECT_EQ(planPages(uniform(7), 70, uniform(30), area, {2, 10, 0, 0}).frontFullPages, 0);
}

} // namespace
} // namespace lumivarka::pdf
