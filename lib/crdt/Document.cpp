#include "crdt/Document.h"

#include "crdt/internal/DocState.h"

#include <utility>

namespace lumivarka::crdt {

using internal::DocState;

// ---- ChangeScope ----

ChangeScope::ChangeScope(internal::DocState& state, std::recursive_mutex& mutex, const ChangeOptions& options)
    : state_(&state)
    , lock_(mutex)
{
    state_->beginChange(options);
}

ChangeScope::ChangeScope(ChangeScope&& other) noexcept
    : state_(std::exchange(other.state_, nullptr))
    , lock_(std::move(other.lock_))
{
}

ChangeScope::~ChangeScope()
{
    commit();
}

std::optional<ChangeHash> ChangeScope::commit()
{
    if (!state_)
        return std::nullopt;
    std::optional<ChangeHash> hash = state_->endChange();
    state_ = nullptr;
    lock_.unlock();
    return hash;
}

// ---- Document ----

Document::Document()
    : Document(ActorId::random())
{
}

Document::Document(const ActorId& actor)
    : state_(std::make_unique<DocState>(actor.empty() ? ActorId::random() : actor))
    , mutex_(std::make_unique<std::recursive_mutex>())
{
}

Document::Document(std::unique_ptr<internal::DocState> state)
    : state_(std::move(state))
    , mutex_(std::make_unique<std::recursive_mutex>())
{
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes)
{
    auto state = DocState::load(bytes, ActorId::random());
    if (!state)
        return std::unexpected(state.error());
    return Document(std::move(*state));
}

Document::~Document() = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

ActorId Document::actor() const
{
    std::lock_guard lock(*mutex_);
    return state_->actor();
}

Result<void> Document::setActor(const ActorId& actor)
{
    if (actor.empty())
        return makeError(ErrorCode::InvalidArgument, "an actor id cannot be empty");
    std::lock_guard lock(*mutex_);
    state_->setActor(actor);
    return {};
}

ChangeScope Document::beginChange(const ChangeOptions& options)
{
    return ChangeScope(*state_, *mutex_, options);
}

Result<ObjType> Document::objectType(const ObjId& obj) const
{
    std::lock_guard lock(*mutex_);
    return state_->objectType(obj);
}

Result<std::optional<Value>> Document::get(const ObjId& map, std::string_view key) const
{
    std::lock_guard lock(*mutex_);
    return state_->get(map, key);
}

Result<std::vector<Value>> Document::conflicts(const ObjId& map, std::string_view key) const
{
    std::lock_guard lock(*mutex_);
    return state_->conflicts(map, key);
}

Result<std::vector<MapEntry>> Document::entries(const ObjId& map) const
{
    std::lock_guard lock(*mutex_);
    return state_->entries(map);
}

Result<std::size_t> Document::length(const ObjId& listOrText) const
{
    std::lock_guard lock(*mutex_);
    return state_->length(listOrText);
}

Result<Value> Document::getAt(const ObjId& list, std::size_t index) const
{
    std::lock_guard lock(*mutex_);
    return state_->getAt(list, index);
}

Result<std::string> Document::text(const ObjId& text) const
{
    std::lock_guard lock(*mutex_);
    return state_->text(text);
}

Result<std::string> Document::textAt(const ObjId& text, std::span<const ChangeHash> heads) const
{
    std::lock_guard lock(*mutex_);
    return state_->textAt(text, heads);
}

Result<std::vector<MarkSpan>> Document::marks(const ObjId& text) const
{
    std::lock_guard lock(*mutex_);
    return state_->marks(text);
}

Result<void> Document::put(const ObjId& map, std::string_view key, const ScalarValue& value)
{
    std::lock_guard lock(*mutex_);
    return state_->put(map, key, value);
}

Result<ObjId> Document::putObject(const ObjId& map, std::string_view key, ObjType type)
{
    std::lock_guard lock(*mutex_);
    return state_->putObject(map, key, type);
}

Result<void> Document::deleteKey(const ObjId& map, std::string_view key)
{
    std::lock_guard lock(*mutex_);
    return state_->deleteKey(map, key);
}

Result<void> Document::insert(const ObjId& list, std::size_t index, const ScalarValue& value)
{
    std::lock_guard lock(*mutex_);
    return state_->insert(list, index, value);
}

Result<ObjId> Document::insertObject(const ObjId& list, std::size_t index, ObjType type)
{
    std::lock_guard lock(*mutex_);
    return state_->insertObject(list, index, type);
}

Result<void> Document::erase(const ObjId& listOrText, std::size_t index, std::size_t count)
{
    std::lock_guard lock(*mutex_);
    return state_->erase(listOrText, index, count);
}

Result<void> Document::splice(const ObjId& text, std::size_t pos, std::size_t deleteCount, std::string_view insert)
{
    std::lock_guard lock(*mutex_);
    return state_->splice(text, pos, deleteCount, insert);
}

Result<void> Document::updateText(const ObjId& text, std::string_view newText)
{
    std::lock_guard lock(*mutex_);
    return state_->updateText(text, newText);
}

Result<void> Document::mark(const ObjId& text, std::size_t start, std::size_t end, std::string_view name,
    const ScalarValue& value, Expand expand)
{
    std::lock_guard lock(*mutex_);
    return state_->mark(text, start, end, name, value, expand);
}

std::vector<ChangeHash> Document::heads() const
{
    std::lock_guard lock(*mutex_);
    return state_->heads();
}

std::size_t Document::changeCount() const
{
    std::lock_guard lock(*mutex_);
    return state_->changeCount();
}

Result<std::vector<Change>> Document::changesSince(std::span<const ChangeHash> heads) const
{
    std::lock_guard lock(*mutex_);
    return state_->changesSince(heads);
}

Result<void> Document::applyChanges(std::span<const Change> changes)
{
    std::lock_guard lock(*mutex_);
    return state_->applyChanges(changes);
}

Result<void> Document::merge(const Document& other)
{
    if (&other == this)
        return {};
    std::vector<Change> missing;
    {
        // Both locks at once, in an order std::scoped_lock makes deadlock-free.
        std::scoped_lock both(*mutex_, *other.mutex_);
        missing = state_->changesMissingFrom(*other.state_);
    }
    if (missing.empty())
        return {};
    std::lock_guard lock(*mutex_);
    return state_->applyChanges(missing);
}

std::vector<std::uint8_t> Document::save() const
{
    std::lock_guard lock(*mutex_);
    // Without heads nothing can be unknown, so this never fails.
    return state_->saveChunk({}, true).value();
}

Result<std::vector<std::uint8_t>> Document::saveSince(std::span<const ChangeHash> heads) const
{
    std::lock_guard lock(*mutex_);
    return state_->saveChunk(heads, false);
}

Document Document::fork() const
{
    return fork(ActorId::random());
}

Document Document::fork(const ActorId& actor) const
{
    std::lock_guard lock(*mutex_);
    return Document(state_->clone(actor.empty() ? ActorId::random() : actor));
}

} // namespace lumivarka::crdt
