/*
 * Checks how a table of text cells is padded to a rectangle, read from and written to JSON,
 * edited, and turned into Markdown. The cases sit in lists and carry a name that is printed on a
 * mismatch. Edits hand back a new table and leave the old one alone, so the cases can share one
 * constant as their starting point. The last test goes further than comparing strings: it sends a
 * written table with its two markers through the external program cmark-gfm and compares the cells
 * that come back. It therefore fails on a machine where that program is not installed.
 */
#include "model/PaperTable.h"
#include "model/TableMarkers.h"
#include "model/TableSource.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

using Rows = QList<QStringList>;

// What a payload that cannot be used is read as: a header of two named columns and one blank row
// below it.
const Rows defaultTable{{u"Column 1"_s, u"Column 2"_s}, {u""_s, u""_s}};

// Keeps the rows just as given, ragged or empty. The cases rely on this, since padding here would
// hide what the method under test does with short rows.
PaperTable table(Rows rows)
{
    return PaperTable{.rows = std::move(rows)};
}

// Being const, it admits only const calls, so no test can change it for the next one.
const PaperTable twoByTwo = table({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}});

} // namespace

// The width comes from the longest row, wherever it stands, and shorter rows get empty cells on
// the right: rows of 3, 1 and 0 cells all become 3 wide. No rows, or one row without cells, become
// a single empty cell.
TEST(PaperTableTest, NormalisingPadsEveryRowToTheWidestAndNeverLeavesTheTableEmpty)
{
    struct Case {
        const char* name;
        Rows rows;
        Rows expected;
    };
    const QList<Case> cases{
        {"no rows", {}, {{u""_s}}},
        {"one row without cells", {{}}, {{u""_s}}},
        {"rows of 3, 1 and 0 cells", {{u"a"_s, u"b"_s, u"c"_s}, {u"d"_s}, {}},
            {{u"a"_s, u"b"_s, u"c"_s}, {u"d"_s, u""_s, u""_s}, {u""_s, u""_s, u""_s}}},
        {"widest row below the header", {{u"h"_s}, {u"x"_s, u"y"_s}}, {{u"h"_s, u""_s}, {u"x"_s, u"y"_s}}},
        {"already normal", twoByTwo.rows, twoByTwo.rows},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperTable::normalizedRows(c.rows), c.expected) << c.name;
}

// A payload is a bare array of arrays of strings. One cell of another type rejects the whole
// payload: the 4 in [["a","b"],["c",4]] gives the default table, not a table with a hole. An empty
// array also gives the default, while [[]] counts as one row and is padded to one empty cell.
TEST(PaperTableTest, PayloadReadsNormalisedRowsOrFallsBackToTheDefaultTable)
{
    struct Case {
        const char* name;
        QString payload;
        Rows expected;
    };
    const QList<Case> cases{
        {"empty array", u"[]"_s, defaultTable},
        {"not JSON", u"Column 1 | Column 2"_s, defaultTable},
        {"empty text", u""_s, defaultTable},
        {"numbers instead of strings", u"[[1,2],[3,4]]"_s, defaultTable},
        {"one number among strings", uR"([["a","b"],["c",4]])"_s, defaultTable},
        {"null cell", uR"([["a",null]])"_s, defaultTable},
        {"rows object instead of bare rows", uR"({"rows":[["a"]]})"_s, defaultTable},
        {"array of strings", uR"(["a","b"])"_s, defaultTable},
        {"one-cell row then two-cell row", uR"([["x"],["y","z"]])"_s, {{u"x"_s, u""_s}, {u"y"_s, u"z"_s}}},
        {"one empty row", u"[[]]"_s, {{u""_s}}},
        {"unicode cells", uR"([["Größe","μm"]])"_s, {{u"Größe"_s, u"μm"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperTable::fromPayload(c.payload).rows, c.expected) << c.name;

    // The rows are already equally long, so the padding done on reading changes nothing and the
    // round trip can be compared exactly. Quotes, a backslash, a line break and non-ASCII letters
    // must survive the JSON escaping.
    const PaperTable awkward = table({{u"quote \" and \\"_s, u"line\nbreak"_s}, {u"Größe"_s, u""_s}});
    EXPECT_EQ(PaperTable::fromPayload(awkward.payload()), awkward);
}

// Positions out of range are moved to the nearest allowed one. For rows that is 1 up to the row
// count, because row 0 is the header and must stay on top: in a table of two rows, 0 and -5 become
// 1, and 99 becomes 2. Columns start at 0, so -1 goes first and 7 in a width of 2 goes last.
TEST(PaperTableTest, RowsAndColumnsAreInsertedAtClampedPositions)
{
    struct Case {
        const char* name;
        PaperTable result;
        Rows expected;
    };
    // A short row is padded to the table's width before a column goes in. With widths 2 and 1 and
    // a column at 2, the row "c" first becomes "c", "" and then gets its new cell at index 2, so
    // the cells stay in line with the header.
    const QList<Case> cases{
        {"append row", twoByTwo.appendingRow(), {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}, {u""_s, u""_s}}},
        {"append row to no rows", table({}).appendingRow(), {{u""_s}}},
        {"append column", twoByTwo.appendingColumn(), {{u"a"_s, u"b"_s, u""_s}, {u"c"_s, u"d"_s, u""_s}}},
        {"row at 0 goes below the header", twoByTwo.insertingRow(0),
            {{u"a"_s, u"b"_s}, {u""_s, u""_s}, {u"c"_s, u"d"_s}}},
        {"row at a negative index goes below the header", twoByTwo.insertingRow(-5),
            {{u"a"_s, u"b"_s}, {u""_s, u""_s}, {u"c"_s, u"d"_s}}},
        {"row past the end goes last", twoByTwo.insertingRow(99), {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}, {u""_s, u""_s}}},
        {"column at a negative index goes first", twoByTwo.insertingColumn(-1),
            {{u""_s, u"a"_s, u"b"_s}, {u""_s, u"c"_s, u"d"_s}}},
        {"column in the middle", twoByTwo.insertingColumn(1), {{u"a"_s, u""_s, u"b"_s}, {u"c"_s, u""_s, u"d"_s}}},
        {"column past the width goes last", twoByTwo.insertingColumn(7),
            {{u"a"_s, u"b"_s, u""_s}, {u"c"_s, u"d"_s, u""_s}}},
        {"column into a short row lands at its end", table({{u"a"_s, u"b"_s}, {u"c"_s}}).insertingColumn(2),
            {{u"a"_s, u"b"_s, u""_s}, {u"c"_s, u""_s, u""_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.rows, c.expected) << c.name;
}

// Unlike inserting, these edits do not clamp: an index outside the table returns the rows as they
// were. The last remaining column cannot be removed either, so a table keeps at least one.
TEST(PaperTableTest, RemovingColumnsAndSettingCellsOutsideTheTableChangeNothing)
{
    const PaperTable single = table({{u"only"_s}, {u"x"_s}});
    struct Case {
        const char* name;
        PaperTable result;
        Rows expected;
    };
    // Whether a cell exists is judged by the table's width, not by the length of its own row. Cell
    // (1, 1) is therefore settable although row 1 holds only "c"; the row is padded first.
    const QList<Case> cases{
        {"remove first column", twoByTwo.removingColumn(0), {{u"b"_s}, {u"d"_s}}},
        {"remove the only column", single.removingColumn(0), single.rows},
        {"remove at the width", twoByTwo.removingColumn(2), twoByTwo.rows},
        {"remove at a negative index", twoByTwo.removingColumn(-1), twoByTwo.rows},
        {"set a cell", twoByTwo.settingCell(1, 0, u"new"_s), {{u"a"_s, u"b"_s}, {u"new"_s, u"d"_s}}},
        {"set a header cell", twoByTwo.settingCell(0, 1, u"B"_s), {{u"a"_s, u"B"_s}, {u"c"_s, u"d"_s}}},
        {"set below the last row", twoByTwo.settingCell(2, 0, u"x"_s), twoByTwo.rows},
        {"set right of the last column", twoByTwo.settingCell(0, 2, u"x"_s), twoByTwo.rows},
        {"set at a negative row", twoByTwo.settingCell(-1, 0, u"x"_s), twoByTwo.rows},
        {"set at a negative column", twoByTwo.settingCell(0, -1, u"x"_s), twoByTwo.rows},
        {"set in a short row pads it", table({{u"a"_s, u"b"_s}, {u"c"_s}}).settingCell(1, 1, u"x"_s),
            {{u"a"_s, u"b"_s}, {u"c"_s, u"x"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.rows, c.expected) << c.name;
}

// A cell is trimmed, its line breaks become spaces, and characters with a meaning in Markdown get
// a backslash. A carriage return followed by a line feed counts as one break and gives one space.
TEST(PaperTableTest, MarkdownEscapesCellsSoNoneCanEndItsRow)
{
    struct Case {
        const char* name;
        QStringList row;
        QString expected;
    };
    const QList<Case> cases{
        {"plain cells", {u"a"_s, u"b"_s}, u"| a | b |"_s},
        {"pipe, backslash and line feed", {u"x|y\\z\nw"_s}, u"| x\\|y\\\\z w |"_s},
        {"only spaces", {u"   "_s, u"\t"_s}, u"|  |  |"_s},
        {"spaces around the text", {u"  a b  "_s}, u"| a b |"_s},
        {"a tab before and no-break spaces after", {u"\ta b\u00A0\u2003"_s, u"c"_s}, u"| a b | c |"_s},
        {"line feed at the end is trimmed", {u"a\n"_s}, u"| a |"_s},
        {"carriage return and Windows line break", {u"a\rb\r\nc"_s}, u"| a b c |"_s},
        {"escaped pipe stays escaped", {u"\\|"_s}, u"| \\\\\\| |"_s},
        // Whatever would be read as Markdown inside a cell.
        {"emphasis, code, links and math", {u"*a* _b_ `c` [d](e) ![f] $g$"_s},
            u"| \\*a\\* \\_b\\_ \\`c\\` \\[d\\](e) !\\[f\\] \\$g\\$ |"_s},
        {"HTML, references and strikethrough", {u"<b> &amp; ~~s~~"_s}, u"| \\<b> \\&amp; \\~\\~s\\~\\~ |"_s},
        {"quotes, dashes and ellipses", {u"\"q\" 'q' - -- --- . .. ..."_s},
            u"| \\\"q\\\" \\'q\\' - -\\- -\\-\\- . .\\. .\\.\\. |"_s},
        {"what means nothing in a cell", {u"# > ! ( ) { } : @ + = ^ % 1. -x a-b"_s},
            u"| # > ! ( ) { } : @ + = ^ % 1. -x a-b |"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperTable::markdownRow(c.row), c.expected) << c.name;

    // The line of dashes takes its number of columns from the header and is written even when no
    // row follows, since Markdown does not recognise a table without it. A table without rows is
    // written as one blank header cell.
    EXPECT_EQ(twoByTwo.markdown(), u"| a | b |\n| --- | --- |\n| c | d |"_s);
    EXPECT_EQ(table({{u"h"_s}}).markdown(), u"| h |\n| --- |"_s);
    EXPECT_EQ(table({}).markdown(), u"|  |\n| --- |"_s);
}

TEST(PaperTableTest, WholeTableEscapesEachCellWhereverItStandsAndFollowsTheTextBeforeIt)
{
    struct Case {
        const char* name;
        Rows rows;
        QString expected;
    };
    // Escaping can make a cell longer or shorter: -- grows from 2 to 3 characters, and "a" with
    // two spaces on either side shrinks from 5 to 1. The length of the output therefore cannot be
    // taken from the raw cells. Rows are not padded here, and one without cells still gives a line
    // of its own.
    const QList<Case> cases{
        {"escaped cells in the header and in later rows", {{u"a|b"_s, u"c"_s}, {u"d"_s, u"*e*"_s}, {u"f"_s, u"g"_s}},
            u"| a\\|b | c |\n| --- | --- |\n| d | \\*e\\* |\n| f | g |"_s},
        {"only the last cell escaped", {{u"a"_s}, {u"b"_s}, {u"--"_s}}, u"| a |\n| --- |\n| b |\n| -\\- |"_s},
        {"a cell that escaping shortens", {{u"  a  "_s, u"b"_s}}, u"| a | b |\n| --- | --- |"_s},
        {"rows as stored, narrower and wider than the header",
            {{u"a"_s, u"b"_s}, {u"c"_s}, {u"d"_s, u"e"_s, u"<f"_s}, {}},
            u"| a | b |\n| --- | --- |\n| c |\n| d | e | \\<f |\n|  |"_s},
    };
    // The text starts out filled to show that writing appends and keeps what was there.
    for (const Case& c : cases) {
        QString text = u"before\n"_s;
        table(c.rows).appendMarkdown(text);
        EXPECT_EQ(text, u"before\n"_s + c.expected) << c.name;
    }
}

// A frame's rows are written in stretches on several threads: the text is
// still its rows one after the other, escaped cells where they stand.
TEST(PaperTableTest, LargeTableIsItsRowsOneAfterTheOther)
{
    Rows rows{{u"id"_s, u"name"_s, u"value"_s}};
    // Cells that need escaping are sparse and fall at different places: every 997th row has a
    // pipe, which lengthens the cell by one, and every 1301st has spaces to trim and stars to
    // escape, which cancel out in length. Only row 0 has both.
    for (int r = 0; r < 60'000; ++r) {
        rows.append({QString::number(r), r % 997 == 0 ? u"a|b %1"_s.arg(r) : u"n%1"_s.arg(r),
            r % 1'301 == 0 ? u" *%1* "_s.arg(r) : QString::number(r * 0.5)});
    }
    // The expected text is built one row at a time with markdownRow, so it does not depend on how
    // the rows are divided among threads.
    QString expected = PaperTable::markdownRow(rows.first()) + u"\n| --- | --- | --- |"_s;
    for (qsizetype r = 1; r < rows.size(); ++r)
        expected += u'\n' + PaperTable::markdownRow(rows[r]);
    QString text = u"x"_s;
    table(rows).appendMarkdown(text);
    // Compared as a bool, so a mismatch does not print two texts of 60,000 lines.
    EXPECT_TRUE(text == u'x' + expected);
    EXPECT_EQ(text.capacity(), text.size()) << "grown to just its length";
}

// Where a payload falls back to a default table, a record that does not fit gives no table at all.
// An empty list of rows is a valid, empty table, but a missing "rows" key is not. Short rows come
// back short.
TEST(PaperTableTest, RecordJsonIsStrictAndKeepsRowsAsStored)
{
    const PaperTable ragged = table({{u"a"_s, u"b"_s}, {u"c"_s}});
    EXPECT_EQ(PaperTable::fromJson(ragged.toJson()), ragged);

    const auto read
        = [](const char* text) { return PaperTable::fromJson(QJsonDocument::fromJson(QByteArray(text)).object()); };
    EXPECT_EQ(read(R"({"rows":[]})"), table({}));
    EXPECT_EQ(read(R"({})"), std::nullopt);
    EXPECT_EQ(read(R"({"rows":[["a",1]]})"), std::nullopt);
    EXPECT_EQ(read(R"({"rows":"a"})"), std::nullopt);
    EXPECT_EQ(PaperTable::fromJson(QJsonValue(u"rows"_s)), std::nullopt);
}

namespace {

QString decodeEntities(QString text)
{
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    // The ampersand must come last. A cell that reads &lt; is written in HTML as &amp;lt; and has
    // to come back as &lt;. With the ampersand replaced first, the next step would turn it into a
    // bare <.
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

struct RenderedTable {
    QList<QStringList> rows;
    QString outsideComments; // the HTML with every comment removed as a browser ends it
};

// The HTML of cmark-gfm with the table extension, cut into rows of cell texts.
std::optional<RenderedTable> renderWithCmarkGfm(const QString& markdown)
{
    const QString program = QStandardPaths::findExecutable(u"cmark-gfm"_s);
    // ADD_FAILURE marks the test as failed but does not leave the function, and the ASSERT macros
    // cannot be used in one that returns a value. Callers must check the result before they read
    // it.
    if (program.isEmpty()) {
        ADD_FAILURE() << "cmark-gfm is not installed (Debian package cmark-gfm)";
        return std::nullopt;
    }
    QProcess process;
    // Raw HTML is let through, so the markers' comments reach the output as written.
    process.start(program, {u"-e"_s, u"table"_s, u"-e"_s, u"strikethrough"_s, u"--unsafe"_s, u"--smart"_s});
    process.write(markdown.toUtf8());
    // The program reads its input to the end before it finishes, so without closing the channel
    // the wait below would run into its 30 seconds.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "cmark-gfm failed: " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());

    RenderedTable rendered;
    static const QRegularExpression comment(u"<!--.*?--!?>"_s, QRegularExpression::DotMatchesEverythingOption);
    // Removing works in place, so it is done on a copy; the rows are still cut from the full HTML.
    rendered.outsideComments = QString(html).remove(comment);
    static const QRegularExpression rowPattern(u"<tr>(.*?)</tr>"_s, QRegularExpression::DotMatchesEverythingOption);
    // This pattern would also match <thead>, so it is applied only to the inside of a row, where
    // that tag does not occur.
    static const QRegularExpression cellPattern(
        u"<t[hd][^>]*>(.*?)</t[hd]>"_s, QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& row : rowPattern.globalMatch(html)) {
        QStringList cells;
        const QString rowHtml = row.captured(1);
        for (const QRegularExpressionMatch& cell : cellPattern.globalMatch(rowHtml))
            cells.append(decodeEntities(cell.captured(1)));
        rendered.rows.append(cells);
    }
    return rendered;
}

} // namespace

TEST(PaperTableTest, WrittenTableWithItsMarkersRendersAsTheSameTable)
{
    // Two cells are expected back changed: the one of spaces comes back empty, and the line break
    // comes back as a space. The quotes, dashes and dots of the last row test the escaping against
    // --smart, which would otherwise turn them into typographic ones.
    const PaperTable written = table({
        {u"Name"_s, u"Path"_s, u"Note"_s},
        {u"a|b"_s, u"C:\\data\\x.csv"_s, u"two\nlines"_s},
        {u"   "_s, u"--> arrow"_s, u"x \\| y"_s},
        {u"*x* and _y_ `c`"_s, u"<b>&amp; ~~s~~ [l](u)"_s, u"$m$ \"q\" 'q' -- ..."_s},
    });
    const QString caption = u"Means --> medians\n<!-- nested"_s;
    // The variable contains --> itself. Written unchanged it would close the comment early and
    // leave 0] in the page, which is what the check for that text looks for.
    const TableSource source{.languageRaw = u"python"_s, .variable = u"df[df.x-->0]"_s};
    const QString markdown = source.comment() + u'\n' + written.markdown() + u'\n' + captionMarker(caption) + u'\n';

    const std::optional<RenderedTable> rendered = renderWithCmarkGfm(markdown);
    ASSERT_TRUE(rendered);
    const QList<QStringList> expected{
        {u"Name"_s, u"Path"_s, u"Note"_s},
        {u"a|b"_s, u"C:\\data\\x.csv"_s, u"two lines"_s},
        {u""_s, u"--> arrow"_s, u"x \\| y"_s},
        {u"*x* and _y_ `c`"_s, u"<b>&amp; ~~s~~ [l](u)"_s, u"$m$ \"q\" 'q' -- ..."_s},
    };
    EXPECT_EQ(rendered->rows, expected);
    // Both markers stay whole comments: nothing of them is left as text.
    const QString outside = rendered->outsideComments;
    EXPECT_EQ(outside.count(u"<table>"_s), 1);
    EXPECT_FALSE(outside.contains(u"<p>"_s)) << outside.toStdString();
    EXPECT_FALSE(outside.contains(u"medians"_s)) << outside.toStdString();
    EXPECT_FALSE(outside.contains(u"0]"_s)) << outside.toStdString();

    // And the line-based reader finds both markers again, unchanged.
    const QStringList lines = markdown.split(u'\n');
    EXPECT_EQ(TableSource::fromComment(lines.first()), source);
    // The text ends in a line feed, so the last piece of the split is empty and the caption marker
    // is the one before it. The caption's own line break must be encoded in the marker, or this
    // single line could not give it back.
    EXPECT_EQ(captionComment(lines[lines.size() - 2]), caption);

    // The same caption written as it is would spill out of its comment.
    const std::optional<RenderedTable> unescaped
        = renderWithCmarkGfm(written.markdown() + u"\n<!-- lumivarka-caption: "_s + caption + u" -->\n"_s);
    ASSERT_TRUE(unescaped);
    // Shows that the checks above can fail: the comment ends at the caption's own -->, and
    // "medians" is left as visible text.
    EXPECT_TRUE(unescaped->outsideComments.contains(u"medians"_s));
}
