// DocState: a loaded history kept out of memory while only local edits build on it, and
// given back when something needs the loaded changes themselves.

#include "crdt/internal/DocState.h"

#include <algorithm>

namespace lumivarka::crdt::internal {

void DocState::omitHistory(std::span<const ChangeHash> heads, std::size_t changeCount)
{
    // A change made on all the heads starts after the greatest counter among them, which a
    // chunk of the local changes writes its start against (ChunkWriter::writeChange).
    std::uint64_t endOp = 0;
    for (std::uint32_t head : m_heads)
        endOp = std::max(endOp, m_changes[head].endOp);
    // An actor whose changes an earlier omission left out has its end there.
    std::vector<OmittedProgress> progress(m_actorChanges.size());
    for (std::size_t actor = 0; actor < m_actorChanges.size(); ++actor) {
        if (!m_actorChanges[actor].empty())
            progress[actor] = {m_actorChanges[actor].size(), actorProgress(static_cast<std::uint32_t>(actor)).second};
    }
    m_omittedProgress = std::move(progress);
    // The contents stay; the log of how they came about goes. Each actor's list of changes
    // keeps its length (the next seq of an actor counts on it) but no longer names changes
    // of the log.
    for (auto& changes : m_actorChanges)
        changes.omitAll();
    m_ops = {};
    m_payloads = {};
    m_changes = {};
    m_hashes = {};
    m_depPool = {};
    m_messages = {};
    m_recordedHeads = {};
    m_headsChecked = 0;
    m_repeats = {};
    m_repeatsButLeft = {};
    m_classified = 0;
    m_changeIndex = {};
    m_indexed = 0;
    m_heads.clear();
    // One record per head stands in for the history; only its hash (local changes depend on
    // it, heads() gives it) and its end are ever read, so its other fields stay blank. Each
    // takes the greatest end of them all: the first local change depends on every head, the
    // later ones on local changes only.
    for (const ChangeHash& hash : heads) {
        m_heads.push_back(static_cast<std::uint32_t>(m_changes.size()));
        ChangeRecord standIn;
        standIn.endOp = endOp;
        m_changes.push_back(standIn);
        m_hashes.push_back(hash);
    }
    m_hashed = static_cast<std::uint32_t>(m_changes.size());
    m_omittedHeads = static_cast<std::uint32_t>(heads.size());
    m_omittedChanges = changeCount - heads.size();
    m_open.opsBegin = 0;
}

void DocState::reopenLastChange()
{
    const auto index = static_cast<std::uint32_t>(m_changes.size() - 1);
    const ChangeRecord record = m_changes[index];
    m_changes.pop_back();
    m_hashes.pop_back();
    m_hashed = std::min(m_hashed, index);
    m_actorChanges[record.actor].pop_back();
    m_heads.clear();
    for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
        m_heads.push_back(m_depPool[i]);
    while (m_depPool.size() > record.depsBegin)
        m_depPool.pop_back();
    if (record.message != noObject)
        m_messages.pop_back();
    if (m_indexed > index) {
        m_changeIndex = {};
        m_indexed = 0;
    }
    if (m_classified > index) {
        m_repeats.clear();
        m_repeatsButLeft.clear();
        m_classified = 0;
    }
    m_open.started = true;
    m_open.opsBegin = record.opsBegin;
    m_open.startOp = record.startOp;
    m_open.nextCounter = record.endOp;
}

Result<void> DocState::restoreHistory(std::unique_ptr<DocState> full)
{
    // The open change travels with the local changes, committed for the moment, and is
    // opened again on whichever state stays.
    const bool open = hasUncommittedOps();
    commitOpen();
    std::vector<Change> mine;
    mine.reserve(m_changes.size() - m_omittedHeads);
    for (auto i = m_omittedHeads; i < m_changes.size(); ++i)
        mine.push_back(exportChange(i));
    auto refuse = [&](Error error) -> Result<void> {
        if (open)
            reopenLastChange();
        if (error.code != ErrorCode::InvalidSave)
            error = Error{ErrorCode::InvalidSave,
                "the save is damaged: the changes made on it do not apply to its history (" + error.message + ")"};
        if (!m_damage)
            m_damage = error;
        return std::unexpected(*m_damage);
    };
    if (auto sound = full->verifyHistory(); !sound) {
        // A state built from a save's ids shows what the save claimed, the history what it
        // holds: the history has the last word, damaged, with the local changes on top when
        // they apply there. When they do not (their heads are not the history's), the
        // writer's edits stay what the document reads, as on any damaged history.
        if (!m_itemsPartial || (!mine.empty() && !full->applyChanges(mine)))
            return refuse(sound.error());
        if (open)
            full->reopenLastChange();
        adopt(*full);
        return std::unexpected(*m_damage);
    }
    if (!mine.empty()) {
        if (auto applied = full->applyChanges(mine); !applied)
            return refuse(applied.error());
    }
    if (open)
        full->reopenLastChange();
    adopt(*full);
    return {};
}

std::pair<std::uint64_t, std::uint64_t> DocState::actorProgress(std::uint32_t actor) const
{
    if (actor >= m_actorChanges.size() || m_actorChanges[actor].empty())
        return {0, 0};
    const auto& changes = m_actorChanges[actor];
    if (actor < m_omittedProgress.size() && changes.size() <= m_omittedProgress[actor].changes)
        return {changes.size(), m_omittedProgress[actor].endOp};
    const std::uint32_t last = changes.back();
    return {m_changes.seq(last), m_changes.endOp(last)};
}

std::optional<std::vector<Change>> DocState::changesMissingHere(const DocState& other) const
{
    // Walks back from the other's heads and stops at changes known here: a change is only
    // ever held together with its ancestry, so the walk costs what is missing, not the
    // length of the history. A record standing in for the other's omitted history that is
    // not known here ends it: what that history holds beyond this one is not in memory.
    std::vector<bool> seen(other.m_changes.size(), false);
    std::vector<std::uint32_t> stack(other.m_heads.begin(), other.m_heads.end());
    std::vector<std::uint32_t> missing;
    while (!stack.empty()) {
        const std::uint32_t index = stack.back();
        stack.pop_back();
        if (seen[index])
            continue;
        seen[index] = true;
        if (changeNamed(other.hashAt(index)))
            continue;
        if (index < other.m_omittedHeads)
            return std::nullopt;
        missing.push_back(index);
        const ChangeRecord& record = other.m_changes[index];
        for (std::uint32_t i = record.depsBegin; i < record.depsEnd; ++i)
            stack.push_back(other.m_depPool[i]);
    }
    // The other's own order is causal.
    std::sort(missing.begin(), missing.end());
    std::vector<Change> out;
    out.reserve(missing.size());
    for (std::uint32_t index : missing)
        out.push_back(other.exportChange(index));
    return out;
}

bool DocState::checkOmittedInvariants(std::string& why) const
{
    auto fail = [&](const std::string& what) {
        why = what;
        return false;
    };
    const std::size_t changes = m_changes.size();
    if (m_hashes.size() != changes || m_hashed > changes || m_omittedHeads > changes)
        return fail("changes and hashes differ in number");
    if (m_localActor >= m_actors.size() || m_actorChanges.size() != m_actors.size())
        return fail("actor tables differ in size");
    // The local changes: each on changes before it, its operations right after the last's.
    std::vector<bool> depended(changes, false);
    std::uint32_t nextOp = 0;
    const std::uint32_t committedOps = m_open.started ? m_open.opsBegin : static_cast<std::uint32_t>(m_ops.size());
    for (std::uint32_t i = m_omittedHeads; i < changes; ++i) {
        const ChangeRecord& record = m_changes[i];
        const std::string name = "change " + std::to_string(i);
        if (record.actor >= m_actors.size() || record.seq == 0 || record.seq > m_actorChanges[record.actor].size()
            || m_actorChanges[record.actor][record.seq - 1] != i)
            return fail(name + " is not where its actor's list of changes puts it");
        for (std::uint32_t d = record.depsBegin; d < record.depsEnd; ++d) {
            if (d >= m_depPool.size() || m_depPool[d] >= i)
                return fail(name + " depends on a change that does not come before it");
            depended[m_depPool[d]] = true;
        }
        if (record.opsBegin != nextOp || record.opsEnd < record.opsBegin || record.opsEnd > committedOps)
            return fail(name + "'s operations do not follow the change before");
        nextOp = record.opsEnd;
        if (record.endOp - 1 > m_maxOp)
            return fail(name + " counts past the greatest counter");
        if (i < m_hashed && hashRecord(record) != m_hashes[i])
            return fail(name + " does not hash to its recorded hash");
    }
    if (nextOp != committedOps)
        return fail("operations in the log that belong to no change");
    std::vector<bool> head(changes, false);
    for (std::uint32_t h : m_heads) {
        if (h >= changes || head[h])
            return fail("a head that is no change, or listed twice");
        head[h] = true;
    }
    for (std::uint32_t i = 0; i < changes; ++i) {
        if (head[i] == depended[i])
            return fail("change " + std::to_string(i) + " is a head exactly when another depends on it");
    }
    return checkObjects(why, nullptr, nullptr);
}

} // namespace lumivarka::crdt::internal
