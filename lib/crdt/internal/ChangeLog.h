#pragma once

// The document's committed changes, in the order they were added, each read back as a
// ChangeRecord.
//
// Every change of a long history stays in memory, in every copy of the document an
// author holds, so what each keeps per change counts: a record is kept in 32 bytes instead
// of the 56 a ChangeRecord takes. Where its operations and dependencies end is where the
// next record's begin (every record is added right after its operations and dependencies
// are, so the ranges follow each other; checkInvariants holds the log to that); the last
// record's ends are kept once. A seq fits 32 bits (an actor's changes are numbered from 1
// without gaps, and a document holds fewer than 2^32 changes); the few changes that carry
// a message name it in a short list of their own. The counters are kept in one word, the
// first in 40 bits and how many the change takes in 24; the rare change whose counters do
// not fit (one of millions of operations or characters, or counters past 2^40) keeps them
// in another short list.

#include "crdt/Types.h"
#include "crdt/internal/ChunkedVector.h"
#include "crdt/internal/Sequence.h" // noObject

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace lumivarka::crdt::internal {

struct ChangeRecord {
    std::uint32_t actor = 0;
    std::uint32_t message = noObject; // index in m_messages, or none
    std::uint32_t opsBegin = 0;
    std::uint32_t opsEnd = 0;
    std::uint32_t depsBegin = 0;
    std::uint32_t depsEnd = 0;
    std::uint64_t seq = 0;
    std::uint64_t startOp = 0;
    // One past the last counter used. Since a change's counters exceed every counter it
    // depends on, endOp - 1 is also the greatest counter in its ancestry.
    std::uint64_t endOp = 0;
    std::int64_t time = 0;
};

class ChangeLog {
public:
    std::size_t size() const { return m_kept.size(); }
    bool empty() const { return m_kept.empty(); }

    // A record's operations and dependencies must begin where the last record's end.
    void push_back(const ChangeRecord& record)
    {
        const auto index = static_cast<std::uint32_t>(m_kept.size());
        const std::uint64_t span = record.endOp - record.startOp;
        std::uint64_t counters = wideCounters;
        if (record.startOp < (std::uint64_t{1} << startBits) && span < wideSpan)
            counters = record.startOp | (span << startBits);
        else
            m_wide.push_back({index, record.startOp, record.endOp});
        m_kept.push_back(Kept{record.actor, static_cast<std::uint32_t>(record.seq), record.opsBegin, record.depsBegin,
            counters, record.time});
        m_lastOpsEnd = record.opsEnd;
        m_lastDepsEnd = record.depsEnd;
        if (record.message != noObject)
            m_messages.emplace_back(index, record.message);
    }

    void pop_back()
    {
        const std::size_t last = m_kept.size() - 1;
        if (!m_messages.empty() && m_messages.back().first == last)
            m_messages.pop_back();
        if (!m_wide.empty() && m_wide.back().index == last)
            m_wide.pop_back();
        m_lastOpsEnd = m_kept[last].opsBegin;
        m_lastDepsEnd = m_kept[last].depsBegin;
        m_kept.pop_back();
    }

    ChangeRecord operator[](std::size_t i) const
    {
        const auto [kept, next] = m_kept.adjacent(i);
        ChangeRecord record;
        record.actor = kept->actor;
        record.seq = kept->seq;
        record.opsBegin = kept->opsBegin;
        record.opsEnd = next ? next->opsBegin : m_lastOpsEnd;
        record.depsBegin = kept->depsBegin;
        record.depsEnd = next ? next->depsBegin : m_lastDepsEnd;
        if (kept->counters != wideCounters) {
            record.startOp = kept->counters & ((std::uint64_t{1} << startBits) - 1);
            record.endOp = record.startOp + (kept->counters >> startBits);
        } else {
            const Wide& wide = wideOf(i);
            record.startOp = wide.startOp;
            record.endOp = wide.endOp;
        }
        record.time = kept->time;
        if (!m_messages.empty() && m_messages.back().first >= i)
            record.message = messageOf(i);
        return record;
    }
    ChangeRecord back() const { return (*this)[m_kept.size() - 1]; }
    // Fields of record i on their own, for the checks of every received change, which ask
    // for little of the records they read.
    std::uint64_t seq(std::size_t i) const { return m_kept[i].seq; }
    std::uint64_t endOp(std::size_t i) const
    {
        const Kept& kept = m_kept[i];
        if (kept.counters != wideCounters)
            return (kept.counters & ((std::uint64_t{1} << startBits) - 1)) + (kept.counters >> startBits);
        return wideOf(i).endOp;
    }
    // Fetches record i (and where it ends) ahead of reading it.
    void prefetch(std::size_t i) const
    {
        const auto [kept, next] = m_kept.adjacent(i);
        __builtin_prefetch(kept);
        if (next)
            __builtin_prefetch(next);
    }

private:
    std::uint32_t messageOf(std::size_t i) const
    {
        auto found = std::lower_bound(m_messages.begin(), m_messages.end(), i,
            [](const std::pair<std::uint32_t, std::uint32_t>& entry, std::size_t index) {
                return entry.first < index;
            });
        return found != m_messages.end() && found->first == i ? found->second : noObject;
    }

    // Kept::counters: the first counter in the low startBits, the number of counters above;
    // all ones for a record in m_wide.
    static constexpr int startBits = 40;
    static constexpr std::uint64_t wideSpan = (std::uint64_t{1} << (64 - startBits)) - 1;
    static constexpr std::uint64_t wideCounters = ~std::uint64_t{0};

    struct Kept {
        std::uint32_t actor;
        std::uint32_t seq;
        std::uint32_t opsBegin;
        std::uint32_t depsBegin;
        std::uint64_t counters;
        std::int64_t time;
    };
    static_assert(sizeof(Kept) == 32);

    struct Wide {
        std::uint32_t index;
        std::uint64_t startOp;
        std::uint64_t endOp;
    };

    const Wide& wideOf(std::size_t i) const
    {
        return *std::lower_bound(
            m_wide.begin(), m_wide.end(), i, [](const Wide& entry, std::size_t index) { return entry.index < index; });
    }

    ChunkedVector<Kept> m_kept;
    std::uint32_t m_lastOpsEnd = 0;
    std::uint32_t m_lastDepsEnd = 0;
    // (record index, message index) of the records with a message, by record index.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_messages;
    // The records whose counters do not fit Kept::counters, by record index.
    std::vector<Wide> m_wide;
};

} // namespace lumivarka::crdt::internal
