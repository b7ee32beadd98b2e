// The change log keeps where a record's operations and dependencies end only through the
// record after it, and messages beside the records: every record must read back as it was
// added, the last one too, also after records are taken off the end and others added.

#include "crdt/internal/ChangeLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using lumivarka::crdt::internal::ChangeLog;
using lumivarka::crdt::internal::ChangeRecord;
using lumivarka::crdt::internal::noObject;

namespace {

// How a record's counters are kept: in the record, or beside it when they do not fit.
enum class Counters { Fit, Far, Many };

// Records whose ranges follow each other, as the document adds them: `ops` and `deps`
// counts per record, a message on the records listed in `messages`; `counters` (all Fit
// when empty) makes some counters far (past 40 bits) or many (more than 24 bits count).
std::vector<ChangeRecord> recordsOf(const std::vector<std::uint32_t>& ops, const std::vector<std::uint32_t>& deps,
    const std::vector<bool>& messages, const std::vector<Counters>& counters = {})
{
    std::vector<ChangeRecord> out;
    std::uint32_t op = 0;
    std::uint32_t dep = 0;
    std::uint32_t message = 0;
    std::uint64_t counter = 1;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        ChangeRecord record;
        record.actor = static_cast<std::uint32_t>(i % 3);
        record.seq = i / 3 + 1;
        record.opsBegin = op;
        record.opsEnd = op += ops[i];
        record.depsBegin = dep;
        record.depsEnd = dep += deps[i];
        const Counters kind = counters.empty() ? Counters::Fit : counters[i];
        if (kind == Counters::Far)
            counter += std::uint64_t{1} << 40;
        record.startOp = counter;
        record.endOp = counter += ops[i] + (kind == Counters::Many ? (std::uint64_t{1} << 24) : 5);
        record.time = -static_cast<std::int64_t>(i) * 1'000'000'007;
        record.message = messages[i] ? message++ : noObject;
        out.push_back(record);
    }
    return out;
}

void expectSame(const ChangeRecord& read, const ChangeRecord& added, std::size_t index)
{
    SCOPED_TRACE(index);
    EXPECT_EQ(read.actor, added.actor);
    EXPECT_EQ(read.seq, added.seq);
    EXPECT_EQ(read.opsBegin, added.opsBegin);
    EXPECT_EQ(read.opsEnd, added.opsEnd);
    EXPECT_EQ(read.depsBegin, added.depsBegin);
    EXPECT_EQ(read.depsEnd, added.depsEnd);
    EXPECT_EQ(read.startOp, added.startOp);
    EXPECT_EQ(read.endOp, added.endOp);
    EXPECT_EQ(read.time, added.time);
    EXPECT_EQ(read.message, added.message);
}

void expectHolds(const ChangeLog& log, const std::vector<ChangeRecord>& records)
{
    ASSERT_EQ(log.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        expectSame(log[i], records[i], i);
        EXPECT_EQ(log.seq(i), records[i].seq) << i;
        EXPECT_EQ(log.endOp(i), records[i].endOp) << i;
    }
    if (!records.empty())
        expectSame(log.back(), records.back(), records.size() - 1);
}

struct Case {
    const char* name;
    std::vector<std::uint32_t> ops;
    std::vector<std::uint32_t> deps;
    std::vector<bool> messages;
    std::vector<Counters> counters = {};
};

const Case cases[] = {
    {"one typed change", {1}, {1}, {false}},
    {"changes without operations or dependencies", {0, 3, 0, 0}, {0, 0, 2, 0}, {false, false, false, false}},
    {"a message on the first and the last", {2, 1, 1, 4}, {0, 1, 1, 3}, {true, false, false, true}},
    {"a message on every change", {1, 1, 1}, {1, 1, 2}, {true, true, true}},
    {"a message in the middle only", {1, 2, 1, 1, 2}, {0, 1, 1, 1, 1}, {false, false, true, false, false}},
    {"counters that do not fit, first and last", {1, 1, 1}, {0, 1, 1}, {false, true, false},
        {Counters::Many, Counters::Fit, Counters::Far}},
    {"counters that do not fit, in the middle", {2, 1, 3, 1}, {0, 1, 1, 1}, {false, false, false, true},
        {Counters::Fit, Counters::Far, Counters::Many, Counters::Fit}},
};

TEST(CrdtChangeLog, RecordsReadBackAsAdded)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ChangeRecord> records = recordsOf(c.ops, c.deps, c.messages, c.counters);
        ChangeLog log;
        std::vector<ChangeRecord> added;
        for (const ChangeRecord& record : records) {
            log.push_back(record);
            added.push_back(record);
            // The last record's ends are its own until the next comes.
            expectHolds(log, added);
        }
    }
}

TEST(CrdtChangeLog, TakingRecordsOffTheEndLeavesTheRestAsAdded)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ChangeRecord> records = recordsOf(c.ops, c.deps, c.messages, c.counters);
        ChangeLog log;
        for (const ChangeRecord& record : records)
            log.push_back(record);
        // A copy goes on from the full log whatever the original does.
        const ChangeLog copy = log;
        while (!records.empty()) {
            const ChangeRecord last = records.back();
            log.pop_back();
            records.pop_back();
            expectHolds(log, records);
            // Added again (a reopened change committed once more), without its message: the
            // one it had must not come back with it.
            ChangeRecord again = last;
            again.message = noObject;
            log.push_back(again);
            records.push_back(again);
            expectHolds(log, records);
            log.pop_back();
            records.pop_back();
        }
        EXPECT_TRUE(log.empty());
        expectHolds(copy, recordsOf(c.ops, c.deps, c.messages, c.counters));
    }
}

TEST(CrdtChangeLog, LongLogsReadBackAcrossChunks)
{
    // Past the chunks that double in size into the full-size ones, with a message now and then.
    constexpr std::size_t count = 60'000;
    std::vector<std::uint32_t> ops(count);
    std::vector<std::uint32_t> deps(count);
    std::vector<bool> messages(count);
    for (std::size_t i = 0; i < count; ++i) {
        ops[i] = static_cast<std::uint32_t>(i % 4);
        deps[i] = static_cast<std::uint32_t>(i % 3 == 0 ? 2 : 1);
        messages[i] = i % 1000 == 999;
    }
    const std::vector<ChangeRecord> records = recordsOf(ops, deps, messages);
    ChangeLog log;
    for (const ChangeRecord& record : records)
        log.push_back(record);
    expectHolds(log, records);
}

} // namespace
