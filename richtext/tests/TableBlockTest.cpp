#include "richtext/TableBlock.h"
#include "RichTextTesting.h"
#include "richtext/PictureAttachment.h"
#include "richtext/TableChip.h"
#include "richtext/TableTextAttachment.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTextDocumentFragment>

#include <cmath>
#include <functional>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(TableBlockTest, TableMarkdownWithItsMarkerLines)
{
    TableTextAttachment table;
    table.table = PaperTable{{{u"a|b"_s, u"c"_s}, {u"back\\slash"_s, u"line\nbreak"_s}}};
    table.caption = u"  Heights  "_s;
    table.source = TableSource{u"python"_s, u"df"_s};
    table.elementID = u"tbl2"_s;
    const auto attachment = std::make_shared<TableTextAttachment>(table);
    EXPECT_EQ(tableMarkdown(QTextCharFormat(), attachment),
        u"<!-- lumivarka-id: tbl2 -->\n<!-- lumivarka-caption: Heights -->\n<!-- lumivarka-table: python df -->\n"
        "| a\\|b | c |\n| --- | --- |\n| back\\\\slash | line break |"_s);

    struct Case {
        const char* name;
        std::optional<QString> id;
        QString caption;
        std::optional<QString> source;
        QString lines;
    };
    const QList<Case> cases{
        {"nothing", std::nullopt, QString(), std::nullopt, QString()},
        {"blank caption", std::nullopt, u" \n "_s, std::nullopt, QString()},
        {"empty id", u""_s, QString(), std::nullopt, QString()},
        {"all three", u"tbl1"_s, u"C"_s, u"<!-- lumivarka-table: r x -->"_s,
            u"<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: C -->\n<!-- lumivarka-table: r x -->\n"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tableMarkerLines(c.id, c.caption, c.source), c.lines) << c.name;

    // From the attributes when there is no table attachment.
    QTextCharFormat format;
    setAttribute(format, TextAttribute::paperTableData, u"oops"_s);
    setAttribute(format, TextAttribute::paperTableCaption, u"Cap"_s);
    EXPECT_EQ(tableMarkdown(format, nullptr),
        u"<!-- lumivarka-caption: Cap -->\n| Column 1 | Column 2 |\n| --- | --- |\n|  |  |"_s);
    QTextCharFormat notText;
    notText.setProperty(propertyID(TextAttribute::paperTableData), 5);
    EXPECT_EQ(tableMarkdown(notText, nullptr), QString()) << "a payload that is not a text writes nothing";
}

TEST(TableBlockTest, TablesReadBackFromTheirMarkdown)
{
    TableTextAttachment table;
    table.table = PaperTable{{{u"h|1"_s, u"h2"_s, u"x"_s}, {u"\\"_s, u"*stars*"_s, u""_s}}};
    table.caption = u"A caption"_s;
    table.source = TableSource{u"r"_s, u"my.var"_s};
    table.elementID = u"tbl7"_s;
    const QString markdown = tableMarkdown(QTextCharFormat(), std::make_shared<TableTextAttachment>(table));
    const auto reading = richtexttest::read(markdown);
    const auto tables = reading.attachmentsOf<TableTextAttachment>();
    ASSERT_EQ(tables.size(), 1) << markdown.toStdString();
    EXPECT_EQ(tables[0]->table.rows, table.table.rows) << "asterisks typed in a cell stay asterisks";
    EXPECT_EQ(tables[0]->caption, table.caption);
    EXPECT_EQ(tables[0]->source, table.source);
    EXPECT_EQ(tables[0]->elementID, table.elementID);
}

// Cell text typed in the table editor reads back as typed, whatever Markdown
// it looks like.
TEST(TableBlockTest, TypedCellsReadBackUnchanged)
{
    struct Case {
        const char* name;
        QString cell;
    };
    const QList<Case> cases{
        {"emphasis", u"*x* and **y** and _z_"_s},
        {"pipes and backslashes", u"a|b \\|c \\ d\\"_s},
        {"code", u"`c` and ``d``"_s},
        {"links and images", u"[l](u) ![i](p.png) [r]"_s},
        {"HTML and autolinks", u"<b>x</b> <u>y</u> <https://a.b> <!-- c -->"_s},
        {"character references", u"&amp; &#42; &copy;"_s},
        {"strikethrough", u"~~s~~ ~t~"_s},
        {"math and dollars", u"$x$ and $5 and a\\$y$"_s},
        {"citations and cross-references", u"[@key] [#fig1]"_s},
        {"quotes, dashes and ellipses", u"\"q\" it's -- --- ..."_s},
        {"chip marks between emphasis", u"**a.**[@k]"_s},
    };
    for (const Case& c : cases) {
        TableTextAttachment table;
        table.table = PaperTable{{{u"head"_s}, {c.cell}}};
        const QString markdown = tableMarkdown(QTextCharFormat(), std::make_shared<TableTextAttachment>(table));
        const auto tables = richtexttest::read(markdown).attachmentsOf<TableTextAttachment>();
        ASSERT_EQ(tables.size(), 1) << c.name;
        EXPECT_EQ(tables[0]->table.rows, table.table.rows) << c.name << "\n" << markdown.toStdString();
    }
}

// Markup other editors put into cells is read as the text it shows: a code
// span as its code, an HTML line break as a blank. Written, the cell needs no
// escape for either.
TEST(TableBlockTest, CodeSpansAndLineBreaksInCellsAreText)
{
    const QString markdown = richtexttest::fixtureCase(u"imported.md"_s, u"code and line breaks in cells"_s);
    const auto tables = richtexttest::read(markdown).attachmentsOf<TableTextAttachment>();
    ASSERT_EQ(tables.size(), 1);
    const TableRows expected{{u"Column"_s, u"Unit"_s}, {u"df.height"_s, u"height in cm"_s}, {u"a|b and"_s, u"x y"_s}};
    EXPECT_EQ(tables[0]->table.rows, expected);
    EXPECT_EQ(tableMarkdown(QTextCharFormat(), tables[0]),
        u"| Column | Unit |\n| --- | --- |\n| df.height | height in cm |\n| a\\|b and | x y |"_s);
}

TEST(TableBlockTest, CompactJsonIsWhatTheJsonReaderReads)
{
    const TableRows rows{{u"quote \" and \\"_s, u"tab\there"_s, u"\u0001 control"_s},
        {u"Größe μm"_s, u"line\nbreak\r"_s, u""_s}, {u"</b> \u2028 \u007F"_s, u"<"_s, u"\\u003C"_s}};
    const QString json = compactRowsJson(rows);
    EXPECT_FALSE(json.contains(u' ') && json.contains(u"\", \""_s)) << "no white space between tokens";
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8());
    ASSERT_TRUE(parsed.isArray()) << json.toStdString();
    EXPECT_EQ(parsed.array()[0].toArray()[0].toString(), rows[0][0]);
    EXPECT_EQ(PaperTable::fromPayload(json).rows, rows);
    EXPECT_EQ(compactRowsJson({{u"a"_s}}), u"[[\"a\"]]"_s);
}

// Cells that need escaping are written in their places among the ones
// copied whole, in any shape of rows.
TEST(TableBlockTest, CompactJsonKeepsEscapedCellsInPlace)
{
    struct Case {
        const char* name;
        TableRows rows;
        QString json;
    };
    const Case cases[]{
        {"no rows", {}, u"[]"_s},
        {"an empty row", {{}}, u"[[]]"_s},
        {"empty rows around one", {{}, {u"a"_s}, {}}, u"[[],[\"a\"],[]]"_s},
        {"escaped between plain", {{u"a"_s, u"b\"c"_s, u"d"_s}}, u"[[\"a\",\"b\\\"c\",\"d\"]]"_s},
        {"escaped at the ends of rows", {{u"\\"_s, u"x"_s}, {u"y"_s, u"\n"_s}},
            u"[[\"\\\\\",\"x\"],[\"y\",\"\\n\"]]"_s},
        {"every cell escaped", {{u"\""_s}, {u"\""_s}}, u"[[\"\\\"\"],[\"\\\"\"]]"_s},
    };
    for (const Case& c : cases) {
        const QString json = compactRowsJson(c.rows);
        EXPECT_EQ(json, c.json) << c.name;
        EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).array().size(), c.rows.size()) << c.name;
    }
}

// A table of a captured frame's size is written in stretches of rows: the
// same text as its rows written one by one, with escaped cells on either side
// of where one stretch ends and the next begins.
TEST(TableBlockTest, CompactJsonOfManyCellsIsTheRowsJoined)
{
    constexpr qsizetype count = 120'000;
    const QStringList plain{u"12"_s, u"w84"_s, QString()};
    TableRows rows(count, plain);
    rows[0] = {u"id"_s, u"name"_s, u"note"_s};
    // The rows on both sides of where the table is cut into up to eight
    // stretches hold a cell to escape.
    for (qsizetype pieces = 2; pieces <= 8; ++pieces) {
        for (qsizetype piece = 1; piece < pieces; ++piece) {
            rows[count * piece / pieces - 1][2] = u"a \"b\""_s;
            rows[count * piece / pieces][0] = u"\u0001"_s;
        }
    }
    // Rows of another width, and escapes at the end of the table.
    rows[count / 2] = {u"\\"_s};
    rows[count - 1] = {u"x"_s, u"\n"_s, u"y"_s, u"z\t"_s};
    const auto rowJson = [](const QStringList& row) {
        const QString one = compactRowsJson({row});
        return one.sliced(1, one.size() - 2);
    };
    const QString plainJson = rowJson(plain);
    QString joined = u"["_s;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            joined += u',';
        joined += rows[r].constData() == plain.constData() ? plainJson : rowJson(rows[r]);
    }
    joined += u']';
    const QString json = compactRowsJson(rows);
    EXPECT_EQ(json.size(), joined.size());
    EXPECT_TRUE(json == joined);
    EXPECT_EQ(PaperTable::fromPayload(json).rows.size(), count);
}

TEST(TableBlockTest, WideTablesAreSplitForPrint)
{
    PaperTheme theme = PaperTheme::standard();
    theme.rendersInteractiveChrome = false;
    theme.figureMaxWidth = 300;
    TableRows rows;
    QStringList header;
    QStringList body;
    for (int c = 0; c < 8; ++c) {
        header.append(u"Heading"_s + QString::number(c));
        body.append(u"averylongword"_s + QString::number(c));
    }
    rows << header << body;

    const QList<TableRows> pieces = splitTableColumns(rows, theme, theme.figureMaxWidth);
    ASSERT_GT(pieces.size(), 1);
    for (const TableRows& piece : pieces)
        EXPECT_EQ(piece[0][0], u"Heading0"_s) << "every piece repeats the first column";

    theme.labels.presentation.tableCaption.above = true;
    const StyledText chip = makeTableChip(rows, TableSource{u"python"_s, u"df"_s}, 2, u"Wide"_s, u"tbl2"_s, theme);
    QList<std::shared_ptr<PictureAttachment>> pictures;
    for (const StyledRun& run : chip.runs()) {
        EXPECT_EQ(
            stringAttribute(run.format, TextAttribute::paperTableSource), u"<!-- lumivarka-table: python df -->"_s);
        EXPECT_EQ(intAttribute(run.format, TextAttribute::paperTableNumber), 2);
        if (auto picture = std::dynamic_pointer_cast<PictureAttachment>(run.attachment))
            pictures.append(picture);
    }
    ASSERT_EQ(pictures.size(), pieces.size());
    EXPECT_GT(pictures[0]->bounds.height(), pictures[1]->bounds.height()) << "the caption goes above the first piece";
    for (const auto& picture : pictures)
        EXPECT_LE(picture->bounds.width(), 300);

    // Two columns are never split, and a caption in the margin rides on the last piece.
    theme.captionsInMargin = true;
    const StyledText narrow = makeTableChip({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}, std::nullopt, 1, u"N"_s, {}, theme);
    ASSERT_EQ(narrow.runs().size(), 1);
    EXPECT_TRUE(narrow.runs()[0]
                    .format.property(propertyID(TextAttribute::paperMarginNote))
                    .canConvert<QTextDocumentFragment>());
    EXPECT_FALSE(hasAttribute(narrow.runs()[0].format, TextAttribute::paperTableSource));
}

namespace {

// A table's cells by row and column, for tables of many rows.
struct CellCase {
    const char* name;
    std::function<QString(int row, int column)> cell;
};

QString plainCell(int row, int column)
{
    return QString::number(row * 7 + column);
}

TableRows fiveColumns(int rowCount, const CellCase& cells)
{
    TableRows rows;
    rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        QStringList row;
        for (int column = 0; column < 5; ++column)
            row.append(cells.cell(r, column));
        rows.append(row);
    }
    return rows;
}

} // namespace

// A table of many cells fitted at its natural widths is drawn at the size,
// and with the pixels, that measuring every cell again gives: columns with a
// formula, a cell that wraps, empty cells and a header wider than its column.
TEST(TableBlockTest, ManyCellsFittedDrawAsMeasuredCellByCell)
{
    const CellCase cases[]{
        {"numbers", plainCell},
        {"a formula in a column",
            [](int row, int column) { return row == 3 && column == 1 ? u"$x^2$"_s : plainCell(row, column); }},
        {"a cell that wraps",
            [](int row, int column) {
                return row == 2 && column == 2 ? u"a cell of many words, far wider than its column allows"_s
                                               : plainCell(row, column);
            }},
        {"empty cells",
            [](int row, int column) { return (row + column) % 3 == 0 ? QString() : plainCell(row, column); }},
        {"a wide header",
            [](int row, int column) {
                return row == 0 && column == 0 ? u"identifier of the row"_s : plainCell(row, column);
            }},
    };
    const PaperTheme& theme = PaperTheme::standard();
    for (const CellCase& c : cases) {
        const TableRows rows = fiveColumns(5000, c);
        ASSERT_TRUE(holdsManyTableCells(rows)) << c.name;
        // Wide enough at 12 points, and only at 10.5: both sizes are
        // measured in one reading of the cells.
        const QList<double> natural = naturalColumnWidths(rows, theme, 10.5);
        const double narrower = std::accumulate(natural.begin(), natural.end(), 0.0);
        const QList<double> at12 = naturalColumnWidths(rows, theme, 12);
        ASSERT_GT(std::accumulate(at12.begin(), at12.end(), 0.0), narrower) << c.name;
        ASSERT_LT(narrower, 700) << c.name;
        for (const double maxWidth : {700.0, narrower}) {
            const std::optional<FittedColumns> fitted = fitColumnWidths(rows, theme, maxWidth);
            ASSERT_TRUE(fitted.has_value()) << c.name;
            EXPECT_EQ(fitted->fontSize, maxWidth == 700 ? 12 : 10.5) << c.name;
            EXPECT_EQ(fitted->widths, naturalColumnWidths(rows, theme, fitted->fontSize)) << c.name;
            ASSERT_EQ(fitted->widestLines.size(), 5) << c.name;
            const AttachmentImage spared
                = renderTablePiece(rows, fitted->widths, theme, fitted->fontSize, fitted->widestLines);
            const AttachmentImage measured = renderTablePiece(rows, fitted->widths, theme, fitted->fontSize);
            EXPECT_EQ(spared.size, measured.size) << c.name << " at " << maxWidth;
            const auto top = [](const AttachmentImage& picture) {
                QImage image(QSize(int(std::ceil(picture.size.width())), 240), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter painter(&image);
                picture.draw(painter);
                return image;
            };
            EXPECT_EQ(top(spared), top(measured)) << c.name << " at " << maxWidth;
        }
    }
}

// A table of hundreds of thousands of cells has them measured on several
// threads; twice the rows of a table measured on one thread measure as it
// does, whatever lies in the rows the threads leave to the main thread.
TEST(TableBlockTest, ManyCellsMeasureAlikeOnSeveralThreads)
{
    const CellCase cases[]{
        {"numbers", plainCell},
        {"formulas here and there",
            [](int row, int column) {
                return row % 9'001 == 5 && column == 1 ? u"$x^2 + y$"_s : plainCell(row, column);
            }},
        {"the widest cell in another script",
            [](int row, int column) {
                return row == 17'000 && column == 3 ? u"Größenänderung über alles"_s : plainCell(row, column);
            }},
        {"tabs and a wide header",
            [](int row, int column) {
                if (row == 0)
                    return u"heading of the column "_s + QString::number(column);
                return row % 5'003 == 0 ? u"a\tb"_s : plainCell(row, column);
            }},
    };
    const PaperTheme& theme = PaperTheme::standard();
    for (const CellCase& c : cases) {
        // Twice as many rows make two hundred thousand cells.
        const TableRows once = fiveColumns(20'001, c);
        TableRows twice = once;
        twice.append(once.sliced(1));
        // Fitted at 12 points, and at 10.5 read in the same pass.
        const QList<double> natural = naturalColumnWidths(once, theme, 10.5);
        for (const double maxWidth : {700.0, std::accumulate(natural.begin(), natural.end(), 0.0)}) {
            const std::optional<FittedColumns> one = fitColumnWidths(once, theme, maxWidth);
            const std::optional<FittedColumns> several = fitColumnWidths(twice, theme, maxWidth);
            ASSERT_TRUE(one.has_value() && several.has_value()) << c.name << " at " << maxWidth;
            EXPECT_EQ(several->fontSize, one->fontSize) << c.name << " at " << maxWidth;
            EXPECT_EQ(several->widths, one->widths) << c.name << " at " << maxWidth;
            EXPECT_EQ(several->widestLines, one->widestLines) << c.name << " at " << maxWidth;
        }
    }
}
