// Reading inputs built to be slow into the editor's text and writing them
// back, against cmark-gfm's own parse of the same text, at three sizes per
// shape: reading and writing together should stay within five times the
// parse at every size, that is, grow no faster than the parse does.

#include "BenchApplication.h"
#include "BenchTiming.h"
#include "PathologicalShapes.h"
#include "richtext/MarkdownRichText.h"

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QTextDocument>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

using namespace lumivarka;
using lumivarka::bench::cmarkGfmParse;
using lumivarka::bench::Instant;
using lumivarka::bench::Span;

namespace {

void sizes(benchmark::internal::Benchmark* benchmark)
{
    const auto& shapes = bench::pathologicalShapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (const int64_t bytes : {10'000, 100'000, 1'000'000})
            benchmark->Args({static_cast<int64_t>(i), bytes});
        // The sizes at which imported manuscripts were slow.
        if (std::string(shapes[i].name) == "backtick runs")
            benchmark->Args({static_cast<int64_t>(i), 12'500'000});
        if (std::string(shapes[i].name) == "inline math runs")
            benchmark->Args({static_cast<int64_t>(i), 195'000});
        // Whether the time per chip grows with the size of the text.
        if (std::string(shapes[i].name) == "inline math runs"
            || std::string(shapes[i].name) == "citations and cross-references")
            benchmark->Args({static_cast<int64_t>(i), 12'500'000});
    }
}

} // namespace

// Each iteration parses with cmark-gfm, then reads the same text into a
// document and writes it back, so that a busy machine slows all alike.
// Counters: the time of each per iteration, the ratio of reading and writing
// to the parse, and the same in thread CPU time (cpu_).
static void BM_PathologicalReadAndWrite(benchmark::State& state)
{
    bench::benchApplication();
    const bench::PathologicalShape& shape = bench::pathologicalShapes()[static_cast<std::size_t>(state.range(0))];
    const std::string utf8 = shape.make(static_cast<std::size_t>(state.range(1)));
    const QString text = QString::fromStdString(utf8);
    // One round untimed first: the allocator grows its heap to the size the
    // rounds need, so that the timed rounds, and the parse with them, do not
    // pay for the first touch of memory that the process will keep (a size
    // timed on its own would otherwise differ from the same size timed after
    // a larger one).
    cmarkGfmParse(utf8);
    benchmark::DoNotOptimize(
        MarkdownRichText::markdown(*MarkdownRichText::attributedString(text, PaperTheme::standard(), {}, {}, {}, {})));
    Span parse;
    Span reading;
    Span writing;
    for (auto _ : state) {
        const Instant start = Instant::now();
        cmarkGfmParse(utf8);
        const Instant parsed = Instant::now();
        const std::unique_ptr<QTextDocument> document
            = MarkdownRichText::attributedString(text, PaperTheme::standard(), {}, {}, {}, {});
        const Instant read = Instant::now();
        benchmark::DoNotOptimize(MarkdownRichText::markdown(*document));
        const Instant written = Instant::now();
        parse.add(start, parsed);
        reading.add(parsed, read);
        writing.add(read, written);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetLabel(shape.name);
    state.counters["bytes"] = static_cast<double>(utf8.size());
    state.counters["parse_ms"] = parse.wall / iterations;
    state.counters["read_ms"] = reading.wall / iterations;
    state.counters["write_ms"] = writing.wall / iterations;
    state.counters["ratio"] = (reading.wall + writing.wall) / parse.wall;
    state.counters["cpu_ratio"] = (reading.cpu + writing.cpu) / parse.cpu;
}
BENCHMARK(BM_PathologicalReadAndWrite)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.2);
