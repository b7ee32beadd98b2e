// Inputs that once took time growing with the square of their size: a PDF of
// one long paragraph and of many headings, opening a paper with many
// citations, and a large table opened and exported. Each runs at several
// sizes; the time per unit (the `per_*` counters) should stay about the same
// from the smallest size to the largest.

#include "BenchApplication.h"
#include "LargeInputs.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "export/pdf/PDFExporter.h"
#include "platform/PreferencesStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

using namespace lumivarka;
using namespace Qt::StringLiterals;
using namespace lumivarka::largeinputs;

namespace {

PaperSettings titled()
{
    PaperSettings settings;
    settings.titlePage.title = u"A Large Paper"_s;
    settings.showsPageNumbers = true;
    return settings;
}

void renderPdf(
    benchmark::State& state, const QString& manuscript, const PaperSettings& settings, double units, const char* unit)
{
    bench::benchApplication();
    for (auto _ : state) {
        const auto pdf = pdf::PDFExporter::render(manuscript, settings, {});
        if (!pdf) {
            state.SkipWithError("the PDF was not drawn");
            return;
        }
        benchmark::DoNotOptimize(pdf->data());
    }
    state.counters[unit]
        = benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PdfLongParagraph(benchmark::State& state)
{
    const qsizetype bytes = state.range(0) * 1024;
    renderPdf(state, longParagraph(bytes), titled(), double(bytes) / 1024 / 1024, "per_MB");
}
BENCHMARK(BM_PdfLongParagraph)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(10240)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PdfManyHeadings(benchmark::State& state)
{
    PaperSettings settings = titled();
    // The book style's running heads name the chapter of every page.
    settings.pdfStyle = PDFStyle::book;
    settings.showsRunningHead = true;
    const int count = int(state.range(0));
    renderPdf(state, manyHeadings(count), settings, count / 1000.0, "per_1000");
}
BENCHMARK(BM_PdfManyHeadings)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PdfLargeTable(benchmark::State& state)
{
    const int rows = int(state.range(0));
    renderPdf(state, largeTable(rows, 50), titled(), rows / 1000.0, "per_1000_rows");
}
BENCHMARK(BM_PdfLargeTable)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening the paper in its window, as the program does, up to the paint of
// the whole text read in (a long one is read in steps from the event loop).
void openPaper(
    benchmark::State& state, const QString& manuscript, const PaperSettings& settings, double units, const char* unit)
{
    bench::benchApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Large.lumivarka"_s);
    if (!PaperDocument(manuscript, settings, FileMap{}, FileMap{}).save(path)) {
        state.SkipWithError("the paper could not be written");
        return;
    }
    PreferencesStore preferences(folder.filePath(u"preferences.ini"_s));
    DocumentController::Options options;
    options.preferences = &preferences;
    options.recoveryFolder = folder.filePath(u"recovery"_s);
    DocumentController controller(options);
    for (auto _ : state) {
        const QList<DocumentWindow*> windows = controller.open({path});
        if (windows.size() != 1) {
            state.SkipWithError("the paper did not open");
            return;
        }
        MarkdownTextView* editor = windows[0]->editorView()->editor();
        do
            QCoreApplication::processEvents();
        while (editor->loadProgress());
        editor->textView()->viewport()->repaint();
        state.PauseTiming();
        delete windows[0];
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters[unit]
        = benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OpenManyCitations(benchmark::State& state)
{
    const int count = int(state.range(0));
    PaperSettings settings = titled();
    settings.references = citedReferences(count);
    openPaper(state, manyCitations(count), settings, count / 1000.0, "per_1000");
}
BENCHMARK(BM_OpenManyCitations)->Arg(10'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A new paper's first save and its opening, by length: both should grow with the
// paper, no faster.
void BM_SaveNewPaper(benchmark::State& state)
{
    bench::benchApplication();
    const int words = int(state.range(0));
    const QString manuscript = proseWords(words);
    QTemporaryDir folder;
    int round = 0;
    for (auto _ : state) {
        const QString path = folder.filePath(u"Paper%1.lumivarka"_s.arg(++round));
        if (!PaperDocument(manuscript, titled(), FileMap{}, FileMap{}).save(path)) {
            state.SkipWithError("the paper could not be written");
            return;
        }
    }
    state.counters["per_10k_words"] = benchmark::Counter(
        words / 10'000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveNewPaper)->Arg(10'000)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_OpenLongPaper(benchmark::State& state)
{
    const int words = int(state.range(0));
    openPaper(state, proseWords(words), titled(), words / 10'000.0, "per_10k_words");
}
BENCHMARK(BM_OpenLongPaper)->Arg(10'000)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_OpenLargeTable(benchmark::State& state)
{
    const int rows = int(state.range(0));
    openPaper(state, largeTable(rows, 50), titled(), rows / 1000.0, "per_1000_rows");
}
BENCHMARK(BM_OpenLargeTable)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
