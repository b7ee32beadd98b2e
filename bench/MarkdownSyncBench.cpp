// Writing one typed word back to the manuscript: the editor's Markdown kept
// up to date paragraph by paragraph, and the splices handed to the paper's
// CRDT, against the whole-text write and diff, at 50,000 to 500,000 words.
// The incremental write should stay under 2 ms and flat in paper size.
//
// Whole writes that moved to a worker thread: the check of the spliced
// Markdown at the end of a burst of typing (also the paragraph record made
// after opening) and a replace-all of a common word. Each is measured as the
// main thread paid for it before (the whole write there) and now (the copy
// of the text, taking the result and handing the CRDT its splices); the
// worker's own time is the counter worker_ms, the CRDT's share of the main
// thread's time crdt_ms.

#include "BenchApplication.h"
#include "BenchTiming.h"
#include "document/PaperCRDTStore.h"
#include "richtext/IncrementalMarkdown.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <random>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Reports the document's changes and lays out nothing: what is measured is
// the write, not the layout of the editor's view.
class SilentLayout final : public QAbstractTextDocumentLayout {
public:
    explicit SilentLayout(QTextDocument* document)
        : QAbstractTextDocumentLayout(document)
    {
    }
    void draw(QPainter*, const PaintContext&) override { }
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    void documentChanged(int, int, int) override { }
};

// Sections of a heading, paragraphs of prose with citations, cross-references
// and inline math, a numbered and a bullet list and a code cell. Seeded.
QString syncManuscript(int words)
{
    std::mt19937 random(20'261'214);
    static const QStringList vocabulary{u"growth"_s, u"the"_s, u"of"_s, u"light"_s, u"plants"_s, u"measured"_s,
        u"under"_s, u"regime"_s, u"and"_s, u"effect"_s, u"size"_s, u"we"_s, u"report"_s, u"seedlings"_s};
    QString text;
    int written = 0;
    for (int section = 1; written < words; ++section) {
        text += u"# Section %1\n\n"_s.arg(section);
        for (int paragraph = 0; paragraph < 8 && written < words; ++paragraph) {
            for (int i = 0; i < 80; ++i, ++written)
                text += vocabulary[random() % vocabulary.size()] + u' ';
            text += u"[@key%1] and $x_1$ (see [#fig1]).\n\n"_s.arg(random() % 50);
        }
        text += u"1. first item\n\n2. second item\n\n- a bullet\n\n```python\nx = %1\n```\n\n"_s.arg(section);
    }
    return text;
}

struct Paper {
    std::unique_ptr<QTextDocument> document;
    IncrementalMarkdown incremental;
    PaperCRDTStore store;

    explicit Paper(int words)
    {
        bench::benchApplication();
        document = MarkdownRichText::attributedString(
            syncManuscript(words), PaperTheme::standard(), {}, {}, ComputeCache{}, {});
        document->setDocumentLayout(new SilentLayout(document.get()));
        QObject::connect(document.get(), &QTextDocument::contentsChange, document.get(),
            [this](
                int position, int removed, int added) { incremental.noteChange(*document, position, removed, added); });
        store.updateText(incremental.rebuild(*document));
    }
    // Types a word into the middle paragraph of the text.
    void typeWord()
    {
        QTextCursor cursor(document->findBlockByNumber(document->blockCount() / 2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(u" word"_s);
    }
};

void setWords(benchmark::State& state, int words)
{
    state.counters["words"] = words;
}

void BM_TypedWordIncremental(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        paper.typeWord();
        const QString before = paper.incremental.markdown();
        state.ResumeTiming();
        const std::optional<QList<TextSplice>> splices = paper.incremental.update(*paper.document);
        paper.store.spliceText(before, *splices, paper.incremental.markdown());
        benchmark::DoNotOptimize(splices);
    }
    setWords(state, int(state.range(0)));
}

void BM_TypedWordWhole(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        paper.typeWord();
        state.ResumeTiming();
        const QString markdown = MarkdownRichText::markdown(*paper.document);
        paper.store.updateText(markdown);
        benchmark::DoNotOptimize(markdown);
    }
    setWords(state, int(state.range(0)));
}

// The worker thread's part of a rewrite, off the main thread's clock; its
// own time is added to `workerMs`.
void runOnWorker(benchmark::State& state, IncrementalMarkdown::Rewrite& rewrite, double& workerMs)
{
    state.PauseTiming();
    QElapsedTimer worker;
    worker.start();
    IncrementalMarkdown::runRewrite(rewrite);
    workerMs += double(worker.nsecsElapsed()) / 1e6;
    state.ResumeTiming();
}

// The burst check as it was: a whole write on the main thread, compared.
void BM_BurstCheckOnMainThread(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    for (auto _ : state) {
        const QString whole = MarkdownRichText::markdown(*paper.document);
        benchmark::DoNotOptimize(whole == paper.incremental.markdown());
    }
    setWords(state, int(state.range(0)));
}

// The burst check now: the main thread copies the text and compares the
// worker's result.
void BM_BurstCheckCopy(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    double workerMs = 0;
    for (auto _ : state) {
        const QString checked = paper.incremental.markdown();
        const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite = paper.incremental.beginRewrite(*paper.document);
        runOnWorker(state, *rewrite, workerMs);
        benchmark::DoNotOptimize(IncrementalMarkdown::rewrittenMarkdown(*rewrite) == checked);
        paper.incremental.dropRewrite();
    }
    state.counters["worker_ms"] = workerMs / double(state.iterations());
    setWords(state, int(state.range(0)));
}

// The burst check as the editor makes it after typing: the copy taken a
// stretch at a time between other events (the stretches' sum on the clock,
// the slowest stretch, what a key typed then waits for at most, as
// max_step_ms).
void BM_BurstCheckCopyInSteps(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    double workerMs = 0;
    double slowestStep = 0;
    for (auto _ : state) {
        const QString checked = paper.incremental.markdown();
        const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite
            = paper.incremental.beginRewriteInSteps(*paper.document);
        while (IncrementalMarkdown::isCopying(*rewrite)) {
            QElapsedTimer step;
            step.start();
            while (step.nsecsElapsed() < 2'000'000
                && !paper.incremental.copyRewriteStep(*paper.document, *rewrite, 32)) { }
            slowestStep = std::max(slowestStep, double(step.nsecsElapsed()) / 1e6);
        }
        runOnWorker(state, *rewrite, workerMs);
        benchmark::DoNotOptimize(IncrementalMarkdown::rewrittenMarkdown(*rewrite) == checked);
        paper.incremental.dropRewrite();
    }
    state.counters["worker_ms"] = workerMs / double(state.iterations());
    state.counters["max_step_ms"] = slowestStep;
    setWords(state, int(state.range(0)));
}

// Replaces every " the " by " THE " and back on alternate calls, as one
// edit, like the find bar's Replace All.
void replaceAll(QTextDocument& document, bool& upper)
{
    const QString from = upper ? u" THE "_s : u" the "_s;
    const QString to = upper ? u" the "_s : u" THE "_s;
    upper = !upper;
    const QString text = document.toPlainText();
    QList<qsizetype> matches;
    for (qsizetype at = text.indexOf(from); at >= 0; at = text.indexOf(from, at + from.size()))
        matches.append(at);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        cursor.setPosition(int(*it));
        cursor.setPosition(int(*it + from.size()), QTextCursor::KeepAnchor);
        cursor.insertText(to);
    }
    cursor.endEditBlock();
}

// A replace-all as it was written back: every paragraph it touched written
// again on the main thread, handed to the CRDT as one splice.
void BM_ReplaceAllOnMainThread(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    bool upper = false;
    double crdtMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        replaceAll(*paper.document, upper);
        const QString before = paper.incremental.markdown();
        state.ResumeTiming();
        const std::optional<QList<TextSplice>> splices = paper.incremental.update(*paper.document);
        QElapsedTimer crdt;
        crdt.start();
        paper.store.spliceText(before, *splices, paper.incremental.markdown());
        crdtMs += double(crdt.nsecsElapsed()) / 1e6;
    }
    state.counters["crdt_ms"] = crdtMs / double(state.iterations());
    setWords(state, int(state.range(0)));
}

// The same now: the main thread copies the text, takes the worker's record
// and hands the CRDT the worker's splices.
void BM_ReplaceAllCopy(benchmark::State& state)
{
    Paper paper(int(state.range(0)));
    bool upper = false;
    double workerMs = 0;
    double crdtMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        replaceAll(*paper.document, upper);
        const QString before = paper.incremental.markdown();
        state.ResumeTiming();
        const std::shared_ptr<IncrementalMarkdown::Rewrite> rewrite
            = paper.incremental.beginRewrite(*paper.document, before);
        runOnWorker(state, *rewrite, workerMs);
        paper.incremental.adoptRewrite(*rewrite);
        QElapsedTimer crdt;
        crdt.start();
        paper.store.spliceText(before, IncrementalMarkdown::rewriteSplices(*rewrite), paper.incremental.markdown());
        crdtMs += double(crdt.nsecsElapsed()) / 1e6;
    }
    state.counters["crdt_ms"] = crdtMs / double(state.iterations());
    state.counters["worker_ms"] = workerMs / double(state.iterations());
    setWords(state, int(state.range(0)));
}

} // namespace

BENCHMARK(BM_BurstCheckOnMainThread)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BurstCheckCopy)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BurstCheckCopyInSteps)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReplaceAllOnMainThread)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ReplaceAllCopy)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK(BM_TypedWordIncremental)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWordWhole)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond)->Iterations(5);
