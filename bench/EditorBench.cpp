// The editor on manuscripts of 50,000 to 500,000 words: opening one (the
// Markdown read, the document set-up and the first paint), one keystroke in
// the column text view (the edit, the editing road's bookkeeping, relayout
// and repaint), and the Markdown sync that writes the text back to the paper.
// The sync runs 0.35 s after the last key; it must cost well under a tenth of
// that. Each benchmark's argument is the paper's size in words.

#include "BenchApplication.h"
#include "BenchPapers.h"
#include "BenchTiming.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperDocumentLayout.h"
#include "editor/PaperInputs.h"
#include "platform/PreferencesStore.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Sections of a heading, prose paragraphs with citations, cross-references,
// emphasis and math, a list, a quote, a code cell and a figure. Seeded.
const QString& editorManuscript(int editorWords)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(editorWords); found != made.end())
        return found->second;
    const QString generated = [editorWords] {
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
    return made.emplace(editorWords, generated).first->second;
}

struct OpenEditor {
    EditorController controller;
    std::shared_ptr<QString> manuscript;
    std::unique_ptr<MarkdownTextView> view;

    explicit OpenEditor(int words)
        : OpenEditor(editorManuscript(words))
    {
    }

    explicit OpenEditor(const QString& text)
        : manuscript(std::make_shared<QString>(text))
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
    state.counters["words"] = double(state.range(0));
    state.counters["characters"] = double(editorManuscript(int(state.range(0))).size());
}

// Writes the paper of the benchmark's length as a package at `path`, with a
// title of its own: a paper without one adopts its first heading as it
// opens, and loads its text a second time. False, the benchmark skipped,
// when it could not be written.
bool writeLongPaper(benchmark::State& state, const QString& path)
{
    PaperSettings settings;
    settings.titlePage.title = u"Growth under light"_s;
    if (bench::writePaper(path, editorManuscript(int(state.range(0))), settings))
        return true;
    state.SkipWithError("the paper could not be written");
    return false;
}

// From the Markdown to the first painted screen.
void BM_EditorOpen(benchmark::State& state)
{
    bench::benchApplication();
    editorManuscript(int(state.range(0)));
    for (auto _ : state) {
        OpenEditor editor(int(state.range(0)));
        editor.view->textView()->viewport()->repaint();
        state.PauseTiming();
        editor.view.reset();
        state.ResumeTiming();
    }
    countWords(state);
}
BENCHMARK(BM_EditorOpen)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
// A short paper, whose paragraph record is written as it opens.
BENCHMARK(BM_EditorOpen)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// From the Markdown to the whole paper laid out (what the event loop does
// in steps after the first paint, forced at once here).
void BM_EditorOpenFullLayout(benchmark::State& state)
{
    bench::benchApplication();
    editorManuscript(int(state.range(0)));
    for (auto _ : state) {
        OpenEditor editor(int(state.range(0)));
        editor.view->textView()->viewport()->repaint();
        finishLayout(*editor.view->textView()->document());
        state.PauseTiming();
        editor.view.reset();
        state.ResumeTiming();
    }
    countWords(state);
}
BENCHMARK(BM_EditorOpenFullLayout)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// From asking the program to open a paper package to its window's first
// painted screen of text: the package read, the window built around its
// editor and the first paint, as a writer opening the paper waits for it.
void BM_PaperOpen(benchmark::State& state)
{
    bench::benchApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Long.lumivarka"_s);
    if (!writeLongPaper(state, path))
        return;
    bench::BenchController controller(folder);
    for (auto _ : state) {
        const QList<DocumentWindow*> windows = controller->open({path});
        if (windows.size() != 1) {
            state.SkipWithError("the paper did not open");
            return;
        }
        QCoreApplication::processEvents();
        windows[0]->editorView()->editor()->textView()->viewport()->repaint();
        state.PauseTiming();
        delete windows[0];
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    countWords(state);
}
BENCHMARK(BM_PaperOpen)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// From asking the program to open a paper package until its whole text is
// in and laid out, as the event loop does it after the first paint: the
// text read in steps, then laid out in slices. block_layouts is how many
// times a paragraph was laid out per paragraph of the paper (1 when each
// was laid out once, at the column's final width); max_turn_ms the longest
// turn of the event loop meanwhile, what a key pressed then waits for, and
// max_later_turn_ms the longest but the first (which takes the work the
// window's opening queued along with the first step of the reading).
void BM_PaperOpenSettled(benchmark::State& state)
{
    bench::benchApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Long.lumivarka"_s);
    if (!writeLongPaper(state, path))
        return;
    bench::BenchController controller(folder);
    double filledMilliseconds = 0;
    double longestTurn = 0;
    double longestLaterTurn = 0;
    double layoutsPerBlock = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QList<DocumentWindow*> windows = controller->open({path});
        if (windows.size() != 1) {
            state.SkipWithError("the paper did not open");
            return;
        }
        MarkdownTextView* editor = windows[0]->editorView()->editor();
        QTextDocument* document = editor->textView()->document();
        const auto* layout = qobject_cast<PaperDocumentLayout*>(document->documentLayout());
        const auto loading = [editor] {
            return editor->coordinator()->inputs().isLoading() || editor->coordinator()->inputs().isLoadingInSteps();
        };
        bool filled = false;
        for (int turn = 0; clock.elapsed() < 600'000; ++turn) {
            const bench::Instant start = bench::Instant::now();
            QCoreApplication::processEvents();
            const double turnMilliseconds
                = std::chrono::duration<double, std::milli>(bench::Instant::now().wall - start.wall).count();
            longestTurn = std::max(longestTurn, turnMilliseconds);
            if (turn > 0)
                longestLaterTurn = std::max(longestLaterTurn, turnMilliseconds);
            if (!filled && !loading()) {
                filled = true;
                filledMilliseconds = double(clock.nsecsElapsed()) / 1e6;
            }
            if (filled && layoutProgress(*document) >= 1)
                break;
        }
        if (!filled || layoutProgress(*document) < 1) {
            state.SkipWithError("the text was not laid out");
            return;
        }
        if (layout != nullptr)
            layoutsPerBlock = double(layout->blockLayoutCount()) / document->blockCount();
        state.PauseTiming();
        delete windows[0];
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["filled_ms"] = filledMilliseconds;
    state.counters["max_turn_ms"] = longestTurn;
    state.counters["max_later_turn_ms"] = longestLaterTurn;
    state.counters["block_layouts"] = layoutsPerBlock;
    countWords(state);
}
BENCHMARK(BM_PaperOpenSettled)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same text in a bare QTextDocument at the column's width, laid out:
// the yardstick for the editor's open time and, run alone in its own
// process, for its memory per word.
void BM_BareDocumentOpen(benchmark::State& state)
{
    bench::benchApplication();
    const QString& text = editorManuscript(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        document.setTextWidth(PaperColumnTextView::defaultColumnWidth);
        document.setPlainText(text);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
    countWords(state);
}
BENCHMARK(BM_BareDocumentOpen)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// Where in the paper the caret types: its cost must not depend on it.
enum class CaretPlace { top, middle, end };

void keystrokePlaces(benchmark::internal::Benchmark* benchmark)
{
    for (const int words : {50'000, 100'000, 200'000, 500'000})
        for (const CaretPlace place : {CaretPlace::top, CaretPlace::middle, CaretPlace::end})
            benchmark->Args({words, int(place)});
}

// One typed letter in the second paragraph, the middle or the last
// paragraph of the paper, with the view scrolled to it. Just after opening
// Qt lays the rest of the paper out in steps between the keys; `laidOut`
// finishes that first, leaving only what every key costs. Keys sent back to
// back leave that layout no turn of its own (it waits a frame after each
// key); with a `pace` the event loop runs that long between the keys,
// untimed, as it does between a writer's keys, and the layout and the
// spelling go on meanwhile. max_ms is the slowest key's wall time,
// max_cpu_ms its main thread's time, which a loaded machine disturbs less.
void typeKeys(benchmark::State& state, bool laidOut, std::chrono::milliseconds pace = {})
{
    bench::benchApplication();
    OpenEditor editor(int(state.range(0)));
    PaperColumnTextView* text = editor.view->textView();
    text->setFocus();
    QTextDocument* document = text->document();
    const int length = document->characterCount() - 1;
    const auto place = CaretPlace(state.range(1));
    const QTextBlock block = document->findBlock(place == CaretPlace::top ? 20
            : place == CaretPlace::middle                                 ? length / 2
                                                                          : length - 1);
    text->setSelection({block.position() + std::max(block.length() / 2 - 1, 0), 0});
    text->ensureCursorVisible();
    QCoreApplication::processEvents();
    if (laidOut)
        finishLayout(*document);
    text->viewport()->repaint();
    double slowest = 0;
    double slowestCpu = 0;
    int keysWhileLayingOut = 0;
    for (auto _ : state) {
        if (pace.count() > 0) {
            state.PauseTiming();
            QEventLoop between;
            QTimer::singleShot(pace, &between, &QEventLoop::quit);
            between.exec();
            state.ResumeTiming();
        }
        if (layoutProgress(*document) < 1)
            ++keysWhileLayingOut;
        const bench::Instant start = bench::Instant::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
        QApplication::sendEvent(text, &press);
        // Relayout and repaint of what the key changed.
        QCoreApplication::processEvents();
        text->viewport()->repaint();
        const bench::Instant end = bench::Instant::now();
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(end.wall - start.wall).count());
        slowestCpu = std::max(slowestCpu, end.cpu - start.cpu);
    }
    state.counters["max_ms"] = slowest;
    state.counters["max_cpu_ms"] = slowestCpu;
    state.counters["keys_while_laying_out"] = keysWhileLayingOut;
    countWords(state);
    state.SetLabel(place == CaretPlace::top ? "top" : place == CaretPlace::middle ? "middle" : "end");
}

void BM_EditorKeystroke(benchmark::State& state)
{
    typeKeys(state, false);
}
BENCHMARK(BM_EditorKeystroke)->Apply(keystrokePlaces)->Unit(benchmark::kMillisecond);

void BM_EditorKeystrokeLaidOut(benchmark::State& state)
{
    typeKeys(state, true);
}
BENCHMARK(BM_EditorKeystrokeLaidOut)->Apply(keystrokePlaces)->Unit(benchmark::kMillisecond);

// A writer's keys, one every 50 ms, in a paper opened just before: many of
// them land while the paper is still being laid out, with the layout's and
// the spelling's slices running between them. Each is timed from the key to
// its paint. The third argument 1 is the anchor: the same keys on the paper
// laid out first.
void BM_EditorKeystrokePaced(benchmark::State& state)
{
    typeKeys(state, state.range(2) != 0, std::chrono::milliseconds{50});
}
BENCHMARK(BM_EditorKeystrokePaced)
    ->ArgsProduct({{200'000}, {int(CaretPlace::top), int(CaretPlace::middle)}, {0, 1}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void BM_EditorMarkdownSync(benchmark::State& state)
{
    bench::benchApplication();
    OpenEditor editor(int(state.range(0)));
    MarkdownTextViewCoordinator* coordinator = editor.view->coordinator();
    for (auto _ : state) {
        coordinator->syncMarkdownNow();
        benchmark::DoNotOptimize(editor.manuscript->size());
    }
    countWords(state);
}
BENCHMARK(BM_EditorMarkdownSync)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond);

// What a paragraph is made of: citations, formulas, or words alone.
enum class ParagraphFill { citations, formulas, plain };

// One paragraph of `pieces` inline formulas or citations, each followed by a
// word, between two short paragraphs. The formulas differ from each other, as
// a derivation's do. A plain paragraph has a one-letter word in each chip's
// place: in the editor (where a chip is one character) it is as long as the
// others.
// Split into `paragraphs` paragraphs of equal share, the last one ending in
// "end.".
QString filledParagraph(int pieces, ParagraphFill fill, int paragraphs = 1)
{
    QString text = u"# Derivation\n\nThe terms follow.\n\n"_s;
    const int perParagraph = std::max(1, pieces / std::max(1, paragraphs));
    for (int i = 0; i < pieces; ++i) {
        if (i > 0 && i % perParagraph == 0)
            text += u"\n\n"_s;
        switch (fill) {
        case ParagraphFill::citations:
            text += u"[@key"_s + QString::number(i % 400) + u']';
            break;
        case ParagraphFill::formulas:
            text += u"$x_{"_s + QString::number(i) + u"}$"_s;
            break;
        case ParagraphFill::plain:
            text += QChar(u'a' + i % 26);
            break;
        }
        text += i % 7 == 6 ? u", so "_s : u" and "_s;
    }
    return text + u"end.\n\nAfter the terms.\n"_s;
}

QString chipParagraph(int chips, bool formulas)
{
    return filledParagraph(chips, formulas ? ParagraphFill::formulas : ParagraphFill::citations);
}

// The bytes the process has allocated and not yet freed (under the address
// sanitizer, its allocator keeps the count).
double heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
#endif
}

using bench::settle;

// The process's resident memory now and at its peak since the last
// restartPeak(), in bytes (Linux).
struct ResidentMemory {
    double now = 0;
    double peak = 0;
};

ResidentMemory residentMemory()
{
    ResidentMemory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            memory.now = std::stod(line.substr(6)) * 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            memory.peak = std::stod(line.substr(6)) * 1024;
    }
    return memory;
}

// Hands freed memory back to the system and starts the peak again from
// what is resident now.
void restartPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What one way of holding the paper costs while it lives: the heap it holds
// once settled, and the process's resident memory it adds, held and at its
// peak (reading, laying out and the first writes included).
struct PaperMemory {
    double heap = 0;
    double resident = 0;
    double peak = 0;

    template <typename Open>
    static PaperMemory of(Open&& open)
    {
        restartPeak();
        const ResidentMemory start = residentMemory();
        const double startHeap = heapInUse();
        PaperMemory memory;
        open([&] {
            const ResidentMemory now = residentMemory();
            memory.heap = heapInUse() - startHeap;
            memory.resident = now.now - start.now;
            memory.peak = now.peak - start.now;
        });
        return memory;
    }
};

// What the open editor holds for a paper, laid out through, against a bare
// QTextDocument of the same text at the column's width, laid out: the heap
// each holds while it lives, and the process's resident memory each adds,
// held and at its peak. Run alone (--benchmark_filter), so that no other
// benchmark's caches count. Counters in MB and the ratios (target: at most
// 1.5); window_MB is the part of the editor's heap that is its window's
// pixels, the same for any paper.
void BM_EditorMemory(benchmark::State& state)
{
    bench::benchApplication();
    const QString& text = editorManuscript(int(state.range(0)));
    // Fonts, the spelling dictionary and the theme, made once per process,
    // are not the paper's.
    {
        OpenEditor warm(editorManuscript(1000));
        finishLayout(*warm.view->textView()->document());
        settle();
        QTextDocument bare;
        bare.setPlainText(editorManuscript(1000));
        bare.documentLayout()->documentSize();
    }
    settle();
    PaperMemory bare;
    PaperMemory editor;
    double windowBytes = 0;
    for (auto _ : state) {
        bare = PaperMemory::of([&](const auto& measure) {
            QTextDocument document;
            document.setTextWidth(PaperColumnTextView::defaultColumnWidth);
            document.setPlainText(text);
            benchmark::DoNotOptimize(document.documentLayout()->documentSize());
            measure();
        });
        settle();
        editor = PaperMemory::of([&](const auto& measure) {
            OpenEditor open(text);
            finishLayout(*open.view->textView()->document());
            open.view->textView()->viewport()->repaint();
            settle();
            measure();
            if (QBackingStore* store = open.view->backingStore())
                if (const auto* pixels = dynamic_cast<const QImage*>(store->paintDevice()))
                    windowBytes = double(pixels->sizeInBytes());
        });
        settle();
    }
    constexpr double megabyte = 1024 * 1024;
    state.counters["bare_MB"] = bare.heap / megabyte;
    state.counters["editor_MB"] = editor.heap / megabyte;
    state.counters["window_MB"] = windowBytes / megabyte;
    state.counters["ratio"] = editor.heap / bare.heap;
    state.counters["bare_resident_MB"] = bare.resident / megabyte;
    state.counters["editor_resident_MB"] = editor.resident / megabyte;
    state.counters["bare_peak_MB"] = bare.peak / megabyte;
    state.counters["editor_peak_MB"] = editor.peak / megabyte;
    state.counters["peak_ratio"] = editor.peak / bare.peak;
    countWords(state);
}
BENCHMARK(BM_EditorMemory)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts the paint events a widget gets and the area they cover.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    double area = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                area += double(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
};

// One letter typed at the caret, with the layout and the paint of what it
// changed: its wall time and the main thread's CPU time, in milliseconds.
bench::Span typedLetter(QWidget* text)
{
    const bench::Instant start = bench::Instant::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
    QApplication::sendEvent(text, &press);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    bench::Span spent;
    spent.add(start, bench::Instant::now());
    return spent;
}

double typedLetterMilliseconds(QWidget* text)
{
    return typedLetter(text).wall;
}

// Ten letters typed at the end of a paragraph of 3,000 chips (argument 1:
// formulas, 0: citations), each laid out and painted before the next, as a
// writer typing at 20 ms a key sees them; the iteration is one key. What a
// key paints is what it left to paint (the window's next frame), not the
// whole screen. The counter max_ms is the slowest key; every key must stay
// under 16 ms. painted_share is the part of the screen a key repainted,
// paragraphs_laid_out the paragraphs laid out per key.
void BM_EditorTypingAfterChips(benchmark::State& state)
{
    bench::benchApplication();
    const bool formulas = state.range(0) != 0;
    OpenEditor editor(chipParagraph(3000, formulas));
    PaperColumnTextView* text = editor.view->textView();
    text->setFocus();
    QTextDocument* document = text->document();
    QTextBlock paragraph = document->begin();
    while (paragraph.isValid() && paragraph.length() < 3000)
        paragraph = paragraph.next();
    if (!paragraph.isValid()) {
        state.SkipWithError("no paragraph of chips");
        return;
    }
    text->setSelection({paragraph.position() + paragraph.length() - 1, 0});
    text->ensureCursorVisible();
    QCoreApplication::processEvents();
    finishLayout(*document);
    text->viewport()->repaint();
    QCoreApplication::processEvents();
    const auto* layout = qobject_cast<const PaperDocumentLayout*>(document->documentLayout());
    const quint64 laidOutBefore = layout != nullptr ? layout->blockLayoutCount() : 0;
    PaintCounter painted;
    text->viewport()->installEventFilter(&painted);
    double slowest = 0;
    for (auto _ : state) {
        slowest = std::max(slowest, typedLetterMilliseconds(text));
    }
    text->viewport()->removeEventFilter(&painted);
    const double keys = double(state.iterations());
    const QSize screen = text->viewport()->size();
    state.counters["max_ms"] = slowest;
    state.counters["painted_share"] = painted.area / keys / std::max(1.0, double(screen.width()) * screen.height());
    if (layout != nullptr)
        state.counters["paragraphs_laid_out"] = double(layout->blockLayoutCount() - laidOutBefore) / keys;
    state.SetLabel(formulas ? "formulas" : "citations");
}
BENCHMARK(BM_EditorTypingAfterChips)->Arg(1)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);

// Letters typed into one paragraph of `pieces` citations or formulas, and
// into a plain paragraph as long in the editor beside them (the yardstick: a
// key in a dense paragraph should cost what one in the plain paragraph does),
// in its middle or at its end. The iteration is one key with its layout and
// the paint of what it changed (max_ms the slowest; max_cpu_ms the main
// thread's CPU time of the costliest key, which a machine busy with other
// work inflates less than the wall time); sync_ms is the slowest write of the
// Markdown back that follows a key (the one the editor makes once typing
// pauses, and a save waits for). qt_layout_ms, measured after the keys in the
// same process, is Qt's own layout of the paragraph: the floor under a key.
// max_painted_share is the largest part of the screen a key repainted (the
// caret's line is the last one shown: a key that adds a line scrolls).
void BM_EditorTypingInDenseParagraph(benchmark::State& state)
{
    bench::benchApplication();
    const auto fill = ParagraphFill(state.range(0));
    const int pieces = int(state.range(1));
    const bool middle = state.range(2) != 0;
    OpenEditor editor(filledParagraph(pieces, fill));
    PaperColumnTextView* text = editor.view->textView();
    text->setFocus();
    QTextDocument* document = text->document();
    QTextBlock paragraph = document->begin();
    while (paragraph.isValid() && paragraph.length() < pieces)
        paragraph = paragraph.next();
    if (!paragraph.isValid()) {
        state.SkipWithError("no long paragraph");
        return;
    }
    // The middle, on a word: a key typed beside a chip would take its format.
    int caret = paragraph.position() + (middle ? paragraph.length() / 2 : paragraph.length() - 1);
    while (middle && document->characterAt(caret - 1) != u' ')
        ++caret;
    text->setSelection({caret, 0});
    text->ensureCursorVisible();
    QCoreApplication::processEvents();
    finishLayout(*document);
    text->viewport()->repaint();
    QCoreApplication::processEvents();
    MarkdownTextViewCoordinator* coordinator = editor.view->coordinator();
    double slowest = 0;
    double slowestCpu = 0;
    double slowestSync = 0;
    double mostPainted = 0;
    PaintCounter painted;
    text->viewport()->installEventFilter(&painted);
    for (auto _ : state) {
        painted.area = 0;
        const bench::Span key = typedLetter(text);
        slowest = std::max(slowest, key.wall);
        slowestCpu = std::max(slowestCpu, key.cpu);
        mostPainted = std::max(mostPainted, painted.area);
        state.PauseTiming();
        QElapsedTimer sync;
        sync.start();
        coordinator->sync().flushIfPending();
        slowestSync = std::max(slowestSync, double(sync.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    text->viewport()->removeEventFilter(&painted);
    if (!editor.manuscript->contains(u"ee"_s))
        state.SkipWithError("the typed letters were not written back");
    // The anchor: Qt alone laying the paragraph's lines out again as wide as
    // the editor's (the chips sized by the editor's handlers), what a key that
    // changes the paragraph pays at the least while Qt lays it out whole.
    QTextLayout* lines = paragraph.layout();
    const double lineWidth = lines->lineCount() > 0 ? lines->lineAt(lines->lineCount() - 1).width() : 600;
    constexpr int layouts = 5;
    double qtLayout = 0;
    for (int i = 0; i < layouts; ++i) {
        const bench::Instant start = bench::Instant::now();
        lines->beginLayout();
        for (QTextLine line = lines->createLine(); line.isValid(); line = lines->createLine())
            line.setLineWidth(lineWidth);
        lines->endLayout();
        qtLayout += std::chrono::duration<double, std::milli>(bench::Instant::now().wall - start.wall).count();
    }
    static const char* const fills[] = {"citations", "formulas", "plain"};
    state.SetLabel(std::string(fills[state.range(0)]) + (middle ? ", middle" : ", end"));
    state.counters["qt_layout_ms"] = qtLayout / layouts;
    state.counters["max_ms"] = slowest;
    state.counters["max_cpu_ms"] = slowestCpu;
    state.counters["sync_ms"] = slowestSync;
    const QSize screen = text->viewport()->size();
    state.counters["max_painted_share"] = mostPainted / std::max(1.0, double(screen.width()) * screen.height());
    state.counters["characters"] = double(paragraph.length());
}
BENCHMARK(BM_EditorTypingInDenseParagraph)
    ->ArgsProduct({{int(ParagraphFill::plain), int(ParagraphFill::citations), int(ParagraphFill::formulas)},
        {3'000, 100'000}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A paper of one paragraph of `chips` citations: from the Markdown to the
// first painted screen (open_ms), then one letter typed at the paragraph's
// end until the Markdown holding it is written back (key_ms, the slowest of
// the iterations' keys). The iteration is one key.
void BM_OneParagraphOfCitations(benchmark::State& state)
{
    bench::benchApplication();
    const QString text = chipParagraph(int(state.range(0)), false);
    QElapsedTimer opening;
    opening.start();
    OpenEditor editor(text);
    PaperColumnTextView* view = editor.view->textView();
    view->setFocus();
    QTextDocument* document = view->document();
    QTextBlock paragraph = document->begin();
    while (paragraph.isValid() && paragraph.length() < state.range(0))
        paragraph = paragraph.next();
    if (!paragraph.isValid()) {
        state.SkipWithError("no paragraph of citations");
        return;
    }
    view->setSelection({paragraph.position() + paragraph.length() - 1, 0});
    view->ensureCursorVisible();
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    const double openMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    MarkdownTextViewCoordinator* coordinator = editor.view->coordinator();
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer key;
        key.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
        QApplication::sendEvent(view, &press);
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        coordinator->syncMarkdownNow();
        slowest = std::max(slowest, double(key.nsecsElapsed()) / 1e6);
    }
    if (!editor.manuscript->contains(u"end.e"_s) && !editor.manuscript->contains(u"ee"_s))
        state.SkipWithError("the typed letters were not written back");
    state.counters["open_ms"] = openMilliseconds;
    state.counters["key_ms"] = slowest;
    state.counters["citations"] = double(state.range(0));
}
BENCHMARK(BM_OneParagraphOfCitations)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A paper as a package opened in its window, from asking the program to open
// it until a letter typed at the end of its last long paragraph is saved:
// the package read, the text put in, the key with the window's own work
// around it and the save that writes it (saved_ms). key_ms is the key alone,
// with its layout and paint. The pieces (citations, formulas, or one letter
// each for plain text as long in the editor) are in one paragraph or spread
// over several: the anchors of one dense paragraph are the same citations
// over 1,000 paragraphs and a plain paragraph of its length.
void BM_PaperOfOneCitationParagraphTypedAndSaved(benchmark::State& state)
{
    bench::benchApplication();
    const auto fill = ParagraphFill(state.range(0));
    const int pieces = int(state.range(1));
    const int paragraphs = int(state.range(2));
    const int longest = pieces / paragraphs;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Citations.lumivarka"_s);
    {
        PaperSettings settings;
        settings.titlePage.title = u"Terms"_s;
        if (!bench::writePaper(path, filledParagraph(pieces, fill, paragraphs), settings)) {
            state.SkipWithError("the paper could not be written");
            return;
        }
    }
    bench::BenchController controller(folder);
    const auto spinUntil = [](const auto& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    double keyMilliseconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QList<DocumentWindow*> windows = controller->open({path});
        if (windows.size() != 1) {
            state.SkipWithError("the paper did not open");
            return;
        }
        MarkdownTextView* editor = windows[0]->editorView()->editor();
        PaperColumnTextView* view = editor->textView();
        if (!spinUntil([&] {
                return !editor->coordinator()->inputs().isLoading()
                    && !editor->coordinator()->inputs().isLoadingInSteps();
            })) {
            state.SkipWithError("the text did not come in");
            return;
        }
        view->setFocus();
        QTextBlock paragraph = view->document()->lastBlock();
        while (paragraph.isValid() && paragraph.length() < longest)
            paragraph = paragraph.previous();
        if (!paragraph.isValid()) {
            state.SkipWithError("no long paragraph");
            return;
        }
        view->setSelection({paragraph.position() + paragraph.length() - 1, 0});
        QElapsedTimer key;
        key.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
        QApplication::sendEvent(view, &press);
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        keyMilliseconds = std::max(keyMilliseconds, double(key.nsecsElapsed()) / 1e6);
        std::optional<bool> saved;
        controller->save(windows[0], [&saved](bool succeeded) { saved = succeeded; });
        if (!spinUntil([&] { return saved.has_value(); }) || !*saved) {
            state.SkipWithError("the paper was not saved");
            return;
        }
        state.counters["saved_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        QFile manuscript(path + u"/manuscript.md"_s);
        if (!manuscript.open(QIODevice::ReadOnly) || !manuscript.readAll().contains("end.e")) {
            state.SkipWithError("the typed letter was not saved");
            return;
        }
        std::optional<bool> closed;
        controller->close(windows[0], [&closed](bool done) { closed = done; });
        spinUntil([&] { return closed.has_value(); });
        state.ResumeTiming();
    }
    static const char* const fills[] = {"citations", "formulas", "plain"};
    state.SetLabel(std::string(fills[state.range(0)]) + ", " + std::to_string(paragraphs) + " paragraph(s)");
    state.counters["key_ms"] = keyMilliseconds;
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_PaperOfOneCitationParagraphTypedAndSaved)
    ->Args({int(ParagraphFill::citations), 1'000, 1})
    ->Args({int(ParagraphFill::citations), 10'000, 1})
    ->Args({int(ParagraphFill::citations), 100'000, 1})
    ->Args({int(ParagraphFill::citations), 100'000, 1'000})
    ->Args({int(ParagraphFill::plain), 100'000, 1})
    ->Args({int(ParagraphFill::formulas), 100'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
