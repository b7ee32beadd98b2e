// crdt_save_bench: saving, loading and merging a document built from an editing trace, for
// comparison with other CRDT libraries (bench/compare_crdt_peers.py runs it beside them).
//
//   crdt_save_bench [--mode one|txn] [--reps N] [--prefix P] <trace name or .json.gz path>
//
// The document is the trace replayed into one text: every edit in one change ("one") or one
// change per transaction of the trace ("txn"). Printed, as one JSON line: the size of a full
// save; the fastest of N saves; the fastest of N loads of that save (until the loaded text
// can be read); the fastest of N loads up to a first edit made (which replays the history
// the load put off); the fastest of N merges of one fork into another after each made 1,000
// edits of its own, one change per edit, starting from the document as loaded from its save.
// Every load and merge is checked for the right text. With --prefix only the first P percent
// of the trace's transactions are replayed, and only the save is measured (its size is what
// is compared at each prefix).

#include "EditTrace.h"
#include "crdt/Document.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace lumivarka;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 1,000 edits typed at `position` and on: single characters, every tenth one a backspace.
void typeConcurrently(crdt::Document& doc, const crdt::ObjId& text, std::size_t position, char letter)
{
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 9) {
            doc.erase(text, --position, 1).value();
        } else {
            doc.splice(text, position++, 0, std::string(1, letter)).value();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::TraceCommand command = bench::parseTraceCommand(argc, argv, "crdt_save_bench", 5);
    if (command.exitCode != 0)
        return command.exitCode;
    const std::string& name = command.name;
    const std::string& mode = command.mode;
    const int reps = command.reps;
    bench::EditTrace* trace = &command.trace;
    const bool prefixOnly = command.prefixPercent < 100;

    crdt::Document doc;
    const crdt::ObjId text = doc.putObject(crdt::root, "text", crdt::ObjType::Text).value();
    {
        std::size_t next = 0;
        auto whole = mode == "one" ? std::optional(doc.beginChange()) : std::nullopt;
        for (std::size_t end : trace->txnEnds) {
            auto scope = doc.beginChange();
            for (; next < end; ++next) {
                const bench::EditPatch& patch = trace->patches[next];
                doc.splice(text, patch.position, patch.deleted, patch.inserted).value();
            }
        }
    }
    if (prefixOnly)
        trace->endContent = doc.text(text).value();
    bool ok = doc.text(text).value() == trace->endContent;

    std::vector<std::uint8_t> saved;
    double saveMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto start = Clock::now();
        saved = doc.save().value();
        saveMs = std::min(saveMs, millisecondsSince(start));
    }

    if (prefixOnly) {
        std::printf("{\"trace\":\"%s\",\"mode\":\"%s\",\"prefix\":%d,\"bytes\":%zu,\"saveMs\":%.3f,\"changes\":%zu,"
                    "\"ok\":%s}\n",
            name.c_str(), mode.c_str(), command.prefixPercent, saved.size(), saveMs, doc.changeCount(),
            ok ? "true" : "false");
        return ok ? 0 : 1;
    }

    double loadMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto start = Clock::now();
        auto loaded = crdt::Document::load(saved);
        std::string loadedText = loaded ? loaded->text(text).value_or("") : "";
        loadMs = std::min(loadMs, millisecondsSince(start));
        ok = ok && loaded && loadedText == trace->endContent && loaded->heads() == doc.heads();
    }
    // A full save shows its text before it replays its history, which the first edit needs:
    // the load up to a first edit done.
    double editMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto start = Clock::now();
        auto loaded = crdt::Document::load(saved);
        ok = ok && loaded && loaded->splice(text, 0, 0, "x").has_value();
        editMs = std::min(editMs, millisecondsSince(start));
    }

    // The program replays a loaded history on another thread while the writer reads: the
    // first key then waits only for what is left of it. The replay's time, and the first edit
    // once it is in.
    double replayMs = 1e300;
    double keyAfterReplayMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        auto loaded = crdt::Document::load(saved);
        auto replay = loaded ? loaded->historyReplay() : std::nullopt;
        const auto start = Clock::now();
        if (replay) {
            std::thread away([&] { replay->run(); });
            away.join();
        }
        replayMs = std::min(replayMs, millisecondsSince(start));
        ok = ok && loaded && (!replay || loaded->adoptHistoryReplay(std::move(*replay)));
        const auto key = Clock::now();
        ok = ok && loaded && loaded->splice(text, 0, 0, "x").has_value();
        keyAfterReplayMs = std::min(keyAfterReplayMs, millisecondsSince(key));
        ok = ok && loaded->text(text).value() == "x" + trace->endContent;
    }

    // Two forks of the document as loaded from its save (as a store holds it), 1,000 edits
    // each at different places, then one merged into the other.
    crdt::Document base = crdt::Document::load(saved).value();
    crdt::Document left = base.fork();
    crdt::Document right = base.fork();
    const std::size_t length = doc.length(text).value();
    typeConcurrently(left, text, length / 4, 'l');
    typeConcurrently(right, text, 3 * length / 4, 'r');
    double mergeMs = 1e300;
    std::string merged;
    for (int rep = 0; rep < reps; ++rep) {
        crdt::Document target = left.fork();
        const auto start = Clock::now();
        ok = ok && target.merge(right).has_value();
        mergeMs = std::min(mergeMs, millisecondsSince(start));
        merged = target.text(text).value();
    }
    crdt::Document other = right.fork();
    ok = ok && other.merge(left).has_value() && other.text(text).value() == merged
        && merged.size() == trace->endContent.size() + 2 * 800;

    std::printf("{\"trace\":\"%s\",\"mode\":\"%s\",\"bytes\":%zu,\"saveMs\":%.3f,\"loadMs\":%.3f,\"editMs\":%.3f,"
                "\"replayMs\":%.3f,\"keyAfterReplayMs\":%.3f,\"mergeMs\":%.3f,\"changes\":%zu,\"ok\":%s}\n",
        name.c_str(), mode.c_str(), saved.size(), saveMs, loadMs, editMs, replayMs, keyAfterReplayMs, mergeMs,
        doc.changeCount(), ok ? "true" : "false");
    return ok ? 0 : 1;
}
