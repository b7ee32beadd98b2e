// Fuzzes loading a CRDT save from arbitrary bytes: it must never crash, hang or allocate
// without bound, and whatever loads must pass the internal self-check (run trees, item
// chains, id indices and change history agreeing with each other), read back, save and
// load again as the same document. A full save shows its state snapshot before its history
// is replayed: what it showed must be what the replayed history reads as, or the history
// must be refused as damaged. The library is built here without the chunk checksum check, so that mutated
// inputs reach the decoder instead of stopping at the checksum.

#include "crdt/Document.h"
#include "crdt/internal/DocumentAccess.h"
#include "crdt/internal/Sequence.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace lumivarka::crdt;

namespace {

// Reads every object reachable from the root (iteratively, to a fixed depth), so that
// whatever state a crafted save produced is also read through; what was read, as text.
// With `history`, also through the history (which replays it first).
std::string readEverything(const Document& doc, bool history = false)
{
    std::ostringstream out;
    auto scalar = [&](const ScalarValue& value) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Null>)
                    out << "null";
                else if constexpr (std::is_same_v<T, Timestamp>)
                    out << "t" << v.milliseconds;
                else if constexpr (std::is_same_v<T, Bytes>)
                    out << "b" << std::string(v.begin(), v.end());
                else
                    out << v;
            },
            value);
        out << ";";
    };
    std::vector<std::pair<ObjectRef, int>> pending{{ObjectRef{ObjType::Map, root}, 0}};
    std::size_t visited = 0;
    while (!pending.empty() && visited++ < 10'000) {
        auto [object, depth] = pending.back();
        pending.pop_back();
        out << "#" << object.id.counter << "@" << object.id.actor.toHex() << ":";
        auto visit = [&](const Value& value) {
            if (const auto* held = std::get_if<ScalarValue>(&value)) {
                scalar(*held);
                return;
            }
            const ObjectRef& child = std::get<ObjectRef>(value);
            out << "#" << child.id.counter << "@" << child.id.actor.toHex() << ";";
            if (depth < 16)
                pending.emplace_back(child, depth + 1);
        };
        switch (object.type) {
        case ObjType::Map:
            if (auto entries = doc.entries(object.id)) {
                for (const MapEntry& entry : *entries) {
                    out << entry.key << "=";
                    if (auto values = doc.conflicts(object.id, entry.key)) {
                        for (const Value& value : *values)
                            visit(value);
                    }
                }
            }
            break;
        case ObjType::List:
            if (auto length = doc.length(object.id)) {
                for (std::size_t i = 0; i < *length && i < 1000; ++i) {
                    if (auto value = doc.getAt(object.id, i))
                        visit(*value);
                }
            }
            break;
        case ObjType::Text:
            if (auto text = doc.text(object.id))
                out << *text;
            if (history)
                (void)doc.textAt(object.id, doc.heads());
            if (auto marks = doc.marks(object.id)) {
                for (const MarkSpan& mark : *marks) {
                    out << mark.name << mark.start << "-" << mark.end;
                    scalar(mark.value);
                }
            }
            break;
        }
    }
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    internal::Sequence::setReplayChecks(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto doc = Document::load(std::span(data, size));
    if (!doc)
        return 0;
    const std::string shown = readEverything(*doc);
    const auto shownHeads = doc->heads();
    if (auto sound = internal::DocumentAccess::checkInvariants(*doc); !sound) {
        std::fprintf(stderr, "self-check failed: %s\n", sound.error().message.c_str());
        __builtin_trap();
    }
    // A local edit on a copy goes on top of the loaded contents, the loaded changes left in
    // their save; a hand-off brings them back under it, or is refused as the original's is.
    Document edited = doc->fork();
    const bool editedOk = edited.put(root, "fuzz-edit", std::int64_t{1}).has_value();
    if (auto sound = internal::DocumentAccess::checkInvariants(edited); !sound) {
        std::fprintf(stderr, "self-check after an edit failed: %s\n", sound.error().message.c_str());
        __builtin_trap();
    }
    const std::string replayed = readEverything(*doc, true);
    // Changes that do not hash to the heads their chunk records load, but nothing may build
    // on them: the first hand-off refuses them, and so does every later one and every save.
    auto history = doc->changesSince({});
    if (!history) {
        if (history.error().code != ErrorCode::InvalidSave || doc->saveSince(doc->heads()) || doc->save())
            __builtin_trap();
        if (editedOk && edited.changesSince({}))
            __builtin_trap();
        return 0;
    }
    if (editedOk) {
        auto editedHistory = edited.changesSince({});
        if (!editedHistory || editedHistory->size() != history->size() + 1
            || !std::equal(history->begin(), history->end(), editedHistory->begin()))
            __builtin_trap();
        if (auto sound = internal::DocumentAccess::checkInvariants(edited); !sound) {
            std::fprintf(stderr, "self-check after the history came back failed: %s\n", sound.error().message.c_str());
            __builtin_trap();
        }
    }
    if (auto sound = internal::DocumentAccess::checkInvariants(*doc); !sound) {
        std::fprintf(stderr, "self-check after the replay failed: %s\n", sound.error().message.c_str());
        __builtin_trap();
    }
    // Sound, the history reads as the snapshot showed it before the replay.
    if (replayed != shown || doc->heads() != shownHeads)
        __builtin_trap();
    auto again = Document::load(doc->save().value());
    if (!again || again->heads() != doc->heads() || again->changesSince({}).value() != *history)
        __builtin_trap();
    // The history handed to other documents, in its own order and backwards, makes the same
    // document there.
    Document received;
    if (!received.applyChanges(*history) || received.heads() != doc->heads() || readEverything(received) != replayed)
        __builtin_trap();
    std::vector<Change> backwards(history->rbegin(), history->rend());
    Document receivedBackwards;
    if (!receivedBackwards.applyChanges(backwards) || receivedBackwards.heads() != doc->heads())
        __builtin_trap();
    if (!received.applyChanges(backwards) || received.changeCount() != doc->changeCount())
        __builtin_trap();
    // Handed on one change at a time, as an author's keystrokes are, the same document: a lone
    // change takes the lean way in, which must admit what the whole check does.
    Document oneByOne;
    for (const Change& change : *history) {
        if (!oneByOne.applyChanges(std::span(&change, 1)))
            __builtin_trap();
    }
    if (oneByOne.heads() != doc->heads() || readEverything(oneByOne) != replayed)
        __builtin_trap();
    if (auto sound = internal::DocumentAccess::checkInvariants(oneByOne); !sound) {
        std::fprintf(stderr, "self-check after changes one at a time failed: %s\n", sound.error().message.c_str());
        __builtin_trap();
    }
    return 0;
}
