// crdt_trace_replay: replays an editing trace into one CRDT text and prints the apply time
// and the process's peak resident memory, for comparison with other CRDT libraries
// (bench/compare_crdt_peers.py runs it beside them). One trace and mode per process, so
// that the peak memory is that run's own.
//
//   crdt_trace_replay [--mode one|txn] [--reps N] <trace name or .json.gz path>
//
// Mode "one" applies every edit inside one change; "txn" commits one change per
// transaction of the trace, as an editor does (its hash is worked out when first asked for).
// The fastest of N replays is reported, the time of the first heads() after it (hashing
// the changes, which the replay time leaves out) and the peak resident memory of the
// process up to the end of the first.

#include "EditTrace.h"
#include "TypedHistory.h"
#include "crdt/Document.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace lumivarka;

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Outcome {
    double ms = 0;
    double headsMs = 0; // the first heads() after the replay: hashing the changes
    double peakMiB = 0;
    std::size_t changes = 0;
    bool exact = false;
};

Outcome replay(const bench::EditTrace& trace, const std::string& mode)
{
    crdt::Document doc;
    crdt::ObjId text = *doc.putObject(crdt::root, "text", crdt::ObjType::Text);
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    if (mode == "one") {
        auto scope = doc.beginChange();
        for (const bench::EditPatch& patch : trace.patches)
            ok &= doc.splice(text, patch.position, patch.deleted, patch.inserted).has_value();
        scope.commit();
    } else {
        std::size_t next = 0;
        for (std::size_t end : trace.txnEnds) {
            auto scope = doc.beginChange();
            for (; next < end; ++next) {
                const bench::EditPatch& patch = trace.patches[next];
                ok &= doc.splice(text, patch.position, patch.deleted, patch.inserted).has_value();
            }
        }
    }
    const auto stop = std::chrono::steady_clock::now();
    ok &= !doc.heads().empty();
    Outcome outcome;
    outcome.ms = std::chrono::duration<double, std::milli>(stop - start).count();
    outcome.headsMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop).count();
    outcome.exact = ok && doc.text(text).value_or("") == trace.endContent;
    outcome.changes = doc.changeCount();
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    bench::TraceCommand command = bench::parseTraceCommand(argc, argv, "crdt_trace_replay", 1);
    if (command.exitCode != 0)
        return command.exitCode;
    const std::string& name = command.name;
    const std::string& mode = command.mode;
    const int reps = command.reps;
    const bench::EditTrace* trace = &command.trace;
    const double baseline = bench::processMemory().residentMiB;
    double best = 1e300;
    double bestHeads = 1e300;
    double peak = 0;
    bool exact = true;
    std::size_t changes = 0;
    for (int rep = 0; rep < reps; ++rep) {
        const Outcome outcome = replay(*trace, mode);
        // The peak is taken through the first replay: later ones reuse the allocator's
        // memory (as a JavaScript heap does), but may add fragmentation of their own.
        if (rep == 0)
            peak = peakMiB();
        if (std::getenv("CRDT_REPLAY_VERBOSE"))
            std::fprintf(stderr, "rep %d: %.2f ms\n", rep, outcome.ms);
        best = std::min(best, outcome.ms);
        bestHeads = std::min(bestHeads, outcome.headsMs);
        exact = exact && outcome.exact;
        changes = outcome.changes;
    }
    std::printf("{\"trace\":\"%s\",\"mode\":\"%s\",\"ms\":%.2f,\"headsMs\":%.2f,\"peakMiB\":%.1f,\"baselineMiB\":%.1f,"
                "\"changes\":%zu,\"ok\":%s}\n",
        name.c_str(), mode.c_str(), best, bestHeads, peak, baseline, changes, exact ? "true" : "false");
    return exact ? 0 : 1;
}
