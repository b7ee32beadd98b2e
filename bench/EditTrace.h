#pragma once

// Editing traces for replay: gzip-compressed JSON of the form
//   {"startContent": "...", "endContent": "...", "txns": [{"patches": [[pos, del, "ins"], ...]}, ...]}
// where positions count Unicode scalars. Read with zlib and a small parser that knows only
// this shape (unknown keys are skipped).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace lumivarka::bench {

struct EditPatch {
    std::uint32_t position = 0;
    std::uint32_t deleted = 0;
    std::string inserted; // UTF-8
};

struct EditTrace {
    std::string startContent;
    std::string endContent;
    std::vector<EditPatch> patches; // all transactions' patches in order
    std::vector<std::size_t> txnEnds; // one past each transaction's last patch
};

std::expected<EditTrace, std::string> loadEditTrace(const std::string& path);

// $LUMIVARKA_BENCH_DATA, else the folder compiled in as LUMIVARKA_BENCH_DATA_DIR.
std::string editTraceDirectory();

// The command line of the trace tools: [--mode one|txn] [--reps N] [--prefix P] <trace>,
// where <trace> is a file or a name in editTraceDirectory(). --prefix keeps the first P
// percent of the trace's transactions; its endContent is then unknown (left empty). On a bad command line or an
// unreadable trace the message is printed and `exitCode` says how to end.
struct TraceCommand {
    std::string name;
    std::string mode = "one";
    int reps = 1;
    int prefixPercent = 100;
    EditTrace trace;
    int exitCode = 0;
};
TraceCommand parseTraceCommand(int argc, char** argv, const char* program, int defaultReps);

} // namespace lumivarka::bench
