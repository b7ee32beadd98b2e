// From a cell's Run to its result shown, in a paper's real window with the
// native workers or the web engine: the run request, the trust check, the
// queue, the engine's run, the events on the cell, the value capture and the
// view told. For `1+1` and for a cell that draws one plot, per language and
// engine; the first run of a window (which starts the worker or loads the
// engine, and prepares its environment) is reported apart as first_run_ms.
// Run by hand under a private HOME: the paper is recorded as made here, and
// the engine chosen, in the user's preferences.

#include "BenchApplication.h"
#include "BenchPapers.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/RunQueue.h"
#include "compute/ComputeRuntimePreference.h"
#include "document/PaperDocument.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "platform/PreferencesStore.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "testing/Waiting.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

enum class CellKind { onePlusOne, onePlot };

QString cellSource(ComputeLanguage language, CellKind kind)
{
    if (kind == CellKind::onePlusOne)
        return u"1+1"_s;
    if (language == ComputeLanguage::python)
        return u"import matplotlib\nmatplotlib.use(\"Agg\")\nimport matplotlib.pyplot as plt\nplt.plot([1, 3, 2])\n"_s;
    return u"plot(c(1, 3, 2))"_s;
}

void BM_CellRunToResultShown(benchmark::State& state)
{
    bench::benchApplication();
    const auto language = ComputeLanguage(state.range(0));
    const auto kind = CellKind(state.range(1));
    const bool web = state.range(2) != 0;
    PreferencesStore& standard = PreferencesStore::standard();
    const std::optional<QString> chosenEngine = standard.stringValue(computeRuntimePreferenceKey);
    standard.setString(
        computeRuntimePreferenceKey, rawValue(web ? ComputeRuntimePreference::web : ComputeRuntimePreference::native));
    // The user's own choice comes back when the case ends.
    struct RestoreEngine {
        PreferencesStore& store;
        std::optional<QString> value;
        ~RestoreEngine()
        {
            if (value)
                store.setString(computeRuntimePreferenceKey, *value);
            else
                store.remove(computeRuntimePreferenceKey);
        }
    } restoreEngine{standard, chosenEngine};
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Run.lumivarka"_s);
    PaperSettings settings;
    settings.id = QUuid::createUuid();
    const QString fence = language == ComputeLanguage::python ? u"python"_s : u"r"_s;
    if (!bench::writePaper(path, u"```"_s + fence + u"\n"_s + cellSource(language, kind) + u"\n```\n"_s, settings,
            bench::CodeTrust::madeHere)) {
        state.SkipWithError("the paper could not be written");
        return;
    }
    bench::BenchController controller(folder);
    const QList<DocumentWindow*> windows = controller->open({path});
    if (windows.size() != 1) {
        state.SkipWithError("the paper did not open");
        return;
    }
    MarkdownTextView* editor = windows[0]->editorView()->editor();
    auto* handlers = editor->findChild<CodeBlockHandlers*>();
    std::shared_ptr<CodeBlockTextAttachment> cell;
    forEachAttachment(*editor->textView()->document(), [&](int, const auto&, const auto&, const auto& attachment) {
        if (auto code = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment))
            cell = code;
    });
    if (handlers == nullptr || cell == nullptr) {
        state.SkipWithError("no code cell");
        return;
    }
    bool ended = false;
    QObject::connect(&handlers->runs(), &RunQueue::runEnded, [&] { ended = true; });
    const auto runOnce = [&] {
        ended = false;
        handlers->runCell(cell, CellRunRequest::toggle);
        testing::spinUntil([&] { return ended; });
        editor->textView()->viewport()->repaint();
    };
    // The first run starts the worker (and prepares the paper's environment).
    QElapsedTimer first;
    first.start();
    runOnce();
    state.counters["first_run_ms"] = double(first.elapsed());
    for (auto _ : state) {
        runOnce();
        if (cell->errorText) {
            state.SkipWithError(cell->errorText->toStdString().c_str());
            break;
        }
    }
    delete windows[0];
    QCoreApplication::processEvents();
}

void runCases(benchmark::internal::Benchmark* benchmark)
{
    for (const bool web : {false, true})
        for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r})
            for (const CellKind kind : {CellKind::onePlusOne, CellKind::onePlot})
                benchmark->Args({int(language), int(kind), int(web)});
    benchmark->ArgNames({"language", "plot", "web"});
}

} // namespace

BENCHMARK(BM_CellRunToResultShown)->Apply(runCases)->Unit(benchmark::kMillisecond)->Iterations(5);
