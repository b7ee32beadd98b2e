// Filling tables from code: which bound names may become code, the capture
// programs as Python and R themselves run them, the reader of what they
// print, the variables a cell offers and the values worth offering.

#include "elements/TableCapture.h"
#include "manuscript/CodeVariables.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using Rows = QList<QStringList>;

TEST(TableCapture, OnlyPlainNamesOfTheLanguageMayBecomeCode)
{
    struct Case {
        const char* name;
        QString variable;
        ComputeLanguage language;
        bool accepted;
    };
    // Digits are allowed but not in front, so `_df_2` passes and `2df` fails. A dot is accepted
    // for R alone, since in Python `a.b` is an attribute access and not a name. The cases with a
    // bracket, semicolon, quote or line break would carry further code into the program if they
    // were pasted in.
    const Case cases[] = {
        {"python name", u"df"_s, ComputeLanguage::python, true},
        {"python underscore and digits", u"_df_2"_s, ComputeLanguage::python, true},
        {"python leading digit", u"2df"_s, ComputeLanguage::python, false},
        {"python dotted", u"a.b"_s, ComputeLanguage::python, false},
        {"python call", u"df)"_s, ComputeLanguage::python, false},
        {"python statement", u"df; import os"_s, ComputeLanguage::python, false},
        {"python quote", u"df\""_s, ComputeLanguage::python, false},
        {"python line break", u"df\nimport os"_s, ComputeLanguage::python, false},
        {"python non-ASCII", u"d\u00E9"_s, ComputeLanguage::python, false},
        {"empty", QString(), ComputeLanguage::python, false},
        {"r dotted", u"my.data"_s, ComputeLanguage::r, true},
        {"r leading dot", u".x"_s, ComputeLanguage::r, true},
        {"r call", u"x; system(\"id\")"_s, ComputeLanguage::r, false},
        {"r backtick", u"`x`"_s, ComputeLanguage::r, false},
        {"latex has no variables", u"x"_s, ComputeLanguage::latex, false},
    };
    for (const Case& c : cases) {
        // Both functions must agree on each case: a snippet exists exactly when the name is
        // accepted, so a caller that skips the name check still gets no code for a refused name.
        EXPECT_EQ(isTableVariableName(c.variable, c.language), c.accepted) << c.name;
        EXPECT_EQ(tableCaptureSnippet(c.variable, c.language).has_value(), c.accepted) << c.name;
    }
}

TEST(TableCapture, ReadsWhatTheCapturePrinted)
{
    // `us` stands between the cells of a row and `rs` between rows. Neither turns up in ordinary
    // text, so commas, tabs and line feeds can stay inside cells without any quoting.
    const QString us(QChar(0x1F));
    const QString rs(QChar(0x1E));
    struct Case {
        const char* name;
        QString output;
        std::optional<Rows> rows;
    };
    // Cells are trimmed after splitting, which is also how the line feed a print leaves at the end
    // disappears: the last cell `2\n` becomes `2`. Short rows are filled up to the widest one, so
    // `x` above `1 2 3` gains two empty cells. A result without a single non-empty cell counts as
    // no table.
    const Case cases[] = {
        {"empty", QString(), std::nullopt},
        {"white space only", u" \n\t\n"_s, std::nullopt},
        {"only empty cells", us + rs + u" "_s + us, std::nullopt},
        {"rows and cells", u"a"_s + us + u"b"_s + rs + u"1"_s + us + u"2\n"_s,
            Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}}},
        {"trimmed cells", u"  a "_s + us + u"\tb"_s, Rows{{u"a"_s, u"b"_s}}},
        {"ragged rows padded", u"x"_s + rs + u"1"_s + us + u"2"_s + us + u"3"_s,
            Rows{{u"x"_s, QString(), QString()}, {u"1"_s, u"2"_s, u"3"_s}}},
    };
    for (const Case& c : cases) {
        const std::optional<PaperTable> table = parseCapturedTable(c.output);
        // This has to be an ASSERT: the next lines dereference `c.rows`, which must hold a value
        // whenever `table` does.
        ASSERT_EQ(table.has_value(), c.rows.has_value()) << c.name;
        if (table.has_value()) {
            EXPECT_EQ(table->rows, *c.rows) << c.name;
        }
    }
}

TEST(TableCapture, ReadsTheCsvAFrameWasWrittenAs)
{
    struct Case {
        const char* name;
        QByteArray csv;
        std::optional<Rows> rows;
    };
    // A line holding just `""` is a row with one empty cell, widened here to two, and `a,` at the
    // end of the text yields a second, empty cell. Doubled quotes inside a quoted cell become one.
    // Trimming applies inside quotes as well, so `" b\t"` reads as `b`.
    const Case cases[] = {
        {"empty", QByteArray(), std::nullopt},
        {"only empty cells", ",\n\"\",\n", std::nullopt},
        {"rows, with and without a last line end", "a,b\n1,2\n3,4",
            Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}, {u"3"_s, u"4"_s}}},
        {"quoted commas, quotes and line breaks", "t,n\n\"a, b\",1\n\"say \"\"hi\"\"\",2\n\"two\nlines\",3\n",
            Rows{{u"t"_s, u"n"_s}, {u"a, b"_s, u"1"_s}, {u"say \"hi\""_s, u"2"_s}, {u"two\nlines"_s, u"3"_s}}},
        {"CRLF line ends", "a,b\r\n1,\"2\"\r\n", Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}}},
        {"empty cells and a quoted empty line", "a,b\n,2\n\"\"\n",
            Rows{{u"a"_s, u"b"_s}, {QString(), u"2"_s}, {QString(), QString()}}},
        {"cells trimmed as printed ones are", "  a ,\" b\t\"\n", Rows{{u"a"_s, u"b"_s}}},
        {"UTF-8", "city\nZ\xC3\xBCrich \xE2\x9C\x93\n", Rows{{u"city"_s}, {u"Zürich ✓"_s}}},
        {"a comma at the very end", "a,", Rows{{u"a"_s, QString()}}},
        {"an unclosed quote keeps the rest", "a\n\"b,c", Rows{{u"a"_s}, {u"b,c"_s}}},
    };
    for (const Case& c : cases) {
        const std::optional<PaperTable> table = parseCapturedCsv(c.csv);
        ASSERT_EQ(table.has_value(), c.rows.has_value()) << c.name;
        if (table.has_value()) {
            EXPECT_EQ(table->rows, *c.rows) << c.name;
        }
    }
}

// The cells of a CSV share the text they were read into; each is still a
// string of its own: ended by a NUL as strings are, changed without touching
// its neighbours, and kept when the rest of the table is gone.
TEST(TableCapture, CellsReadFromACsvAreStringsOfTheirOwn)
{
    QByteArray csv = "id, name ,\"say \"\"hi\"\"\",city\n";
    // Each row mixes the kinds of cell a reader may treat differently: plain, needing a trim,
    // quoted, and on odd `i` non-ASCII. The header comes first, so the row written for `i` is
    // found at index `i + 1`.
    for (int i = 0; i < 30'000; ++i)
        csv += QByteArray::number(i) + ",  w" + QByteArray::number(i) + "\t,\"q,\","
            + (i % 2 ? "Z\xC3\xBCrich" : "Bern") + "\n";
    std::optional<PaperTable> table = parseCapturedCsv(csv);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->rows.size(), 30'001);
    // A QList copy shares its data until one side is changed. `read` therefore keeps the values as
    // parsed and serves below to show that edits made through `table` do not reach it.
    const Rows read = table->rows;
    for (const QStringList& row : read) {
        // Indexing at `size()` looks one past the last character on purpose. A cell that merely
        // pointed into the shared text would show the character that follows it there, such as a
        // comma.
        for (const QString& cell : row)
            ASSERT_EQ(cell.utf16()[cell.size()], 0) << qPrintable(cell);
    }

    // The edits cover different ways of changing a string: growing past its end, writing through
    // the raw pointer, replacing a part and clearing. Appending to `0` is the telling one, because
    // in shared text the new characters would land on the cell after it.
    QStringList& first = table->rows[1];
    first[0].append(u"-more"_s);
    first[1].data()[0] = u'W';
    first[2].replace(0, 1, u"Q"_s);
    first[3].clear();
    EXPECT_EQ(first, (QStringList{u"0-more"_s, u"W0"_s, u"Q,"_s, QString()}));
    // The row after the edited one was written for `i = 1`; its values show that nothing spilled
    // over from the row before.
    EXPECT_EQ(table->rows[2], (QStringList{u"1"_s, u"w1"_s, u"q,"_s, u"Z\u00FCrich"_s}));
    EXPECT_EQ(read[1], (QStringList{u"0"_s, u"w0"_s, u"q,"_s, u"Bern"_s}));
    EXPECT_EQ(read[0], (QStringList{u"id"_s, u"name"_s, u"say \"hi\""_s, u"city"_s}));

    const QString kept = table->rows.constLast()[1];
    table.reset();
    EXPECT_EQ(kept, u"w29999"_s);
}

// A frame's CSV of megabytes is read in stretches: each must start where a
// row starts, though quoted cells hold line feeds, commas and quotes, and a
// row wider than the others anywhere widens them all.
TEST(TableCapture, ReadsALongCsvAsOneTable)
{
    Rows expected{{u"n"_s, u"text"_s, u"note"_s}};
    QByteArray csv = "n,text,note\n";
    for (int i = 1; i <= 50'000; ++i) {
        const QString n = QString::number(i);
        switch (i % 4) {
        case 0:
            // In the CSV form the closing `"""` is a doubled quote followed by the one that ends
            // the cell. Cutting the text at any line feed would split this row into three.
            expected.append({n, u"a, b"_s, u"say \"hi\"\nthen,\n\"bye\""_s});
            csv += n.toUtf8() + ",\"a, b\",\"say \"\"hi\"\"\nthen,\n\"\"bye\"\"\"\n";
            break;
        case 1:
            expected.append({n, u"\u00FCber"_s, QString()});
            // The literal is split after `\xBC` because `b` and `e` are hex digits: written in one
            // piece, the escape would swallow them. The row ends in CRLF straight after a comma,
            // so its last cell must come out empty and not as a carriage return.
            csv += n.toUtf8()
                + ",\xC3\xBC"
                  "ber,\r\n";
            break;
        case 2:
            // The cell holds nothing but quoted line feeds, which trimming reduces to an empty
            // string. It still must not be taken for three row ends.
            expected.append({n, QString(), u"x"_s});
            csv += n.toUtf8() + ",\"\n\n\",x\n";
            break;
        default:
            // Text after a closing quote is still part of the cell: `"""q"""` gives `"q"`, and `
            // tail` is appended to it.
            expected.append({n, u"w"_s + n, u"\"q\" tail"_s});
            csv += n.toUtf8() + ",w" + n.toUtf8() + ",\"\"\"q\"\"\" tail\n";
            break;
        }
        // 33,333 leaves 1 when divided by 4, so this row ends in CRLF and inserting before the
        // last byte puts `,wide` between the CR and the LF. The CR is then the content of the
        // third cell and is trimmed away, leaving that cell empty and `wide` as the fourth.
        if (i == 33'333) {
            expected.last().append(u"wide"_s);
            csv.insert(csv.size() - 1, ",wide");
        }
    }
    // Guards the test itself: with a shorter text the reader might never divide its input, and the
    // comparison below would prove little.
    ASSERT_GT(csv.size(), 1'000'000);
    // One row of four cells widens the whole table, the header and the rows read long before it
    // included. The cells added here are null strings, which compare equal to empty ones.
    for (QStringList& row : expected)
        row.resize(4);
    const std::optional<PaperTable> table = parseCapturedCsv(csv);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->rows.size(), expected.size());
    // Comparing row by row stops at the first difference and names it, where comparing the lists
    // at once would print tens of thousands of rows.
    for (qsizetype r = 0; r < expected.size(); ++r)
        ASSERT_EQ(table->rows[r], expected[r]) << "row " << r;
    // This makes 1.2 million bytes, so the rule that empty cells alone are no table is checked on
    // a long text too.
    EXPECT_FALSE(parseCapturedCsv(QByteArray(",,\n").repeated(400'000)).has_value())
        << "as long a text of empty cells is no table";
}

// Where the stretches start is found by counting quotes; a quote inside an
// unquoted cell, which the reader keeps as text, throws the count off, and
// the rows are still read as one reading from the first would read them.
TEST(TableCapture, ReadsALongCsvWithAQuoteInsideACell)
{
    // The lone quote in `5" screen` makes the count odd from the second row on. By counting alone,
    // each later row end would seem to lie inside quotes.
    Rows expected{{u"n"_s, u"text"_s}, {u"0"_s, u"5\" screen"_s}};
    QByteArray csv = "n,text\n0,5\" screen\n";
    for (int i = 1; i <= 60'000; ++i) {
        const QString n = QString::number(i);
        // Every thousandth row has a quoted line feed. With the count off by one, exactly these
        // line feeds look like row ends, so a reader trusting the count would start a stretch at
        // `lines"`.
        if (i % 1'000 == 0) {
            expected.append({n, u"two\nlines"_s});
            csv += n.toUtf8() + ",\"two\nlines\"\n";
        } else {
            expected.append({n, u"w"_s + n});
            csv += n.toUtf8() + ",w" + n.toUtf8() + "\n";
        }
    }
    ASSERT_GT(csv.size(), 600'000);
    const std::optional<PaperTable> table = parseCapturedCsv(csv);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r)
        ASSERT_EQ(table->rows[r], expected[r]) << "row " << r;
}

// The name a capture prints comes from code the paper runs: only the file the
// app made is ever read, and the file goes with its holder.
TEST(TableCapture, ReadsOnlyTheFileTheAppGaveTheCapture)
{
    // Output beginning with this character names a file instead of carrying the rows themselves.
    const QString gs(QChar(0x1D));
    std::shared_ptr<const TableCaptureFile> file = TableCaptureFile::make();
    ASSERT_NE(file, nullptr);
    const QString path = file->path();
    EXPECT_TRUE(QFileInfo(path).isFile());
    // The check is on the directory holding the file, not on the file: neither the group nor
    // others may list it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // `file` is still held here, so its path is in use and the second capture cannot simply be
    // given a freed name again.
    EXPECT_NE(TableCaptureFile::make()->path(), path) << "every capture has a file of its own";
    {
        // The inner scope closes the file, which flushes the rows to disk before they are copied
        // below.
        QFile csv(path);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("a\n1\n");
    }
    // The copies exist and hold a valid table, so refusing them shows that the name was judged and
    // not that opening failed.
    QTemporaryDir elsewhere;
    const QString sameNameElsewhere = elsewhere.filePath(QFileInfo(path).fileName());
    QFile::copy(path, sameNameElsewhere);
    QFile::copy(path, elsewhere.filePath(u"other.csv"_s));
    const QString name = QFileInfo(path).fileName();
    // The last entry starts with the right name but has a second one behind it. A match on the
    // beginning of the output would let it through; the output as a whole has to be the one
    // expected name, apart from the line feed accepted further down.
    const QString refused[] = {gs + u"other.csv"_s, gs + sameNameElsewhere, gs + u"../"_s + name,
        gs + elsewhere.filePath(u"other.csv"_s), gs, gs + name + u"\n"_s + gs + u"other.csv"_s};
    for (const QString& output : refused)
        EXPECT_FALSE(readCapturedTable(output, path).has_value()) << output.toStdString();
    EXPECT_FALSE(readCapturedTable(gs + name, QString()).has_value()) << "no file was given";

    const Rows rows{{u"a"_s}, {u"1"_s}};
    EXPECT_EQ(readCapturedTable(gs + name + u"\n"_s, path)->rows, rows);
    EXPECT_EQ(readCapturedTable(u"a"_s + QChar(0x1E) + u"1"_s, path)->rows, rows) << "printed rows are read as before";

    // This was the only owner, so the reset destroys the holder and its file. The copy of the same
    // name in the other directory must survive that.
    file.reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "removed with its holder";
    EXPECT_TRUE(QFileInfo::exists(sameNameElsewhere));
}

TEST(TableCapture, OffersNamesAssignedAtTheStartOfALine)
{
    // Indented assignments are left out, as they may belong to a function or a block, and `==` is
    // a comparison. `df` is assigned twice but offered once, at the place of its first assignment.
    EXPECT_EQ(
        assignedVariableNames(u"df = load()\n  inner = 1\n\tt = 2\nx == 3\ny=4\ndf = 5\n"_s, ComputeLanguage::python),
        (QStringList{u"df"_s, u"y"_s}));
    // R assigns with `<-` as well as `=`, and names may contain dots. `.hidden` is left out here
    // for the space before it, not for its leading dot.
    EXPECT_EQ(assignedVariableNames(u"my.data <- read()\nn = 2\nz == 1\n .hidden <- 3\n"_s, ComputeLanguage::r),
        (QStringList{u"my.data"_s, u"n"_s}));
    EXPECT_TRUE(assignedVariableNames(u"x = 1"_s, ComputeLanguage::latex).isEmpty());
}

TEST(TableCapture, LeavesFiguresAndObjectsOutOfTheOffer)
{
    // With no text to judge by, a value stays on offer; it is dropped only when its text looks
    // like a figure or an object in angle brackets.
    EXPECT_TRUE(isTableFillCandidate(std::nullopt));
    EXPECT_TRUE(isTableFillCandidate(QString()));
    EXPECT_TRUE(isTableFillCandidate(u"   a  b\n0  1  2"_s));
    EXPECT_FALSE(isTableFillCandidate(u"<Figure size 640x480 with 1 Axes>"_s));
    EXPECT_FALSE(isTableFillCandidate(u"<matplotlib.lines.Line2D object>"_s));
    EXPECT_FALSE(isTableFillCandidate(u"<AxesSubplot:>"_s));
    EXPECT_FALSE(isTableFillCandidate(u"<foo.Bar object at 0x7f3a2c>"_s));
}

// Runs `program` with the interpreter and answers what it printed.
std::optional<QString> runInterpreter(const QString& interpreter, const QStringList& arguments, const QString& program)
{
    QProcess process;
    process.start(interpreter, arguments);
    process.write(program.toUtf8());
    // The interpreters are told to read the program from standard input. Without closing it they
    // would wait for more, and the run would end in the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // The failure is recorded here, and the caller stops on the empty optional.
        ADD_FAILURE() << "the interpreter failed: " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(TableCapture, PythonCaptureTurnsValuesIntoRowsAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        QString definition;
        Rows rows;
        // Whether, given a file, the capture writes the value there as CSV.
        bool writesFile = false;
    };
    // Columns of unequal length are filled with empty cells, a dict of single values becomes a
    // header and one row, and values without column names get the variable's own name as header.
    // None of these use the file, even when one is given.
    const Case cases[] = {
        {"dict of columns", u"value = {'a': [1, 2], 'b': ['x']}"_s,
            Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"x"_s}, {u"2"_s, QString()}}},
        {"plain dict", u"value = {'k': 1, 'l': 'two'}"_s, Rows{{u"k"_s, u"l"_s}, {u"1"_s, u"two"_s}}},
        {"list of rows", u"value = [(1, 2), (3, 4)]"_s, Rows{{u"1"_s, u"2"_s}, {u"3"_s, u"4"_s}}},
        {"flat list", u"value = [5, 6]"_s, Rows{{u"value"_s}, {u"5"_s}, {u"6"_s}}},
        {"single value", u"value = 'hello'"_s, Rows{{u"value"_s}, {u"hello"_s}}},
    };
    const QString python = QStringLiteral(LUMIVARKA_PYTHON3);
    QList<Case> all(std::begin(cases), std::end(cases));
    // Frames go through pandas' own writer, and through the rows when it
    // would write several header rows; missing values are empty cells.
    QProcess pandas;
    // The exit code of a bare import tells whether pandas is there. Where it is not, the frame
    // cases are left out and the rest of the test still runs.
    pandas.start(python, {u"-c"_s, u"import pandas"_s});
    if (pandas.waitForFinished(60000) && pandas.exitCode() == 0) {
        // The index 7, 8 appears nowhere in the expected rows: a frame's row labels are not
        // captured.
        all.append({"data frame",
            u"import pandas as pd\nvalue = pd.DataFrame({'city': ['Oslo', None], 'temp': [4.5, float('nan')], "
            "'n': [1, 2]}, index=[7, 8])"_s,
            Rows{{u"city"_s, u"temp"_s, u"n"_s}, {u"Oslo"_s, u"4.5"_s, u"1"_s}, {QString(), QString(), u"2"_s}}, true});
        // `writesFile` keeps its default of false, so this frame is printed as rows even when a
        // file is offered, each tuple becoming the text of one header cell.
        all.append({"data frame with two header rows",
            u"import pandas as pd\nvalue = pd.DataFrame([[1, 'a b']], "
            "columns=pd.MultiIndex.from_tuples([('a', 'x'), ('a', 'y')]))"_s,
            Rows{{u"('a', 'x')"_s, u"('a', 'y')"_s}, {u"1"_s, u"a b"_s}}});
        // The text `'nan'` must survive while a missing number becomes an empty cell. The column
        // `x` holds floats, so its 3 reads `3.0`. `\\n` reaches Python as an escape and gives a
        // real line feed in the cell.
        all.append({"data frame of awkward cells",
            u"import pandas as pd\nvalue = pd.DataFrame({'text, too': ['a, b', 'two\\nlines', ' Z\u00FCrich \u2713 ', "
            "None, 'nan'], 'x': [1.5, float('nan'), 1e20, -0.1, 3], 'n': [1, 2, 3, 4, 5], "
            "'ok': [True, False, None, True, None], 'f': pd.Categorical(['a', None, 'b', 'a', 'b'])})"_s,
            Rows{{u"text, too"_s, u"x"_s, u"n"_s, u"ok"_s, u"f"_s}, {u"a, b"_s, u"1.5"_s, u"1"_s, u"True"_s, u"a"_s},
                {u"two\nlines"_s, QString(), u"2"_s, u"False"_s, QString()},
                {u"Z\u00FCrich \u2713"_s, u"1e+20"_s, u"3"_s, QString(), u"b"_s},
                {QString(), u"-0.1"_s, u"4"_s, u"True"_s, u"a"_s}, {u"nan"_s, u"3.0"_s, u"5"_s, QString(), u"b"_s}},
            true});
        all.append({"data frame with quotes in its cells",
            u"import pandas as pd\nvalue = pd.DataFrame({'q': ['say \"hi\"', None], 'n': [0.25, 7]})"_s,
            Rows{{u"q"_s, u"n"_s}, {u"say \"hi\""_s, u"0.25"_s}, {QString(), u"7.0"_s}}, true});
    }
    for (const Case& c : std::as_const(all)) {
        // Both routes, printed rows and CSV file, are held to the same expected rows, so a value
        // looks alike whichever one carried it.
        for (const bool toFile : {false, true}) {
            // The holder has to live until the output has been read, since the file is removed
            // with it.
            const std::shared_ptr<const TableCaptureFile> file = toFile ? TableCaptureFile::make() : nullptr;
            const QString csvPath = file != nullptr ? file->path() : QString();
            const std::optional<QString> snippet = tableCaptureSnippet(u"value"_s, ComputeLanguage::python, csvPath);
            ASSERT_TRUE(snippet.has_value());
            // The assertion runs in the same interpreter right after the snippet. If the helper's
            // name stayed bound, Python would exit with an error and `runInterpreter` would report
            // it. It is appended directly, so the snippet must end with a line feed.
            const QString program = c.definition + u'\n' + *snippet + u"assert '_lumivarka_fill' not in globals()\n"_s;
            const std::optional<QString> output = runInterpreter(python, {u"-"_s}, program);
            ASSERT_TRUE(output.has_value()) << c.name;
            EXPECT_EQ(output->startsWith(QChar(0x1D)), toFile && c.writesFile) << c.name << " to file " << toFile;
            const std::optional<PaperTable> table = readCapturedTable(*output, csvPath);
            ASSERT_TRUE(table.has_value()) << c.name << " to file " << toFile;
            EXPECT_EQ(table->rows, c.rows) << c.name << " to file " << toFile;
        }
    }
}

TEST(TableCapture, RCaptureTurnsValuesIntoRows)
{
    const QString rscript = QStandardPaths::findExecutable(u"Rscript"_s);
    if (rscript.isEmpty())
        GTEST_SKIP() << "Rscript is not installed";
    // The default is the reverse of the Python test: here the file is the usual route, and the
    // plain vector is the exception.
    struct Case {
        const char* name;
        QString definition;
        Rows rows;
        // Whether, given a file, the capture writes the value there as CSV.
        bool writesFile = true;
    };
    // Missing values read `NA` here, `NaN` among them, where the Python capture leaves the cell
    // empty. A matrix fills by column, so `1:4` in two rows gives 1, 3 and 2, 4. A frame without
    // rows is still a table made of its header, and `0.1 + 0.2` comes out as `0.3`.
    const Case cases[] = {
        {"data frame", u"my.data <- data.frame(a = c(1, 2), b = c('x', 'y'))"_s,
            Rows{{u"a"_s, u"b"_s}, {u"1"_s, u"x"_s}, {u"2"_s, u"y"_s}}},
        {"matrix without names", u"my.data <- matrix(1:4, nrow = 2)"_s,
            Rows{{u"V1"_s, u"V2"_s}, {u"1"_s, u"3"_s}, {u"2"_s, u"4"_s}}},
        {"vector", u"my.data <- c(7, 8)"_s, Rows{{u"my.data"_s}, {u"7"_s}, {u"8"_s}}, false},
        {"factors and dates by their labels, beside numbers",
            u"my.data <- data.frame(n = 1:2, f = factor(c('lo', 'hi')), d = as.Date(c('2024-01-31', NA)))"_s,
            Rows{{u"n"_s, u"f"_s, u"d"_s}, {u"1"_s, u"lo"_s, u"2024-01-31"_s}, {u"2"_s, u"hi"_s, u"NA"_s}}},
        {"no rows", u"my.data <- data.frame(a = integer(0), b = character(0))"_s, Rows{{u"a"_s, u"b"_s}}},
        {"text beyond ASCII", u"my.data <- data.frame(city = c('Zürich', 'Kraków'), x = c(0.1 + 0.2, NA))"_s,
            Rows{{u"city"_s, u"x"_s}, {u"Zürich"_s, u"0.3"_s}, {u"Kraków"_s, u"NA"_s}}},
        {"awkward cells",
            u"my.data <- data.frame(`text, too` = c('a, b', 'say \"hi\"', 'two\\nlines', ' \u00FCber \u2713 ', NA), "
            "x = c(1.5, NaN, 1e20, -0.1, NA), n = 1:5, ok = c(TRUE, NA, FALSE, TRUE, NA), check.names = FALSE)"_s,
            Rows{{u"text, too"_s, u"x"_s, u"n"_s, u"ok"_s}, {u"a, b"_s, u"1.5"_s, u"1"_s, u"TRUE"_s},
                {u"say \"hi\""_s, u"NA"_s, u"2"_s, u"NA"_s}, {u"two\nlines"_s, u"1e+20"_s, u"3"_s, u"FALSE"_s},
                {u"\u00FCber \u2713"_s, u"-0.1"_s, u"4"_s, u"TRUE"_s}, {u"NA"_s, u"NA"_s, u"5"_s, u"NA"_s}}},
    };
    for (const Case& c : cases) {
        for (const bool toFile : {false, true}) {
            const std::shared_ptr<const TableCaptureFile> file = toFile ? TableCaptureFile::make() : nullptr;
            const QString csvPath = file != nullptr ? file->path() : QString();
            const std::optional<QString> snippet = tableCaptureSnippet(u"my.data"_s, ComputeLanguage::r, csvPath);
            ASSERT_TRUE(snippet.has_value());
            // `--vanilla` keeps user profiles and saved workspaces out of the run, so the result
            // depends on the program alone.
            const std::optional<QString> output
                = runInterpreter(rscript, {u"--vanilla"_s, u"-"_s}, c.definition + u'\n' + *snippet);
            ASSERT_TRUE(output.has_value()) << c.name;
            EXPECT_EQ(output->startsWith(QChar(0x1D)), toFile && c.writesFile) << c.name << " to file " << toFile;
            const std::optional<PaperTable> table = readCapturedTable(*output, csvPath);
            ASSERT_TRUE(table.has_value()) << c.name << " to file " << toFile;
            EXPECT_EQ(table->rows, c.rows) << c.name << " to file " << toFile;
        }
    }
}

} // namespace
} // namespace lumivarka
