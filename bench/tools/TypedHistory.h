#pragma once

// The history of a long paper typed by one writer, shared by the benchmarks of what an
// opened paper holds in memory (crdt_memory_bench, paper_memory_bench), and what a process
// holds now.
//
// typeHistory() types a text of `wordCount` words into `text` in `changes` changes, each a
// few words at the end or, one in ten, a word typed over in the text before; a paragraph
// ends every 100 words or so. It returns the final text and the same edits as JSON for
// the peers ({"edits": [[position, deleted, "inserted"], ...]}, positions in UTF-16
// units, here the same as characters). Seeded: every call makes the same edits.

#include "crdt/Document.h"
#include "crdt/internal/HugeBlocks.h"

#include <malloc.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace lumivarka::bench {

struct ProcessMemory {
    double residentMiB = 0;
    double peakMiB = 0; // VmHWM: the process's resident maximum
    double heldMiB = 0; // what the allocator has handed out and not had back
};

inline ProcessMemory processMemory()
{
    ProcessMemory out;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            out.residentMiB = std::stod(line.substr(6)) / 1024.0;
        else if (line.rfind("VmHWM:", 0) == 0)
            out.peakMiB = std::stod(line.substr(6)) / 1024.0;
    }
    const struct mallinfo2 info = mallinfo2();
    // The CRDT library maps its longest arrays' chunks itself, out of the C library's sight.
    const std::size_t crdtBlocks = crdt::internal::hugeBlocks::bytesInUse();
    out.heldMiB = static_cast<double>(info.uordblks + info.hblkhd + crdtBlocks) / (1024.0 * 1024.0);
    return out;
}

// The size of the history to write, from `--words W` and `--changes C` among
// arguments[from...]: 200,000 words in 100,000 changes unless told.
struct HistorySize {
    std::size_t words = 200'000;
    std::size_t changes = 100'000;
};

inline HistorySize historySize(int argc, char** argv, int from)
{
    HistorySize size;
    for (int i = from; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--words") == 0)
            size.words = std::stoul(argv[i + 1]);
        else if (std::strcmp(argv[i], "--changes") == 0)
            size.changes = std::stoul(argv[i + 1]);
    }
    return size;
}

struct TypedHistory {
    std::string text;
    std::string script; // the edits as JSON
};

// `afterChange`, when given, is called after each change with the number made so far and the
// text they leave.
inline TypedHistory typeHistory(crdt::Document& doc, const crdt::ObjId& text, std::size_t wordCount,
    std::size_t changes, const std::function<void(std::size_t, const std::string&)>& afterChange = {})
{
    static const char* const words[] = {"the", "manuscript", "shows", "a", "method", "of", "measured", "results", "in",
        "our", "study", "with", "data", "from", "several", "sites"};
    constexpr std::size_t paragraphWords = 100;
    std::mt19937 random(68);
    TypedHistory out;
    std::size_t typed = 0;
    std::size_t made = 0;
    out.script = "{\"edits\":[";
    auto edit = [&](std::size_t position, std::size_t deleted, const std::string& inserted) {
        doc.splice(text, position, deleted, inserted).value();
        out.text.replace(position, deleted, inserted);
        // Appended piece by piece: chains of std::string + trip a false -Wrestrict of GCC 12.
        out.script += out.script.back() == '[' ? "[" : ",[";
        out.script += std::to_string(position);
        out.script += ',';
        out.script += std::to_string(deleted);
        out.script += ",\"";
        for (const char c : inserted)
            out.script += c == '\n' ? std::string("\\n") : std::string(1, c);
        out.script += "\"]";
        if (afterChange)
            afterChange(++made, out.text);
    };
    const std::size_t perChange = (wordCount + changes * 9 / 10 - 1) / (changes * 9 / 10);
    for (std::size_t change = 0; change < changes; ++change) {
        const std::size_t length = out.text.size();
        if (change % 10 == 9 && length > 20) {
            const std::size_t at = random() % (length - 10);
            edit(at, 3, words[random() % 16]);
            continue;
        }
        std::string inserted;
        for (std::size_t i = 0; i < perChange && typed < wordCount; ++i, ++typed) {
            inserted += words[random() % 16];
            inserted += typed % paragraphWords == paragraphWords - 1 ? "\n\n" : " ";
        }
        edit(length, 0, inserted.empty() ? std::string(1, 'x') : inserted);
    }
    out.script += "]}";
    return out;
}

} // namespace lumivarka::bench
