/*
 * Checks how values are read after a cell has run: which names a source assigns, which expressions
 * to ask for, the program that evaluates them and the parser of its output. Some tests call these
 * functions on fixed text; others run the program in a real python3 or Rscript and are skipped
 * when it is missing. The program prints one record per expression, in the order asked, so
 * values[i] answers expressions[i]. Control characters part the records and their fields, which
 * leaves commas, brackets and quotes free for the values themselves.
 */
#include "codecells/ValueCapture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Stands between values and does not end them: three of these make four values.
const QChar group(0x1D);
// Opens each field, so a value's scalar text is whatever comes before the first one.
const QChar record(0x1E);
// Parts a field's name from its value.
const QChar unit(0x1F);

// Runs `prelude` and the capture program for `expressions` in a fresh
// interpreter of the language; its standard output, or none when the
// interpreter is missing here.
std::optional<QString> capture(ComputeLanguage language, const QString& prelude, const QStringList& expressions)
{
    // Anything but Python selects Rscript, so callers pass python or r.
    const QString name = language == ComputeLanguage::python ? u"python3"_s : u"Rscript"_s;
    // The system's interpreters first: they carry the packages the program runs with.
    QString program = QStandardPaths::findExecutable(name, {u"/usr/bin"_s});
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return std::nullopt;
    // Holds the script until the process is done; the folder is removed on return.
    QTemporaryDir folder;
    const QString script = folder.filePath(language == ComputeLanguage::python ? u"capture.py"_s : u"capture.R"_s);
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((prelude + u'\n' + valueCaptureSnippet(expressions, language)).toUtf8());
    // Closing writes out buffered text, so the interpreter started below reads the whole script.
    file.close();
    QProcess process;
    // --vanilla keeps R from loading profiles or a saved workspace, so the names it knows come
    // from the prelude.
    process.start(
        program, language == ComputeLanguage::python ? QStringList{script} : QStringList{u"--vanilla"_s, script});
    EXPECT_TRUE(process.waitForFinished(60'000));
    // Broken expressions must not fail the program: it ends with 0 even when some records are
    // empty. Standard error appears in the failure message and stays out of the parsed output.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Builds the field part of a record, to be appended straight after the scalar text.
QString fields(std::initializer_list<std::pair<QString, QString>> parts)
{
    QString text;
    for (const auto& [name, value] : parts)
        text += record + name + unit + value;
    return text;
}

} // namespace

TEST(ValueCaptureTest, AssignedNamesPerLanguage)
{
    struct Row {
        const char* name;
        ComputeLanguage language;
        QString source;
        QStringList names;
    };
    // In the first row y is left out because it is indented, and x is listed once though assigned
    // twice.
    const Row rows[] = {
        {"indented and repeated", ComputeLanguage::python, u"x = 1\n  y = 2\nx = 3"_s, {u"x"_s}},
        {"comparison", ComputeLanguage::python, u"a == b"_s, {}},
        {"augmented, tuple, subscript", ComputeLanguage::python, u"x += 1\na, b = 1, 2\nd[k] = 3"_s, {}},
        {"R arrow", ComputeLanguage::r, u"result <- f()"_s, {u"result"_s}},
        {"R dotted and hidden", ComputeLanguage::r, u".hidden = 1\nmy.var <- 2"_s, {u".hidden"_s, u"my.var"_s}},
        {"LaTeX", ComputeLanguage::latex, u"x = 1"_s, {}},
        // What the export binds, too: arguments inside an open call are no assignments.
        {"keyword argument on its own line", ComputeLanguage::python, u"fit = model(\nalpha=0.5,\n)"_s, {u"fit"_s}},
        {"R argument on its own line", ComputeLanguage::r, u"m <- lm(y ~ x,\ndata = d)"_s, {u"m"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(capturedAssignedNames(row.source, row.language), row.names);
    }
}

TEST(ValueCaptureTest, CaptureListTakesPillsOfTheAssignedNamesOnce)
{
    // The assigned names come first, then the pills that build on them. dfx merely starts with the
    // same letters as df, y + x does not begin with an assigned name, and the repeated df.shape[0]
    // is taken once.
    const QStringList list = valueCaptureList({u"df"_s, u"x"_s},
        {u"df.shape[0]"_s, u"dfx"_s, u"x"_s, u"df.shape[0]"_s, u"y + x"_s, u"df"_s}, ComputeLanguage::python);
    EXPECT_EQ(list, (QStringList{u"df"_s, u"x"_s, u"df.shape[0]"_s}));
    EXPECT_TRUE(valueCaptureList({}, {u"x"_s}, ComputeLanguage::python).isEmpty()) << "a cell assigning nothing";
    EXPECT_TRUE(valueCaptureSnippet({u"x"_s}, ComputeLanguage::latex).isEmpty());
}

TEST(ValueCaptureTest, RecordsSplitIntoScalarsAndFields)
{
    // Four records: a plain scalar, a list with two fields, a v whose first field has one part too
    // many, and the empty text after the last separator.
    const QString output = u"3"_s + group + u"[1, 2]"_s + fields({{u"[0]"_s, u"1"_s}, {u"[1]"_s, u"2"_s}}) + group
        + u"v"_s + record + u"a"_s + unit + u"b"_s + unit + u"c"_s + record + u"ok"_s + unit + u""_s + group;
    const QList<CapturedValue> values = parseCapturedValues(output);
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0], (CapturedValue{u"3"_s, {}}));
    EXPECT_EQ(values[1].fields, (QList<ComputeValueField>{{u"[0]"_s, u"1"_s}, {u"[1]"_s, u"2"_s}}));
    EXPECT_EQ(values[2], (CapturedValue{u"v"_s, {{u"ok"_s, u""_s}}})) << "a piece of three parts is dropped";
    EXPECT_EQ(values[3], CapturedValue{}) << "a failed expression is an empty record";
    // Empty output is one empty value, not an empty list.
    EXPECT_EQ(parseCapturedValues(u""_s), QList<CapturedValue>{CapturedValue{}});
}

// The expressions are data to the program: each is evaluated alone, a broken
// or hostile one gives an empty record without touching the others, and
// nothing of its text runs as a statement.
TEST(ValueCaptureTest, PythonEvaluatesEachExpressionAlone)
{
    const QString prelude = u"x = 3\nitems = [[1, 2], [3]]\nbig = list(range(300))\nd = {'a': 1}\n"_s;
    // The third entry would close a surrounding call and add a print if it were pasted into the
    // program's source; the fourth would add a line of its own.
    const QStringList expressions{u"x"_s, u"x)"_s, u"x), print('pwned'"_s, u"x\nprint('pwned')"_s, u"missing"_s,
        u"items"_s, u"big"_s, u"x + 1"_s, u"d"_s, u"\"\\u201c\" + str(x)"_s, u"import os"_s};
    const std::optional<QString> output = capture(ComputeLanguage::python, prelude, expressions);
    if (!output)
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_FALSE(output->contains(u"pwned"_s)) << "text of an expression ran as a statement";
    const QList<CapturedValue> values = parseCapturedValues(*output);
    // The counts must agree before anything is indexed, as a lost record would shift each later
    // value onto the wrong expression.
    ASSERT_EQ(values.size(), expressions.size()) << output->toStdString();
    EXPECT_EQ(values[0].scalar, u"3"_s) << "no line feed after the value";
    EXPECT_EQ(values[1], CapturedValue{});
    EXPECT_EQ(values[2], CapturedValue{});
    EXPECT_EQ(values[3], CapturedValue{}) << "two lines are no expression";
    EXPECT_EQ(values[4], CapturedValue{});
    // Nested lists are named by their index path. [[1, 2], [3]] is uneven, so there is no [1, 1].
    EXPECT_EQ(values[5].fields,
        (QList<ComputeValueField>{{u"[0, 0]"_s, u"1"_s}, {u"[0, 1]"_s, u"2"_s}, {u"[1, 0]"_s, u"3"_s}}));
    EXPECT_EQ(values[6].scalar.left(7), u"[0, 1, "_s);
    // The list has 300 leaves, so it keeps its scalar text and gets no fields.
    EXPECT_TRUE(values[6].fields.isEmpty()) << "more than 256 leaves";
    EXPECT_EQ(values[7].scalar, u"4"_s);
    EXPECT_EQ(values[8].fields, (QList<ComputeValueField>{{u"a"_s, u"1"_s}}));
    // Python turns the escape into a curly quote, so this also shows that text outside ASCII
    // arrives as UTF-8.
    EXPECT_EQ(values[9].scalar, u"\u201c3"_s);
    EXPECT_EQ(values[10], CapturedValue{}) << "a statement is no expression";
}

TEST(ValueCaptureTest, PandasSeriesGetsItsLabelsAsFields)
{
    const std::optional<QString> output = capture(ComputeLanguage::python,
        u"try:\n    import pandas\n    s = pandas.Series([1, 2, 3], index=['a', 'b', 'c'])\nexcept ImportError:\n    s = None\n"_s,
        {u"s"_s});
    if (!output)
        GTEST_SKIP() << "python3 is not installed";
    const QList<CapturedValue> values = parseCapturedValues(*output);
    ASSERT_EQ(values.size(), 1);
    // The prelude sets s to None when the import fails, which tells a missing pandas apart from a
    // failed capture.
    if (values[0].scalar == u"None"_s)
        GTEST_SKIP() << "pandas is not installed";
    EXPECT_EQ(values[0].fields, (QList<ComputeValueField>{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}}));
}

TEST(ValueCaptureTest, REvaluatesEachExpressionAlone)
{
    const QString prelude = u"x <- c(1, 2, 3)\nmy.var <- 5\nm <- matrix(1:4, 2)\n"_s;
    const QStringList expressions{
        u"mean(x)"_s, u"x)"_s, u"1; cat('pwned')"_s, u"my.var"_s, u"x"_s, u"nope"_s, u"m"_s, u"\"a\\\"b\""_s};
    const std::optional<QString> output = capture(ComputeLanguage::r, prelude, expressions);
    if (!output)
        GTEST_SKIP() << "Rscript is not installed";
    EXPECT_FALSE(output->contains(u"pwned"_s));
    const QList<CapturedValue> values = parseCapturedValues(*output);
    ASSERT_EQ(values.size(), expressions.size()) << output->toStdString();
    // The mean of 1, 2 and 3. A single value gets no fields.
    EXPECT_EQ(values[0], (CapturedValue{u"2"_s, {}}));
    EXPECT_EQ(values[1], CapturedValue{});
    EXPECT_EQ(values[2], CapturedValue{}) << "two expressions are refused";
    EXPECT_EQ(values[3].scalar, u"5"_s);
    // A longer vector keeps R's printed form with its leading [1], while a single value such as 5
    // above comes bare.
    EXPECT_EQ(values[4].scalar, u"[1] 1 2 3"_s);
    EXPECT_EQ(values[4].fields, (QList<ComputeValueField>{{u"[1]"_s, u"1"_s}, {u"[2]"_s, u"2"_s}, {u"[3]"_s, u"3"_s}}));
    EXPECT_EQ(values[5], CapturedValue{});
    ASSERT_EQ(values[6].fields.size(), 4);
    // R fills a matrix by column and counts from 1, so the second element of matrix(1:4, 2) is row
    // 2, column 1.
    EXPECT_EQ(values[6].fields[1], (ComputeValueField{u"[2, 1]"_s, u"2"_s}));
    // A string comes without its outer quotes and with its escape resolved.
    EXPECT_EQ(values[7].scalar, u"a\"b"_s);
}
