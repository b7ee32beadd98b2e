// DocState: which changes a full save can write as repeats of the row before.
//
// Typing one change per keystroke gives long stretches of changes whose rows in the save's
// columns are all the same: one author, one operation each, each change on top of the one
// before, each keystroke (or backspace) where the one before left off, the same step in time.
// That is cheap to find out when a change is registered, with the changes before it at hand,
// and lets a full save write such a stretch as one longer run in each column instead of row
// by row. The conditions mirror what ChunkWriter writes for a row (SaveWriter.cpp): a
// column of runs repeats a value, a column of deltas repeats a step, and the references
// that are relative to the row before ("the same right neighbour as before") need the two
// rows before to agree too. A row that differs from the one before only in where its left
// neighbour is (the cursor moved) is written nearly as cheaply: one value of its own.

#include "crdt/internal/DocState.h"

#include <bit>

namespace lumivarka::crdt::internal {

namespace {

bool hasRightColumn(const StoredOp& op)
{
    return op.action == OpAction::Splice || op.action == OpAction::Mark || op.insert;
}

} // namespace

void DocState::classifyRows() const
{
    const std::size_t count = m_changes.size();
    m_repeats.resize((count + 63) / 64);
    m_repeatsButLeft.resize(m_repeats.size());
    for (; m_classified < count; ++m_classified) {
        const std::uint32_t index = m_classified;
        switch (rowKind(index)) {
        case RowKind::Own:
            break;
        case RowKind::Repeat:
            m_repeats[index >> 6] |= std::uint64_t{1} << (index & 63);
            break;
        case RowKind::RepeatButLeft:
            m_repeatsButLeft[index >> 6] |= std::uint64_t{1} << (index & 63);
            break;
        }
    }
}

std::uint32_t DocState::endOfRepeats(std::uint32_t index) const
{
    std::size_t word = index >> 6;
    if (word >= m_repeats.size())
        return index;
    std::uint64_t bits = ~m_repeats[word] >> (index & 63) << (index & 63);
    while (bits == 0) {
        if (++word == m_repeats.size())
            return static_cast<std::uint32_t>(word * 64);
        bits = ~m_repeats[word];
    }
    return static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

DocState::RowKind DocState::rowKind(std::uint32_t index) const
{
    if (index < 2)
        return RowKind::Own;
    const ChangeRecord& change = m_changes[index];
    const ChangeRecord& previous = m_changes[index - 1];
    const ChangeRecord& before = m_changes[index - 2];
    // Change columns: one author, one operation each, no message, each on top of the one
    // before; seq steps by one within an author, startOp and time by the same step.
    if (change.opsEnd - change.opsBegin != 1 || previous.opsEnd - previous.opsBegin != 1 || previous.opsBegin == 0)
        return RowKind::Own;
    if (change.actor != previous.actor || previous.actor != before.actor || change.message != noObject
        || previous.message != noObject)
        return RowKind::Own;
    if (change.depsEnd - change.depsBegin != 1 || previous.depsEnd - previous.depsBegin != 1
        || m_depPool[change.depsBegin] != index - 1 || m_depPool[previous.depsBegin] != index - 2)
        return RowKind::Own;
    if (change.startOp - previous.endOp != previous.startOp - before.endOp)
        return RowKind::Own;
    const auto time = [](const ChangeRecord& record) { return static_cast<std::uint64_t>(record.time); };
    if (time(change) - time(previous) != time(previous) - time(before))
        return RowKind::Own;

    // Operation columns: the same kind of operation on the same object, with nothing but
    // sequence positions (a splice or a sequence deletion).
    const StoredOp& op = m_ops[change.opsBegin];
    const StoredOp& last = m_ops[previous.opsBegin];
    const StoredOp& earlier = m_ops[previous.opsBegin - 1]; // the operation row before `last`
    if (op.action != last.action || op.insert != last.insert || op.obj != last.obj)
        return RowKind::Own;
    const bool splice = op.action == OpAction::Splice;
    if (!splice && !(op.action == OpAction::Delete && op.count > 0 && last.count > 0))
        return RowKind::Own;
    // The left neighbour (or first deleted item): its counter relative to the operation's
    // own goes by the same step, over rows that all have one. Where the cursor moved, that
    // counter is the one value of the row's own.
    if (op.elem.isNull() != last.elem.isNull())
        return RowKind::Own;
    RowKind same = RowKind::Repeat;
    if (!op.elem.isNull()) {
        if (op.elem.actor != last.elem.actor)
            return RowKind::Own;
        // Each of the two rows has one operation, which takes its change's first counter;
        // `earlier`, the last of its change's, ends at that change's endOp.
        const std::uint64_t now = op.elem.counter - change.startOp;
        const std::uint64_t then = last.elem.counter - previous.startOp;
        const std::uint64_t earlierCounter = before.endOp - earlier.counters();
        if (earlier.elem.isNull() || now - then != then - (earlier.elem.counter - earlierCounter))
            same = RowKind::RepeatButLeft;
    }
    if (!splice)
        return op.count == last.count ? same : RowKind::Own;
    // Splices: texts of the same length in scalars and in bytes, one straight after the
    // other in the object's content, and the same kind of right neighbour: none, the same
    // one as the row before (for both rows), or one at the same distance from the left
    // neighbour.
    const ScalarStore& chars = m_objects[op.obj].seq->chars();
    if (op.count != last.count || op.extra != last.extra + last.count
        || chars.utf8Length(op.extra, op.count) != chars.utf8Length(last.extra, last.count))
        return RowKind::Own;
    if (op.right.isNull() != last.right.isNull())
        return RowKind::Own;
    if (op.right.isNull())
        return same;
    if (op.right.actor != last.right.actor || !hasRightColumn(earlier) || earlier.right.isNull())
        return RowKind::Own;
    const bool sameRight = op.right.counter == last.right.counter;
    if (sameRight != (last.right.counter == earlier.right.counter))
        return RowKind::Own;
    const std::uint64_t elem = op.elem.isNull() ? 0 : op.elem.counter;
    const std::uint64_t lastElem = last.elem.isNull() ? 0 : last.elem.counter;
    if (sameRight)
        return same;
    // A right counter of its own, relative to the left neighbour: only when that did not move.
    return same == RowKind::Repeat && op.right.counter - elem == last.right.counter - lastElem ? same : RowKind::Own;
}

} // namespace lumivarka::crdt::internal
