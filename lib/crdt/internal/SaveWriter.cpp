// DocState: writing changes as a chunk of the save format (FORMAT.md).
//
// Changes are written in the document's own order, which is causal, straight from the
// compact records the document keeps: no Change values are built on the way.

#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/SaveFormat.h"
#include "crdt/internal/Utf8.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace lumivarka::crdt::internal {

using namespace save;

class ChunkWriter {
public:
    explicit ChunkWriter(const DocState& doc)
        : doc_(doc)
        , actorMap_(doc.actors_.size(), none)
        , lastSeq_(doc.actors_.size(), 0)
    {
    }

    // `rows`: change indices, ascending.
    std::vector<std::uint8_t> write(const std::vector<std::uint32_t>& rows);

private:
    static constexpr std::uint32_t none = UINT32_MAX;

    std::uint64_t chunkActor(std::uint32_t actor)
    {
        if (actorMap_[actor] == none) {
            actorMap_[actor] = static_cast<std::uint32_t>(actorList_.size());
            actorList_.push_back(actor);
        }
        return actorMap_[actor];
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
    void writeRepeatButLeft(const ChangeRecord& record);
    // Every change of the document, as a full save.
    void writeWhole();
    void writeOp(const StoredOp& op);
    void writeValue(const ScalarValue& value);
    std::string body(const std::vector<std::uint32_t>& rows);

    const DocState& doc_;
    std::vector<std::uint32_t> actorMap_; // document actor -> chunk actor
    std::vector<std::uint32_t> actorList_; // chunk actor -> document actor
    std::vector<std::uint64_t> lastSeq_; // by document actor
    std::vector<std::uint32_t> rowOf_; // change index -> row, or none; empty: the row is the index
    std::uint32_t rowOf(std::uint32_t change) const { return rowOf_.empty() ? change : rowOf_[change]; }
    std::vector<std::uint64_t> hasDependent_; // bit by row
    void setDependent(std::uint32_t row) { hasDependent_[row >> 6] |= std::uint64_t{1} << (row & 63); }
    std::unordered_map<std::uint32_t, std::uint64_t> externalIndex_; // change index -> external dependency
    std::vector<std::uint32_t> externals_;
    std::uint64_t previousEnd_ = 0;
    std::uint64_t previousRight_ = 0; // the last right counter that was not null
    bool lastRightExplicit_ = false; // the last operation wrote a right counter
    // The row written last, for rows that repeat it.
    const ChangeRecord* lastChange_ = nullptr;
    std::uint32_t lastOp_ = 0; // its last operation
    std::uint64_t startOpStep_ = 0; // its startOp minus the endOp of the row before it

    RunWriter changeActor_, changeSeq_, changeStartOp_, changeOpCount_, changeMessageLength_, changeDepCount_,
        changeDeps_;
    DeltaWriter changeTime_;
    RunWriter opAction_, opInsert_, opObjActor_, opObjCounter_, opKeyLength_, opElemActor_, opRightActor_,
        opRightCounter_, opLength_, opValueMeta_, opExpand_, opPredCount_, opPredActor_;
    DeltaWriter opElemCounter_, opPredCounter_;
    std::string messages_, keys_, text_, values_;
};

void ChunkWriter::writeChange(std::uint32_t row, const ChangeRecord& record)
{
    changeActor_.push(chunkActor(record.actor));
    changeSeq_.push(record.seq - lastSeq_[record.actor]);
    lastSeq_[record.actor] = record.seq;
    startOpStep_ = record.startOp - previousEnd_;
    changeStartOp_.push(zigzag(static_cast<std::int64_t>(startOpStep_)));
    previousEnd_ = record.endOp;
    lastChange_ = &record;
    changeOpCount_.push(record.opsEnd - record.opsBegin);
    changeTime_.push(static_cast<std::uint64_t>(record.time));
    if (record.message == noObject) {
        changeMessageLength_.push(0);
    } else {
        const std::string& message = doc_.messages_[record.message];
        changeMessageLength_.push(message.size());
        messages_ += message;
    }
    changeDepCount_.push(record.depsEnd - record.depsBegin);
    for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i) {
        const std::uint32_t dep = doc_.depPool_[i];
        if (const std::uint32_t depRow = rowOf(dep); depRow != none) {
            if (!rowOf_.empty()) // a full save takes its heads from the document
                setDependent(depRow);
            changeDeps_.push(std::uint64_t{row - depRow} << 1);
            continue;
        }
        auto [it, inserted] = externalIndex_.try_emplace(dep, externals_.size());
        if (inserted)
            externals_.push_back(dep);
        changeDeps_.push((it->second << 1) | 1);
    }
    for (std::uint32_t i = record.opsBegin; i < record.opsEnd; ++i) {
        writeOp(doc_.ops_[i]);
        lastOp_ = i;
    }
}

void ChunkWriter::writeRepeats(std::uint32_t first, std::uint32_t end)
{
    // Everything about the stretch follows from the row before it and the steps that row
    // took, without reading the stretch's own records (repeatsPrevious made sure): a long
    // history is written in the time it takes to read the rows that do not repeat.
    const std::uint64_t times = end - first;
    const ChangeRecord& before = *lastChange_;
    const StoredOp& op = doc_.ops_[lastOp_];
    for (RunWriter* column : {&changeActor_, &changeSeq_, &changeStartOp_, &changeOpCount_, &changeMessageLength_,
             &changeDepCount_, &changeDeps_})
        column->repeatLast(times);
    changeTime_.repeatLast(times);
    lastSeq_[before.actor] = before.seq + times;
    const std::uint64_t counters = op.action == OpAction::Splice ? op.count : 1; // each operation uses
    previousEnd_ = before.endOp + times * (startOpStep_ + counters);
    // Each row depends on the one before (a full save takes its heads from the document).
    if (!rowOf_.empty()) {
        for (std::uint32_t row = first - 1; row + 1 < end; ++row)
            setDependent(row);
    }

    for (RunWriter* column : {&opAction_, &opInsert_, &opObjActor_, &opKeyLength_, &opElemActor_, &opLength_,
             &opValueMeta_, &opExpand_, &opPredCount_})
        column->repeatLast(times);
    if (!doc_.objects_[op.obj].id.isNull())
        opObjCounter_.repeatLast(times);
    if (!op.elem.isNull())
        opElemCounter_.repeatLast(times);
    if (op.action == OpAction::Splice) {
        opRightActor_.repeatLast(times);
        if (lastRightExplicit_) {
            opRightCounter_.repeatLast(times);
            previousRight_ = doc_.ops_[lastOp_ + times].right.counter;
        }
        // The texts, all of one length, follow each other in the object's content.
        const Sequence& seq = *doc_.objects_[op.obj].seq;
        appendUtf8(std::u32string_view(seq.chars()).substr(op.extra + op.count, times * op.count), text_);
    }
    lastChange_ = &doc_.changes_[end - 1];
    lastOp_ += static_cast<std::uint32_t>(times);
}

void ChunkWriter::writeRepeatButLeft(const ChangeRecord& record)
{
    for (RunWriter* column : {&changeActor_, &changeSeq_, &changeStartOp_, &changeOpCount_, &changeMessageLength_,
             &changeDepCount_, &changeDeps_})
        column->repeatLast(1);
    changeTime_.repeatLast(1);
    lastSeq_[record.actor] = record.seq;
    previousEnd_ = record.endOp;
    lastChange_ = &record;
    lastOp_ = record.opsBegin;

    const StoredOp& op = doc_.ops_[record.opsBegin];
    for (RunWriter* column : {&opAction_, &opInsert_, &opObjActor_, &opKeyLength_, &opElemActor_, &opLength_,
             &opValueMeta_, &opExpand_, &opPredCount_})
        column->repeatLast(1);
    if (!doc_.objects_[op.obj].id.isNull())
        opObjCounter_.repeatLast(1);
    opElemCounter_.push(op.elem.counter - op.counter);
    if (op.action == OpAction::Splice) {
        opRightActor_.repeatLast(1); // never a right counter of its own (see rowKind)
        const std::u32string& chars = doc_.objects_[op.obj].seq->chars();
        appendUtf8(std::u32string_view(chars).substr(op.extra, op.count), text_);
    }
}

void ChunkWriter::writeWhole()
{
    // The rows that do not repeat the one before, each followed by the stretch that does.
    // Between them the rows jump ahead in memory, which no prefetcher foresees: each row's
    // records are fetched a few rows ahead, its operation's when its record is in.
    const auto count = static_cast<std::uint32_t>(doc_.changes_.size());
    std::vector<std::uint32_t> written;
    for (std::uint32_t row = 0; row < count; row = doc_.endOfRepeats(row + 1))
        written.push_back(row);
    constexpr std::size_t recordsAhead = 16;
    constexpr std::size_t opsAhead = 8;
    for (std::size_t k = 0; k < written.size(); ++k) {
        if (k + recordsAhead < written.size())
            __builtin_prefetch(&doc_.changes_[written[k + recordsAhead]]);
        if (k + opsAhead < written.size()) {
            const ChangeRecord& ahead = doc_.changes_[written[k + opsAhead]];
            if (ahead.opsBegin < ahead.opsEnd)
                __builtin_prefetch(&doc_.ops_[ahead.opsBegin]);
            if (ahead.depsBegin < ahead.depsEnd)
                __builtin_prefetch(&doc_.depPool_[ahead.depsBegin]);
        }
        const std::uint32_t row = written[k];
        if (doc_.repeatsRowButLeft(row))
            writeRepeatButLeft(doc_.changes_[row]);
        else
            writeChange(row, doc_.changes_[row]);
        const std::uint32_t end = std::min(count, k + 1 < written.size() ? written[k + 1] : count);
        if (row + 1 < end)
            writeRepeats(row + 1, end);
    }
}

void ChunkWriter::writeOp(const StoredOp& op)
{
    opAction_.push(static_cast<std::uint64_t>(op.action));
    opInsert_.push(op.insert ? 1 : 0);
    ref(doc_.objects_[op.obj].id, opObjActor_, opObjCounter_, doc_.objects_[op.obj].id.counter);
    // Splices keep their text in the object, sequence deletions their count in the op;
    // everything else has a payload.
    const bool splice = op.action == OpAction::Splice;
    const bool sequenceDelete = op.action == OpAction::Delete && op.count > 0;
    const OpPayload* payload = splice || sequenceDelete ? nullptr : &doc_.payloads_[op.extra];
    if (payload) {
        opKeyLength_.push(payload->key.size());
        keys_ += payload->key;
    } else {
        opKeyLength_.push(0);
    }
    // Relative to the operation's own counter, the left neighbour of typing and the item a
    // backspace removes stay the same distance away, one keystroke after another.
    ref(op.elem, opElemActor_, opElemCounter_, op.elem.counter - op.counter);
    // Only insertions and marks have a right reference. Typing one change at a time keeps
    // inserting before the same item; a history in one change mostly inserts between
    // neighbours that were typed one after the other.
    lastRightExplicit_ = false;
    if (splice || op.action == OpAction::Mark || op.insert) {
        if (op.right.isNull()) {
            opRightActor_.push(0);
        } else if (op.right.counter == previousRight_) {
            opRightActor_.push(2 * chunkActor(op.right.actor) + 2);
        } else {
            opRightActor_.push(2 * chunkActor(op.right.actor) + 1);
            opRightCounter_.push(zigzag(static_cast<std::int64_t>(op.right.counter - op.elem.counter)));
            previousRight_ = op.right.counter;
            lastRightExplicit_ = true;
        }
    }
    if (splice) {
        const std::size_t before = text_.size();
        const std::u32string& chars = doc_.objects_[op.obj].seq->chars();
        appendUtf8(std::u32string_view(chars).substr(op.extra, op.count), text_);
        opLength_.push(text_.size() - before);
    } else {
        opLength_.push(sequenceDelete ? op.count : 0);
    }
    if (payload)
        writeValue(payload->value);
    else
        opValueMeta_.push(static_cast<std::uint64_t>(ValueKind::Null)); // length 0
    opExpand_.push(static_cast<std::uint64_t>(op.expand));
    if (payload) {
        opPredCount_.push(payload->pred.size());
        for (Ref pred : payload->pred)
            ref(pred, opPredActor_, opPredCounter_, pred.counter);
    } else {
        opPredCount_.push(0);
    }
}

void ChunkWriter::writeValue(const ScalarValue& value)
{
    auto meta = [&](ValueKind kind, std::size_t length) {
        opValueMeta_.push((std::uint64_t{length} << 4) | static_cast<std::uint64_t>(kind));
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            const std::size_t before = values_.size();
            if constexpr (std::is_same_v<T, Null>) {
                meta(ValueKind::Null, 0);
            } else if constexpr (std::is_same_v<T, bool>) {
                meta(v ? ValueKind::True : ValueKind::False, 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                appendLeb(values_, zigzag(v));
                meta(ValueKind::Int, values_.size() - before);
            } else if constexpr (std::is_same_v<T, double>) {
                const auto bits = std::bit_cast<std::uint64_t>(v);
                for (int i = 0; i < 8; ++i)
                    values_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
                meta(ValueKind::Float, 8);
            } else if constexpr (std::is_same_v<T, std::string>) {
                values_ += v;
                meta(ValueKind::String, v.size());
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                appendLeb(values_, zigzag(v.milliseconds));
                meta(ValueKind::Timestamp, values_.size() - before);
            } else {
                values_.append(reinterpret_cast<const char*>(v.data()), v.size());
                meta(ValueKind::Bytes, v.size());
            }
        },
        value);
}

std::string ChunkWriter::body(const std::vector<std::uint32_t>& rows)
{
    // A full save holds every change in the document's order, the order in which rows that
    // repeat the row before were noted.
    const bool whole = rows.size() == doc_.changes_.size();
    if (!whole) {
        rowOf_.assign(doc_.changes_.size(), none);
        for (std::uint32_t row = 0; row < rows.size(); ++row)
            rowOf_[rows[row]] = row;
    }
    hasDependent_.assign((rows.size() + 63) / 64, 0);
    if (whole) {
        writeWhole();
    } else {
        for (std::uint32_t row = 0; row < rows.size(); ++row)
            writeChange(row, doc_.changes_[rows[row]]);
    }

    std::string out;
    appendLeb(out, actorList_.size());
    for (std::uint32_t actor : actorList_) {
        const auto bytes = doc_.actors_[actor].bytes();
        appendLeb(out, bytes.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    appendLeb(out, rows.size());
    appendLeb(out, externals_.size());
    for (std::uint32_t external : externals_)
        out.append(reinterpret_cast<const char*>(doc_.hashes_[external].bytes.data()), sizeof(ChangeHash));
    // The chunk's changes that none of its changes depend on: for a full save, the document's.
    std::vector<std::uint32_t> heads;
    if (whole) {
        heads.assign(doc_.heads_.begin(), doc_.heads_.end());
        std::sort(heads.begin(), heads.end());
    } else {
        for (std::uint32_t row = 0; row < rows.size(); ++row) {
            if (((hasDependent_[row >> 6] >> (row & 63)) & 1) == 0)
                heads.push_back(rows[row]);
        }
    }
    appendLeb(out, heads.size());
    for (std::uint32_t head : heads)
        out.append(reinterpret_cast<const char*>(doc_.hashes_[head].bytes.data()), sizeof(ChangeHash));

    std::string columns[column::Count] = {
        changeActor_.finish(),
        changeSeq_.finish(),
        changeStartOp_.finish(),
        changeOpCount_.finish(),
        changeTime_.finish(),
        changeMessageLength_.finish(),
        std::move(messages_),
        changeDepCount_.finish(),
        changeDeps_.finish(),
        opAction_.finish(),
        opInsert_.finish(),
        opObjActor_.finish(),
        opObjCounter_.finish(),
        opKeyLength_.finish(),
        std::move(keys_),
        opElemActor_.finish(),
        opElemCounter_.finish(),
        opRightActor_.finish(),
        opRightCounter_.finish(),
        opLength_.finish(),
        std::move(text_),
        opValueMeta_.finish(),
        std::move(values_),
        opExpand_.finish(),
        opPredCount_.finish(),
        opPredActor_.finish(),
        opPredCounter_.finish(),
    };
    std::size_t total = out.size();
    for (const std::string& data : columns)
        total += 10 + data.size();
    out.reserve(total);
    for (const std::string& data : columns) {
        appendLeb(out, data.size());
        out += data;
    }
    return out;
}

std::vector<std::uint8_t> ChunkWriter::write(const std::vector<std::uint32_t>& rows)
{
    const std::string raw = body(rows);
    std::string compressed;
    if (raw.size() >= compressionThreshold) {
        compressed.resize(ZSTD_compressBound(raw.size()));
        // Level 1: within a few percent of the default level's size on change histories, at
        // about twice its speed. A context per thread, kept: setting one up (its tables) costs
        // a good part of compressing a typical save.
        struct FreeContext {
            void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
        };
        thread_local const std::unique_ptr<ZSTD_CCtx, FreeContext> context(ZSTD_createCCtx());
        const std::size_t size = context
            ? ZSTD_compressCCtx(context.get(), compressed.data(), compressed.size(), raw.data(), raw.size(), 1)
            : ZSTD_compress(compressed.data(), compressed.size(), raw.data(), raw.size(), 1);
        if (ZSTD_isError(size) || size >= raw.size() || raw.size() > maxRawBodySize(size))
            compressed.clear();
        else
            compressed.resize(size);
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
    return {chunk.begin(), chunk.end()};
}

Result<std::vector<std::uint8_t>> DocState::saveChunk(std::span<const ChangeHash> heads, bool evenWhenEmpty) const
{
    std::vector<std::uint32_t> rows;
    if (heads.empty()) {
        rows.resize(changes_.size());
        for (std::uint32_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
    } else {
        auto known = ancestors(heads);
        if (!known)
            return std::unexpected(known.error());
        for (std::uint32_t i = 0; i < changes_.size(); ++i) {
            if (!(*known)[i])
                rows.push_back(i);
        }
    }
    if (rows.empty() && !evenWhenEmpty)
        return std::vector<std::uint8_t>{};
    return ChunkWriter(*this).write(rows);
}

} // namespace lumivarka::crdt::internal
