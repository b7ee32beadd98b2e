#pragma once

// Loading save chunks into a DocState: the loader's state, shared by SaveLoader.cpp (chunks,
// their bodies and changes) and SaveLoaderOps.cpp (operations: decoding, hashing, applying).

#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/ChunkFrame.h"
#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/SaveFormat.h"
#include "crdt/internal/StateSnapshot.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::crdt::internal {

namespace loading {

// Limits on what a chunk may make the loader hold and do, in proportion to the bytes it
// occupies in the save (a few bytes of runs can claim millions of rows, and compression
// multiplies that). Memory is counted in rough bytes per record, work in the steps that
// DocState::m_work counts; a real save stays far below both.
inline constexpr std::uint64_t baseBudget = std::uint64_t{1} << 24;
inline constexpr std::uint64_t budgetPerByte = 2048;
inline constexpr std::uint64_t changeCost = 256;
inline constexpr std::uint64_t opCost = 256;
inline constexpr std::uint64_t objectCost = 2048; // a new map, list or text
inline constexpr std::uint64_t refCost = 16;
inline constexpr std::uint64_t baseWork = std::uint64_t{1} << 26;
inline constexpr std::uint64_t workPerByte = 1024;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzz target goes over a loaded history some ten times with sanitizers on, where a
// history of 70,000 changes in 530 bytes (a body expanding to 70 KB) took a minute a run;
// there a save claims a few thousand changes at most, whatever its size.
inline constexpr std::uint64_t maxBudget = std::uint64_t{1} << 21;
inline constexpr std::uint64_t maxWork = std::uint64_t{1} << 24;
#else
inline constexpr std::uint64_t maxBudget = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t maxWork = std::numeric_limits<std::uint64_t>::max();
#endif

struct DecodedRef {
    std::uint64_t counter = 0;
    std::uint32_t actor = 0; // chunk actor
};

struct DecodedOp {
    OpAction action = OpAction::Put;
    bool insert = false;
    DecodedRef obj;
    DecodedRef elem;
    DecodedRef right;
    std::uint64_t count = 0;
    std::string_view key;
    std::string_view text;
    ScalarValue value;
    Expand expand = Expand::None;
};

// The counters an operation uses: a Splice one per scalar of its text (if the text is not
// well-formed UTF-8, applying the change refuses it), any other operation one.
inline std::uint64_t countersUsed(const DecodedOp& op)
{
    if (op.action != OpAction::Splice)
        return 1;
    return static_cast<std::uint64_t>(std::count_if(
        op.text.begin(), op.text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

inline std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace loading

class ChunkLoader {
public:
    explicit ChunkLoader(DocState& doc)
        : m_doc(doc)
    {
        // Rows of the chunk name earlier changes by hash and register with theirs.
        m_doc.hashPending();
    }

    Result<void> load(std::span<const std::uint8_t> bytes, std::size_t from = 0);
    // Loads the chunks of `bytes` from `from` on into `doc`, whose loaded history is omitted
    // (DocState::omitHistory, ItemIds::stateFrom), with every check a load makes: changes
    // saved after that history, each made on all the heads standing in for it or on changes
    // loaded here. Fails, leaving `doc` part-loaded, on any other change and on whatever a
    // load of the whole would refuse; the whole is then to be loaded instead.
    static Result<void> loadAppended(DocState& doc, std::span<const std::uint8_t> bytes, std::size_t from);
    // The snapshot was shown before the replay: a disagreement is damage to report, not a
    // reason to refuse the load (DocState::load).
    bool m_snapshotShown = false;

private:
    struct Columns {
        RunReader changeActor, changeSeq, changeStartOp, changeOpCount, changeMessageLength, changeDepCount, changeDeps;
        DeltaReader changeTime;
        RunReader opAction, opInsert, opObjActor, opObjCounter, opKeyLength, opElemActor, opRightActor, opRightCounter,
            opLength, opValueMeta, opExpand, opPredCount, opPredActor;
        DeltaReader opElemCounter, opPredCounter;
        ByteReader messages, keys, text, values;

        bool exhausted() const
        {
            return changeActor.exhausted() && changeSeq.exhausted() && changeStartOp.exhausted()
                && changeOpCount.exhausted() && changeMessageLength.exhausted() && changeDepCount.exhausted()
                && changeDeps.exhausted() && changeTime.exhausted() && opAction.exhausted() && opInsert.exhausted()
                && opObjActor.exhausted() && opObjCounter.exhausted() && opKeyLength.exhausted()
                && opElemActor.exhausted() && opRightActor.exhausted() && opRightCounter.exhausted()
                && opLength.exhausted() && opValueMeta.exhausted() && opExpand.exhausted() && opPredCount.exhausted()
                && opPredActor.exhausted() && opElemCounter.exhausted() && opPredCounter.exhausted() && messages.atEnd()
                && keys.atEnd() && text.atEnd() && values.atEnd();
        }
    };

    std::unexpected<Error> corrupt(const std::string& why) const { return damagedSave(why, chunkAt(m_chunkOffset)); }
    // Counts `count` records of `cost` against the chunk's budget; false when over it.
    bool fits(std::uint64_t count, std::uint64_t cost)
    {
        if (count > (m_budget - m_spent) / cost)
            return false;
        m_spent += count * cost;
        return true;
    }
    static constexpr const char* tooMany = "it holds more records than its size allows";
    Result<void> charge(std::uint64_t count, std::uint64_t cost)
    {
        if (!fits(count, cost))
            return corrupt(tooMany);
        return {};
    }

    Result<std::size_t> loadChunk(std::span<const std::uint8_t> bytes, std::size_t offset);
    Result<void> loadBody(std::span<const std::uint8_t> body);
    Result<void> loadChange(std::uint32_t row, Columns& columns);
    std::unexpected<Error> invalid(const ChangeRecord& record, const std::string& why) const;
    // The change fits its author's earlier changes and its dependencies.
    Result<void> checkChange(const ChangeRecord& record) const;
    // Fails once hashing what the load needed hashed (an earlier chunk's changes, named by
    // a later one) found a chunk's recorded heads wrong.
    Result<void> verified() const;
    // A disagreement between the state shown before the replay and the history: the
    // document is damaged from then on, and the load goes on to leave what the history
    // holds, appended chunks included, as the writer's edits build on that.
    void shownDamaged(const Error& error);
    // The next operation into m_op and m_preds; `counter` is its own counter. These give
    // what is wrong, or nothing.
    const char* decodeOp(Columns& columns, std::uint64_t counter);
    const char* decodeValue(Columns& columns, ScalarValue& value);
    template <class Counters>
    const char* decodeRef(RunReader& actors, Counters& counters, std::uint64_t base, loading::DecodedRef& ref) const;
    void hashOp(); // m_op into the change's canonical encoding
    // Applies m_op as the operation with id {counter, record.actor}; the counters it used.
    Result<std::uint64_t> applyOp(const ChangeRecord& record, std::uint64_t counter);

    Ref docRef(const loading::DecodedRef& ref) const
    {
        return ref.counter == 0 ? Ref{} : Ref{ref.counter, m_chunkToDoc[ref.actor]};
    }
    EncodedRef encodedRef(const loading::DecodedRef& ref) const
    {
        return {ref.counter, ref.counter == 0 ? nullptr : &m_actors[ref.actor]};
    }

    DocState& m_doc;
    std::size_t m_chunkOffset = 0;
    std::uint64_t m_budget = std::min(loading::baseBudget, loading::maxBudget);
    std::uint64_t m_spent = 0;
    std::uint64_t m_workLimit = std::min(loading::baseWork, loading::maxWork);

    // Loading on top of an omitted history (loadAppended): its records stand in for it.
    bool m_onOmitted = false;
    // The document's damage is only that of what was shown (shownDamaged): hashes still name
    // the changes they were worked out from, so later chunks go on loading.
    bool m_damageShownOnly = false;

    // Per chunk.
    std::vector<ActorId> m_actors;
    std::vector<std::uint32_t> m_chunkToDoc;
    std::uint8_t m_version = 0;
    std::vector<std::uint64_t> m_lastSeq; // by chunk actor
    std::vector<std::uint32_t> m_latestRow; // by chunk actor: the last row it wrote, or none
    std::vector<ChangeHash> m_externals;
    std::vector<std::uint32_t> m_rowIndex; // row -> change index in the document
    std::vector<bool> m_hasDependent;
    std::uint64_t m_previousEnd = 0;
    std::uint64_t m_previousRight = 0; // the last right counter that was not null
    // The chunk's state snapshot, to compare with the state once its changes are in.
    std::string m_snapshot;
    bool m_snapshotPending = false;
    // The first chunk carried a snapshot, checked against its history: the chunk right after
    // it may carry the ids of that state (ItemIds.h), checked the same way.
    bool m_firstChunkWhole = false;
    std::size_t m_chunksLoaded = 0;

    // Per operation, reused.
    loading::DecodedOp m_op;
    std::vector<loading::DecodedRef> m_preds;
    EncodedOp m_encodedOp;
    IncomingOp m_incomingOp;
    std::vector<EncodedRef> m_encodedPreds;
    std::vector<Ref> m_docPreds;
    std::vector<std::uint32_t> m_deps;
    std::vector<ChangeHash> m_depHashes;
    std::vector<std::uint32_t> m_sortedDeps;
    CanonicalEncoder m_encoder;
};

} // namespace lumivarka::crdt::internal
