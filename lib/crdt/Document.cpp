#include "crdt/Document.h"

#include "crdt/internal/DocState.h"
#include "crdt/internal/PendingHistory.h"

#include <algorithm>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumivarka::crdt {

using internal::DocState;

namespace {

// A merge copies the other document whole when this one holds at most this share of the
// other's number of changes, or when it holds nothing but part of the other's history and
// lacks at least this share of it. (Copies share the change log, so copying costs about what
// the contents take, far less than applying that many changes one by one.)
constexpr std::size_t bulkMergeRatio = 8;

} // namespace

// ---- ChangeScope ----

ChangeScope::ChangeScope(internal::DocState& state, std::recursive_mutex& mutex, const ChangeOptions& options)
    : m_state(&state)
    , m_lock(mutex)
{
    m_state->beginChange(options);
}

ChangeScope::ChangeScope(ChangeScope&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr))
    , m_lock(std::move(other.m_lock))
{
}

ChangeScope::~ChangeScope()
{
    finish(false);
}

std::optional<ChangeHash> ChangeScope::commit()
{
    return finish(true);
}

std::optional<ChangeHash> ChangeScope::finish(bool wantHash)
{
    if (!m_state)
        return std::nullopt;
    std::optional<ChangeHash> hash = m_state->endChange(wantHash);
    m_state = nullptr;
    m_lock.unlock();
    return hash;
}

// ---- Document ----

Document::Document()
    : Document(ActorId::random())
{
}

Document::Document(const ActorId& actor)
    : m_state(std::make_unique<DocState>(actor.empty() ? ActorId::random() : actor))
    , m_mutex(std::make_unique<std::recursive_mutex>())
{
}

Document::Document(std::unique_ptr<internal::DocState> state)
    : m_state(std::move(state))
    , m_mutex(std::make_unique<std::recursive_mutex>())
{
}

Document::Document(std::unique_ptr<internal::PendingHistory> pending)
    : m_pending(std::move(pending))
    , m_mutex(std::make_unique<std::recursive_mutex>())
{
}

void Document::replayHistory() const
{
    if (!m_pending)
        return;
    // A save that carries its items' ids takes local edits on the state it shows; the
    // history waits in the save until something needs it whole, which checks the ids.
    if (auto fromIds = m_pending->stateFromIds()) {
        m_state = std::move(fromIds);
        m_omitted = std::move(m_pending);
        m_omitted->snapshot.reset();
        m_omitted->itemIds.reset();
        return;
    }
    adoptReplayed(m_pending->replay());
}

void Document::adoptReplayed(std::unique_ptr<internal::DocState> replayed) const
{
    m_state = std::move(replayed);
    // A history that replayed without damage has nothing more to tell until a merge, a
    // hand-off or a save needs its changes: they stay in the save, and only the contents
    // stay decoded.
    if (!m_state->damageFound() && m_pending->changeCount > 0) {
        m_state->omitHistory(m_pending->heads, m_pending->changeCount);
        m_omitted = std::move(m_pending);
        // The state now shows the text, and holds every item's id: a second copy of
        // either would only take memory.
        m_omitted->snapshot.reset();
        m_omitted->itemIds.reset();
    }
    m_pending.reset();
#if defined(__GLIBC__)
    // The replay frees about half of what it allocated (the decoded columns, the items'
    // chain), in pieces the allocator would keep for the process; give them back.
    malloc_trim(0);
#endif
}

bool Document::shareKeptSave(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) const
{
    std::lock_guard lock(*m_mutex);
    // A history not replayed yet is left alone: a replay under way compares its save
    // with the document's to know its result is still wanted.
    const std::size_t kept = m_omitted ? m_omitted->bytes.view.size() : 0;
    if (!m_omitted || owner == nullptr || bytes.size() < kept
        || !std::ranges::equal(m_omitted->bytes.view, bytes.first(kept)))
        return false;
    m_omitted->bytes = {std::move(owner), bytes.first(kept)};
    return true;
}

Document::HistoryReplay::HistoryReplay() = default;
Document::HistoryReplay::HistoryReplay(HistoryReplay&& other) noexcept = default;
Document::HistoryReplay& Document::HistoryReplay::operator=(HistoryReplay&& other) noexcept = default;
Document::HistoryReplay::~HistoryReplay() = default;

void Document::HistoryReplay::run()
{
    if (!m_pending || m_state || m_checked)
        return;
    std::unique_ptr<internal::DocState> state = m_pending->replay();
    m_checked = !state->damageFound() && state->verifyHistory().has_value();
    if (!m_checkOnly) {
        m_state = std::move(state);
        return;
    }
    // The check's state is no copy to keep: the document has one of its own. What it frees
    // is given back to the system at the next save that writes edits alone, not here: that
    // would give back what the first key's state is about to take again, page by page.
    state.reset();
}

std::optional<Document::HistoryReplay> Document::historyReplay() const
{
    std::lock_guard lock(*m_mutex);
    // A save that carries its items' ids gives the first edit its state in a few milliseconds,
    // and until that edit the document holds no more than the state the save shows: only the
    // check of its hashes is run ahead. So it is for a history left in its save under edits.
    const internal::PendingHistory* waiting = m_pending ? m_pending.get() : m_omitted.get();
    if (!waiting || waiting->hashesChecked)
        return std::nullopt;
    // The save's bytes and snapshot are shared, never changed: the copy costs nothing.
    HistoryReplay replay;
    replay.m_pending = std::make_unique<internal::PendingHistory>(*waiting);
    replay.m_checkOnly = !m_pending || m_pending->itemIds != nullptr;
    return replay;
}

bool Document::adoptHistoryReplay(HistoryReplay&& replay) const
{
    std::lock_guard lock(*m_mutex);
    if (!replay.m_pending)
        return false;
    const auto sameSave = [&](const std::unique_ptr<internal::PendingHistory>& waiting) {
        return waiting && waiting->bytes.view.data() == replay.m_pending->bytes.view.data()
            && waiting->bytes.view.size() == replay.m_pending->bytes.view.size();
    };
    if (replay.m_checkOnly) {
        internal::PendingHistory* waiting
            = sameSave(m_pending) ? m_pending.get() : (sameSave(m_omitted) ? m_omitted.get() : nullptr);
        if (!waiting || !replay.m_checked)
            return false;
        waiting->hashesChecked = true;
        m_trimAtSave = true;
        return true;
    }
    if (!sameSave(m_pending) || !replay.m_state)
        return false;
    std::unique_ptr<internal::DocState> state = std::move(replay.m_state);
    // The document may have been given another actor since the replay began.
    if (state->actor() != m_pending->actor && !state->damageFound())
        state->setActor(m_pending->actor);
    const bool checked = replay.m_checked;
    adoptReplayed(std::move(state));
    if (checked && m_omitted)
        m_omitted->hashesChecked = true;
    return true;
}

void Document::restoreHistory() const
{
    replayHistory();
    if (!m_omitted)
        return;
    const std::unique_ptr<internal::PendingHistory> omitted = std::move(m_omitted);
    omitted->actor = m_state->actor();
    // A failure leaves the state damaged, which verifyHistory reports to the caller.
    (void)m_state->restoreHistory(omitted->replay());
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void Document::omitHistoryAgain(internal::SaveBytes saved) const
{
    // What the save holds stays there, as after a load: the change log of a long history
    // takes several times what its contents do. Not while a change is open with edits the
    // save does not hold.
    if (m_state->hasUncommittedOps() || m_state->damageFound() || m_state->changeCount() == 0)
        return;
    auto omitted = std::make_unique<internal::PendingHistory>();
    omitted->bytes = std::move(saved);
    omitted->heads = m_state->heads();
    omitted->changeCount = m_state->changeCount();
    omitted->actor = m_state->actor();
    omitted->hashesChecked = true;
    m_state->omitHistory(omitted->heads, omitted->changeCount);
    m_omitted = std::move(omitted);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes)
{
    return load(bytes, nullptr);
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner)
{
    const ActorId actor = ActorId::random();
    auto pending = internal::PendingHistory::read(bytes, actor, std::move(owner));
    if (!pending)
        return std::unexpected(pending.error());
    if (*pending && (*pending)->tail.empty())
        return Document(std::make_unique<internal::PendingHistory>(std::move(**pending)));
    // A save with the changes of later saves appended (what saving a paper over time leaves)
    // takes them on top of the state its ids build; then the whole history, tail included,
    // stays in the save as after a replay.
    if (*pending) {
        if (auto state = (*pending)->stateWithTail()) {
            auto omitted = std::make_unique<internal::PendingHistory>(std::move(**pending));
            omitted->bytes.view = {omitted->bytes.view.data(), omitted->bytes.view.size() + omitted->tail.size()};
            omitted->tail = {};
            omitted->snapshot.reset();
            omitted->itemIds.reset();
            omitted->heads = state->heads();
            std::sort(omitted->heads.begin(), omitted->heads.end());
            omitted->changeCount = state->changeCount();
            state->omitHistory(omitted->heads, omitted->changeCount);
            Document document(std::move(state));
            document.m_omitted = std::move(omitted);
            return document;
        }
    }
    auto state = DocState::load(bytes, actor);
    if (!state)
        return std::unexpected(state.error());
    return Document(std::move(*state));
}

Document::~Document() = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

ActorId Document::actor() const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->actor;
    return m_state->actor();
}

Result<void> Document::setActor(const ActorId& actor)
{
    if (actor.empty())
        return makeError(ErrorCode::InvalidArgument, "an actor id cannot be empty");
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        m_pending->actor = actor;
    else
        m_state->setActor(actor);
    return {};
}

ChangeScope Document::beginChange(const ChangeOptions& options)
{
    {
        std::lock_guard lock(*m_mutex);
        replayHistory();
    }
    return ChangeScope(*m_state, *m_mutex, options);
}

Result<ObjType> Document::objectType(const ObjId& obj) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->objectType(obj);
    return m_state->objectType(obj);
}

Result<std::optional<Value>> Document::get(const ObjId& map, std::string_view key) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->get(map, key);
    return m_state->get(map, key);
}

Result<std::vector<Value>> Document::conflicts(const ObjId& map, std::string_view key) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->conflicts(map, key);
    return m_state->conflicts(map, key);
}

Result<std::vector<MapEntry>> Document::entries(const ObjId& map) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->entries(map);
    return m_state->entries(map);
}

Result<std::size_t> Document::length(const ObjId& listOrText) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->length(listOrText);
    return m_state->length(listOrText);
}

Result<Value> Document::getAt(const ObjId& list, std::size_t index) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->getAt(list, index);
    return m_state->getAt(list, index);
}

Result<std::string> Document::text(const ObjId& text) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->text(text);
    return m_state->text(text);
}

Result<std::string> Document::textRange(const ObjId& text, std::size_t from, std::size_t to) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->textRange(text, from, to);
    return m_state->textRange(text, from, to);
}

Result<std::string> Document::textAt(const ObjId& text, std::span<const ChangeHash> heads) const
{
    std::lock_guard lock(*m_mutex);
    restoreHistory();
    if (auto sound = m_state->verifyHistory(); !sound)
        return std::unexpected(sound.error());
    return m_state->textAt(text, heads);
}

Result<std::size_t> Document::placeSince(const ObjId& text, std::span<const ChangeHash> heads, std::size_t index) const
{
    std::lock_guard lock(*m_mutex);
    restoreHistory();
    if (auto sound = m_state->verifyHistory(); !sound)
        return std::unexpected(sound.error());
    return m_state->placeSince(text, heads, index);
}

Result<std::vector<MarkSpan>> Document::marks(const ObjId& text) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->snapshot->marks(text);
    return m_state->marks(text);
}

Result<void> Document::put(const ObjId& map, std::string_view key, const ScalarValue& value)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->put(map, key, value);
}

Result<ObjId> Document::putObject(const ObjId& map, std::string_view key, ObjType type)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->putObject(map, key, type);
}

Result<void> Document::deleteKey(const ObjId& map, std::string_view key)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->deleteKey(map, key);
}

Result<void> Document::insert(const ObjId& list, std::size_t index, const ScalarValue& value)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->insert(list, index, value);
}

Result<ObjId> Document::insertObject(const ObjId& list, std::size_t index, ObjType type)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->insertObject(list, index, type);
}

Result<void> Document::erase(const ObjId& listOrText, std::size_t index, std::size_t count)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->erase(listOrText, index, count);
}

Result<void> Document::splice(const ObjId& text, std::size_t pos, std::size_t deleteCount, std::string_view insert)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->splice(text, pos, deleteCount, insert);
}

Result<void> Document::updateText(const ObjId& text, std::string_view newText)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->updateText(text, newText);
}

Result<void> Document::mark(const ObjId& text, std::size_t start, std::size_t end, std::string_view name,
    const ScalarValue& value, Expand expand)
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    return m_state->mark(text, start, end, name, value, expand);
}

std::vector<ChangeHash> Document::heads() const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->heads;
    return m_state->heads();
}

std::size_t Document::changeCount() const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending)
        return m_pending->changeCount;
    return m_state->changeCount();
}

Result<std::vector<Change>> Document::changesSince(std::span<const ChangeHash> heads) const
{
    std::lock_guard lock(*m_mutex);
    restoreHistory();
    if (auto sound = m_state->verifyHistory(); !sound)
        return std::unexpected(sound.error());
    return m_state->changesSince(heads);
}

Result<void> Document::applyChanges(std::span<const Change> changes)
{
    std::lock_guard lock(*m_mutex);
    restoreHistory();
    if (auto sound = m_state->verifyHistory(); !sound)
        return sound;
    return m_state->applyChanges(changes);
}

Result<void> Document::merge(const Document& other)
{
    if (&other == this)
        return {};
    // merge() when either side holds its loaded history only in its save and the other's
    // changes this one lacks can be told without it; nothing when the whole histories are
    // needed. With both locks held.
    auto missingOnly = [&]() -> std::optional<Result<void>> {
        // Two copies of one opened paper share the history they were loaded with: what one lacks
        // of the other is what the other did since, found from the heads and applied without
        // bringing either history back. The applied changes are checked as any received ones.
        // A loaded history whose hashes were never checked takes only changes made on that same
        // history, which it already carries: nothing else builds on it before the check, which
        // whatever needs it whole (a save, a hand-off) makes, as after a load.
        if (!m_omitted && !m_pending && !other.m_omitted && !other.m_pending)
            return std::nullopt;
        if (other.m_pending) {
            // Nothing to take when this copy holds the other's heads: an unchecked history
            // holds them only as the same load.
            if (m_pending)
                return m_pending->heads == other.m_pending->heads ? std::optional(Result<void>{}) : std::nullopt;
            const bool known = std::ranges::all_of(
                other.m_pending->heads, [&](const ChangeHash& head) { return m_state->knowsChange(head); });
            return known ? std::optional(Result<void>{}) : std::nullopt;
        }
        replayHistory();
        if (m_state->damageFound() || other.m_state->damageFound())
            return std::nullopt;
        // A state built from a save's ids holds each stretch of deleted items as its first:
        // changes made on the same load name no other (an insertion names the item right after
        // the one it follows); any that does is refused by applyChanges, and the whole merge
        // below runs instead.
        if (m_state->itemsPartial() && (!other.m_omitted || other.m_omitted->heads != m_omitted->heads))
            return std::nullopt;
        if (m_omitted && !m_omitted->hashesChecked && (!other.m_omitted || other.m_omitted->heads != m_omitted->heads))
            return std::nullopt;
        if (auto sound = m_state->verifyHistory(); !sound)
            return sound;
        if (auto sound = other.m_state->verifyHistory(); !sound)
            return sound;
        m_state->commitOpen();
        // A copy that lacks much of the other's history takes the other's state instead.
        const std::size_t held = m_state->changeCount();
        const std::size_t theirs = other.m_state->changeCount();
        if (held * bulkMergeRatio <= theirs || (theirs > held && (theirs - held) * bulkMergeRatio >= theirs))
            return std::nullopt;
        auto missing = m_state->changesMissingHere(*other.m_state);
        if (!missing)
            return std::nullopt;
        if (missing->empty())
            return Result<void>{};
        if (auto applied = m_state->applyChanges(*missing); applied)
            return applied;
        return std::nullopt;
    };
    std::vector<Change> missing;
    {
        // Both locks at once, in an order std::scoped_lock makes deadlock-free.
        std::scoped_lock both(*m_mutex, *other.m_mutex);
        if (auto merged = missingOnly())
            return *merged;
        restoreHistory();
        other.restoreHistory();
        // A document that holds little of the other's history takes a copy of the other's
        // state, as loading lays it out in bulk, instead of replaying it change by change.
        // Neither history may be built on from before its hashes have been checked.
        if (auto sound = m_state->verifyHistory(); !sound)
            return sound;
        if (auto sound = other.m_state->verifyHistory(); !sound)
            return sound;
        m_state->commitOpen();
        const std::size_t held = m_state->changeCount();
        const std::size_t theirs = other.m_state->changeCount();
        const bool littleHeld = held * bulkMergeRatio <= theirs;
        const bool prefixLackingMuch
            = theirs > held && (theirs - held) * bulkMergeRatio >= theirs && m_state->historyWithin(*other.m_state);
        if (!other.m_state->hasUncommittedOps() && (littleHeld || prefixLackingMuch))
            return m_state->mergeByCopy(*other.m_state);
        missing = m_state->changesMissingFrom(*other.m_state);
    }
    if (missing.empty())
        return {};
    std::lock_guard lock(*m_mutex);
    restoreHistory();
    return m_state->applyChanges(missing);
}

std::optional<Change> Document::change(const ChangeHash& hash) const
{
    std::lock_guard lock(*m_mutex);
    restoreHistory();
    return m_state->change(hash);
}

Result<std::vector<std::uint8_t>> Document::save() const
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    const bool omitted = m_omitted != nullptr;
    restoreHistory();
    if (auto sound = m_state->verifyHistory(); !sound)
        return std::unexpected(sound.error());
    auto saved = m_state->saveChunk({}, true);
    // A history brought back for the save goes back into it.
    if (saved && omitted)
        omitHistoryAgain(internal::SaveBytes::held(*saved));
    return saved;
}

Result<std::vector<std::uint8_t>> Document::saveSince(std::span<const ChangeHash> heads) const
{
    std::lock_guard lock(*m_mutex);
    replayHistory();
    // Changes made on a history this document wrote and checked itself are written without
    // bringing that history back, when they are all the chunk holds.
    if (m_omitted && m_omitted->hashesChecked) {
        if (auto local = m_state->saveLocalChunk(heads)) {
            if (auto sound = m_state->verifyHistory(); !sound)
                return std::unexpected(sound.error());
#if defined(__GLIBC__)
            // What a check away from here freed, given back once the writer's first edits
            // are in.
            if (std::exchange(m_trimAtSave, false))
                malloc_trim(0);
#endif
            return std::move(*local);
        }
    }
    const std::unique_ptr<internal::PendingHistory> omitted
        = m_omitted ? std::make_unique<internal::PendingHistory>(*m_omitted) : nullptr;
    restoreHistory();
    if (auto sound = m_state->verifyHistory(); !sound)
        return std::unexpected(sound.error());
    auto chunk = m_state->saveChunk(heads, false);
    if (!chunk || !omitted)
        return chunk;
    // The history brought back for the chunk goes back into the save it came from, with the
    // changes made on it appended.
    std::vector<ChangeHash> wanted(heads.begin(), heads.end());
    std::sort(wanted.begin(), wanted.end());
    auto since = wanted == omitted->heads ? chunk : m_state->saveChunk(omitted->heads, false);
    if (since) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(omitted->bytes.view.size() + since->size());
        bytes.insert(bytes.end(), omitted->bytes.view.begin(), omitted->bytes.view.end());
        bytes.insert(bytes.end(), since->begin(), since->end());
        omitHistoryAgain(internal::SaveBytes::held(std::move(bytes)));
    }
    return chunk;
}

Document Document::fork() const
{
    return fork(ActorId::random());
}

Document Document::fork(const ActorId& actor) const
{
    std::lock_guard lock(*m_mutex);
    if (m_pending) {
        auto copy = std::make_unique<internal::PendingHistory>(*m_pending);
        copy->actor = actor.empty() ? ActorId::random() : actor;
        return Document(std::move(copy));
    }
    Document copy(m_state->clone(actor.empty() ? ActorId::random() : actor));
    if (m_omitted)
        copy.m_omitted = std::make_unique<internal::PendingHistory>(*m_omitted);
    return copy;
}

} // namespace lumivarka::crdt
