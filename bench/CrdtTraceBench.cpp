/*
 * Times the replay of recorded edits into a crdt::Document and checks the text each replay ends
 * with. The four cases at the end pair two traces with the two groupings, and replay gets the
 * loaded edits from a cache the cases share. A trace that can't be had skips its case with an
 * error.
 */
#include "EditTrace.h"
#include "crdt/Document.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <optional>

using namespace lumivarka;

namespace {

// Loads a trace when first asked for and keeps it, so its two cases read the file once. A failure
// is kept too, as an empty optional, and isn't tried again. The pointer stays good because a
// std::map doesn't move its entries.
const bench::EditTrace* trace(const std::string& name)
{
    static std::map<std::string, std::optional<bench::EditTrace>> cache;
    auto [it, inserted] = cache.try_emplace(name);
    if (inserted) {
        const std::string path = bench::editTraceDirectory() + "/" + name + ".json.gz";
        if (std::filesystem::exists(path)) {
            if (auto loaded = bench::loadEditTrace(path))
                it->second = std::move(*loaded);
        }
    }
    return it->second ? &*it->second : nullptr;
}

enum class Grouping { OneChange, ChangePerTransaction };

// Replays a real editing trace edit by edit into one text: either every edit in one
// change, or one change (with its hash) per transaction of the trace.
void replay(benchmark::State& state, const std::string& name, Grouping grouping)
{
    const bench::EditTrace* edits = trace(name);
    if (!edits) {
        state.SkipWithError(("trace " + name + " not found; set LUMIVARKA_BENCH_DATA").c_str());
        return;
    }
    for (auto _ : state) {
        crdt::Document doc;
        crdt::ObjId text = *doc.putObject(crdt::root, "text", crdt::ObjType::Text);
        if (grouping == Grouping::OneChange) {
            auto scope = doc.beginChange();
            for (const bench::EditPatch& patch : edits->patches)
                doc.splice(text, patch.position, patch.deleted, patch.inserted).value();
        } else {
            // Runs on across transactions, since txnEnds holds running totals: ends of 2, 2 and 5
            // make changes of two, no and three edits.
            std::size_t next = 0;
            for (std::size_t end : edits->txnEnds) {
                auto scope = doc.beginChange();
                for (; next < end; ++next) {
                    const bench::EditPatch& patch = edits->patches[next];
                    doc.splice(text, patch.position, patch.deleted, patch.inserted).value();
                }
            }
        }
        state.PauseTiming();
        if (doc.text(text).value() != edits->endContent)
            state.SkipWithError("the replay did not reach the trace's final text");
        // The document is destroyed after this, at the end of the body, so its destruction is
        // timed too.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edits->patches.size()));
}

} // namespace

BENCHMARK_CAPTURE(replay, automerge_paper_one_change, std::string("automerge-paper"), Grouping::OneChange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    replay, automerge_paper_change_per_txn, std::string("automerge-paper"), Grouping::ChangePerTransaction)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, seph_blog1_one_change, std::string("seph-blog1"), Grouping::OneChange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replay, seph_blog1_change_per_txn, std::string("seph-blog1"), Grouping::ChangePerTransaction)
    ->Unit(benchmark::kMillisecond);
