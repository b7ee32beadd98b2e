// crdt_authors_bench: several authors editing one text at once, one change per edit,
// handing their changes to each other every so often; for comparison with other CRDT
// libraries (bench/compare_crdt_peers.py runs the same histories through them).
//
//   crdt_authors_bench --authors N --interval K [--changes T] [--reps R] [--seed S]
//                      [--window W] [--script FILE] [--save FILE]
//
// The history: author i types the editing trace automerge-paper (even i) or seph-blog1 (odd
// i) from its start, in bursts of 1 to 20 edits, into a section of its own of the shared
// text (sections are kept apart by line breaks that the first author writes before anyone
// starts). Each author hands the changes it made to every other author when it has made
// about K of them (exactly every change for K = 1, else a random number from 1 to 2K - 1),
// and catches up on everything handed to it before each burst. At the end everyone hands
// on and catches up. A hand-off holds the author's own changes only, as a peer that sends
// its own updates to everyone does: what it took from the others was handed to everyone
// already. So it asks for the changes since its own heads when it last handed on and the
// heads each other author had when handing on the last batch taken from it.
// With --script the history is also written, as JSON, for the peers:
//   {"authors": N, "events": [[0, author, position, deleted, "inserted"] (an edit),
//                             [1, author] (hand-off), [2, author] (catch up), ...]}
//
// Printed as one JSON line: hand-off time per change around 1k, 10k and 100k changes (the
// author taking the changes it made since it last handed on; the median of the hand-offs
// of the W changes before, 500 unless --window says; with many authors handing on rarely, 500
// changes hold only a few hand-offs), replay time (every event of the history; also as
// processor time, which a loaded machine's waiting leaves out; and the page faults it took and
// the resident memory it added, which show the bytes the authors' copies write per change),
// and for the final document: save size and fastest save,
// load (until the text can be read) and merge into an empty document, of R runs each.

#include "EditTrace.h"
#include "TypedHistory.h"
#include "crdt/Document.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace lumivarka;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time the process has used, which a loaded machine's waiting leaves out.
double processorMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

enum class Kind : int { Edit = 0, HandOff = 1, CatchUp = 2 };

struct Event {
    Kind kind;
    int author;
    std::uint32_t position = 0;
    std::uint32_t deleted = 0;
    const std::string* inserted = nullptr;
};

// Lengths of a trace's text after each number of its patches.
std::vector<std::uint32_t> lengthsAfter(const bench::EditTrace& trace, std::size_t patches)
{
    std::vector<std::uint32_t> lengths{0};
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < patches && i < trace.patches.size(); ++i) {
        const bench::EditPatch& patch = trace.patches[i];
        std::uint32_t scalars = 0;
        for (unsigned char c : patch.inserted)
            scalars += (c & 0xC0) != 0x80 ? 1 : 0;
        length = length - patch.deleted + scalars;
        lengths.push_back(length);
    }
    return lengths;
}

std::vector<Event> makeHistory(
    const bench::EditTrace* traces[2], int authors, int interval, std::size_t changes, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::vector<std::vector<std::uint32_t>> lengths(2);
    for (int t = 0; t < 2; ++t)
        lengths[static_cast<std::size_t>(t)] = lengthsAfter(*traces[t], changes);
    const auto n = static_cast<std::size_t>(authors);
    std::vector<std::size_t> typed(n, 0);
    std::vector<int> unsent(n, 0);
    std::vector<int> sendAt(n, 1);
    // seen[a][b]: how many of b's edits a holds; delivered[a][b]: how many were handed to a.
    std::vector<std::vector<std::size_t>> seen(n, std::vector<std::size_t>(n, 0));
    std::vector<std::vector<std::size_t>> delivered = seen;
    auto nextSend = [&] { return interval == 1 ? 1 : pick(1, 2 * interval - 1); };
    for (std::size_t a = 0; a < n; ++a)
        sendAt[a] = nextSend();

    std::vector<Event> events;
    auto handOff = [&](std::size_t a) {
        events.push_back({Kind::HandOff, static_cast<int>(a)});
        for (std::size_t b = 0; b < n; ++b)
            delivered[b][a] = typed[a];
        unsent[a] = 0;
        sendAt[a] = nextSend();
    };
    auto catchUp = [&](std::size_t a) {
        events.push_back({Kind::CatchUp, static_cast<int>(a)});
        for (std::size_t b = 0; b < n; ++b) {
            if (b != a)
                seen[a][b] = delivered[a][b];
        }
    };
    std::size_t made = 0;
    while (made < changes) {
        const auto a = static_cast<std::size_t>(pick(0, authors - 1));
        const bench::EditTrace& trace = *traces[a % 2];
        if (typed[a] >= trace.patches.size() || typed[a] + 1 >= lengths[a % 2].size())
            continue;
        catchUp(a);
        for (int burst = pick(1, 20); burst > 0 && made < changes && typed[a] + 1 < lengths[a % 2].size(); --burst) {
            // The author's section starts after the sections before it, as far as it has seen
            // them, each with its line break.
            std::uint32_t offset = 0;
            for (std::size_t b = 0; b < a; ++b)
                offset += lengths[b % 2][seen[a][b]] + 1;
            const bench::EditPatch& patch = trace.patches[typed[a]];
            events.push_back(
                {Kind::Edit, static_cast<int>(a), offset + patch.position, patch.deleted, &patch.inserted});
            ++typed[a];
            seen[a][a] = typed[a];
            ++made;
            if (++unsent[a] >= sendAt[a])
                handOff(a);
        }
    }
    for (std::size_t a = 0; a < n; ++a)
        handOff(a);
    for (std::size_t a = 0; a < n; ++a)
        catchUp(a);
    return events;
}

void writeJsonString(std::string& out, const std::string& s)
{
    out.push_back('"');
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

bool writeScript(const std::string& path, int authors, const std::vector<Event>& events)
{
    std::string out = "{\"authors\":" + std::to_string(authors) + ",\"events\":[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (i > 0)
            out.push_back(',');
        out.push_back('[');
        out += std::to_string(static_cast<int>(e.kind));
        out.push_back(',');
        out += std::to_string(e.author);
        if (e.kind == Kind::Edit) {
            out.push_back(',');
            out += std::to_string(e.position);
            out.push_back(',');
            out += std::to_string(e.deleted);
            out.push_back(',');
            writeJsonString(out, *e.inserted);
        }
        out.push_back(']');
    }
    out += "]}\n";
    std::ofstream file(path, std::ios::binary);
    file << out;
    return static_cast<bool>(file);
}

// What one author handed on: its changes since it last did, and its heads then.
struct Batch {
    int from = 0;
    std::vector<crdt::Change> changes;
    std::vector<crdt::ChangeHash> heads;
};

struct Author {
    crdt::Document doc;
    std::vector<crdt::ChangeHash> sent; // the heads when this author last handed on
    // By author: the heads it had when it handed on the last batch received from it.
    std::vector<std::vector<crdt::ChangeHash>> received;
    std::vector<std::shared_ptr<const Batch>> inbox;

    // What everyone else holds of this author's history, or is handed before its next
    // batch: what it handed on and what it received.
    std::vector<crdt::ChangeHash> handedOrReceived() const
    {
        std::vector<crdt::ChangeHash> heads = sent;
        for (const auto& theirs : received)
            heads.insert(heads.end(), theirs.begin(), theirs.end());
        std::sort(heads.begin(), heads.end());
        heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
        return heads;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int authors = 2;
    int interval = 1;
    std::size_t changes = 100'000;
    int reps = 5;
    std::uint64_t seed = 1;
    std::size_t windowChanges = 500;
    std::string script;
    std::string savePath; // where to write the final save, for looking into it
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--authors") == 0)
            authors = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--interval") == 0)
            interval = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--changes") == 0)
            changes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--reps") == 0)
            reps = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--window") == 0)
            windowChanges = std::max<std::size_t>(1, std::strtoull(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--script") == 0)
            script = argv[i + 1];
        else if (std::strcmp(argv[i], "--save") == 0)
            savePath = argv[i + 1];
    }
    if (authors < 1 || authors > 64 || interval < 1 || changes == 0) {
        std::fprintf(stderr,
            "usage: crdt_authors_bench --authors N --interval K [--changes T] [--reps R] [--seed S] [--script FILE]\n");
        return 2;
    }
    const std::string dir = bench::editTraceDirectory();
    auto paper = bench::loadEditTrace(dir + "/automerge-paper.json.gz");
    auto blog = bench::loadEditTrace(dir + "/seph-blog1.json.gz");
    if (!paper || !blog) {
        std::fprintf(stderr, "%s\n", (!paper ? paper.error() : blog.error()).c_str());
        return 1;
    }
    const bench::EditTrace* traces[2] = {&*paper, &*blog};
    const std::vector<Event> events = makeHistory(traces, authors, interval, changes, seed);
    if (!script.empty() && !writeScript(script, authors, events)) {
        std::fprintf(stderr, "cannot write %s\n", script.c_str());
        return 1;
    }

    // The first author writes the section breaks; everyone starts from that.
    std::vector<Author> people;
    crdt::Document first;
    const crdt::ObjId text = first.putObject(crdt::root, "text", crdt::ObjType::Text).value();
    first.splice(text, 0, 0, std::string(static_cast<std::size_t>(authors - 1), '\n')).value();
    people.push_back(Author{std::move(first)});
    for (int a = 1; a < authors; ++a)
        people.push_back(Author{people.front().doc.fork()});
    for (Author& author : people) {
        author.sent = author.doc.heads();
        author.received.resize(static_cast<std::size_t>(authors));
    }

    // Each hand-off's time per change it handed on, by the number of changes made so far.
    std::vector<std::vector<double>> handOffUs(changes + 1);
    std::size_t made = 0;
    bool ok = true;
    const double residentStart = bench::processMemory().residentMiB;
    const long faultsStart = minorFaults();
    const auto start = Clock::now();
    const double cpuStart = processorMilliseconds();
    for (const Event& e : events) {
        Author& author = people[static_cast<std::size_t>(e.author)];
        switch (e.kind) {
        case Kind::Edit:
            ok = author.doc.splice(text, e.position, e.deleted, *e.inserted).has_value() && ok;
            ++made;
            break;
        case Kind::HandOff: {
            const auto taken = Clock::now();
            auto batch = std::make_shared<Batch>();
            batch->from = e.author;
            batch->changes = author.doc.changesSince(author.handedOrReceived()).value();
            author.sent = author.doc.heads();
            batch->heads = author.sent;
            const double ms = millisecondsSince(taken);
            if (!batch->changes.empty())
                handOffUs[std::min(made, changes)].push_back(ms * 1000.0 / static_cast<double>(batch->changes.size()));
            const std::shared_ptr<const Batch> fresh = std::move(batch);
            for (Author& other : people) {
                if (&other != &author)
                    other.inbox.push_back(fresh);
            }
            break;
        }
        case Kind::CatchUp:
            for (const auto& batch : author.inbox) {
                ok = author.doc.applyChanges(batch->changes).has_value() && ok;
                author.received[static_cast<std::size_t>(batch->from)] = batch->heads;
            }
            author.inbox.clear();
            break;
        }
    }
    const double replayMs = millisecondsSince(start);
    const double replayCpuMs = processorMilliseconds() - cpuStart;
    const long replayFaults = minorFaults() - faultsStart;
    const double replayMiB = bench::processMemory().residentMiB - residentStart;
    const std::string final = people.front().doc.text(text).value();
    for (const Author& author : people)
        ok = ok && author.doc.text(text).value() == final && author.doc.heads() == people.front().doc.heads();

    // Per change: the median over the hand-offs of the `windowChanges` changes before each mark. The
    // median, because on a shared machine one preempted hand-off of a microsecond can count
    // for thousands of others in a mean.
    auto handOffAt = [&](std::size_t mark) {
        if (mark > changes)
            return -1.0;
        std::vector<double> window;
        for (std::size_t i = mark >= windowChanges ? mark - windowChanges : 0; i <= mark; ++i)
            window.insert(window.end(), handOffUs[i].begin(), handOffUs[i].end());
        if (window.empty())
            return -1.0;
        auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        return *middle;
    };

    const crdt::Document& doc = people.front().doc;
    std::vector<std::uint8_t> saved;
    double saveMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto t = Clock::now();
        saved = doc.save().value();
        saveMs = std::min(saveMs, millisecondsSince(t));
    }
    if (!savePath.empty()) {
        std::ofstream file(savePath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    }
    double loadMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto t = Clock::now();
        auto loaded = crdt::Document::load(saved);
        const std::string loadedText = loaded ? loaded->text(text).value_or("") : "";
        loadMs = std::min(loadMs, millisecondsSince(t));
        ok = ok && loadedText == final;
    }
    double editMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto t = Clock::now();
        auto loaded = crdt::Document::load(saved);
        ok = ok && loaded && loaded->splice(text, 0, 0, "x").has_value();
        editMs = std::min(editMs, millisecondsSince(t));
    }
    double mergeMs = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto t = Clock::now();
        crdt::Document empty;
        ok = ok && empty.merge(doc).has_value();
        const std::string mergedText = empty.text(text).value_or("");
        mergeMs = std::min(mergeMs, millisecondsSince(t));
        ok = ok && mergedText == final;
    }

    std::printf("{\"authors\":%d,\"interval\":%d,\"changes\":%zu,\"handOffUs1k\":%.3f,\"handOffUs10k\":%.3f,"
                "\"handOffUs100k\":%.3f,\"replayMs\":%.3f,\"replayCpuMs\":%.3f,\"replayFaults\":%ld,\"replayMiB\":%.1f,"
                "\"bytes\":%zu,\"saveMs\":%.3f,\"loadMs\":%.3f,"
                "\"editMs\":%.3f,\"mergeMs\":%.3f,\"ok\":%s}\n",
        authors, interval, made, handOffAt(1000), handOffAt(10'000), handOffAt(100'000), replayMs, replayCpuMs,
        replayFaults, replayMiB, saved.size(), saveMs, loadMs, editMs, mergeMs, ok ? "true" : "false");
    return ok ? 0 : 1;
}
