/*
 * Checks the small design drawings by the position, size and colour of their shapes, and the
 * folder summary by its entries and heading. The layout tests run each design at height 62 through
 * positions() and compare the shapes in drawing order with a table; a further test at height 34
 * checks the plain distances that the taller drawings stretch. The summary tests call static
 * functions on lists of paths, so no widget is built.
 */
#include "exportsheet/SwatchDrawing.h"
#include "exportsheet/ExportFolderSummary.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// x, y, width of every shape, to three decimals, as the design tables give them.
QList<std::array<double, 3>> positions(const SwatchDrawing& drawing)
{
    // Rounding makes an exact comparison possible: 13059 / 1000 gives the very double that the
    // literal 13.059 stands for. Widths are taken as they are and must match exactly. Heights and
    // colours are left out, so a change in those does not show up in the tables.
    QList<std::array<double, 3>> result;
    for (const SwatchShape& shape : drawing.shapes)
        result.append(
            {std::round(shape.rect.x() * 1000) / 1000, std::round(shape.rect.y() * 1000) / 1000, shape.rect.width()});
    return result;
}

using Positions = QList<std::array<double, 3>>;

TEST(SwatchDrawingTest, ThemeShapesSitWhereTheLayoutRulesPutThem)
{
    // The journal card has the five shapes of the standard one plus three short ones at x 33.5.
    // The feature card opens with a band from the corner, 46 wide, while its other shapes start at
    // x 6.
    const std::pair<HTMLExportTheme, Positions> cases[] = {
        {HTMLExportTheme::standard, {{6, 6, 16}, {6, 13.059, 24}, {6, 19.118, 22}, {6, 25.176, 24}, {6, 31.235, 14}}},
        {HTMLExportTheme::journal,
            {{6, 6, 16}, {6, 13.059, 24}, {6, 19.118, 22}, {6, 25.176, 24}, {6, 31.235, 14}, {33.5, 13.471, 7},
                {33.5, 18.618, 7}, {33.5, 23.765, 7}}},
        {HTMLExportTheme::margin,
            {{6, 6, 16}, {6, 13.059, 16}, {6, 19.118, 16}, {6, 25.176, 16}, {6, 31.235, 16}, {25.5, 15.588, 6},
                {25.5, 21.647, 6}}},
        {HTMLExportTheme::paper,
            {{6, 6, 6}, {13.5, 6, 6}, {21, 6, 6}, {6, 11.759, 16}, {6, 18.818, 24}, {6, 29.376, 24}, {6, 35.435, 22},
                {6, 41.494, 14}}},
        {HTMLExportTheme::feature,
            {{0, 0, 46}, {6, 6.044, 16}, {6, 20.588, 24}, {6, 26.647, 22}, {6, 32.706, 24}, {6, 38.765, 14}}},
    };
    for (const auto& [theme, expected] : cases)
        EXPECT_EQ(positions(swatchDrawing::theme(theme, std::nullopt, 62)), expected) << static_cast<int>(theme);
}

TEST(SwatchDrawingTest, PDFStyleShapesSitWhereTheLayoutRulesPutThem)
{
    // In the journal style the shapes at x 23 repeat the four heights of those at x 6, from 10.918
    // to 23.271, so the two columns stay level.
    const std::pair<PDFStyle, Positions> cases[] = {
        {PDFStyle::manuscript, {{6, 6, 16}, {6, 13.059, 24}, {6, 19.118, 22}, {6, 25.176, 24}, {6, 31.235, 14}}},
        {PDFStyle::report, {{6, 6, 20}, {6, 15.882, 24}, {6, 23.765, 22}, {6, 31.647, 14}}},
        {PDFStyle::book, {{6, 20.588, 20}, {6, 29.559, 24}, {6, 36.529, 22}}},
        {PDFStyle::journal,
            {{6, 6, 34}, {6, 10.918, 13}, {6, 15.035, 11}, {6, 19.153, 14}, {6, 23.271, 10}, {23, 10.918, 13},
                {23, 15.035, 11}, {23, 19.153, 14}, {23, 23.271, 10}}},
        {PDFStyle::margin,
            {{6, 6, 16}, {6, 13.059, 16}, {6, 19.118, 14}, {6, 25.176, 16}, {6, 31.235, 10}, {26, 6, 6},
                {26, 12.059, 6}}},
    };
    for (const auto& [style, expected] : cases)
        EXPECT_EQ(positions(swatchDrawing::pdfStyle(style, std::nullopt, 62)), expected) << static_cast<int>(style);
}

TEST(SwatchDrawingTest, AccentAndInkReplaceOnlyTheirOwnShapes)
{
    const QColor accent(200, 10, 10);
    const SwatchDrawing feature = swatchDrawing::theme(HTMLExportTheme::feature, accent, 62);
    // rgb() leaves the alpha out, so the tinted band still matches the accent here; its strength
    // is checked separately. The next shape is compared as a whole colour and therefore has to be
    // opaque like the accent.
    EXPECT_EQ(feature.shapes[0].color.rgb(), accent.rgb());
    EXPECT_NEAR(feature.shapes[0].color.alphaF(), 0.16, 0.01) << "the band is a tint of the accent";
    EXPECT_EQ(feature.shapes[1].color, accent);
    const SwatchDrawing journal = swatchDrawing::theme(HTMLExportTheme::journal, std::nullopt, 62);
    EXPECT_NE(journal.fill, QColor(Qt::white)) << "only the journal card is tinted";
    EXPECT_NEAR(journal.shapes.last().color.alphaF(), 0.7, 0.01);

    const SwatchDrawing margin = swatchDrawing::pdfStyle(PDFStyle::margin, accent, 62);
    EXPECT_EQ(margin.shapes.first().color, accent);
    // Starts at 1 because shape 0 is the one that takes the accent.
    for (qsizetype i = 1; i < margin.shapes.size(); ++i)
        EXPECT_NE(margin.shapes[i].color, accent) << "lines and notes stay grey";
    EXPECT_NEAR(
        swatchDrawing::pdfStyle(PDFStyle::manuscript, std::nullopt, 62).shapes.first().color.alphaF(), 0.72, 0.01);
}

// Distances grow with the height over 34. The book's first shape lies 8 below the margin of 6
// here; at 62 that becomes 8 × 62 / 34 = 14.588, which gives the 20.588 in the table above. The
// report's gap of 3.5 likewise becomes 6.382.
TEST(SwatchDrawingTest, AtHeight34TheGapsTakeTheirBaseValues)
{
    const SwatchDrawing report = swatchDrawing::pdfStyle(PDFStyle::report, std::nullopt, 34);
    EXPECT_DOUBLE_EQ(report.shapes[1].rect.y() - report.shapes[0].rect.bottom(), 3.5);
    const SwatchDrawing book = swatchDrawing::pdfStyle(PDFStyle::book, std::nullopt, 34);
    EXPECT_DOUBLE_EQ(book.shapes[0].rect.y(), 6 + 8);
    const SwatchDrawing feature = swatchDrawing::theme(HTMLExportTheme::feature, std::nullopt, 34);
    EXPECT_DOUBLE_EQ(feature.shapes[0].rect.height(), 8);
    EXPECT_DOUBLE_EQ(swatchDrawing::pdfStyle(PDFStyle::journal, std::nullopt, 34).shapes[1].rect.height(), 1.2);
}

TEST(ExportFolderSummaryTest, FilesFirstThenFoldersWithTheirCounts)
{
    using Entry = ExportFolderSummary::Entry;
    struct Case {
        const char* name;
        QStringList paths;
        // An entry is a name, whether it is a folder, and how many files it stands for, which is 1
        // for a file.
        QList<Entry> expected;
    };
    const Case cases[] = {
        {"primary first, folders counted",
            {u"B/one.png"_s, u"README.md"_s, u"A/x.csv"_s, u"paper.qmd"_s, u"B/two.png"_s},
            {{u"paper.qmd"_s, false, 1}, {u"README.md"_s, false, 1}, {u"A/"_s, true, 1}, {u"B/"_s, true, 2}}},
        {"numbers by value", {u"fig10.png"_s, u"fig9.png"_s}, {{u"fig9.png"_s, false, 1}, {u"fig10.png"_s, false, 1}}},
        {"files ignore case, folders do not", {u"b.txt"_s, u"A.txt"_s, u"media/x"_s, u"Media/y"_s},
            {{u"A.txt"_s, false, 1}, {u"b.txt"_s, false, 1}, {u"Media/"_s, true, 1}, {u"media/"_s, true, 1}}},
        {"deep paths count for their first folder", {u"data/raw/2024/a.csv"_s}, {{u"data/"_s, true, 1}}},
        {"leading slash skipped", {u"/top.md"_s}, {{u"/top.md"_s, false, 1}}},
        {"empty", {}, {}},
    };
    // The primary name is the same for all cases. Those without paper.qmd among their paths expect
    // no entry for it.
    for (const Case& c : cases)
        EXPECT_EQ(ExportFolderSummary::entries(c.paths, u"paper.qmd"_s), c.expected) << c.name;
    EXPECT_EQ(ExportFolderSummary::heading({}), u"Saves a folder · 0 files"_s);
    // The heading counts files, not entries: the first case has five paths but only four entries,
    // as B/ holds two.
    EXPECT_EQ(ExportFolderSummary::heading(cases[0].paths), u"Saves a folder · 5 files"_s);
}

} // namespace
} // namespace lumivarka
