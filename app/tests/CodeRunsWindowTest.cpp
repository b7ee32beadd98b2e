// Code cells run in a paper's real window with the native Python and R
// workers: output and plots on the cell, values captured into the pills,
// tables from data frames, one run at a time per language, interrupts, two
// windows on one paper, and the trust prompt of a paper that came from
// elsewhere.

#include "WritingWindow.h"
#include "codecells/CellRunCache.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/CodeTrustGate.h"
#include "codecells/RunQueue.h"
#include "compute/CodeTrustOrigin.h"
#include "compute/figures/HostFigureWorkspace.h"
#include "editor/CodeCaptureProvider.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperCompute.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/TableCapture.h"
#include "model/SourceHash.h"
#include "platform/PreferencesStore.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"
#include "runtime/NativeProcessTransport.h"
#include "testing/Waiting.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lumivarka::apptest {
namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

bool hasInterpreter(const QString& name)
{
    // Giving a path list makes Qt look only in that directory, so an interpreter found elsewhere
    // through PATH does not count and the test is skipped.
    return !QStandardPaths::findExecutable(name, {u"/usr/bin"_s}).isEmpty();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which imageWidth turns into 0, so the width
    // check fails instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CodeRunsWindowTest : public WritingWindowTest {
protected:
    void TearDown() override
    {
        WritingWindowTest::TearDown();
        // The closed windows' workers are stopped with a grace period before
        // they are killed; the test ends once they have, so that nothing of a
        // worker outlives it.
        lumivarka::testing::spinUntilChildProcessesEnd(
            NativeProcessTransport::defaultStopGrace + std::chrono::milliseconds(500));
    }

    // Collects the code cells of the given window, or of the fixture's own window when none is
    // given. The list holds shared pointers, so a cell stays alive for the test even after its
    // character is deleted from the text.
    QList<Cell> cells(DocumentWindow* in = nullptr) const
    {
        QList<Cell> found;
        const QTextDocument& text = *(in ? in : window.data())->editorView()->editor()->textView()->document();
        forEachAttachment(text, [&](int, const QTextCharFormat&, const QTextBlockFormat&, const auto& attachment) {
            // Attachments of other kinds fail the cast and are passed over. A cell met more than
            // once is listed once, by pointer identity and not by equal source.
            if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
                cell && !found.contains(cell))
                found.append(cell);
        });
        return found;
    }

    CodeBlockHandlers* handlers(DocumentWindow* in = nullptr) const
    {
        return (in ? in : window.data())->editorView()->editor()->findChild<CodeBlockHandlers*>();
    }

    // A run request of the cell, as its window's editor takes it.
    void requestRun(const Cell& cell, DocumentWindow* in = nullptr) const
    {
        // Goes through the provider registry, as the editor does, so the handler's registration is
        // tested along with the run.
        CodeRunProvider* runs
            = (in ? in : window.data())->editorView()->controller()->providers().get<CodeRunProvider>();
        // A failed assertion here leaves only this helper; the calling test records the failure
        // and goes on.
        ASSERT_NE(runs, nullptr);
        // The same request means different things by state: it starts an idle cell, interrupts a
        // running one and withdraws a waiting one. The queue tests depend on this.
        runs->runCell(cell, CellRunRequest::toggle);
    }

    // A click on the ▶ of the view that shows the cell in its window.
    static void clickRun(DocumentWindow* in, const Cell& cell)
    {
        for (CodeBlockContainerView* view : in->findChildren<CodeBlockContainerView*>()) {
            // Matching on the attachment picks the view of exactly this cell, and a hidden view
            // could not take the click.
            if (view->attachment() == cell && view->isVisible()) {
                ASSERT_TRUE(view->runButton()->isEnabled());
                QTest::mouseClick(view->runButton(), Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no view shows the cell";
    }

    // Also true for a cell that was never requested, so it does not prove that a run took place.
    // Waits that need that proof also look at the output, the pills or lastRunSource.
    static bool settled(const Cell& cell) { return !cell->isRunning && !cell->isQueued; }

    // The labels of the value pills of the shown text, in text order.
    QStringList pillLabels() const
    {
        QStringList labels;
        const QTextDocument& text = *shownDocument();
        forEachAttachment(
            text, [&](int, const QTextCharFormat& format, const QTextBlockFormat&, const auto& attachment) {
                // Other chips share the attachment class; only those whose format carries a value
                // expression are pills.
                const auto chip = std::dynamic_pointer_cast<InlineChipAttachment>(attachment);
                if (chip && stringAttribute(format, TextAttribute::paperValueExpression).has_value())
                    labels.append(chip->label);
            });
        return labels;
    }

    // The cache as it stands at the call, so it has to be fetched again after a run to see what
    // that run stored.
    ComputeCache cache() const
    {
        return window->editorView()->editor()->coordinator()->compute().computeCacheBinding().get();
    }

    // Data that does not decode gives a null image, whose width is 0.
    static int imageWidth(const QByteArray& png) { return QImage::fromData(png, "PNG").width(); }
};

TEST_F(CodeRunsWindowTest, APythonCellShowsItsOutputAndPlotAndFillsItsPills)
{
    if (!hasInterpreter(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // The three pills are a value the cell defines, an expression with a syntax error and a name
    // that is never defined, so one run shows both success and failure. The Agg backend draws
    // without a display and is chosen before pyplot is imported.
    ASSERT_NE(
        openOwnPaper(u"The mean is `{python} m`, broken `{python} m)`, other `{python} z`.\n\n"
                     u"```python\nimport matplotlib\nmatplotlib.use(\"Agg\")\nimport matplotlib.pyplot as plt\n"
                     u"data = [1, 2, 3, 4]\nm = sum(data) / len(data)\nprint(\"mean\", m)\nplt.hist(data)\n```\n"_s),
        nullptr);
    ASSERT_NE(handlers(), nullptr);
    const QList<Cell> all = cells();
    ASSERT_EQ(all.size(), 1);
    // A reference into the list above, which therefore has to outlive it.
    const Cell& cell = all.front();
    // Until a value is captured a pill shows its own expression.
    EXPECT_EQ(pillLabels(), (QStringList{u"m"_s, u"m)"_s, u"z"_s})) << "nothing captured yet";

    requestRun(cell);
    // Waits for the pill as well as the run, since the label is what proves the capture: (1 + 2 +
    // 3 + 4) / 4 gives 2.5.
    ASSERT_TRUE(spinUntil([&] { return settled(cell) && pillLabels().front() == u"2.5"_s; }))
        << cell->outputText.toStdString() << " / " << cell->errorText.value_or(u"-"_s).toStdString();
    EXPECT_FALSE(cell->errorText.has_value()) << cell->errorText->toStdString();
    EXPECT_TRUE(cell->outputText.contains(u"mean 2.5"_s)) << cell->outputText.toStdString();
    ASSERT_EQ(cell->outputImageData.size(), 1);
    EXPECT_TRUE(cell->outputImageData.front().startsWith("\x89PNG"));
    // The source that ran is recorded, which is how later tests tell a finished run from none.
    EXPECT_EQ(cell->lastRunSource, cell->source);

    const ComputeCache stored = cache();
    EXPECT_EQ(stored.cachedValue(ComputeLanguage::python, u"m"_s), u"2.5"_s);
    EXPECT_EQ(stored.cachedValue(ComputeLanguage::python, u"m)"_s), std::nullopt) << "the broken pill fails alone";
    EXPECT_TRUE(stored.sourceHashes.contains(ComputeCache::valueKey(ComputeLanguage::python, u"m"_s)));
    EXPECT_EQ(stored.outputImages.size(), 1) << "the plot is kept with the paper";
    // The two failing pills keep their expressions as labels, while the good one shows its value.
    EXPECT_EQ(pillLabels(), (QStringList{u"2.5"_s, u"m)"_s, u"z"_s}));
    // The default figure is 6.4 inches wide at 100 dpi, which makes 640 pixels.
    EXPECT_EQ(imageWidth(cell->outputImageData.front()), 640) << "matplotlib's own size: no figure context";
    // value(0) gives an empty optional for an empty list too, so the check holds whether or not an
    // entry was added for the plot.
    EXPECT_FALSE(cell->outputHostFigures.value(0).has_value());
}

// A cell that draws with the figure library gets the paper's figure context at
// every run: its figure comes out one column of the paper's PDF design wide
// at 144 dpi, as the design is at that run, with the files in the paper's
// figure workspace.
TEST_F(CodeRunsWindowTest, AFigureIsDrawnAtTheSizeOfThePapersDesign)
{
    if (!hasInterpreter(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // The library is named only in a Python comment and nothing but matplotlib is imported, yet a
    // figure context is expected. The cell of the test before has no such line and expects none.
    DocumentWindow* opened
        = openOwnPaper(u"```python\n# laid out by fennik's figure context\nimport matplotlib\nmatplotlib.use(\"Agg\")\n"
                       u"import matplotlib.pyplot as plt\nplt.plot([1, 2, 3])\n```\n"_s);
    ASSERT_NE(opened, nullptr);
    const Cell cell = cells().value(0);
    ASSERT_NE(cell, nullptr);
    // The workspace folder depends on the paper's id and the language, so it is the same for both
    // designs below.
    const QString figureFolder = HostFigureWorkspace(HostFigureWorkspace::standardRoot())
                                     .languageDirectory(opened->document()->settings().id, ComputeLanguage::python);

    struct Row {
        PDFStyle design;
        double widthMM;
    };
    // Both designs run in one window with one cell, so the second row also shows that a changed
    // design reaches the next run. At 144 dpi, 155.2 mm / 25.4 * 144 is about 879.9 pixels and
    // 75.7 mm is about 429.2.
    for (const Row& row : {Row{PDFStyle::manuscript, 155.2}, Row{PDFStyle::journal, 75.7}}) {
        SCOPED_TRACE(rawValue(row.design).toStdString());
        PaperSettings settings = opened->document()->settings();
        settings.pdfStyle = row.design;
        opened->document()->setSettings(settings);
        // Cleared so that the wait below sees this run finish; the value left by the first row
        // would otherwise end it too early.
        cell->lastRunSource.reset();
        requestRun(cell);
        ASSERT_TRUE(spinUntil([&] { return settled(cell) && cell->lastRunSource.has_value(); }))
            << cell->errorText.value_or(u"-"_s).toStdString();
        ASSERT_FALSE(cell->errorText.has_value()) << cell->errorText->toStdString();
        ASSERT_EQ(cell->outputImageData.size(), 1);
        ASSERT_EQ(cell->outputHostFigures.size(), 1);
        // The list can have an entry for an image that was not drawn in the context, so the entry
        // itself must be checked before it is dereferenced.
        ASSERT_TRUE(cell->outputHostFigures.front().has_value()) << "the worker drew no figure in the context";
        const HostFigure& figure = *cell->outputHostFigures.front();
        EXPECT_DOUBLE_EQ(figure.widthMM, row.widthMM);
        // An image has a whole number of pixels, so the computed width is met only to within one.
        EXPECT_NEAR(imageWidth(cell->outputImageData.front()), row.widthMM / 25.4 * 144, 1.0);
        ASSERT_TRUE(figure.files.contains(u"png"_s));
        // The added slash keeps a sibling folder whose name merely begins the same way from
        // matching.
        EXPECT_TRUE(figure.files.value(u"png"_s).startsWith(figureFolder + u'/'))
            << figure.files.value(u"png"_s).toStdString();
        // The file on disk must have the same width as the image shown on the cell, not just
        // exist.
        EXPECT_NEAR(imageWidth(readFile(figure.files.value(u"png"_s))), row.widthMM / 25.4 * 144, 1.0);

        QStringList contexts;
        // Only the folder itself is searched, not its subfolders.
        for (QDirIterator it(figureFolder, {u"context-*.json"_s}, QDir::Files); it.hasNext();)
            contexts.append(it.next());
        // In the second row this also shows that the context of the first run did not stay beside
        // the new one, so the width read below belongs to this design.
        ASSERT_EQ(contexts.size(), 1) << "one context, written afresh for the run";
        const QJsonObject context = QJsonDocument::fromJson(readFile(contexts.front())).object();
        EXPECT_EQ(context.value(u"width_mm"_s).toDouble(), row.widthMM);
        EXPECT_EQ(context.value(u"dpi"_s).toInt(), 144);
        EXPECT_EQ(context.value(u"output"_s).toString(), u"screen"_s);
    }
}

// Reading the text anew makes its cells anew; the plots the paper keeps go
// back onto them, as when the window opened.
TEST_F(CodeRunsWindowTest, CachedPlotsComeBackAfterARevert)
{
    const QString source = u"x = 1"_s;
    // A small picture made in memory stands for a stored plot, so this test runs no code and needs
    // no interpreter.
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    PaperSettings settings;
    // Plots are stored under the hash of the normalized source, not under a cell's identity, so a
    // cell made anew with the same source finds them again.
    settings.computeCache.outputImages.insert(normalizedSourceHash(source), {png});
    ASSERT_NE(openPaper(u"Before.\n\n```python\n"_s + source + u"\n```\n\nAfter.\n"_s, settings), nullptr);
    const Cell opened = cells().value(0);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->outputImageData, QList<QByteArray>{png}) << "restored when the window opened";

    // The cell is deleted, then the paper is reverted to how it was opened.
    const int at = int(shownText().indexOf(chipCharacter));
    ASSERT_GE(at, 0);
    // Replacing the one object character with an empty string removes the whole cell from the
    // text.
    ASSERT_TRUE(window->editorView()->editor()->coordinator()->replaceProgrammatically(at, 1, QString()));
    ASSERT_TRUE(cells().isEmpty());
    ASSERT_TRUE(controller->revertNow(window));
    // The cell is looked up afresh on every turn, because the text is read anew and an old pointer
    // would never show the change.
    ASSERT_TRUE(spinUntil([&] { return cells().size() == 1; }));
    const Cell reverted = cells().front();
    // The test still holds the old cell, so its address cannot have been reused and different
    // pointers mean a different object.
    EXPECT_NE(reverted, opened) << "the revert made the cell anew";
    EXPECT_EQ(reverted->outputImageData, QList<QByteArray>{png});
    // A restored cell counts as having run with its present source, although nothing ran in this
    // window.
    EXPECT_EQ(reverted->lastRunSource, reverted->source);
}

TEST_F(CodeRunsWindowTest, AnRCellShowsItsOutputAndPlotAndFillsItsPill)
{
    if (!hasInterpreter(u"Rscript"_s))
        GTEST_SKIP() << "Rscript is not installed";
    // The mean of 1 to 4 is 2.5, which R prints as "[1] 2.5".
    ASSERT_NE(openOwnPaper(u"Mean `{r} mx`.\n\n```r\nx <- c(1, 2, 3, 4)\nmx <- mean(x)\nprint(mx)\nhist(x)\n```\n"_s),
        nullptr);
    const Cell cell = cells().value(0);
    ASSERT_NE(cell, nullptr);
    requestRun(cell);
    // Compares the whole list, so an additional pill would fail the test as well as a wrong value.
    ASSERT_TRUE(spinUntil([&] { return settled(cell) && pillLabels() == QStringList{u"2.5"_s}; }))
        << cell->outputText.toStdString() << " / " << cell->errorText.value_or(u"-"_s).toStdString();
    EXPECT_TRUE(cell->outputText.contains(u"[1] 2.5"_s)) << cell->outputText.toStdString();
    EXPECT_EQ(cell->outputImageData.size(), 1);
}

TEST_F(CodeRunsWindowTest, ATableComesFromADataFrameInTheKernel)
{
    if (!hasInterpreter(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // Without pandas the cell falls back to a plain dictionary with the same columns, so the test
    // does not depend on that package. The variable df stays in the worker for the capture that
    // follows.
    ASSERT_NE(
        openOwnPaper(
            u"```python\ntry:\n    import pandas\n    df = pandas.DataFrame({\"a\": [1, 2], \"b\": [\"x\", None]})\n"
            u"except ImportError:\n    df = {\"a\": [1, 2], \"b\": [\"x\", None]}\n```\n"_s),
        nullptr);
    const Cell cell = cells().value(0);
    requestRun(cell);
    ASSERT_TRUE(spinUntil([&] { return settled(cell); }));
    ASSERT_FALSE(cell->errorText.has_value()) << cell->errorText->toStdString();

    auto* capture = editor()->providers().get<CodeCaptureProvider>();
    ASSERT_NE(capture, nullptr);
    std::optional<CodeCaptureResult> result;
    // The snippet runs in the same Python worker as the cell. Its result comes through the
    // callback, so the optional stays empty until the capture has ended, even when it ended with
    // an error.
    capture->runCapture(*tableCaptureSnippet(u"df", ComputeLanguage::python), ComputeLanguage::python,
        [&](const CodeCaptureResult& done) { result = done; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->errorMessage.has_value()) << result->errorMessage->toStdString();
    const std::optional<PaperTable> table = parseCapturedTable(result->standardOutput);
    ASSERT_TRUE(table.has_value()) << result->standardOutput.toStdString();
    // One header row and two data rows; the numbers arrive as text.
    ASSERT_EQ(table->rows.size(), 3);
    EXPECT_EQ(table->rows[0], (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(table->rows[1], (QStringList{u"1"_s, u"x"_s}));
    // Only the first column is checked in this row. What the None in the second column turns into
    // is left open.
    EXPECT_EQ(table->rows[2].value(0), u"2"_s);
}

TEST_F(CodeRunsWindowTest, OneRunAtATimePerLanguageAndInterrupts)
{
    if (!hasInterpreter(u"python3"_s) || !hasInterpreter(u"Rscript"_s))
        GTEST_SKIP() << "python3 or Rscript is not installed";
    // The endless loop keeps Python busy until it is interrupted. Its first line is flushed so
    // that the output shows up while the cell is still running.
    ASSERT_NE(openOwnPaper(
                  u"```python\nimport time\nprint(\"started\", flush=True)\nwhile True:\n    time.sleep(0.05)\n```\n\n"
                  u"```python\nprint(\"second\")\n```\n\n```r\ncat(\"from R\")\n```\n"_s),
        nullptr);
    const QList<Cell> all = cells();
    ASSERT_EQ(all.size(), 3);
    const Cell& endless = all[0];
    const Cell& second = all[1];
    const Cell& inR = all[2];
    QList<Cell> ended;
    // Records the order in which the runs end, across both languages, for the comparison at the
    // end.
    QObject::connect(&handlers()->runs(), &RunQueue::runEnded, [&](const Cell& cell, bool) { ended.append(cell); });

    requestRun(endless);
    // Waits until the code has really begun, so that the later interrupt meets the loop and not a
    // worker that is still starting.
    ASSERT_TRUE(spinUntil([&] { return endless->outputText.contains(u"started"_s); }))
        << endless->errorText.value_or(u"-"_s).toStdString();
    requestRun(second);
    EXPECT_TRUE(second->isQueued) << "Python is busy";
    EXPECT_FALSE(second->isRunning);
    requestRun(inR);
    EXPECT_TRUE(inR->isRunning) << "R runs beside Python";
    ASSERT_TRUE(spinUntil([&] { return settled(inR); }));
    EXPECT_TRUE(inR->outputText.contains(u"from R"_s));
    // The end of the R run must neither stop the Python cell nor let the waiting one start.
    EXPECT_TRUE(endless->isRunning);
    EXPECT_TRUE(second->isQueued);

    // A request on the running cell interrupts it; the waiting one follows.
    requestRun(endless);
    // No further request is made for the second cell: the end of the interrupted run is what
    // starts it.
    ASSERT_TRUE(spinUntil([&] { return settled(endless) && settled(second); }));
    EXPECT_TRUE(endless->errorText.has_value()) << "an interrupted run ends with its error";
    EXPECT_TRUE(second->outputText.contains(u"second"_s)) << second->errorText.value_or(u"-"_s).toStdString();
    // R ended while Python was still looping, then the loop was interrupted, and only then could
    // the waiting cell run.
    EXPECT_EQ(ended, (QList<Cell>{inR, endless, second}));
}

TEST_F(CodeRunsWindowTest, AWaitingCellIsWithdrawnByASecondRequest)
{
    if (!hasInterpreter(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // The sleep of one second keeps the first cell running while the other two queue up and one of
    // them is withdrawn.
    ASSERT_NE(openOwnPaper(
                  u"```python\nimport time\ntime.sleep(1)\n```\n\n```python\nw = 1\n```\n\n```python\nv = 2\n```\n"_s),
        nullptr);
    const QList<Cell> all = cells();
    // The first request starts its cell at once and the other two wait behind it, in text order.
    for (const Cell& cell : all)
        requestRun(cell);
    EXPECT_TRUE(all[0]->isRunning);
    EXPECT_TRUE(all[1]->isQueued && all[2]->isQueued);
    requestRun(all[1]);
    // The withdrawal takes effect at once, without waiting for the running cell.
    EXPECT_FALSE(all[1]->isQueued);
    ASSERT_TRUE(spinUntil([&] { return settled(all[0]) && settled(all[2]); }));
    EXPECT_FALSE(all[1]->lastRunSource.has_value()) << "the withdrawn cell never ran";
    // Taking out the middle cell must not break the queue: the one behind it still runs.
    EXPECT_EQ(all[2]->lastRunSource, all[2]->source);
}

TEST_F(CodeRunsWindowTest, TwoWindowsOnOnePaperEachRunOnlyTheirOwnCells)
{
    if (!hasInterpreter(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // The printed process id gives the run some output, so that an empty output on the other
    // window's cell means something.
    ASSERT_NE(openOwnPaper(u"```python\nimport os\nprint(os.getpid())\n```\n"_s), nullptr);
    QPointer<DocumentWindow> first = window;
    // A copy of the package is the same paper (same id) in another window.
    const QString copy = dir.filePath(u"Copy.lumivarka"_s);
    // A paper is a folder, so it takes a recursive copy.
    ASSERT_TRUE(QProcess::execute(u"cp"_s, {u"-R"_s, path, copy}) == 0);
    DocumentWindow* second = controller->open({copy}).value(0);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first.data());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    const Cell mine = cells(first).value(0);
    const Cell theirs = cells(second).value(0);
    // Each window has built its own cell object from the same source, so state set on one cannot
    // show on the other by sharing.
    ASSERT_TRUE(mine && theirs && mine != theirs);

    // Clicks the real button instead of calling the provider, so the request travels from the
    // view, and only the handler of that window may take it.
    clickRun(first, mine);
    EXPECT_TRUE(mine->isRunning);
    EXPECT_FALSE(theirs->isRunning || theirs->isQueued) << "the other window's editor leaves it alone";
    EXPECT_TRUE(handlers(first)->runs().isRunning(ComputeLanguage::python));
    // The same language is busy in one window and idle in the other, so each window has a run
    // queue of its own.
    EXPECT_FALSE(handlers(second)->runs().isBusy());
    ASSERT_TRUE(spinUntil([&] { return settled(mine); }));
    EXPECT_FALSE(mine->errorText.has_value()) << mine->errorText->toStdString();
    EXPECT_TRUE(theirs->outputText.isEmpty());
}

TEST_F(CodeRunsWindowTest, APaperFromElsewhereAsksOnceAndDecliningRunsNothing)
{
    if (!hasInterpreter(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // Not recorded as made here: it came from somewhere else.
    ASSERT_NE(
        openPaper(u"# Received\n\n```python\nprint(\"one\")\n```\n\n```python\nprint(\"two\")\n```\n"_s), nullptr);
    const QList<Cell> all = cells();
    ASSERT_EQ(all.size(), 2);
    // Searches afresh at each call, because prompts come and go during the test.
    const auto trustPrompts = [&] { return window->findChildren<QMessageBox*>(u"codeTrustPrompt"_s); };

    requestRun(all[0]);
    // The first request returns with its prompt still open, which lets the second one arrive while
    // the answer is pending.
    requestRun(all[1]);
    ASSERT_EQ(trustPrompts().size(), 1) << "one prompt for both requests";
    QMessageBox* prompt = trustPrompts().front();
    // The paper as its window names it.
    EXPECT_EQ(prompt->text(), CodeTrustGate::promptMessage(window->windowTitle().remove(u"[*]"_s)));
    EXPECT_FALSE(prompt->text().contains(u"Untitled"_s)) << prompt->text().toStdString();
    EXPECT_TRUE(prompt->informativeText().startsWith(u"This paper came from the internet"_s));
    // Cancel is the default, so pressing Return without reading declines.
    EXPECT_EQ(prompt->defaultButton()->text(), u"Cancel"_s);
    prompt->defaultButton()->click();
    spinUntil([&] { return trustPrompts().isEmpty(); });
    EXPECT_TRUE(settled(all[0]) && settled(all[1]));
    EXPECT_TRUE(all[0]->outputText.isEmpty() && all[1]->outputText.isEmpty()) << "declined: nothing ran";
    for (const Cell& cell : all) {
        // Both requests waited on the one prompt, so its answer has to reach both cells.
        ASSERT_TRUE(cell->errorText.has_value()) << "the cell says it did not run";
        EXPECT_TRUE(cell->errorText->startsWith(u"Not run: you chose Cancel"_s)) << cell->errorText->toStdString();
    }

    requestRun(all[1]);
    // Asked in the reverse of the text order this time, so the second cell comes first and the
    // first cell's output is the later one to appear.
    requestRun(all[0]);
    ASSERT_EQ(trustPrompts().size(), 1) << "a declined paper asks again";
    for (QAbstractButton* button : trustPrompts().front()->buttons())
        if (button->text() == u"Run Code"_s)
            button->click();
    // Both cells may still count as settled right after the click, before anything starts. The
    // output condition keeps the wait going until the run has happened.
    ASSERT_TRUE(spinUntil([&] { return settled(all[0]) && settled(all[1]) && !all[0]->outputText.isEmpty(); }));
    EXPECT_TRUE(all[1]->outputText.contains(u"two"_s));
    EXPECT_TRUE(all[0]->outputText.contains(u"one"_s));
    EXPECT_FALSE(all[0]->errorText.has_value()) << "a run clears the note";

    requestRun(all[0]);
    // The check comes straight after the request, when a prompt would already be open as it was
    // above.
    EXPECT_TRUE(trustPrompts().isEmpty()) << "allowed once for this origin";
    ASSERT_TRUE(spinUntil([&] { return settled(all[0]); }));

    // Another package with the same id, found elsewhere, is another arrival:
    // the id alone allows nothing.
    const QString copy = dir.filePath(u"Elsewhere.lumivarka"_s);
    // Copied after the permission was given, so whatever the package itself holds goes along and
    // only its place differs.
    ASSERT_TRUE(QProcess::execute(u"cp"_s, {u"-R"_s, path, copy}) == 0);
    QPointer<DocumentWindow> second = controller->open({copy}).value(0);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    const Cell theirs = cells(second).value(0);
    ASSERT_NE(theirs, nullptr);
    requestRun(theirs, second);
    // Looked up in the second window, since a prompt belongs to the window whose cell was asked to
    // run.
    const QList<QMessageBox*> asked = second->findChildren<QMessageBox*>(u"codeTrustPrompt"_s);
    ASSERT_EQ(asked.size(), 1) << "the copy elsewhere asks";
    asked.front()->defaultButton()->click();
    spinUntil([&] { return second->findChildren<QMessageBox*>(u"codeTrustPrompt"_s).isEmpty(); });
    // Declining here leaves the copy's cell without output, although the same code was allowed in
    // the first window.
    EXPECT_TRUE(theirs->outputText.isEmpty());
}

} // namespace
} // namespace lumivarka::apptest
