// DocState: writing changes as a chunk of the save format (FORMAT.md).
//
// Changes are written in the document's own order, which is causal, straight from the
// compact records the document keeps: no Change values are built on the way.

#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/ItemIds.h"
#include "crdt/internal/SaveFormat.h"
#include "crdt/internal/ScalarCodec.h"
#include "crdt/internal/StateSnapshot.h"
#include "crdt/internal/Utf8.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace lumivarka::crdt::internal {

using namespace save;

class ChunkWriter {
public:
    explicit ChunkWriter(const DocState& doc)
        : m_doc(doc)
        , m_actorMap(doc.m_actors.size(), none)
        , m_lastSeq(doc.m_actors.size(), 0)
    {
    }

    // `rows`: change indices, ascending.
    std::vector<std::uint8_t> write(const std::vector<std::uint32_t>& rows);

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    std::uint64_t chunkActor(std::uint32_t actor)
    {
        if (m_actorMap[actor] == none) {
            m_actorMap[actor] = static_cast<std::uint32_t>(m_actorList.size());
            m_actorList.push_back(actor);
        }
        return m_actorMap[actor];
    }
    // Null references are an actor of 0 and no counter.
    template <class Counters>
    bool ref(Ref ref, RunWriter& actor, Counters& counters, std::uint64_t counter)
    {
        if (ref.isNull()) {
            actor.push(0);
            return false;
        }
        actor.push(chunkActor(ref.actor) + 1);
        counters.push(counter);
        return true;
    }
    void writeChange(std::uint32_t row, const ChangeRecord& record);
    // Rows [first, end) of a full save, each written as the row before it (repeatsRow).
    void writeRepeats(std::uint32_t first, std::uint32_t end);
    // A row of a full save written as the row before it but for its left neighbour.
    void writeRepeatButLeft(std::uint32_t row, const ChangeRecord& record);
    // Every change of the document, as a full save.
    void writeWhole();
    void writeOp(const StoredOp& op, std::uint64_t counter);
    void writeValue(const ScalarValue& value);
    std::string body(const std::vector<std::uint32_t>& rows);

    const DocState& m_doc;
    std::vector<std::uint32_t> m_actorMap; // document actor -> chunk actor
    std::vector<std::uint32_t> m_actorList; // chunk actor -> document actor
    bool m_snapshotWritten = false;
    std::vector<std::uint64_t> m_lastSeq; // by document actor
    std::vector<std::uint32_t> m_rowOf; // change index -> row, or none; empty: the row is the index
    std::uint32_t rowOf(std::uint32_t change) const { return m_rowOf.empty() ? change : m_rowOf[change]; }
    std::vector<std::uint32_t> m_latestRow; // chunk actor -> the last row it wrote, or none
    std::uint32_t latestRow(std::uint32_t actor) const
    {
        return actor < m_latestRow.size() ? m_latestRow[actor] : none;
    }
    void setLatestRow(std::uint32_t actor, std::uint32_t row)
    {
        if (actor >= m_latestRow.size())
            m_latestRow.resize(actor + 1, none);
        m_latestRow[actor] = row;
    }
    std::vector<std::uint64_t> m_hasDependent; // bit by row
    void setDependent(std::uint32_t row) { m_hasDependent[row >> 6] |= std::uint64_t{1} << (row & 63); }
    std::unordered_map<std::uint32_t, std::uint64_t> m_externalIndex; // change index -> external dependency
    std::vector<std::uint32_t> m_externals;
    std::uint64_t m_previousRight = 0; // the last right counter that was not null
    bool m_lastRightExplicit = false; // the last operation wrote a right counter
    // The row written last, for rows that repeat it.
    ChangeRecord m_lastChange;
    std::uint32_t m_lastOp = 0; // its last operation

    RunWriter m_changeActor, m_changeSeq, m_changeStartOp, m_changeOpCount, m_changeMessageLength, m_changeDepCount,
        m_changeDeps;
    DeltaWriter m_changeTime;
    RunWriter m_opAction, m_opInsert, m_opObjActor, m_opObjCounter, m_opKeyLength, m_opElemActor, m_opRightActor,
        m_opRightCounter, m_opLength, m_opValueMeta, m_opExpand, m_opPredCount, m_opPredActor;
    DeltaWriter m_opElemCounter, m_opPredCounter;
    std::string m_messages, m_keys, m_text, m_values;
};

void ChunkWriter::writeChange(std::uint32_t row, const ChangeRecord& record)
{
    const auto actor = static_cast<std::uint32_t>(chunkActor(record.actor));
    m_changeActor.push(actor);
    m_changeSeq.push(record.seq - m_lastSeq[record.actor]);
    m_lastSeq[record.actor] = record.seq;
    m_lastChange = record;
    m_changeOpCount.push(record.opsEnd - record.opsBegin);
    m_changeTime.push(static_cast<std::uint64_t>(record.time));
    if (record.message == noObject) {
        m_changeMessageLength.push(0);
    } else {
        const std::string& message = m_doc.m_messages[record.message];
        m_changeMessageLength.push(message.size());
        m_messages += message;
    }

    // A change made locally starts right after the greatest counter its dependencies hold.
    std::uint64_t expectedStart = 1;
    for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
        expectedStart = std::max(expectedStart, m_doc.m_changes[m_doc.m_depPool[i]].endOp);
    m_changeStartOp.push(zigzag(static_cast<std::int64_t>(record.startOp - expectedStart)));

    // The first dependency is usually the row before or the author's previous change.
    std::uint32_t first = record.depsBegin;
    std::uint64_t implied = impliedNone;
    if (first < record.depsEnd) {
        const std::uint32_t firstRow = rowOf(m_doc.m_depPool[first]);
        if (firstRow != none && firstRow + 1 == row)
            implied = impliedPreviousRow;
        else if (firstRow != none && firstRow == latestRow(actor))
            implied = impliedAuthorsPrevious;
        if (implied != impliedNone) {
            if (!m_rowOf.empty()) // a full save takes its heads from the document
                setDependent(firstRow);
            ++first;
        }
    }
    m_changeDepCount.push(3 * std::uint64_t{record.depsEnd - first} + implied);
    for (std::uint32_t i = first; i < record.depsEnd; ++i) {
        const std::uint32_t dep = m_doc.m_depPool[i];
        if (const std::uint32_t depRow = rowOf(dep); depRow != none) {
            if (!m_rowOf.empty())
                setDependent(depRow);
            const auto depActor = static_cast<std::uint32_t>(chunkActor(m_doc.m_changes[dep].actor));
            if (latestRow(depActor) == depRow)
                m_changeDeps.push(3 * std::uint64_t{depActor});
            else
                m_changeDeps.push(3 * std::uint64_t{row - depRow - 1} + 1);
            continue;
        }
        auto [it, inserted] = m_externalIndex.try_emplace(dep, m_externals.size());
        if (inserted)
            m_externals.push_back(dep);
        m_changeDeps.push(3 * it->second + 2);
    }
    setLatestRow(actor, row);
    std::uint64_t counter = record.startOp;
    for (std::uint32_t i = record.opsBegin; i < record.opsEnd; ++i) {
        const StoredOp& op = m_doc.m_ops[i];
        writeOp(op, counter);
        counter += op.counters();
        m_lastOp = i;
    }
}

void ChunkWriter::writeRepeats(std::uint32_t first, std::uint32_t end)
{
    // Everything about the stretch follows from the row before it and the steps that row
    // took, without reading the stretch's own records (repeatsPrevious made sure): a long
    // history is written in the time it takes to read the rows that do not repeat.
    const std::uint64_t times = end - first;
    const ChangeRecord& before = m_lastChange;
    const StoredOp& op = m_doc.m_ops[m_lastOp];
    // A repeating row depends on the row before only and starts where that row ends, as that
    // row did with its own: its change columns repeat, and it lists no dependency.
    for (RunWriter* column :
        {&m_changeActor, &m_changeSeq, &m_changeStartOp, &m_changeOpCount, &m_changeMessageLength, &m_changeDepCount})
        column->repeatLast(times);
    m_changeTime.repeatLast(times);
    m_lastSeq[before.actor] = before.seq + times;
    setLatestRow(m_actorMap[before.actor], end - 1);
    // Each row depends on the one before (a full save takes its heads from the document).
    if (!m_rowOf.empty()) {
        for (std::uint32_t row = first - 1; row + 1 < end; ++row)
            setDependent(row);
    }

    for (RunWriter* column : {&m_opAction, &m_opInsert, &m_opObjActor, &m_opKeyLength, &m_opElemActor, &m_opLength,
             &m_opValueMeta, &m_opExpand, &m_opPredCount})
        column->repeatLast(times);
    if (!m_doc.m_objects[op.obj].id.isNull())
        m_opObjCounter.repeatLast(times);
    if (!op.elem.isNull())
        m_opElemCounter.repeatLast(times);
    if (op.action == OpAction::Splice) {
        m_opRightActor.repeatLast(times);
        if (m_lastRightExplicit) {
            m_opRightCounter.repeatLast(times);
            m_previousRight = m_doc.m_ops[m_lastOp + times].right.counter;
        }
        // The texts, all of one length, follow each other in the object's content.
        const Sequence& seq = *m_doc.m_objects[op.obj].seq;
        seq.chars().appendUtf8To(op.extra + op.count, times * op.count, m_text);
    }
    m_lastChange = m_doc.m_changes[end - 1];
    m_lastOp += static_cast<std::uint32_t>(times);
}

void ChunkWriter::writeRepeatButLeft(std::uint32_t row, const ChangeRecord& record)
{
    for (RunWriter* column :
        {&m_changeActor, &m_changeSeq, &m_changeStartOp, &m_changeOpCount, &m_changeMessageLength, &m_changeDepCount})
        column->repeatLast(1);
    m_changeTime.repeatLast(1);
    m_lastSeq[record.actor] = record.seq;
    setLatestRow(m_actorMap[record.actor], row);
    m_lastChange = record;
    m_lastOp = record.opsBegin;

    const StoredOp& op = m_doc.m_ops[record.opsBegin];
    for (RunWriter* column : {&m_opAction, &m_opInsert, &m_opObjActor, &m_opKeyLength, &m_opElemActor, &m_opLength,
             &m_opValueMeta, &m_opExpand, &m_opPredCount})
        column->repeatLast(1);
    if (!m_doc.m_objects[op.obj].id.isNull())
        m_opObjCounter.repeatLast(1);
    m_opElemCounter.push(op.elem.counter - record.startOp); // the row's one operation
    if (op.action == OpAction::Splice) {
        m_opRightActor.repeatLast(1); // never a right counter of its own (see rowKind)
        m_doc.m_objects[op.obj].seq->chars().appendUtf8To(op.extra, op.count, m_text);
    }
}

void ChunkWriter::writeWhole()
{
    // The rows that do not repeat the one before, each followed by the stretch that does.
    // Between them the rows jump ahead in memory, which no prefetcher foresees: each row's
    // records are fetched a few rows ahead, its operation's when its record is in.
    const auto count = static_cast<std::uint32_t>(m_doc.m_changes.size());
    std::vector<std::uint32_t> written;
    for (std::uint32_t row = 0; row < count; row = m_doc.endOfRepeats(row + 1))
        written.push_back(row);
    constexpr std::size_t recordsAhead = 16;
    constexpr std::size_t opsAhead = 8;
    for (std::size_t k = 0; k < written.size(); ++k) {
        if (k + recordsAhead < written.size())
            m_doc.m_changes.prefetch(written[k + recordsAhead]);
        if (k + opsAhead < written.size()) {
            const ChangeRecord& ahead = m_doc.m_changes[written[k + opsAhead]];
            if (ahead.opsBegin < ahead.opsEnd)
                __builtin_prefetch(&m_doc.m_ops[ahead.opsBegin]);
            if (ahead.depsBegin < ahead.depsEnd)
                __builtin_prefetch(&m_doc.m_depPool[ahead.depsBegin]);
        }
        const std::uint32_t row = written[k];
        if (m_doc.repeatsRowButLeft(row))
            writeRepeatButLeft(row, m_doc.m_changes[row]);
        else
            writeChange(row, m_doc.m_changes[row]);
        const std::uint32_t end = std::min(count, k + 1 < written.size() ? written[k + 1] : count);
        if (row + 1 < end)
            writeRepeats(row + 1, end);
    }
}

void ChunkWriter::writeOp(const StoredOp& op, std::uint64_t counter)
{
    m_opAction.push(static_cast<std::uint64_t>(op.action));
    m_opInsert.push(op.insert ? 1 : 0);
    ref(m_doc.m_objects[op.obj].id, m_opObjActor, m_opObjCounter, m_doc.m_objects[op.obj].id.counter);
    // Splices keep their text in the object, sequence deletions their count in the op;
    // everything else has a payload.
    const bool splice = op.action == OpAction::Splice;
    const bool sequenceDelete = op.action == OpAction::Delete && op.count > 0;
    const OpPayload* payload = splice || sequenceDelete ? nullptr : &m_doc.m_payloads[op.extra];
    if (payload) {
        m_opKeyLength.push(payload->key.size());
        m_keys += payload->key;
    } else {
        m_opKeyLength.push(0);
    }
    // Relative to the operation's own counter, the left neighbour of typing and the item a
    // backspace removes stay the same distance away, one keystroke after another.
    ref(op.elem, m_opElemActor, m_opElemCounter, op.elem.counter - counter);
    // Only insertions and marks have a right reference. Typing one change at a time keeps
    // inserting before the same item; a history in one change mostly inserts between
    // neighbours that were typed one after the other.
    m_lastRightExplicit = false;
    if (splice || op.action == OpAction::Mark || op.insert) {
        if (op.right.isNull()) {
            m_opRightActor.push(0);
        } else if (op.right.counter == m_previousRight) {
            m_opRightActor.push(2 * chunkActor(op.right.actor) + 2);
        } else {
            m_opRightActor.push(2 * chunkActor(op.right.actor) + 1);
            m_opRightCounter.push(zigzag(static_cast<std::int64_t>(op.right.counter - op.elem.counter)));
            m_previousRight = op.right.counter;
            m_lastRightExplicit = true;
        }
    }
    if (splice) {
        const std::size_t before = m_text.size();
        m_doc.m_objects[op.obj].seq->chars().appendUtf8To(op.extra, op.count, m_text);
        m_opLength.push(m_text.size() - before);
    } else {
        m_opLength.push(sequenceDelete ? op.count : 0);
    }
    if (payload)
        writeValue(payload->value);
    else
        m_opValueMeta.push(static_cast<std::uint64_t>(ValueKind::Null)); // length 0
    m_opExpand.push(static_cast<std::uint64_t>(op.expand));
    if (payload) {
        m_opPredCount.push(payload->pred.size());
        for (Ref pred : payload->pred)
            ref(pred, m_opPredActor, m_opPredCounter, pred.counter);
    } else {
        m_opPredCount.push(0);
    }
}

void ChunkWriter::writeValue(const ScalarValue& value)
{
    m_opValueMeta.push(encodeScalar(value, m_values));
}

std::string ChunkWriter::body(const std::vector<std::uint32_t>& rows)
{
    // A full save holds every change in the document's order, the order in which rows that
    // repeat the row before were noted.
    const bool whole = rows.size() == m_doc.m_changes.size();
    if (!whole) {
        m_rowOf.assign(m_doc.m_changes.size(), none);
        for (std::uint32_t row = 0; row < rows.size(); ++row)
            m_rowOf[rows[row]] = row;
    }
    m_hasDependent.assign((rows.size() + 63) / 64, 0);
    if (whole) {
        writeWhole();
    } else {
        for (std::uint32_t row = 0; row < rows.size(); ++row)
            writeChange(row, m_doc.m_changes[rows[row]]);
    }

    std::string out;
    appendLeb(out, m_actorList.size());
    for (std::uint32_t actor : m_actorList) {
        const auto bytes = m_doc.m_actors[actor].bytes();
        appendLeb(out, bytes.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    appendLeb(out, rows.size());
    appendLeb(out, m_externals.size());
    for (std::uint32_t external : m_externals)
        out.append(reinterpret_cast<const char*>(m_doc.hashAt(external).bytes.data()), sizeof(ChangeHash));
    // The chunk's changes that none of its changes depend on: for a full save, the document's.
    std::vector<std::uint32_t> heads;
    if (whole) {
        heads.assign(m_doc.m_heads.begin(), m_doc.m_heads.end());
        std::sort(heads.begin(), heads.end());
    } else {
        for (std::uint32_t row = 0; row < rows.size(); ++row) {
            if (((m_hasDependent[row >> 6] >> (row & 63)) & 1) == 0)
                heads.push_back(rows[row]);
        }
    }
    appendLeb(out, heads.size());
    for (std::uint32_t head : heads)
        out.append(reinterpret_cast<const char*>(m_doc.hashAt(head).bytes.data()), sizeof(ChangeHash));

    std::string columns[column::Count] = {
        m_changeActor.finish(),
        m_changeSeq.finish(),
        m_changeStartOp.finish(),
        m_changeOpCount.finish(),
        m_changeTime.finish(),
        m_changeMessageLength.finish(),
        std::move(m_messages),
        m_changeDepCount.finish(),
        m_changeDeps.finish(),
        m_opAction.finish(),
        m_opInsert.finish(),
        m_opObjActor.finish(),
        m_opObjCounter.finish(),
        m_opKeyLength.finish(),
        std::move(m_keys),
        m_opElemActor.finish(),
        m_opElemCounter.finish(),
        m_opRightActor.finish(),
        m_opRightCounter.finish(),
        m_opLength.finish(),
        std::move(m_text),
        m_opValueMeta.finish(),
        std::move(m_values),
        m_opExpand.finish(),
        m_opPredCount.finish(),
        m_opPredActor.finish(),
        m_opPredCounter.finish(),
    };
    std::size_t total = out.size();
    for (const std::string& data : columns)
        total += 10 + data.size();
    out.reserve(total);
    for (const std::string& data : columns) {
        appendLeb(out, data.size());
        out += data;
    }
    // A full save also holds the state its history leaves, for a reader to show before it
    // replays that history; a chunk of later changes has none. Neither has a save made while
    // a change is open with edits in it: the state shows those edits, the history does not.
    const std::optional<std::string> snapshot = whole && !m_doc.hasUncommittedOps()
        ? StateSnapshot::encode(m_doc, m_actorList)
        : std::optional<std::string>();
    appendLeb(out, snapshot ? snapshot->size() : 0);
    if (snapshot)
        out += *snapshot;
    m_snapshotWritten = snapshot.has_value();
    return out;
}

namespace {

// The level by the body's length, measured on papers and editing histories (one change per
// keystroke and per transaction, saved at every tenth of their length, and histories of
// several authors). Up to 256 KiB level 9 writes saves 3-6 % larger than level 13 in a
// quarter to a fifth of its time (a 200 KiB body 8 against 31 ms, a few changes 0.25 against
// 0.85 ms): level 13 changes strategy and searches far longer for the little it gains.
// Above that a level's time grows faster than the body (its tables grow with it: 33 MiB for
// a long paper at level 13, cleared on every save) and level 7 keeps the save within a few
// milliseconds. Past 1 MiB (a paper of some 80,000 words, whose body holds its text twice:
// in its change and in its state) level 4 writes about 10 % more than level 7 in a quarter
// of the time, which keeps the compression from outweighing the rest of a long paper's save.
// Levels 1 and 2 look back too short a way to find the text's second copy, and write twice
// as much.
int compressionLevel(std::size_t rawSize)
{
    constexpr std::size_t smallBody = 256 * 1024;
    constexpr std::size_t largeBody = 1024 * 1024;
    if (rawSize <= smallBody)
        return 9;
    return rawSize <= largeBody ? 7 : 4;
}

struct FreeContext {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using Context = std::unique_ptr<ZSTD_CCtx, FreeContext>;

// One context is kept for the whole program: setting one up (clearing its tables) costs
// much of compressing a small save, and saves seldom overlap. A save that finds it in use
// makes its own. Only a small context is kept, the one of a few changes saved since the last
// save (some 260 KiB): its tables grow with the body it last compressed (2.5 MiB after a long
// paper's full save, held until the next save), and for a body that large making a context
// is lost in compressing it (measured: within 0.2 ms of 4 to 5 ms).
class KeptContext {
public:
    static constexpr std::size_t keptContextBytes = 512 * 1024;

    KeptContext()
    {
        {
            std::lock_guard lock(mutex());
            m_context = std::move(slot());
        }
        if (!m_context)
            m_context.reset(ZSTD_createCCtx());
    }
    ~KeptContext()
    {
        if (!m_context || ZSTD_sizeof_CCtx(m_context.get()) > keptContextBytes)
            return;
        std::lock_guard lock(mutex());
        if (!slot())
            slot() = std::move(m_context);
    }
    KeptContext(const KeptContext&) = delete;
    KeptContext& operator=(const KeptContext&) = delete;

    ZSTD_CCtx* get() const { return m_context.get(); }

private:
    static std::mutex& mutex()
    {
        static std::mutex kept;
        return kept;
    }
    static Context& slot()
    {
        static Context kept;
        return kept;
    }

    Context m_context;
};

// Writes `raw` compressed into `compressed` (`capacity` bytes, ZSTD_compressBound); returns
// the compressed size or a zstd error code.
std::size_t compressBody(const std::string& raw, char* compressed, std::size_t capacity, int level)
{
    const KeptContext context;
    if (!context.get())
        return ZSTD_compress(compressed, capacity, raw.data(), raw.size(), level);
    return ZSTD_compressCCtx(context.get(), compressed, capacity, raw.data(), raw.size(), level);
}

// A chunk holding `raw` as its body, compressed at `level` (by its size when 0).
std::string framed(const std::string& raw, int level = 0)
{
    if (level == 0)
        level = compressionLevel(raw.size());
    std::string compressed;
    if (raw.size() >= compressionThreshold) {
        // Not cleared first: zstd writes what is kept.
        compressed.resize_and_overwrite(ZSTD_compressBound(raw.size()), [&](char* data, std::size_t capacity) {
            const std::size_t size = compressBody(raw, data, capacity, level);
            return ZSTD_isError(size) || size >= raw.size() || raw.size() > maxRawBodySize(size) ? 0 : size;
        });
    }
    const std::string& stored = compressed.empty() ? raw : compressed;

    std::string chunk(magic.begin(), magic.end());
    chunk.push_back(static_cast<char>(formatVersion));
    chunk.append(4, '\0'); // the checksum, filled in below
    chunk.push_back(static_cast<char>(compressed.empty() ? 0 : compressedBody));
    appendLeb(chunk, stored.size());
    if (!compressed.empty())
        appendLeb(chunk, raw.size());
    chunk += stored;
    const ChangeHash checksum = sha256(std::string_view(chunk).substr(checkedOffset));
    std::memcpy(chunk.data() + checksumOffset, checksum.bytes.data(), 4);
    return chunk;
}

} // namespace

std::vector<std::uint8_t> ChunkWriter::write(const std::vector<std::uint32_t>& rows)
{
    std::string chunk = framed(body(rows));
    // A full save with its state also carries the ids that state leaves out, in a chunk of
    // their own that readers knowing no ids take for an empty one.
    if (m_snapshotWritten && !rows.empty()) {
        if (const std::optional<std::string> table = ItemIds::encode(m_doc, m_actorList)) {
            std::vector<ActorId> actors;
            actors.reserve(m_actorList.size());
            for (std::uint32_t actor : m_actorList)
                actors.push_back(m_doc.m_actors[actor]);
            // Varints of ids with little to repeat: level 1 writes within 2 % of level 13's
            // size (measured on editing traces) in a tenth of its time.
            chunk += framed(ItemIds::chunkBody(actors, *table), 1);
        }
    }
    return {chunk.begin(), chunk.end()};
}

Result<std::vector<std::uint8_t>> DocState::saveChunk(std::span<const ChangeHash> heads, bool evenWhenEmpty) const
{
    auto rows = changesNotIn(heads);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty() && !evenWhenEmpty)
        return std::vector<std::uint8_t>{};
    classifyRows();
    return ChunkWriter(*this).write(*rows);
}

std::optional<std::vector<std::uint8_t>> DocState::saveLocalChunk(std::span<const ChangeHash> heads) const
{
    if (!historyOmitted() || heads.empty())
        return std::nullopt;
    auto rows = changesNotIn(heads);
    if (!rows || (!rows->empty() && rows->front() < m_omittedHeads))
        return std::nullopt;
    // A change on the stand-ins starts after the greatest end among them all, which each of
    // them holds (omitHistory): right only for a change on all of them, as local changes are.
    for (std::uint32_t row : *rows) {
        const ChangeRecord& record = m_changes[row];
        std::uint32_t onStandIns = 0;
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
            onStandIns += m_depPool[i] < m_omittedHeads ? 1 : 0;
        if (onStandIns != 0 && onStandIns != m_omittedHeads)
            return std::nullopt;
    }
    if (rows->empty())
        return std::vector<std::uint8_t>{};
    return ChunkWriter(*this).write(*rows);
}

} // namespace lumivarka::crdt::internal
