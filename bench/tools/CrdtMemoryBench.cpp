// crdt_memory_bench: what a long paper's CRDT copy holds in memory once opened, for
// comparison with Yjs holding the same history (bench/peers/memory.mjs;
// bench/compare_crdt_peers.py --only memory runs both).
//
//   crdt_memory_bench --write <save> <script.json> [--words W] [--changes C]
//   crdt_memory_bench --open <save>
//
// --write makes the history (TypedHistory.h): a text of W words (200,000) typed in C changes
// (100,000); it writes our full save and the same edits as JSON for the peer.
// --open, in a process of its own, loads the save and prints as one JSON line the resident
// memory the load added (until the text can be read), what it adds once the first edit has
// replayed the history (the loaded changes left in the save), what it adds once a save has
// brought those changes back, and the process's peak; beside each, what the allocator has
// handed out for it and not had back (resident memory also keeps blocks freed after the
// replay); and the time the load, the first edit, a second edit and that save took. Then,
// as a writer goes on: a third edit and the changes since that save (an incremental save),
// a fourth edit and a full save again, with their times and what the process holds after.

#include "TypedHistory.h"

#include "crdt/Document.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace lumivarka;

namespace {

using bench::ProcessMemory;
using bench::processMemory;

int write(const char* savePath, const char* scriptPath, std::size_t wordCount, std::size_t changes)
{
    crdt::Document doc(crdt::ActorId::fromHex("a1").value());
    const crdt::ObjId text = doc.putObject(crdt::root, "manuscript", crdt::ObjType::Text).value();
    const bench::TypedHistory history = bench::typeHistory(doc, text, wordCount, changes);
    const std::vector<std::uint8_t> saved = doc.save().value();
    std::ofstream(savePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    std::ofstream(scriptPath) << history.script;
    std::printf(
        "{\"changes\":%zu,\"characters\":%zu,\"bytes\":%zu}\n", doc.changeCount(), history.text.size(), saved.size());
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
    const ProcessMemory before = processMemory();
    Clock::time_point start = Clock::now();
    auto doc = crdt::Document::load(saved);
    if (!doc)
        return 1;
    const crdt::ObjId text = std::get<crdt::ObjectRef>(doc->get(crdt::root, "manuscript").value().value()).id;
    const std::size_t characters = doc->text(text).value().size();
    const double loadMs = millisecondsSince(start);
    const ProcessMemory shown = processMemory();
    start = Clock::now();
    bool ok = doc->splice(text, 0, 0, "x").has_value();
    const double firstEditMs = millisecondsSince(start);
    const ProcessMemory edited = processMemory();
    start = Clock::now();
    ok = ok && doc->splice(text, 1, 0, "y").has_value();
    const double secondEditMs = millisecondsSince(start);
    start = Clock::now();
    ok = ok && doc->save().has_value();
    const double saveMs = millisecondsSince(start);
    const ProcessMemory savedMemory = processMemory();
    const std::vector<crdt::ChangeHash> savedHeads = doc->heads();
    ok = ok && doc->splice(text, 2, 0, "z").has_value();
    start = Clock::now();
    ok = ok && doc->saveSince(savedHeads).has_value();
    const double incrementalMs = millisecondsSince(start);
    ok = ok && doc->splice(text, 3, 0, "w").has_value();
    start = Clock::now();
    ok = ok && doc->save().has_value();
    const double resaveMs = millisecondsSince(start);
    const ProcessMemory resaved = processMemory();
    std::printf("{\"characters\":%zu,\"changes\":%zu,\"shownMiB\":%.1f,\"replayedMiB\":%.1f,\"savedMiB\":%.1f,"
                "\"resavedMiB\":%.1f,\"peakMiB\":%.1f,\"shownHeldMiB\":%.1f,\"replayedHeldMiB\":%.1f,"
                "\"savedHeldMiB\":%.1f,\"resavedHeldMiB\":%.1f,\"baselineMiB\":%.1f,\"loadMs\":%.2f,"
                "\"firstEditMs\":%.2f,\"secondEditMs\":%.3f,\"saveMs\":%.1f,\"incrementalMs\":%.2f,"
                "\"resaveMs\":%.1f,\"ok\":%s}\n",
        characters, doc->changeCount(), shown.residentMiB - before.residentMiB, edited.residentMiB - before.residentMiB,
        savedMemory.residentMiB - before.residentMiB, resaved.residentMiB - before.residentMiB, resaved.peakMiB,
        shown.heldMiB - before.heldMiB, edited.heldMiB - before.heldMiB, savedMemory.heldMiB - before.heldMiB,
        resaved.heldMiB - before.heldMiB, before.residentMiB, loadMs, firstEditMs, secondEditMs, saveMs, incrementalMs,
        resaveMs, ok ? "true" : "false");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
        const bench::HistorySize size = bench::historySize(argc, argv, 4);
        return write(argv[2], argv[3], size.words, size.changes);
    }
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return open(argv[2]);
    std::fprintf(stderr,
        "usage: crdt_memory_bench --write <save> <script.json> [--words W] [--changes C]\n"
        "       crdt_memory_bench --open <save>\n");
    return 2;
}
