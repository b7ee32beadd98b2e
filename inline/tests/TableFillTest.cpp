// Tables filled from code: the variable menu, the fill through the code
// engine (a stand-in here), the fill error, detaching, the refresh of bound
// tables after a run, and bindings that hold anything but a variable name.

#include "TableTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace lumivarka::tablestest {
namespace {

class TableFillTest : public TableEditorFixture {
protected:
    void install()
    {
        // The old receipt would take the new registration of the same engine with it.
        registration.reset();
        registration = controller.providers().add<CodeCaptureProvider>(engine);
    }
    FakeCodeCapture engine;
    // Declared after the engine, so it is destroyed first and the registration ends while the
    // engine still exists.
    ProviderRegistration registration;
};

// The Python cell tries the rules for finding variables: df is assigned twice but offered once,
// and the indented assignment is not offered at all. The R cell adds a name with a dot, assigned
// with an arrow. The table itself starts without a marker.
const QString withCells
    = u"```python\ndf = load()\n  indented = 1\nshown = 2\ndf = 3\n```\n\n```r\nmy.data <- read()\n```\n\n"
      u"| A |\n| --- |\n| 1 |\n\nEnd.\n"_s;

TEST_F(TableFillTest, ConnectToCodeOffersTheCellsVariablesAndFillsTheTable)
{
    ASSERT_NO_FATAL_FAILURE(openTables(withCells));
    install();
    const std::unique_ptr<QMenu> menu = tables->handlers().makeFillMenu(table());
    EXPECT_EQ(menuTitles(*menu),
        (QStringList{u"df   \u00B7   Python"_s, u"shown   \u00B7   Python"_s, u"my.data   \u00B7   R"_s}));

    // The rows come back as printed text, so the fill has to read them out of the output; the
    // empty second value and the missing third stand for no error output and no error.
    engine.answer = [](const QString&) {
        return CodeCaptureResult{printedRows({{u"x"_s, u"y"_s}, {u"1"_s, u"2"_s}}), QString(), std::nullopt};
    };
    const int steps = undoStack().index();
    menuItem(*menu, u"df   \u00B7   Python"_s)->trigger();
    settle();
    EXPECT_EQ(engine.trustRequests, 1);
    ASSERT_EQ(engine.programs.size(), 1);
    // The third argument is None because this engine does not run on this machine. For a worker
    // that does, a file path stands in its place.
    EXPECT_TRUE(engine.programs[0].contains(u"_lumivarka_fill(df, \"df\", None)"_s)) << "a web engine gets no file";
    EXPECT_EQ(table()->table.rows, (Rows{{u"x"_s, u"y"_s}, {u"1"_s, u"2"_s}}));
    ASSERT_TRUE(table()->source.has_value());
    EXPECT_EQ(*table()->source, (TableSource{u"python"_s, u"df"_s}));
    // The marker must stand on the line directly above the header row, which is how it belongs to
    // this table when the text is opened again.
    EXPECT_TRUE(markdown().contains(u"<!-- lumivarka-table: python df -->\n| x | y |"_s));
    EXPECT_EQ(undoStack().index(), steps + 1) << "a fill is undoable";
    expectCmarkReadsTheTables();

    // Disconnecting keeps the cells and drops the marker.
    coordinator()->observers().elementRequested(
        ElementRequest{.action = ElementAction::tableDetach, .attachment = table()});
    settle();
    EXPECT_FALSE(table()->source.has_value());
    EXPECT_EQ(table()->table.rows, (Rows{{u"x"_s, u"y"_s}, {u"1"_s, u"2"_s}}));
    EXPECT_FALSE(markdown().contains(u"lumivarka-table"_s));
}

// The document has no code cells, so there is nothing to offer. The menu then holds one entry that
// cannot be chosen and only serves as a notice.
TEST_F(TableFillTest, WithoutVariablesTheMenuSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(openTables(u"| A |\n| --- |\n| 1 |\n"_s));
    const std::unique_ptr<QMenu> menu = tables->handlers().makeFillMenu(table());
    ASSERT_EQ(menuTitles(*menu), QStringList{u"No variables available"_s});
    EXPECT_FALSE(menu->actions().first()->isEnabled());
}

TEST_F(TableFillTest, AFailedFillShowsWhyAndLeavesTheTable)
{
    ASSERT_NO_FATAL_FAILURE(openTables(withCells));
    install();
    struct Case {
        const char* name;
        CodeCaptureResult result;
        QString detail;
    };
    // The cases show which reason wins. An error is shown even when there is error output as well,
    // so "ignored" must not appear; error output is shown when there is no error; and output of
    // nothing but white space gives the general hint.
    const Case cases[] = {
        {"error", CodeCaptureResult{QString(), u"ignored"_s, u"NameError: name 'df' is not defined"_s},
            u"NameError: name 'df' is not defined"_s},
        {"stderr", CodeCaptureResult{QString(), u"Traceback"_s, std::nullopt}, u"Traceback"_s},
        {"nothing printed", CodeCaptureResult{u" \n"_s, QString(), std::nullopt},
            u"Run the code cell that defines \u201Cdf\u201D first, and make sure it\u2019s a table-shaped value "
            u"(a DataFrame, matrix, or list of rows)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.answer = [&](const QString&) { return c.result; };
        QStringList shown;
        // Connected and disconnected in each round, because the function writes to a list that
        // lives for one round only. Left connected, it would write to a destroyed list in the
        // next.
        const QMetaObject::Connection connection = QObject::connect(&tables->handlers(), &TableHandlers::fillErrorShown,
            [&](const QString& title, const QString& detail) { shown << title << detail; });
        tables->handlers().fillTable(table(), u"df"_s, ComputeLanguage::python);
        QObject::disconnect(connection);
        // Read without a settle() in between, so the message has to come before fillTable()
        // returns. The list holds one title and one detail, so a message shown twice would fail
        // too.
        EXPECT_EQ(shown, (QStringList{u"Couldn\u2019t fill the table from \u201Cdf\u201D"_s, c.detail}));
        EXPECT_EQ(table()->table.rows, (Rows{{u"A"_s}, {u"1"_s}}));
        EXPECT_FALSE(table()->source.has_value());
    }
}

// A worker on this machine writes a frame into a file the app made; only that
// file is read, and it is gone once the fill ended, however it ended.
TEST_F(TableFillTest, AWorkerOnThisMachineFillsFromTheFileTheAppNamed)
{
    ASSERT_NO_FATAL_FAILURE(openTables(withCells));
    install();
    engine.onThisMachine = true;
    // Captures the path from the third argument of the fill call. Without a quoted path there is
    // no match, and the captured text is empty.
    static const QRegularExpression pathInProgram(u"_lumivarka_fill\\(df, \"df\", \"([^\"]+)\"\\)"_s);
    // A random name in the temporary folder, so the test neither reads nor overwrites a file that
    // was already there.
    const QString elsewhere = QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".csv"_s);
    struct Case {
        const char* name;
        // The name the reply gives, from the file the app gave; empty for that
        // file's own.
        std::function<QString(const QString& given)> named;
        Rows rows;
    };
    // The document is opened once for all three cases, so the one that does fill the table has to
    // come last; the others expect the original rows.
    const Case cases[] = {
        {"a file elsewhere", [&](const QString&) { return elsewhere; }, Rows{{u"A"_s}, {u"1"_s}}},
        {"a path up from the app's folder", [](const QString& given) { return u"../"_s + QFileInfo(given).fileName(); },
            Rows{{u"A"_s}, {u"1"_s}}},
        {"the file the app gave", [](const QString& given) { return QFileInfo(given).fileName(); },
            Rows{{u"x, y"_s, u"z"_s}, {u"1"_s, u"two\nlines"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString given;
        engine.answer = [&](const QString& program) {
            given = pathInProgram.match(program).captured(1);
            // The same valid table goes into both files. If the file elsewhere were read, its rows
            // would appear in the table, so unchanged rows show that the name was refused and not
            // that reading failed.
            for (const QString& path : {given, elsewhere}) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("\"x, y\",z\n1,\"two\nlines\"\n");
            }
            // The reply holds one control character and a file name but no rows, so new cells can
            // only have come from a file.
            return CodeCaptureResult{QChar(0x1D) + c.named(given), QString(), std::nullopt};
        };
        tables->handlers().fillTable(table(), u"df"_s, ComputeLanguage::python);
        settle();
        // An empty path would count as a file that does not exist, and the next check would pass
        // without having tested anything.
        ASSERT_FALSE(given.isEmpty()) << "the program names the app's file";
        EXPECT_FALSE(QFileInfo::exists(given));
        EXPECT_EQ(table()->table.rows, c.rows);
    }
    QFile::remove(elsewhere);
}

// The marker binds the table to df from the start, so the refill request needs no variable name.
// The engine is asked for trust once, and after the refusal no program may reach it.
TEST_F(TableFillTest, ADeclinedTrustPromptRunsNothing)
{
    ASSERT_NO_FATAL_FAILURE(openTables(u"<!-- lumivarka-table: python df -->\n| A |\n| --- |\n| 1 |\n"_s));
    install();
    engine.trusted = false;
    coordinator()->observers().elementRequested(
        ElementRequest{.action = ElementAction::tableRefill, .attachment = table()});
    EXPECT_EQ(engine.trustRequests, 1);
    EXPECT_TRUE(engine.programs.isEmpty());
}

TEST_F(TableFillTest, BoundTablesRefreshAfterARunOfTheirLanguage)
{
    // Three tables are bound to Python and one to R. The Python table named "empty" stands between
    // the other two, so the last one shows whether the refresh goes on after a fill that brought
    // nothing.
    ASSERT_NO_FATAL_FAILURE(openTables(u"<!-- lumivarka-table: python df -->\n| A |\n| --- |\n| 1 |\n\n"
                                       u"<!-- lumivarka-table: python empty -->\n| B |\n| --- |\n| 2 |\n\n"
                                       u"<!-- lumivarka-table: r my.data -->\n| C |\n| --- |\n| 3 |\n\n"
                                       u"<!-- lumivarka-table: python later -->\n| D |\n| --- |\n| 4 |\n"_s));
    install();
    // Answers by the variable named in the program: "empty" gets a result without any output, the
    // others get the same two rows.
    engine.answer = [](const QString& program) {
        if (program.contains(u"_lumivarka_fill(empty,"_s))
            return CodeCaptureResult{};
        return CodeCaptureResult{printedRows({{u"n"_s}, {u"9"_s}}), QString(), std::nullopt};
    };
    const int steps = undoStack().index();
    bool finished = false;
    tables->handlers().refreshTablesFromCodeOutputs(ComputeLanguage::python, [&] { finished = true; });
    settle();
    EXPECT_TRUE(finished);
    // The programs are those for df, empty and later; my.data belongs to R and is left out.
    EXPECT_EQ(engine.programs.size(), 3) << "every Python table, one after the other";
    EXPECT_EQ(table(0)->table.rows, (Rows{{u"n"_s}, {u"9"_s}}));
    EXPECT_EQ(table(1)->table.rows, (Rows{{u"B"_s}, {u"2"_s}})) << "an empty capture keeps the rows";
    EXPECT_EQ(table(2)->table.rows, (Rows{{u"C"_s}, {u"3"_s}})) << "an R table is not touched by a Python run";
    EXPECT_EQ(table(3)->table.rows, (Rows{{u"n"_s}, {u"9"_s}})) << "the table after a failed one still refreshes";
    EXPECT_EQ(*table(0)->source, (TableSource{u"python"_s, u"df"_s}));
    // The writer did not ask for this change, so undo must still lead to their own last step and
    // not to a refill.
    EXPECT_EQ(undoStack().index(), steps) << "a refresh is no undo step";
    EXPECT_TRUE(markdown().contains(u"<!-- lumivarka-table: python df -->\n| n |"_s));
    expectCmarkReadsTheTables();
}

TEST_F(TableFillTest, ABindingHoldingCodeIsRefused)
{
    // The first three carry code in place of a name. A dot is allowed in an R name, as my.data
    // shows above, but a.b is no Python variable; the last marker names a language that tables
    // cannot be filled from.
    const QStringList markers{
        u"<!-- lumivarka-table: python __import__('os').system('touch /tmp/owned') -->"_s,
        u"<!-- lumivarka-table: python df\"); import os; (\" -->"_s,
        u"<!-- lumivarka-table: r x; system(\"id\") -->"_s,
        u"<!-- lumivarka-table: python a.b -->"_s,
        u"<!-- lumivarka-table: latex \\input{x} -->"_s,
    };
    for (const QString& marker : markers) {
        SCOPED_TRACE(marker.toStdString());
        ASSERT_NO_FATAL_FAILURE(openTables(marker + u"\n| A |\n| --- |\n| 1 |\n"_s));
        // Each round opens a new document, so the engine is registered again, and the receipt from
        // the round before is dropped first.
        install();
        EXPECT_FALSE(table()->source.has_value());
        // The markers name different languages, so both are refreshed; a refused marker must not
        // be found by either.
        for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r})
            tables->handlers().refreshTablesFromCodeOutputs(language, {});
        // Here the text goes directly to the fill, without any marker, so fillTable() has to check
        // the name itself and cannot count on the reading of markers.
        tables->handlers().fillTable(table(), u"x); import os; (x"_s, ComputeLanguage::python);
        // The list is not cleared between rounds, so a program run for one marker would fail this
        // check from that round on.
        EXPECT_TRUE(engine.programs.isEmpty());
        EXPECT_FALSE(markdown().contains(u"lumivarka-table"_s)) << "the marker is not written back";
        expectCmarkReadsTheTables();
    }
}

} // namespace
} // namespace lumivarka::tablestest
