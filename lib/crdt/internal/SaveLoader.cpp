// DocState: loading a concatenation of save chunks (FORMAT.md) into a new state.
//
// The bytes come from anywhere, so everything is checked: chunk boundaries and checksums
// first, then every count against the bytes that must back it, every index against what it
// indexes, every change and operation against the document built so far. Changes go in
// one by one as they are decoded, each judged against the state the ones before it left;
// a failure anywhere discards the whole state, so a load holds all of its bytes or fails.
// Each change's hash is recomputed from its decoded contents: that is what names it, what
// later chunks depend on and what the heads recorded in each chunk are checked against.
//
// Replayed in their own order, a history's insertions almost all go right between the
// neighbours they name: lists and texts collect them in an ItemChain while the load runs
// and are laid out as trees once, at the end (Sequence::beginReplay).

#include "crdt/internal/ChunkLoader.h"

#include "crdt/internal/ItemIds.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace lumivarka::crdt::internal {

using namespace save;
using namespace loading;

namespace {

// Whether chunks after `offset` bring changes to integrate: anything but the ids of the
// chunk before it (a chunk that does not read counts as changes; its load reports it).
bool changesFollow(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset >= bytes.size())
        return false;
    auto next = readChunkFrame(bytes, offset);
    if (!next || next->end < bytes.size())
        return true;
    auto body = readChunkBody(next->body, next->version, chunkAt(offset));
    return !body || !ItemIds::tableIn(*body);
}

} // namespace

Result<void> ChunkLoader::load(std::span<const std::uint8_t> bytes, std::size_t from)
{
    if (bytes.empty())
        return makeError(ErrorCode::InvalidSave, "no bytes: an empty blob is not a save");
    std::size_t offset = from;
    while (offset < bytes.size()) {
        m_chunkOffset = offset;
        auto next = loadChunk(bytes, offset);
        if (!next)
            return std::unexpected(next.error());
        offset = *next;
    }
    return {};
}

Result<std::size_t> ChunkLoader::loadChunk(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    auto frame = readChunkFrame(bytes, offset);
    if (!frame)
        return std::unexpected(frame.error());
    m_version = frame->version;
    m_budget = std::min(m_budget + frame->bodySize * budgetPerByte, maxBudget);
    m_workLimit = std::min(m_workLimit + frame->bodySize * workPerByte, maxWork);
    if (auto loaded = loadBody(frame->body); !loaded)
        return std::unexpected(loaded.error());
    if (m_snapshotPending) {
        // Lists and texts are laid out now to be read; later chunks integrate into them as
        // any received change does.
        const auto room = changesFollow(bytes, frame->end) ? RunTree::Room::ForChanges : RunTree::Room::ForEdits;
        for (Object& object : m_doc.m_objects) {
            if (object.seq)
                object.seq->endReplay(room);
        }
        if (StateSnapshot::encode(m_doc, m_chunkToDoc) != m_snapshot) {
            auto damage = corrupt("its state snapshot disagrees with its history");
            if (!m_snapshotShown)
                return damage;
            shownDamaged(damage.error());
        }
        m_snapshotPending = false;
        m_firstChunkWhole = true;
    }
    ++m_chunksLoaded;
    return frame->end;
}

Result<void> ChunkLoader::loadBody(std::span<const std::uint8_t> bytes)
{
    auto body = readChunkBody(bytes, m_version, chunkAt(m_chunkOffset));
    if (!body)
        return std::unexpected(body.error());
    m_actors = std::move(body->actors);
    m_chunkToDoc.clear();
    for (const ActorId& actor : m_actors)
        m_chunkToDoc.push_back(m_doc.internActor(actor, false));
    m_doc.rankActors();
    m_lastSeq.assign(m_actors.size(), 0);
    m_latestRow.assign(m_actors.size(), noRow);

    const std::uint64_t changeCount = body->changeCount;
    if (changeCount >= UINT32_MAX - m_doc.m_changes.size())
        return corrupt("it claims more changes than a document can hold");
    if (auto charged = charge(changeCount, changeCost); !charged)
        return charged;
    m_externals = std::move(body->externals);
    std::vector<ChangeHash> heads = std::move(body->heads);
    // A snapshot is the state of its own chunk's history: that of the document loaded so far
    // only for the first chunk. A later one (a full save appended to another) is of no use
    // here and is only checked for being well-formed.
    m_snapshotPending = !body->snapshot.empty() && m_chunkOffset == 0;
    if (m_snapshotPending) {
        m_snapshot.assign(asText(body->snapshot));
    } else if (!body->snapshot.empty()) {
        if (auto read = StateSnapshot::decode(body->snapshot, m_actors); !read)
            return std::unexpected(read.error());
        // The ids of the first chunk's state, right after it, must be those its history
        // leaves: a document built from them takes edits before the history is replayed.
        const auto table = ItemIds::tableIn(*body);
        if (table && m_chunksLoaded == 1 && m_firstChunkWhole) {
            const std::optional<std::string> expected = ItemIds::encode(m_doc, m_chunkToDoc);
            if (!expected || *expected != asText(*table)) {
                auto damage = corrupt("the ids of its state disagree with its history");
                if (!m_snapshotShown)
                    return damage;
                shownDamaged(damage.error());
            }
        }
    }
    const auto& data = body->columns;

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

    m_doc.m_replayTextHint = data[OpText].size();
    m_rowIndex.assign(static_cast<std::size_t>(changeCount), 0);
    m_hasDependent.assign(static_cast<std::size_t>(changeCount), false);
    m_previousEnd = 0;
    m_previousRight = 0;
    for (std::uint32_t row = 0; row < changeCount; ++row) {
        if (auto loaded = loadChange(row, columns); !loaded)
            return loaded;
    }

    if (!columns.exhausted())
        return corrupt("its columns hold more than its changes use");

    // The heads are compared with the changes' hashes when those are first needed: hashing
    // every change is most of what a load would cost otherwise.
    DocState::RecordedHeads recorded;
    for (std::uint32_t row = 0; row < changeCount; ++row) {
        if (!m_hasDependent[row]) {
            recorded.changes.push_back(m_rowIndex[row]);
            recorded.upTo = std::max(recorded.upTo, m_rowIndex[row]);
        }
    }
    if (recorded.changes.size() != heads.size())
        return corrupt("its changes do not hash to the heads it records");
    if (heads.empty())
        return {};
    std::sort(heads.begin(), heads.end());
    recorded.hashes = std::move(heads);
    recorded.where = "chunk at byte " + std::to_string(m_chunkOffset);
    m_doc.m_recordedHeads.push_back(std::move(recorded));
    m_doc.checkRecordedHeads();
    return {};
}

Result<void> ChunkLoader::verified() const
{
    if (m_doc.m_damage && !m_damageShownOnly)
        return std::unexpected(*m_doc.m_damage);
    return {};
}

void ChunkLoader::shownDamaged(const Error& error)
{
    if (m_doc.m_damage)
        return;
    m_doc.markDamaged(error);
    m_damageShownOnly = true;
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
    const bool authorRelative = m_version >= authorRelativeChanges;
    if (actor >= m_actors.size())
        return corrupt("a change names an actor the chunk does not list");
    ChangeRecord record;
    record.seq = m_lastSeq[actor] + seqDelta;
    if (record.seq < seqDelta)
        return corrupt("a sequence number overflows");
    m_lastSeq[actor] = record.seq;
    record.time = static_cast<std::int64_t>(time);
    std::span<const std::uint8_t> messageBytes;
    if (!columns.messages.take(static_cast<std::size_t>(messageLength), messageBytes))
        return corrupt("its messages are cut off");
    const std::string_view message = asText(messageBytes);

    m_deps.clear();
    m_depHashes.clear();
    const auto dependOnRow = [&](std::uint32_t depRow) {
        m_hasDependent[depRow] = true;
        m_deps.push_back(m_rowIndex[depRow]);
    };
    std::uint64_t listed = depCount;
    if (authorRelative) {
        listed = depCount / 3;
        const std::uint64_t implied = depCount % 3;
        if (auto charged = charge(listed + (implied != impliedNone ? 1 : 0), refCost); !charged)
            return charged;
        if (implied == impliedPreviousRow) {
            if (row == 0)
                return corrupt("the first change of a chunk depends on the row before it");
            dependOnRow(row - 1);
        } else if (implied == impliedAuthorsPrevious) {
            if (m_latestRow[actor] == noRow)
                return corrupt("a change depends on its author's previous change in the chunk, which has none");
            dependOnRow(m_latestRow[actor]);
        }
    } else if (auto charged = charge(depCount, refCost); !charged) {
        return charged;
    }
    for (std::uint64_t i = 0; i < listed; ++i) {
        std::uint64_t value = 0;
        if (!columns.changeDeps.next(value))
            return corrupt("its dependency column is cut off");
        std::uint64_t back = 0;
        std::uint64_t external = 0;
        bool isExternal = false;
        if (!authorRelative) {
            isExternal = (value & 1) != 0;
            back = value >> 1;
            external = value >> 1;
        } else if (value % 3 == 0) {
            if (value / 3 >= m_actors.size() || m_latestRow[static_cast<std::size_t>(value / 3)] == noRow)
                return corrupt("a change depends on the latest change of an author with none before it");
            dependOnRow(m_latestRow[static_cast<std::size_t>(value / 3)]);
            continue;
        } else {
            isExternal = value % 3 == 2;
            back = value / 3 + 1;
            external = value / 3;
        }
        if (!isExternal) {
            if (back == 0 || back > row)
                return corrupt("a change depends on a row that does not come before it");
            dependOnRow(row - static_cast<std::uint32_t>(back));
        } else {
            if (external >= m_externals.size())
                return corrupt("a change names a dependency the chunk does not list");
            auto known = m_doc.changeNamed(m_externals[external]);
            if (auto sound = verified(); !sound)
                return sound;
            if (!known)
                return makeError(ErrorCode::MissingDependencies,
                    "the save depends on change " + m_externals[external].toHex()
                        + ", which is not in it: a chunk of changes loads only after the save it was added to");
            m_deps.push_back(*known);
        }
    }
    if (m_onOmitted) {
        // A change on some of the heads standing in for the omitted history only would
        // start after the greatest counter of those, which no stand-in knows; one on none
        // of them and on nothing loaded here would go among that history's items.
        const auto standIns = static_cast<std::size_t>(
            std::count_if(m_deps.begin(), m_deps.end(), [&](std::uint32_t dep) { return dep < m_doc.m_omittedHeads; }));
        if (standIns == 0 ? m_deps.empty() : standIns != m_doc.m_omittedHeads)
            return makeError(ErrorCode::MissingDependencies, "a change builds on more of the history than its heads");
    }
    std::uint64_t expectedStart = m_previousEnd;
    if (authorRelative) {
        expectedStart = 1;
        for (std::uint32_t dep : m_deps)
            expectedStart = std::max(expectedStart, m_doc.m_changes[dep].endOp);
    }
    record.startOp = expectedStart + static_cast<std::uint64_t>(unzigzag(startOpDelta));
    if (authorRelative)
        m_latestRow[actor] = row;
    if (m_deps.size() > 1) {
        m_sortedDeps.assign(m_deps.begin(), m_deps.end());
        std::sort(m_sortedDeps.begin(), m_sortedDeps.end());
        if (std::adjacent_find(m_sortedDeps.begin(), m_sortedDeps.end()) != m_sortedDeps.end())
            return corrupt("a change depends on one change twice");
    }

    if (auto charged = charge(opCount, opCost); !charged)
        return charged;
    if (opCount >= UINT32_MAX - m_doc.m_ops.size())
        return corrupt("it claims more operations than a document can hold");
    record.actor = m_chunkToDoc[actor];
    if (m_onOmitted && record.actor < m_doc.m_omittedProgress.size()
        && record.seq <= m_doc.m_omittedProgress[record.actor].changes)
        return makeError(ErrorCode::MissingDependencies, "a change the omitted history holds is saved again");
    const auto& earlier = m_doc.m_actorChanges[record.actor];
    if (record.seq > 0 && record.seq <= earlier.size()) {
        // Saved twice (a concatenation of overlapping saves): the same change, already in,
        // when it hashes as that one does. Another change under the same actor and seq fails
        // as out of sequence below.
        const std::uint32_t known = earlier[record.seq - 1];
        m_depHashes.clear();
        for (std::uint32_t dep : m_deps)
            m_depHashes.push_back(m_doc.hashAt(dep));
        std::sort(m_depHashes.begin(), m_depHashes.end());
        const ChangeHash& knownHash = m_doc.hashAt(known);
        if (auto sound = verified(); !sound)
            return sound;
        // The hash is taken from the decoded contents exactly as the author's document took it.
        m_encoder.begin(m_actors[actor], record.seq, record.startOp, record.time, message, m_depHashes, opCount);
        std::uint64_t counter = record.startOp;
        for (std::uint64_t i = 0; i < opCount; ++i) {
            if (const char* why = decodeOp(columns, counter))
                return corrupt(why);
            hashOp();
            counter += countersUsed(m_op);
        }
        if (m_encoder.finish() == knownHash) {
            m_rowIndex[row] = known;
            m_previousEnd = m_doc.m_changes[known].endOp;
            return {};
        }
    }
    if (auto checked = checkChange(record); !checked)
        return checked;

    // Each operation is applied as it is decoded: a failure anywhere discards the whole state.
    if (!message.empty()) {
        record.message = static_cast<std::uint32_t>(m_doc.m_messages.size());
        m_doc.m_messages.emplace_back(message);
    }
    record.depsBegin = static_cast<std::uint32_t>(m_doc.m_depPool.size());
    for (std::uint32_t dep : m_deps)
        m_doc.m_depPool.push_back(dep);
    record.depsEnd = static_cast<std::uint32_t>(m_doc.m_depPool.size());
    record.opsBegin = static_cast<std::uint32_t>(m_doc.m_ops.size());
    std::uint64_t counter = record.startOp;
    for (std::uint64_t i = 0; i < opCount; ++i) {
        if (const char* why = decodeOp(columns, counter))
            return corrupt(why);
        auto consumed = applyOp(record, counter);
        if (!consumed)
            return std::unexpected(consumed.error());
        counter += *consumed;
    }
    record.opsEnd = static_cast<std::uint32_t>(m_doc.m_ops.size());
    record.endOp = counter;
    m_previousEnd = counter;
    m_doc.m_work += m_doc.m_heads.size();
    // Hashed when first needed, as local commits are (DocState::hashAt).
    m_doc.registerLocalChange(record);
    m_rowIndex[row] = static_cast<std::uint32_t>(m_doc.m_changes.size() - 1);
    return {};
}

std::unexpected<Error> ChunkLoader::invalid(const ChangeRecord& record, const std::string& why) const
{
    return makeError(ErrorCode::InvalidChange,
        "the save holds an invalid change (" + std::to_string(record.seq) + " of actor "
            + m_doc.m_actors[record.actor].toHex() + "): " + why);
}

Result<void> ChunkLoader::checkChange(const ChangeRecord& record) const
{
    // The last change of the actor, also where an omitted history holds it.
    const auto [lastSeq, lastEnd] = m_doc.actorProgress(record.actor);
    if (record.seq != lastSeq + 1)
        return invalid(record, "expected sequence number " + std::to_string(lastSeq + 1));
    if (record.startOp == 0 || record.startOp < lastEnd)
        return invalid(record, "its operation counters overlap the actor's earlier changes");
    std::uint64_t depsMax = 0;
    for (std::uint32_t dep : m_deps)
        depsMax = std::max(depsMax, m_doc.m_changes[dep].endOp - 1);
    if (record.startOp <= depsMax)
        return invalid(record, "its first counter does not exceed the counters it depends on");
    return {};
}

Result<void> ChunkLoader::loadAppended(DocState& doc, std::span<const std::uint8_t> bytes, std::size_t from)
{
    if (from >= bytes.size() || !doc.historyOmitted() || doc.m_replaying)
        return makeError(ErrorCode::InvalidArgument, "nothing appended to an omitted history");
    ChunkLoader loader(doc);
    loader.m_onOmitted = true;
    if (auto loaded = loader.load(bytes, from); !loaded)
        return loaded;
    doc.m_work = 0;
    return {};
}

Result<std::unique_ptr<DocState>> DocState::load(
    std::span<const std::uint8_t> bytes, const ActorId& actor, bool snapshotShown)
{
    auto state = std::make_unique<DocState>(actor);
    ChunkLoader loader(*state);
    loader.m_snapshotShown = snapshotShown;
    state->m_replaying = true;
    if (auto loaded = loader.load(bytes); !loaded)
        return std::unexpected(loaded.error());
    state->m_replaying = false;
    for (Object& object : state->m_objects) {
        if (object.seq)
            object.seq->endReplay(RunTree::Room::ForEdits);
    }
    state->m_work = 0;
    return state;
}

} // namespace lumivarka::crdt::internal
