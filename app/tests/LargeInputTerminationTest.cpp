// The program at work on a large paper (one long paragraph drawn into its
// preview, thousands of citations, a large table, a long export) still
// answers a termination signal at once: it ends within two seconds of the
// signal and leaves the paper as it was.

#include "AppTesting.h"
#include "bench/LargeInputs.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr qint64 answerMilliseconds = 2000;
// What the program writes on its error stream as a long text starts to be
// read into its window, and once it is in.
constexpr char readingInStepsLine[] = "characters of Markdown into the editor in steps";
constexpr char readInLine[] = "Filled the editor with";

struct LargeInput {
    const char* name;
    QString manuscript;
    PaperSettings settings;
};

LargeInput longParagraph()
{
    return {"one long paragraph", largeinputs::longParagraph(1024 * 1024), {}};
}

LargeInput manyCitations()
{
    constexpr int count = 20'000;
    PaperSettings settings;
    settings.references = largeinputs::citedReferences(count);
    return {"many citations", largeinputs::manyCitations(count), settings};
}

LargeInput largeTable()
{
    return {"a large table", largeinputs::largeTable(2000, 50), {}};
}

// Sends the termination signal and expects a clean end within the bound; waits
// for longer than the bound, so that a slow answer is measured rather than
// cut off. `errors` is what the program wrote on its error stream so far.
void expectEndsSoonAfterTermination(QProcess& program, const QByteArray& errorsBefore = {})
{
    QElapsedTimer answer;
    answer.start();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(int(apptest::patience.count())))
        << program.readAllStandardError().toStdString();
    const std::string errors = (errorsBefore + program.readAllStandardError()).toStdString();
    const qint64 elapsed = answer.elapsed();
    ::testing::Test::RecordProperty("answerMilliseconds", int(elapsed));
    EXPECT_LT(elapsed, answerMilliseconds) << errors;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 0) << errors;
}

// Starts `executable` (the program or a driver of it) with `arguments` as the
// only program, without a display.
void startProgram(QProcess& program, const QStringList& arguments, const QString& executable)
{
    // The socket of an earlier program would read as this one's.
    QLocalServer::removeServer(SingleInstance::socketPath());
    program.setProcessEnvironment(apptest::offscreenEnvironment());
    program.start(executable, arguments);
}

// Writes `input` as a paper with a title into `dir`; its path.
QString writeTitledPaper(const QTemporaryDir& dir, const LargeInput& input)
{
    const QString path = dir.filePath(u"Large.lumivarka"_s);
    PaperSettings settings = input.settings;
    settings.titlePage.title = u"Large"_s;
    apptest::writePaper(path, input.manuscript, settings);
    return path;
}

// Starts the program on `paper`.
void startProgram(QProcess& program, const QString& paper)
{
    startProgram(program, {paper}, QStringLiteral(LUMIVARKA_PROGRAM));
}

// When the signal comes: as the text starts to be read into the window, or
// as it is all in and the window lays it out, checks and follows it.
enum class Moment { readingStarts, textIn };
using Case = std::tuple<LargeInput (*)(), Moment>;

class LargeInputTerminationTest : public ::testing::TestWithParam<Case> { };

// The program reads the paper of its command line on a thread and then its
// text into the window in steps from the event loop, which answers the
// signal in between; work that keeps the main thread long in one piece (a
// step through one long paragraph or a large table, laying out that
// paragraph, measuring that table) is ended by the watcher, as nothing is
// unsaved.
TEST_P(LargeInputTerminationTest, EndsWithinTwoSecondsOfTheSignal)
{
    const auto [make, moment] = GetParam();
    const LargeInput input = make();
    SCOPED_TRACE(input.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeTitledPaper(dir, input);
    const QMap<QString, QByteArray> before = apptest::packageFiles(path);

    QProcess program;
    startProgram(program, path);
    ASSERT_TRUE(program.waitForStarted());
    // The program says when it starts to read the text into the window, and
    // again when the text is all in.
    const char* const awaited = moment == Moment::readingStarts ? readingInStepsLine : readInLine;
    QByteArray errors;
    ASSERT_TRUE(apptest::spinUntil([&] {
        errors += program.readAllStandardError();
        return errors.contains(awaited) || program.state() != QProcess::Running;
    })) << errors.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << errors.toStdString();
    if (moment == Moment::readingStarts) {
        ASSERT_FALSE(errors.contains(readInLine)) << "the text was in before the signal";
    }

    expectEndsSoonAfterTermination(program, errors);
    EXPECT_EQ(apptest::packageFiles(path), before) << "an unchanged paper is not written";
}

// The test's name for a case: the input, then the moment.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    LargeInput (*const make)() = std::get<0>(info.param);
    const char* const input = make == &longParagraph ? "LongParagraph"
        : make == &manyCitations                     ? "ManyCitations"
                                                     : "LargeTable";
    return std::string(input) + (std::get<1>(info.param) == Moment::readingStarts ? "AsItIsRead" : "OnceItIsIn");
}

INSTANTIATE_TEST_SUITE_P(Inputs, LargeInputTerminationTest,
    ::testing::Values(Case{&longParagraph, Moment::readingStarts}, Case{&manyCitations, Moment::readingStarts},
        Case{&largeTable, Moment::readingStarts}, Case{&manyCitations, Moment::textIn},
        Case{&largeTable, Moment::textIn}),
    caseName);

// A long paper changed as it opens (its title line moves into the title page)
// and saved: its preview, a PDF of the whole paper, is stale when the signal
// comes. Keeping the paper does not wait for that preview to be drawn.
TEST(LargeInputPreviewTest, AChangedLongPaperEndsWithinTwoSecondsOfTheSignal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Large.lumivarka"_s);
    const QString paragraph = largeinputs::longParagraph(1024 * 1024);
    apptest::writePaper(path, u"# A title line\n\n"_s + paragraph);

    QProcess program;
    startProgram(program, path);
    ASSERT_TRUE(program.waitForStarted());
    const auto migrated = [&] {
        QFile manuscript(path + u"/manuscript.md"_s);
        return manuscript.open(QIODevice::ReadOnly) && manuscript.read(9) == "The river";
    };
    ASSERT_TRUE(apptest::spinUntil(migrated)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running);

    expectEndsSoonAfterTermination(program);
    auto reopened = PaperDocument::openPackage(path);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ((*reopened)->manuscript(), paragraph) << "the migrated text stays";
    EXPECT_FALSE(QFile::exists(path + u"/manuscript.recovered-remote.crdt"_s));
}

// A paper handed to the running program by a second start is read off the
// main thread: the signal is answered while it is read (without waiting for
// the reading) or while its window is made, and neither paper is written.
TEST(LargeInputHandOverTest, EndsWithinTwoSecondsOfTheSignal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(u"Small.lumivarka"_s);
    apptest::writePaper(small, u"Short."_s);
    const QString large = dir.filePath(u"Large.lumivarka"_s);
    const LargeInput input = manyCitations();
    apptest::writePaper(large, input.manuscript, input.settings);
    const QMap<QString, QByteArray> smallBefore = apptest::packageFiles(small);
    const QMap<QString, QByteArray> largeBefore = apptest::packageFiles(large);

    QProcess program;
    startProgram(program, small);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(apptest::spinUntil([] { return QFile::exists(SingleInstance::socketPath()); }))
        << program.readAllStandardError().toStdString();
    apptest::spin(1000ms);

    QProcess again;
    again.setProcessEnvironment(apptest::offscreenEnvironment());
    again.start(QStringLiteral(LUMIVARKA_PROGRAM), {large});
    ASSERT_TRUE(again.waitForFinished(int(apptest::patience.count())));
    ASSERT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    apptest::spin(200ms);
    ASSERT_EQ(program.state(), QProcess::Running);

    expectEndsSoonAfterTermination(program);
    EXPECT_EQ(apptest::packageFiles(small), smallBefore);
    EXPECT_EQ(apptest::packageFiles(large), largeBefore);
    EXPECT_FALSE(QFile::exists(SingleInstance::socketPath())) << "the second-start socket goes with the program";
}

LargeInput pdfOfLongParagraph()
{
    return {"a PDF of one long paragraph", largeinputs::longParagraph(1024 * 1024), {}};
}

LargeInput pdfOfManyHeadings()
{
    PaperSettings settings;
    // The book style's running heads name the chapter of every page.
    settings.pdfStyle = PDFStyle::book;
    settings.showsRunningHead = true;
    return {"a PDF of many headings", largeinputs::manyHeadings(25'000), settings};
}

// Fewer rows than the table opened above: drawing these takes seconds already,
// and the window would take most of the test's time to open a larger one.
LargeInput pdfOfLargeTable()
{
    return {"a PDF of a large table", largeinputs::largeTable(500, 50), {}};
}

class LongExportTerminationTest : public ::testing::TestWithParam<LargeInput (*)()> { };

// The export's pages are drawn on a worker that the program's end does not
// wait for: the signal comes while Export waits for them, and the program
// ends as at any other time, keeping nothing and writing no export, neither
// whole nor in part.
TEST_P(LongExportTerminationTest, EndsWithinTwoSecondsOfTheSignalAndWritesNoExport)
{
    const LargeInput input = GetParam()();
    SCOPED_TRACE(input.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeTitledPaper(dir, input);
    const QMap<QString, QByteArray> before = apptest::packageFiles(path);
    const QString target = dir.filePath(u"Large.pdf"_s);

    QProcess program;
    startProgram(program, {target, path}, QStringLiteral(LUMIVARKA_EXPORT_DRIVER));
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(apptest::spinUntil([&] { return program.canReadLine() || program.state() != QProcess::Running; }))
        << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.readLine(), "export under way\n") << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running);

    expectEndsSoonAfterTermination(program);
    EXPECT_EQ(apptest::packageFiles(path), before) << "an unchanged paper is not written";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{u"Large.lumivarka"_s})
        << "nothing of the export is left beside the paper";
}

INSTANTIATE_TEST_SUITE_P(Exports, LongExportTerminationTest,
    ::testing::Values(&pdfOfLongParagraph, &pdfOfManyHeadings, &pdfOfLargeTable),
    [](const ::testing::TestParamInfo<LargeInput (*)()>& param) {
        return std::string(param.index == 0 ? "PdfOfLongParagraph"
                : param.index == 1          ? "PdfOfManyHeadings"
                                            : "PdfOfLargeTable");
    });

} // namespace
} // namespace lumivarka
