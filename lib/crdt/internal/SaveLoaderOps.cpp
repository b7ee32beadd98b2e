// ChunkLoader: the operations of a change, decoded from their columns, added to the change's
// canonical encoding and applied to the document as they come.

#include "crdt/internal/ChunkLoader.h"
#include "crdt/internal/ScalarCodec.h"

#include <bit>

namespace lumivarka::crdt::internal {

using namespace save;
using namespace loading;

// Reads one row of the operation columns into m_op and m_preds, then feeds it to the encoder and
// to the document. decodeOp fills both members, through decodeRef and decodeValue for references
// and the value; hashOp and applyOp read them, so both must run before the next decodeOp
// overwrites them. The columns are read strictly forward, so one value too many or too few shifts
// every later row. The decoding methods return nullptr on success, otherwise the reason as text.
const char* ChunkLoader::decodeValue(Columns& columns, ScalarValue& value)
{
    std::uint64_t meta = 0;
    if (!columns.opValueMeta.next(meta))
        return "its value column is cut off";
    std::span<const std::uint8_t> bytes;
    if (!columns.values.take(static_cast<std::size_t>(scalarLength(meta)), bytes))
        return "its values are cut off";
    return decodeScalar(meta, bytes, value);
}

// A reference: its actor (0 for the null reference), then, unless null, its counter
// (relative to `base`).
template <class Counters>
const char* ChunkLoader::decodeRef(RunReader& actors, Counters& counters, std::uint64_t base, DecodedRef& ref) const
{
    std::uint64_t index = 0;
    if (!actors.next(index))
        return "its operation columns are cut off";
    if (index == 0) {
        ref = {};
        return nullptr;
    }
    // The index is one-based because 0 means null: with two actors listed, 1 and 2 are valid and 3
    // is not.
    if (index > m_actors.size())
        return "an operation names an actor the chunk does not list";
    std::uint64_t value = 0;
    if (!counters.next(value))
        return "its operation columns are cut off";
    // The sum wraps modulo 2^64 by design: for operation 10 with left neighbour 7 the writer
    // stores 7 - 10, that is 2^64 - 3, and adding 10 gives 7 again.
    if (base + value == 0)
        return "an operation refers to counter 0";
    ref = {base + value, static_cast<std::uint32_t>(index - 1)};
    return nullptr;
}

const char* ChunkLoader::decodeOp(Columns& columns, std::uint64_t counter)
{
    DecodedOp& op = m_op;
    std::uint64_t action = 0;
    std::uint64_t insert = 0;
    std::uint64_t keyLength = 0;
    std::uint64_t length = 0;
    std::uint64_t expand = 0;
    std::uint64_t predCount = 0;
    if (!columns.opAction.next(action) || !columns.opInsert.next(insert) || !columns.opKeyLength.next(keyLength)
        || !columns.opLength.next(length) || !columns.opExpand.next(expand) || !columns.opPredCount.next(predCount))
        return "its operation columns are cut off";
    // Checked before the casts below, since the later branches rely on these enum values.
    if (action > static_cast<std::uint64_t>(OpAction::Mark) || insert > 1
        || expand > static_cast<std::uint64_t>(Expand::Both))
        return "an operation has an unknown action, insert flag or expansion rule";
    op.action = static_cast<OpAction>(action);
    op.insert = insert == 1;
    op.expand = static_cast<Expand>(expand);
    if (const char* why = decodeRef(columns.opObjActor, columns.opObjCounter, 0, op.obj))
        return why;
    if (const char* why = decodeRef(columns.opElemActor, columns.opElemCounter, counter, op.elem))
        return why;
    std::uint64_t right = 0;
    // Must match the writer's condition exactly: other operations have no entry in this column,
    // and reading one would take the next operation's.
    const bool hasRight = op.action == OpAction::Splice || op.action == OpAction::Mark || op.insert;
    if (hasRight && !columns.opRightActor.next(right))
        return "its operation columns are cut off";
    op.right = {};
    if (right != 0) {
        // For actor 3 the writer stores 7 when a counter follows and 8 when the previous right
        // counter is reused; (right - 1) / 2 gives 3 for both.
        const bool sameAsBefore = right % 2 == 0;
        const std::uint64_t actor = (right - 1) / 2;
        std::uint64_t difference = 0;
        if (actor >= m_actors.size())
            return "an operation names an actor the chunk does not list";
        if (!sameAsBefore && !columns.opRightCounter.next(difference))
            return "its operation columns are cut off";
        // Relative to the left neighbour, so op.elem has to be decoded first. m_previousRight
        // outlives the operation and changes only here, as later rows may reuse it.
        if (!sameAsBefore)
            m_previousRight = op.elem.counter + static_cast<std::uint64_t>(unzigzag(difference));
        if (m_previousRight == 0)
            return "an operation refers to counter 0";
        op.right = {m_previousRight, static_cast<std::uint32_t>(actor)};
    }
    std::span<const std::uint8_t> bytes;
    if (!columns.keys.take(static_cast<std::size_t>(keyLength), bytes))
        return "its keys are cut off";
    op.key = asText(bytes);
    op.count = 0;
    op.text = {};
    // The same column holds UTF-8 bytes for a splice but a number of items for a sequence
    // deletion.
    if (op.action == OpAction::Splice) {
        if (!columns.text.take(static_cast<std::size_t>(length), bytes))
            return "its text is cut off";
        op.text = asText(bytes);
    } else {
        op.count = length;
    }
    if (const char* why = decodeValue(columns, op.value))
        return why;
    m_preds.clear();
    if (predCount > 0) {
        // Checked before the loop grows the list: the count comes from the data, and a run can
        // state a large one in few bytes.
        if (!fits(predCount, refCost))
            return tooMany;
        for (std::uint64_t i = 0; i < predCount; ++i) {
            DecodedRef pred;
            if (const char* why = decodeRef(columns.opPredActor, columns.opPredCounter, 0, pred))
                return why;
            m_preds.push_back(pred);
        }
    }
    if (isMake(op.action) && !fits(1, objectCost))
        return tooMany;
    return nullptr;
}

// Passes the row on with its references translated by encodedRef; e.value points into m_op, which
// must stay unchanged until the encoder call returns.
void ChunkLoader::hashOp()
{
    m_encodedPreds.clear();
    for (const DecodedRef& pred : m_preds)
        m_encodedPreds.push_back(encodedRef(pred));
    EncodedOp& e = m_encodedOp;
    e.action = m_op.action;
    e.insert = m_op.insert;
    e.obj = encodedRef(m_op.obj);
    e.key = m_op.key;
    e.elem = encodedRef(m_op.elem);
    e.right = encodedRef(m_op.right);
    e.count = m_op.count;
    e.textUtf8 = m_op.text;
    e.value = &m_op.value;
    e.expand = m_op.expand;
    e.pred = m_encodedPreds;
    m_encoder.op(e);
}

Result<std::uint64_t> ChunkLoader::applyOp(const ChangeRecord& record, std::uint64_t counter)
{
    m_docPreds.clear();
    for (const DecodedRef& pred : m_preds)
        m_docPreds.push_back(docRef(pred));
    IncomingOp& incoming = m_incomingOp;
    incoming.action = m_op.action;
    incoming.insert = m_op.insert;
    incoming.obj = docRef(m_op.obj);
    incoming.elem = docRef(m_op.elem);
    incoming.right = docRef(m_op.right);
    incoming.count = m_op.count;
    incoming.key = m_op.key;
    incoming.text = m_op.text;
    incoming.value = &m_op.value;
    incoming.expand = m_op.expand;
    incoming.pred = m_docPreds;
    // Item references are left to applyIncoming, hence the separate error for them below.
    if (auto checked = m_doc.checkIncoming(incoming, DocState::ItemCheck::WhenApplied); !checked)
        return invalid(record, checked.error().message);
    const auto consumed = m_doc.applyIncoming(incoming, Ref{counter, record.actor});
    if (!consumed)
        return invalid(
            record, "a splice or deletion names items the text does not have, or its text is not well-formed");
    // Unsigned wraparound shows as a smaller sum: 2^64 - 2 plus 3 gives 1.
    if (counter + *consumed < counter)
        return invalid(record, "operation counters overflow");
    // Tested after each operation, so loading stops at the first one that exceeds the limit.
    if (m_doc.m_work > m_workLimit)
        return corrupt("its changes take more work to apply than its size allows");
    return *consumed;
}

} // namespace lumivarka::crdt::internal
