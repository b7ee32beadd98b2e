// DocState: loading a concatenation of save chunks (FORMAT.md) into a new state.
//
// The bytes come from anywhere, so everything is checked: chunk boundaries and checksums
// first, then every count against the bytes that must back it, every index against what it
// indexes, every change and operation against the document built so far. Changes go in
// one by one as they are decoded, each judged against the state the ones before it left;
// a failure anywhere discards the whole state, so a load holds all of its bytes or fails.
// Each change's hash is recomputed from its decoded contents: that is what names it, what
// later chunks depend on and what the heads recorded in each chunk are checked against.

#include "crdt/internal/CanonicalEncoder.h"
#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/SaveFormat.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace lumivarka::crdt::internal {

using namespace save;

namespace {

// Limits on what a chunk may make the loader hold and do, in proportion to the bytes it
// occupies in the save (a few bytes of runs can claim millions of rows, and compression
// multiplies that). Memory is counted in rough bytes per record, work in the steps that
// DocState::work_ counts; a real save stays far below both.
constexpr std::uint64_t baseBudget = std::uint64_t{1} << 24;
constexpr std::uint64_t budgetPerByte = 2048;
constexpr std::uint64_t changeCost = 256;
constexpr std::uint64_t opCost = 256;
constexpr std::uint64_t objectCost = 2048; // a new map, list or text
constexpr std::uint64_t refCost = 16;
constexpr std::uint64_t baseWork = std::uint64_t{1} << 26;
constexpr std::uint64_t workPerByte = 1024;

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
    std::uint32_t predBegin = 0;
    std::uint32_t predEnd = 0;
};

// The counters an operation uses: a Splice one per scalar of its text (if the text is not
// well-formed UTF-8, applying the change refuses it), any other operation one.
std::uint64_t countersUsed(const DecodedOp& op)
{
    if (op.action != OpAction::Splice)
        return 1;
    return static_cast<std::uint64_t>(std::count_if(
        op.text.begin(), op.text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isMake(OpAction action)
{
    return action == OpAction::MakeMap || action == OpAction::MakeList || action == OpAction::MakeText;
}

std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

class ChunkLoader {
public:
    explicit ChunkLoader(DocState& doc)
        : doc_(doc)
    {
    }

    Result<void> load(std::span<const std::uint8_t> bytes);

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

    std::unexpected<Error> corrupt(const std::string& why) const
    {
        return makeError(ErrorCode::InvalidSave,
            "the save is damaged: " + why + " (chunk at byte " + std::to_string(chunkOffset_) + ")");
    }
    Result<void> charge(std::uint64_t count, std::uint64_t cost)
    {
        if (count > (budget_ - spent_) / cost)
            return corrupt("it holds more records than its size allows");
        spent_ += count * cost;
        return {};
    }

    Result<std::size_t> loadChunk(std::span<const std::uint8_t> bytes, std::size_t offset);
    Result<void> loadBody(std::span<const std::uint8_t> body);
    Result<void> loadChange(std::uint32_t row, Columns& columns);
    Result<void> decodeOp(Columns& columns, DecodedOp& op, std::uint64_t counter);
    Result<void> decodeValue(Columns& columns, ScalarValue& value);
    Result<void> applyChange(std::uint32_t row, const ChangeHash& hash, ChangeRecord record, std::string_view message);

    Ref docRef(const DecodedRef& ref) const
    {
        return ref.counter == 0 ? Ref{} : Ref{ref.counter, chunkToDoc_[ref.actor]};
    }
    EncodedRef encodedRef(const DecodedRef& ref) const
    {
        return {ref.counter, ref.counter == 0 ? nullptr : &actors_[ref.actor]};
    }

    DocState& doc_;
    std::size_t chunkOffset_ = 0;
    std::uint64_t budget_ = baseBudget;
    std::uint64_t spent_ = 0;
    std::uint64_t workLimit_ = baseWork;

    // Per chunk.
    std::vector<ActorId> actors_;
    std::vector<std::uint32_t> chunkToDoc_;
    std::vector<std::uint64_t> lastSeq_; // by chunk actor
    std::vector<ChangeHash> externals_;
    std::vector<std::uint32_t> rowIndex_; // row -> change index in the document
    std::vector<bool> hasDependent_;
    std::uint64_t previousEnd_ = 0;
    std::uint64_t previousRight_ = 0; // the last right counter that was not null

    // Per change, reused.
    std::vector<DecodedOp> ops_;
    std::vector<DecodedRef> preds_;
    std::vector<EncodedRef> encodedPreds_;
    std::vector<Ref> docPreds_;
    std::vector<std::uint32_t> deps_;
    std::vector<ChangeHash> depHashes_;
    CanonicalEncoder encoder_;
};

Result<void> ChunkLoader::load(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return makeError(ErrorCode::InvalidSave, "no bytes: an empty blob is not a save");
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        chunkOffset_ = offset;
        auto next = loadChunk(bytes, offset);
        if (!next)
            return std::unexpected(next.error());
        offset = *next;
    }
    return {};
}

Result<std::size_t> ChunkLoader::loadChunk(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    const std::span<const std::uint8_t> rest = bytes.subspan(offset);
    const std::size_t magicBytes = std::min(rest.size(), magic.size());
    if (!std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(magicBytes), magic.begin())) {
        if (offset == 0)
            return makeError(ErrorCode::InvalidSave, "the bytes are not a save");
        return makeError(ErrorCode::InvalidSave,
            "the save is followed by bytes that are not a save, from byte " + std::to_string(offset));
    }
    if (rest.size() < fixedHeaderSize)
        return corrupt("it is cut off in its header");
    const std::uint8_t version = rest[4];
    if (version > formatVersion)
        return makeError(ErrorCode::UnsupportedVersion,
            "the save is in format version " + std::to_string(version)
                + ", written by a newer version; this one reads up to " + std::to_string(formatVersion));
    if (version == 0)
        return corrupt("its format version is 0");
    ByteReader header(rest.subspan(checkedOffset));
    std::uint8_t flags = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t rawSize = 0;
    if (!header.byte(flags) || !header.leb(storedSize))
        return corrupt("it is cut off in its header");
    if ((flags & ~compressedBody) != 0)
        return corrupt("its header has flags this version does not know");
    const bool compressed = (flags & compressedBody) != 0;
    if (compressed && !header.leb(rawSize))
        return corrupt("it is cut off in its header");
    if (storedSize > header.remaining())
        return corrupt("it is cut off: its body needs " + std::to_string(storedSize) + " bytes, "
            + std::to_string(header.remaining()) + " are left");
    if (!compressed)
        rawSize = storedSize;
    if (storedSize > maxBodySize || (compressed && (rawSize > maxBodySize || rawSize > maxRawBodySize(storedSize))))
        return corrupt("its body claims an implausible size");
    const std::size_t end = checkedOffset + header.position() + static_cast<std::size_t>(storedSize);
    const std::span<const std::uint8_t> stored = rest.subspan(end - storedSize, storedSize);

#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION // a fuzzer could never get past it
    const ChangeHash checksum = sha256(asText(rest.subspan(checkedOffset, end - checkedOffset)));
    if (std::memcmp(checksum.bytes.data(), rest.data() + checksumOffset, 4) != 0)
        return corrupt("its checksum does not match its contents");
#endif

    std::vector<std::uint8_t> inflated;
    std::span<const std::uint8_t> body = stored;
    if (compressed) {
        inflated.resize(static_cast<std::size_t>(rawSize));
        const std::size_t size = ZSTD_decompress(inflated.data(), inflated.size(), stored.data(), stored.size());
        if (ZSTD_isError(size) || size != rawSize)
            return corrupt("its compressed body does not decompress to its stated size");
        body = inflated;
    }
    budget_ += storedSize * budgetPerByte;
    workLimit_ += storedSize * workPerByte;
    if (auto loaded = loadBody(body); !loaded)
        return std::unexpected(loaded.error());
    return offset + end;
}

Result<void> ChunkLoader::loadBody(std::span<const std::uint8_t> body)
{
    ByteReader reader(body);
    std::uint64_t actorCount = 0;
    if (!reader.leb(actorCount) || actorCount > reader.remaining() / 2)
        return corrupt("its actor table is cut off");
    actors_.clear();
    std::unordered_set<ActorId> seen;
    for (std::uint64_t i = 0; i < actorCount; ++i) {
        std::uint64_t size = 0;
        std::span<const std::uint8_t> bytes;
        if (!reader.leb(size) || size > ActorId::maxSize || !reader.take(static_cast<std::size_t>(size), bytes))
            return corrupt("its actor table is cut off or holds an actor id longer than 32 bytes");
        auto actor = ActorId::fromBytes(bytes);
        if (!actor)
            return corrupt("its actor table holds an empty actor id");
        if (!seen.insert(*actor).second)
            return corrupt("its actor table names an actor twice");
        actors_.push_back(*actor);
    }
    chunkToDoc_.clear();
    for (const ActorId& actor : actors_)
        chunkToDoc_.push_back(doc_.internActor(actor, false));
    doc_.rankActors();
    lastSeq_.assign(actors_.size(), 0);

    std::uint64_t changeCount = 0;
    std::uint64_t externalCount = 0;
    if (!reader.leb(changeCount))
        return corrupt("it is cut off before its change count");
    if (changeCount >= UINT32_MAX - doc_.changes_.size())
        return corrupt("it claims more changes than a document can hold");
    if (auto charged = charge(changeCount, changeCost); !charged)
        return charged;
    if (!reader.leb(externalCount) || externalCount > reader.remaining() / sizeof(ChangeHash))
        return corrupt("its list of dependencies is cut off");
    externals_.resize(static_cast<std::size_t>(externalCount));
    for (ChangeHash& external : externals_) {
        std::span<const std::uint8_t> bytes;
        reader.take(sizeof(ChangeHash), bytes);
        std::memcpy(external.bytes.data(), bytes.data(), sizeof(ChangeHash));
    }
    std::uint64_t headCount = 0;
    if (!reader.leb(headCount) || headCount > reader.remaining() / sizeof(ChangeHash))
        return corrupt("its list of heads is cut off");
    std::vector<ChangeHash> heads(static_cast<std::size_t>(headCount));
    for (ChangeHash& head : heads) {
        std::span<const std::uint8_t> bytes;
        reader.take(sizeof(ChangeHash), bytes);
        std::memcpy(head.bytes.data(), bytes.data(), sizeof(ChangeHash));
    }
    std::span<const std::uint8_t> data[column::Count];
    for (auto& column : data) {
        std::uint64_t size = 0;
        if (!reader.leb(size) || !reader.take(static_cast<std::size_t>(size), column))
            return corrupt("its columns are cut off");
    }
    if (!reader.atEnd())
        return corrupt("its body has bytes after its last column");

    using namespace column;
    Columns columns{RunReader(data[ChangeActor]), RunReader(data[ChangeSeq]), RunReader(data[ChangeStartOp]),
        RunReader(data[ChangeOpCount]), RunReader(data[ChangeMessageLength]), RunReader(data[ChangeDepCount]),
        RunReader(data[ChangeDeps]), DeltaReader(data[ChangeTime]), RunReader(data[OpAction]),
        RunReader(data[OpInsert]), RunReader(data[OpObjActor]), RunReader(data[OpObjCounter]),
        RunReader(data[OpKeyLength]), RunReader(data[OpElemActor]), RunReader(data[OpRightActor]),
        RunReader(data[OpRightCounter]), RunReader(data[OpLength]), RunReader(data[OpValueMeta]),
        RunReader(data[OpExpand]), RunReader(data[OpPredCount]), RunReader(data[OpPredActor]),
        DeltaReader(data[OpElemCounter]), DeltaReader(data[OpPredCounter]), ByteReader(data[ChangeMessage]),
        ByteReader(data[OpKey]), ByteReader(data[OpText]), ByteReader(data[OpValue])};

    rowIndex_.assign(static_cast<std::size_t>(changeCount), 0);
    hasDependent_.assign(static_cast<std::size_t>(changeCount), false);
    previousEnd_ = 0;
    previousRight_ = 0;
    for (std::uint32_t row = 0; row < changeCount; ++row) {
        if (auto loaded = loadChange(row, columns); !loaded)
            return loaded;
    }

    if (!columns.exhausted())
        return corrupt("its columns hold more than its changes use");

    std::vector<ChangeHash> computed;
    for (std::uint32_t row = 0; row < changeCount; ++row) {
        if (!hasDependent_[row])
            computed.push_back(doc_.hashes_[rowIndex_[row]]);
    }
    std::sort(computed.begin(), computed.end());
    std::sort(heads.begin(), heads.end());
    if (computed != heads)
        return corrupt("its changes do not hash to the heads it records");
    return {};
}

Result<void> ChunkLoader::decodeValue(Columns& columns, ScalarValue& value)
{
    std::uint64_t meta = 0;
    if (!columns.opValueMeta.next(meta))
        return corrupt("its value column is cut off");
    const std::uint64_t length = meta >> 4;
    std::span<const std::uint8_t> bytes;
    if (!columns.values.take(static_cast<std::size_t>(length), bytes))
        return corrupt("its values are cut off");
    auto readInt = [&](std::int64_t& out) {
        ByteReader reader(bytes);
        std::uint64_t raw = 0;
        if (!reader.leb(raw) || !reader.atEnd())
            return false;
        out = unzigzag(raw);
        return true;
    };
    switch (static_cast<ValueKind>(meta & 0xF)) {
    case ValueKind::Null:
    case ValueKind::False:
    case ValueKind::True:
        if (length != 0)
            break;
        if ((meta & 0xF) == static_cast<std::uint64_t>(ValueKind::Null))
            value = Null{};
        else
            value = (meta & 0xF) == static_cast<std::uint64_t>(ValueKind::True);
        return {};
    case ValueKind::Int: {
        std::int64_t number = 0;
        if (!readInt(number))
            break;
        value = number;
        return {};
    }
    case ValueKind::Float: {
        if (length != 8)
            break;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t{bytes[static_cast<std::size_t>(i)]} << (8 * i);
        value = std::bit_cast<double>(bits);
        return {};
    }
    case ValueKind::String:
        value = std::string(asText(bytes));
        return {};
    case ValueKind::Timestamp: {
        std::int64_t milliseconds = 0;
        if (!readInt(milliseconds))
            break;
        value = Timestamp{milliseconds};
        return {};
    }
    case ValueKind::Bytes:
        value = Bytes(bytes.begin(), bytes.end());
        return {};
    }
    return corrupt("it holds a value of unknown kind or the wrong length");
}

Result<void> ChunkLoader::decodeOp(Columns& columns, DecodedOp& op, std::uint64_t counter)
{
    std::uint64_t action = 0;
    std::uint64_t insert = 0;
    std::uint64_t keyLength = 0;
    std::uint64_t length = 0;
    std::uint64_t expand = 0;
    std::uint64_t predCount = 0;
    if (!columns.opAction.next(action) || !columns.opInsert.next(insert) || !columns.opKeyLength.next(keyLength)
        || !columns.opLength.next(length) || !columns.opExpand.next(expand) || !columns.opPredCount.next(predCount))
        return corrupt("its operation columns are cut off");
    if (action > static_cast<std::uint64_t>(OpAction::Mark) || insert > 1
        || expand > static_cast<std::uint64_t>(Expand::Both))
        return corrupt("an operation has an unknown action, insert flag or expansion rule");
    op.action = static_cast<OpAction>(action);
    op.insert = insert == 1;
    op.expand = static_cast<Expand>(expand);

    // A reference: its actor (0 for the null reference), then, unless null, its counter
    // (relative to `base`).
    auto decodeRef = [&](RunReader& actors, auto& counters, std::uint64_t base, DecodedRef& ref) -> Result<void> {
        std::uint64_t index = 0;
        if (!actors.next(index))
            return corrupt("its operation columns are cut off");
        if (index == 0) {
            ref = {};
            return {};
        }
        if (index > actors_.size())
            return corrupt("an operation names an actor the chunk does not list");
        std::uint64_t value = 0;
        if (!counters.next(value))
            return corrupt("its operation columns are cut off");
        if (base + value == 0)
            return corrupt("an operation refers to counter 0");
        ref = {base + value, static_cast<std::uint32_t>(index - 1)};
        return {};
    };
    if (auto r = decodeRef(columns.opObjActor, columns.opObjCounter, 0, op.obj); !r)
        return r;
    if (auto r = decodeRef(columns.opElemActor, columns.opElemCounter, counter, op.elem); !r)
        return r;
    std::uint64_t right = 0;
    const bool hasRight = op.action == OpAction::Splice || op.action == OpAction::Mark || op.insert;
    if (hasRight && !columns.opRightActor.next(right))
        return corrupt("its operation columns are cut off");
    op.right = {};
    if (right != 0) {
        const bool sameAsBefore = right % 2 == 0;
        const std::uint64_t actor = (right - 1) / 2;
        std::uint64_t difference = 0;
        if (actor >= actors_.size())
            return corrupt("an operation names an actor the chunk does not list");
        if (!sameAsBefore && !columns.opRightCounter.next(difference))
            return corrupt("its operation columns are cut off");
        if (!sameAsBefore)
            previousRight_ = op.elem.counter + static_cast<std::uint64_t>(unzigzag(difference));
        if (previousRight_ == 0)
            return corrupt("an operation refers to counter 0");
        op.right = {previousRight_, static_cast<std::uint32_t>(actor)};
    }
    std::span<const std::uint8_t> bytes;
    if (!columns.keys.take(static_cast<std::size_t>(keyLength), bytes))
        return corrupt("its keys are cut off");
    op.key = asText(bytes);
    op.count = 0;
    op.text = {};
    if (op.action == OpAction::Splice) {
        if (!columns.text.take(static_cast<std::size_t>(length), bytes))
            return corrupt("its text is cut off");
        op.text = asText(bytes);
    } else {
        op.count = length;
    }
    if (auto r = decodeValue(columns, op.value); !r)
        return r;
    if (auto charged = charge(predCount, refCost); !charged)
        return charged;
    op.predBegin = static_cast<std::uint32_t>(preds_.size());
    for (std::uint64_t i = 0; i < predCount; ++i) {
        DecodedRef pred;
        if (auto r = decodeRef(columns.opPredActor, columns.opPredCounter, 0, pred); !r)
            return r;
        preds_.push_back(pred);
    }
    op.predEnd = static_cast<std::uint32_t>(preds_.size());
    return {};
}

Result<void> ChunkLoader::loadChange(std::uint32_t row, Columns& columns)
{
    std::uint64_t actor = 0;
    std::uint64_t seqDelta = 0;
    std::uint64_t startOpDelta = 0;
    std::uint64_t opCount = 0;
    std::uint64_t time = 0;
    std::uint64_t messageLength = 0;
    std::uint64_t depCount = 0;
    if (!columns.changeActor.next(actor) || !columns.changeSeq.next(seqDelta)
        || !columns.changeStartOp.next(startOpDelta) || !columns.changeOpCount.next(opCount)
        || !columns.changeTime.next(time) || !columns.changeMessageLength.next(messageLength)
        || !columns.changeDepCount.next(depCount))
        return corrupt("its change columns are cut off");
    if (actor >= actors_.size())
        return corrupt("a change names an actor the chunk does not list");
    ChangeRecord record;
    record.seq = lastSeq_[actor] + seqDelta;
    if (record.seq < seqDelta)
        return corrupt("a sequence number overflows");
    lastSeq_[actor] = record.seq;
    record.startOp = previousEnd_ + static_cast<std::uint64_t>(unzigzag(startOpDelta));
    record.time = static_cast<std::int64_t>(time);
    std::span<const std::uint8_t> messageBytes;
    if (!columns.messages.take(static_cast<std::size_t>(messageLength), messageBytes))
        return corrupt("its messages are cut off");
    const std::string_view message = asText(messageBytes);

    if (auto charged = charge(depCount, refCost); !charged)
        return charged;
    deps_.clear();
    depHashes_.clear();
    for (std::uint64_t i = 0; i < depCount; ++i) {
        std::uint64_t value = 0;
        if (!columns.changeDeps.next(value))
            return corrupt("its dependency column is cut off");
        if ((value & 1) == 0) {
            const std::uint64_t back = value >> 1;
            if (back == 0 || back > row)
                return corrupt("a change depends on a row that does not come before it");
            const std::uint32_t depRow = row - static_cast<std::uint32_t>(back);
            hasDependent_[depRow] = true;
            deps_.push_back(rowIndex_[depRow]);
        } else {
            const std::uint64_t external = value >> 1;
            if (external >= externals_.size())
                return corrupt("a change names a dependency the chunk does not list");
            auto known = doc_.changeNamed(externals_[external]);
            if (!known)
                return makeError(ErrorCode::MissingDependencies,
                    "the save depends on change " + externals_[external].toHex()
                        + ", which is not in it: a chunk of changes loads only after the save it was added to");
            deps_.push_back(*known);
        }
        depHashes_.push_back(doc_.hashes_[deps_.back()]);
    }
    std::sort(depHashes_.begin(), depHashes_.end());
    if (std::adjacent_find(depHashes_.begin(), depHashes_.end()) != depHashes_.end())
        return corrupt("a change depends on one change twice");

    if (auto charged = charge(opCount, opCost); !charged)
        return charged;
    if (opCount >= UINT32_MAX - doc_.ops_.size())
        return corrupt("it claims more operations than a document can hold");
    // Grown as operations decode, not to the count the chunk claims.
    ops_.clear();
    preds_.clear();
    std::uint64_t counter = record.startOp;
    for (std::uint64_t i = 0; i < opCount; ++i) {
        if (auto decoded = decodeOp(columns, ops_.emplace_back(), counter); !decoded)
            return decoded;
        counter += countersUsed(ops_.back());
        if (isMake(ops_.back().action)) {
            if (auto charged = charge(1, objectCost); !charged)
                return charged;
        }
    }

    // The hash, from the decoded contents exactly as the author's document computed it.
    const ActorId& author = actors_[actor];
    encoder_.begin(author, record.seq, record.startOp, record.time, message, depHashes_, opCount);
    encodedPreds_.clear();
    for (const DecodedRef& pred : preds_)
        encodedPreds_.push_back(encodedRef(pred));
    for (const DecodedOp& op : ops_) {
        EncodedOp e;
        e.action = op.action;
        e.insert = op.insert;
        e.obj = encodedRef(op.obj);
        e.key = op.key;
        e.elem = encodedRef(op.elem);
        e.right = encodedRef(op.right);
        e.count = op.count;
        e.textUtf8 = op.text;
        e.value = &op.value;
        e.expand = op.expand;
        e.pred = std::span(encodedPreds_).subspan(op.predBegin, op.predEnd - op.predBegin);
        encoder_.op(e);
    }
    const ChangeHash hash = encoder_.finish();
    if (auto known = doc_.changeNamed(hash)) {
        // Saved twice (a concatenation of overlapping saves): the same change, already in.
        rowIndex_[row] = *known;
        previousEnd_ = doc_.changes_[*known].endOp;
        return {};
    }
    record.actor = chunkToDoc_[actor];
    return applyChange(row, hash, record, message);
}

Result<void> ChunkLoader::applyChange(
    std::uint32_t row, const ChangeHash& hash, ChangeRecord record, std::string_view message)
{
    auto invalid = [&](const std::string& why) {
        return makeError(ErrorCode::InvalidChange,
            "the save holds an invalid change (" + std::to_string(record.seq) + " of actor "
                + doc_.actors_[record.actor].toHex() + "): " + why);
    };
    const auto& earlier = doc_.actorChanges_[record.actor];
    const std::uint64_t lastSeq = earlier.empty() ? 0 : doc_.changes_[earlier.back()].seq;
    const std::uint64_t lastEnd = earlier.empty() ? 0 : doc_.changes_[earlier.back()].endOp;
    if (record.seq != lastSeq + 1)
        return invalid("expected sequence number " + std::to_string(lastSeq + 1));
    if (record.startOp == 0 || record.startOp < lastEnd)
        return invalid("its operation counters overlap the actor's earlier changes");
    std::uint64_t depsMax = 0;
    for (std::uint32_t dep : deps_)
        depsMax = std::max(depsMax, doc_.changes_[dep].endOp - 1);
    if (record.startOp <= depsMax)
        return invalid("its first counter does not exceed the counters it depends on");

    if (!message.empty()) {
        record.message = static_cast<std::uint32_t>(doc_.messages_.size());
        doc_.messages_.emplace_back(message);
    }
    record.depsBegin = static_cast<std::uint32_t>(doc_.depPool_.size());
    for (std::uint32_t dep : deps_)
        doc_.depPool_.push_back(dep);
    record.depsEnd = static_cast<std::uint32_t>(doc_.depPool_.size());
    record.opsBegin = static_cast<std::uint32_t>(doc_.ops_.size());
    std::uint64_t counter = record.startOp;
    for (const DecodedOp& op : ops_) {
        docPreds_.clear();
        for (std::uint32_t i = op.predBegin; i < op.predEnd; ++i)
            docPreds_.push_back(docRef(preds_[i]));
        IncomingOp incoming;
        incoming.action = op.action;
        incoming.insert = op.insert;
        incoming.obj = docRef(op.obj);
        incoming.elem = docRef(op.elem);
        incoming.right = docRef(op.right);
        incoming.count = op.count;
        incoming.key = op.key;
        incoming.text = op.text;
        incoming.value = &op.value;
        incoming.expand = op.expand;
        incoming.pred = docPreds_;
        if (auto checked = doc_.checkIncoming(incoming, DocState::ItemCheck::WhenApplied); !checked)
            return invalid(checked.error().message);
        const auto consumed = doc_.applyIncoming(incoming, Ref{counter, record.actor});
        if (!consumed)
            return invalid("a splice or deletion names items the text does not have, or its text is not well-formed");
        if (counter + *consumed < counter)
            return invalid("operation counters overflow");
        counter += *consumed;
        if (doc_.work_ > workLimit_)
            return corrupt("its changes take more work to apply than its size allows");
    }
    record.opsEnd = static_cast<std::uint32_t>(doc_.ops_.size());
    record.endOp = counter;
    previousEnd_ = counter;
    doc_.work_ += doc_.heads_.size();
    doc_.registerChange(record, hash);
    rowIndex_[row] = static_cast<std::uint32_t>(doc_.changes_.size() - 1);
    return {};
}

Result<std::unique_ptr<DocState>> DocState::load(std::span<const std::uint8_t> bytes, const ActorId& actor)
{
    auto state = std::make_unique<DocState>(actor);
    ChunkLoader loader(*state);
    if (auto loaded = loader.load(bytes); !loaded)
        return std::unexpected(loaded.error());
    state->work_ = 0;
    return state;
}

} // namespace lumivarka::crdt::internal
