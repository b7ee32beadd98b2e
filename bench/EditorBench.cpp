// The editor on a 50,000-word manuscript: one keystroke in the column text
// view (the edit, the editing road's bookkeeping, relayout and repaint), and
// the Markdown sync that writes the whole text back to the paper. The sync
// runs 0.35 s after the last key; it must cost well under a tenth of that.

#include "BenchApplication.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextDocument>

#include <memory>
#include <random>
#include <string>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

constexpr int editorWords = 50'000;

// Sections of a heading, prose paragraphs with citations, cross-references,
// emphasis and math, a list, a quote, a code cell and a figure. Seeded.
const QString& editorManuscript()
{
    static const QString generated = [] {
        std::mt19937 random(20'250'302);
        const char* vocabulary[] = {"growth", "the", "of", "light", "plants", "measured", "under", "regime", "and",
            "effect", "size", "we", "report", "a", "significant", "difference", "between", "groups", "model",
            "variance", "sample", "analysis", "results", "suggest", "that", "seedlings", "were", "grown"};
        std::string out;
        int words = 0;
        const auto sentence = [&](int length) {
            for (int i = 0; i < length; ++i) {
                if (i > 0)
                    out += ' ';
                out += vocabulary[random() % std::size(vocabulary)];
                ++words;
            }
        };
        int section = 0;
        while (words < editorWords) {
            ++section;
            out += "# Section " + std::to_string(section) + "\n\n";
            for (int p = 0; p < 6; ++p) {
                sentence(25);
                out += " [@key" + std::to_string(random() % 100) + "], *";
                sentence(2);
                out += "* and $x_" + std::to_string(random() % 9) + "$. ";
                sentence(30);
                out += " (see [#fig" + std::to_string(section) + "]).\n\n";
            }
            for (int i = 0; i < 3; ++i) {
                out += "- ";
                sentence(8);
                out += "\n";
            }
            out += "\n> ";
            sentence(20);
            out += "\n\n```python\nmean_height = df.height.mean()\n```\n\n";
            out += "<!-- lumivarka-id: fig" + std::to_string(section) + " -->\n![";
            sentence(5);
            out += "](media/plot.png)\n\n";
        }
        return QString::fromStdString(out);
    }();
    return generated;
}

struct OpenEditor {
    EditorController controller;
    std::shared_ptr<QString> manuscript = std::make_shared<QString>(editorManuscript());
    std::unique_ptr<MarkdownTextView> view;

    OpenEditor()
    {
        MarkdownTextViewInputs inputs;
        inputs.markdown = {[text = manuscript] { return *text; },
            [text = manuscript](const QString& value) { *text = value; }, [] { return true; }};
        inputs.media = Binding<QMap<QString, QByteArray>>::constant({});
        inputs.computeCache = Binding<ComputeCache>::constant({});
        inputs.documentID = QUuid::createUuid();
        view = std::make_unique<MarkdownTextView>(&controller, inputs);
        view->resize(1000, 900);
        view->show();
        QCoreApplication::processEvents();
    }
};

void countWords(benchmark::State& state)
{
    state.counters["words"] = editorWords;
    state.counters["characters"] = double(editorManuscript().size());
}

void BM_EditorKeystroke(benchmark::State& state)
{
    bench::benchApplication();
    OpenEditor editor;
    PaperColumnTextView* text = editor.view->textView();
    text->setFocus();
    text->setSelection({int(text->document()->characterCount() / 2), 0});
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
        QApplication::sendEvent(text, &press);
        // Relayout and repaint of what the key changed.
        QCoreApplication::processEvents();
        text->viewport()->repaint();
    }
    countWords(state);
}
BENCHMARK(BM_EditorKeystroke)->Unit(benchmark::kMillisecond);

void BM_EditorMarkdownSync(benchmark::State& state)
{
    bench::benchApplication();
    OpenEditor editor;
    MarkdownTextViewCoordinator* coordinator = editor.view->coordinator();
    for (auto _ : state) {
        coordinator->syncMarkdownNow();
        benchmark::DoNotOptimize(editor.manuscript->size());
    }
    countWords(state);
}
BENCHMARK(BM_EditorMarkdownSync)->Unit(benchmark::kMillisecond);

} // namespace
