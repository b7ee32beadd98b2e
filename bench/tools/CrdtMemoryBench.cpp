// crdt_memory_bench: what a long paper's CRDT copy holds in memory once opened, for
// comparison with Yjs holding the same history (bench/peers/memory.mjs;
// bench/compare_crdt_peers.py --only memory runs both).
//
//   crdt_memory_bench --write <save> <script.json> [--words W] [--changes C]
//   crdt_memory_bench --open <save>
//
// --write makes the history: a text of W words (200,000) typed in C changes (100,000),
// each a few words at the end or, one in ten, a word typed over in the text before; it
// writes our full save and the same edits as JSON ({"edits": [[position, deleted,
// "inserted"], ...]}, positions in UTF-16 units, here the same as characters) for the peer.
// --open, in a process of its own, loads the save and prints as one JSON line the resident
// memory the load added (until the text can be read), what it adds once the first edit has
// replayed the history (the loaded changes left in the save), what it adds once a save has
// brought those changes back, and the process's peak; beside each, what the allocator has
// handed out for it and not had back (resident memory also keeps blocks freed after the
// replay); and the time the load, the first edit, a second edit and that save took.

#include "crdt/Document.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace lumivarka;

namespace {

struct Memory {
    double residentMiB = 0;
    double peakMiB = 0;
    double heldMiB = 0; // what the allocator has handed out and not had back
};

Memory memory()
{
    Memory out;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            out.residentMiB = std::stod(line.substr(6)) / 1024.0;
        else if (line.rfind("VmHWM:", 0) == 0)
            out.peakMiB = std::stod(line.substr(6)) / 1024.0;
    }
    const struct mallinfo2 info = mallinfo2();
    out.heldMiB = static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    return out;
}

const char* const words[] = {"the", "manuscript", "shows", "a", "method", "of", "measured", "results", "in", "our",
    "study", "with", "data", "from", "several", "sites"};

int write(const char* savePath, const char* scriptPath, std::size_t wordCount, std::size_t changes)
{
    std::mt19937 random(68);
    crdt::Document doc(crdt::ActorId::fromHex("a1").value());
    const crdt::ObjId text = doc.putObject(crdt::root, "manuscript", crdt::ObjType::Text).value();
    std::size_t length = 0;
    std::size_t typed = 0;
    std::string script = "{\"edits\":[";
    auto edit = [&](std::size_t position, std::size_t deleted, const std::string& inserted) {
        doc.splice(text, position, deleted, inserted).value();
        length += inserted.size() - deleted;
        // Appended piece by piece: chains of std::string + trip a false -Wrestrict of GCC 12.
        script += script.back() == '[' ? "[" : ",[";
        script += std::to_string(position);
        script += ',';
        script += std::to_string(deleted);
        script += ",\"";
        script += inserted;
        script += "\"]";
    };
    const std::size_t perChange = (wordCount + changes * 9 / 10 - 1) / (changes * 9 / 10);
    for (std::size_t change = 0; change < changes; ++change) {
        if (change % 10 == 9 && length > 20) {
            const std::size_t at = random() % (length - 10);
            edit(at, 3, words[random() % 16]);
            continue;
        }
        std::string inserted;
        for (std::size_t i = 0; i < perChange && typed < wordCount; ++i, ++typed) {
            inserted += words[random() % 16];
            inserted += ' ';
        }
        edit(length, 0, inserted.empty() ? std::string(1, 'x') : inserted);
    }
    script += "]}";
    const std::vector<std::uint8_t> saved = doc.save().value();
    std::ofstream(savePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    std::ofstream(scriptPath) << script;
    std::printf("{\"changes\":%zu,\"characters\":%zu,\"bytes\":%zu}\n", doc.changeCount(), length, saved.size());
    return 0;
}

int open(const char* savePath)
{
    std::ifstream file(savePath, std::ios::binary);
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    using Clock = std::chrono::steady_clock;
    auto millisecondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const Memory before = memory();
    Clock::time_point start = Clock::now();
    auto doc = crdt::Document::load(saved);
    if (!doc)
        return 1;
    const crdt::ObjId text = std::get<crdt::ObjectRef>(doc->get(crdt::root, "manuscript").value().value()).id;
    const std::size_t characters = doc->text(text).value().size();
    const double loadMs = millisecondsSince(start);
    const Memory shown = memory();
    start = Clock::now();
    bool ok = doc->splice(text, 0, 0, "x").has_value();
    const double firstEditMs = millisecondsSince(start);
    const Memory edited = memory();
    start = Clock::now();
    ok = ok && doc->splice(text, 1, 0, "y").has_value();
    const double secondEditMs = millisecondsSince(start);
    start = Clock::now();
    ok = ok && doc->save().has_value();
    const double saveMs = millisecondsSince(start);
    const Memory savedMemory = memory();
    std::printf("{\"characters\":%zu,\"changes\":%zu,\"shownMiB\":%.1f,\"replayedMiB\":%.1f,\"savedMiB\":%.1f,"
                "\"peakMiB\":%.1f,\"shownHeldMiB\":%.1f,\"replayedHeldMiB\":%.1f,\"savedHeldMiB\":%.1f,"
                "\"baselineMiB\":%.1f,\"loadMs\":%.2f,\"firstEditMs\":%.2f,\"secondEditMs\":%.3f,\"saveMs\":%.1f,"
                "\"ok\":%s}\n",
        characters, doc->changeCount(), shown.residentMiB - before.residentMiB, edited.residentMiB - before.residentMiB,
        savedMemory.residentMiB - before.residentMiB, savedMemory.peakMiB, shown.heldMiB - before.heldMiB,
        edited.heldMiB - before.heldMiB, savedMemory.heldMiB - before.heldMiB, before.residentMiB, loadMs, firstEditMs,
        secondEditMs, saveMs, ok ? "true" : "false");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
        std::size_t wordCount = 200'000;
        std::size_t changes = 100'000;
        for (int i = 4; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--words") == 0)
                wordCount = std::stoul(argv[i + 1]);
            else if (std::strcmp(argv[i], "--changes") == 0)
                changes = std::stoul(argv[i + 1]);
        }
        return write(argv[2], argv[3], wordCount, changes);
    }
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return open(argv[2]);
    std::fprintf(stderr,
        "usage: crdt_memory_bench --write <save> <script.json> [--words W] [--changes C]\n"
        "       crdt_memory_bench --open <save>\n");
    return 2;
}
