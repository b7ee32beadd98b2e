// What the texts kept beside the manuscript (manuscript.md's as last read or
// written, what Revert returns to) cost a write of the editor's text: both
// follow the new manuscript after a word typed, at 50,000 to 500,000 words.
// The anchor is the copy of the manuscript every such write makes anyway
// (the editor's Markdown is detached from the paper's to splice the word
// in). Until the texts were kept against the manuscript, the first write
// after a save encoded the text to UTF-8 instead, and both held that copy.

#include "BenchTiming.h"
#include "LargeInputs.h"
#include "document/KeptText.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// The manuscript after the `round`th word typed in its middle.
QString withWordTyped(const QString& manuscript, int round)
{
    QString typed(manuscript.constData(), manuscript.size());
    typed.insert(manuscript.size() / 2 + round, u"word "_s);
    return typed;
}

void BM_ManuscriptCopyPerWrite(benchmark::State& state)
{
    const QString manuscript = largeinputs::proseWords(int(state.range(0)));
    for (auto _ : state) {
        QString copy(manuscript.constData(), manuscript.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["words"] = double(state.range(0));
}

void BM_KeptTextsFollowAWrite(benchmark::State& state)
{
    const QString opened = largeinputs::proseWords(int(state.range(0)));
    QString manuscript = opened;
    KeptText file(manuscript);
    KeptText revert(manuscript);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manuscript = withWordTyped(manuscript, round++);
        state.ResumeTiming();
        file.follow(manuscript);
        revert.follow(manuscript, &file);
    }
    if (!(file == opened) || !(revert == opened))
        state.SkipWithError("a kept text changed");
    state.counters["words"] = double(state.range(0));
}

} // namespace

BENCHMARK(BM_ManuscriptCopyPerWrite)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptTextsFollowAWrite)->Apply(bench::paperSizes)->Unit(benchmark::kMillisecond);
