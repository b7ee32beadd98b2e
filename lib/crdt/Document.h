#pragma once

// lumivarka::crdt::Document — a document of nested objects that copies on different
// machines can edit independently and merge without losing anyone's edits.
//
// Contents. A root map (crdt::root) holds keys; a key holds a scalar (null, boolean,
// integer, float, string, timestamp, bytes) or an object: a map, a list or a text. Text
// is a sequence of Unicode scalars; every position and length here counts scalars, and
// text goes in and out as UTF-8 (ill-formed UTF-8 is refused with InvalidUtf8). Texts
// carry marks: named values over ranges, e.g. a comment id over the passage it annotates.
//
// History. Every edit is an operation with an id (counter, actor). Edits are grouped into
// changes: each has its actor, a sequence number, the counter of its first operation, a
// time, a message and the hashes of the changes it was made on top of; its hash is the
// SHA-256 of its canonical encoding. The heads are the hashes of the changes nothing
// depends on yet; they name the document's version.
//
// Grouping edits. An edit outside a change scope is a change of its own. To group edits,
// hold a ChangeScope: `auto scope = doc.beginChange({.message = "typing"});` — every edit
// until the scope ends (or scope.commit()) lands in one change. Scopes nest; the outermost
// one commits. An edit that fails changes nothing and records nothing; edits that succeeded
// inside a scope stay (there is no rollback). History (heads, changesSince, what another
// document merges from this one) holds committed changes only; setActor, fork, merge and
// applyChanges on this document commit the open change first and let the scope go on.
//
// Concurrency. Concurrent map puts at one key all stay as conflicts; every copy picks the
// same winner (greatest op id: counter, then actor bytes). Concurrent insertions at one
// place in a list or text are ordered the same way in every copy and two runs typed there
// concurrently never interleave. merge() is idempotent, commutative and associative:
// documents that have seen the same changes have the same contents and heads.
//
// Saving. save() writes the whole history as compact bytes (FORMAT.md beside this header
// describes them; saves stay readable by every later version). saveSince(heads) writes only
// the changes since those heads, as bytes to append to an earlier save: loading the
// concatenation gives the document as saving it whole would. Any concatenation of saves
// loads as one document holding all of their histories, changes saved more than once
// counted once; a chunk of changes loads after the save holding what it builds on. Loading
// takes bytes from anywhere: what is not an intact save is refused with InvalidSave (or
// UnsupportedVersion for a newer format, InvalidChange or MissingDependencies for intact
// bytes whose changes do not fit together), never half-read. The hashes that name the loaded
// changes are worked out when first needed rather than during the load, which they would
// dominate; bytes whose changes do not hash to the heads they record (altered and given a
// new checksum) load, and every call that builds on the history from then on — merge (on
// either side), applyChanges, changesSince, save, saveSince, textAt — fails with InvalidSave.
// A full save also holds the state its history leaves: loading it shows that state at once
// and replays the history only when something first needs it (an edit, a merge, the
// history, a save). Edits then go on top of the replayed contents while the loaded changes
// themselves stay in the save's bytes (a long history takes far more memory decoded than
// its text does); what needs those changes (a merge, a hand-off, a save, textAt, change)
// decodes them again first. When the replay finds the state the history leaves other than the one
// saved beside it, the document reads as its history has it and every call that builds on
// the history from then on fails with InvalidSave as above (a history that does not decode
// at all leaves an empty document that fails the same). A full save with the changes of
// later saves appended loads those changes at once on top of the state it holds, and then
// keeps the whole history in its bytes the same way.
//
// Ownership and threads. A Document owns all of its state; values it returns are copies.
// ObjIds stay valid for the life of the history (also in forks and merged copies). Every
// method is safe to call from any thread: a document serialises access to itself with a
// lock, which a ChangeScope holds for its whole life — so end scopes promptly, and do not
// hold one while waiting for another thread that uses the same document.

#include "crdt/Change.h"
#include "crdt/Error.h"
#include "crdt/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::crdt {

namespace internal {
class DocState;
struct DocumentAccess;
struct PendingHistory;
struct SaveBytes;
} // namespace internal

struct ChangeOptions {
    std::string message;
    std::optional<std::int64_t> time; // milliseconds since 1970 UTC; the system clock when absent
};

class Document;

// Groups edits into one change while it lives; see "Grouping edits" above. Movable only.
class [[nodiscard]] ChangeScope {
public:
    ChangeScope(ChangeScope&& other) noexcept;
    ChangeScope& operator=(ChangeScope&&) = delete;
    ~ChangeScope(); // commits (when outermost)

    // Commits now and ends the scope. The hash of the change, or nothing when the scope made
    // no edits or is nested in another.
    std::optional<ChangeHash> commit();

private:
    friend class Document;
    ChangeScope(internal::DocState& state, std::recursive_mutex& mutex, const ChangeOptions& options);

    std::optional<ChangeHash> finish(bool wantHash);
    internal::DocState* m_state; // null once committed
    std::unique_lock<std::recursive_mutex> m_lock;
};

class Document {
public:
    Document(); // empty, with a random actor id
    explicit Document(const ActorId& actor); // empty; an empty actor id gets a random one
    // The document saved in `bytes` (any concatenation of save() and saveSince() results),
    // recording under a new random actor id.
    static Result<Document> load(std::span<const std::uint8_t> bytes);
    // The same, for a caller that goes on holding `bytes` unchanged for as long as `owner`
    // lives: a history the document keeps in its save (until something needs it whole, and
    // again afterwards) stays in those bytes, kept alive through `owner`, not in a copy.
    static Result<Document> load(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner);
    ~Document();
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    ActorId actor() const;
    // Later changes are recorded under `actor`. Commits an open change first.
    Result<void> setActor(const ActorId& actor);

    ChangeScope beginChange(const ChangeOptions& options = {});

    // ---- Reading ----
    Result<ObjType> objectType(const ObjId& obj) const;
    // Maps: the winning value at `key`, or nothing when the key is absent.
    Result<std::optional<Value>> get(const ObjId& map, std::string_view key) const;
    // Maps: every value at `key` that no later put replaced, the winner first.
    Result<std::vector<Value>> conflicts(const ObjId& map, std::string_view key) const;
    // Maps: the keys in byte order with their winning values.
    Result<std::vector<MapEntry>> entries(const ObjId& map) const;
    // Lists: elements; texts: Unicode scalars.
    Result<std::size_t> length(const ObjId& listOrText) const;
    // Lists: the element at `index` (OutOfRange past the end).
    Result<Value> getAt(const ObjId& list, std::size_t index) const;
    Result<std::string> text(const ObjId& text) const;
    // Texts: scalars [from, to) as UTF-8, cut at the text's end (nothing from past it, or for
    // to <= from). Costs what it reads and a seek to `from`, not the length of the text; like
    // text(), it reads a loaded document without replaying its history.
    Result<std::string> textRange(const ObjId& text, std::size_t from, std::size_t to) const;
    // The text as it was at `heads`; UnknownHeads when any of them is not in this history,
    // ObjectNotFound when the text did not exist yet.
    Result<std::string> textAt(const ObjId& text, std::span<const ChangeHash> heads) const;
    // Where a place in the text as it was at `heads`, after its first `index` scalars, is now:
    // right after the scalar that stood before it (or where that scalar stood, when it has
    // been deleted since), so that text inserted there since comes after the place; 0 stays
    // at the start, and a place past that text's end is the end now. Unlike a diff of the
    // two texts, this tells apart equal scalars that different copies typed side by side.
    // Errors as textAt.
    Result<std::size_t> placeSince(const ObjId& text, std::span<const ChangeHash> heads, std::size_t index) const;
    // Every mark as maximal spans of equal value, by start then name. Where marks of one name
    // overlap, the latest (greatest op id) decides; a null value clears.
    Result<std::vector<MarkSpan>> marks(const ObjId& text) const;

    // ---- Editing ----
    Result<void> put(const ObjId& map, std::string_view key, const ScalarValue& value);
    // A new empty object at `key`, replacing what was there.
    Result<ObjId> putObject(const ObjId& map, std::string_view key, ObjType type);
    // Removes the key (nothing to do when absent).
    Result<void> deleteKey(const ObjId& map, std::string_view key);
    Result<void> insert(const ObjId& list, std::size_t index, const ScalarValue& value);
    Result<ObjId> insertObject(const ObjId& list, std::size_t index, ObjType type);
    // Lists and texts: removes `count` elements or scalars from `index`.
    Result<void> erase(const ObjId& listOrText, std::size_t index, std::size_t count = 1);
    // Texts: deletes `deleteCount` scalars at `pos`, then inserts `insert` (UTF-8) there. The
    // UTF-8 goes into the text's store as it is, without a copy of it as scalars on the way,
    // which for a stretch of megabytes is several times its size (what goes beyond ASCII is
    // decoded a small piece at a time). UTF-8 that is not well-formed is refused, with
    // nothing changed.
    Result<void> splice(const ObjId& text, std::size_t pos, std::size_t deleteCount, std::string_view insert);
    // Texts: makes the text equal to `newText` by the smallest set of insertions and deletions
    // (common prefix and suffix, then a diff of the middle), so history records the edit.
    Result<void> updateText(const ObjId& text, std::string_view newText);
    // Texts: sets mark `name` to `value` over [start, end); a Null value removes it there.
    // `expand` says whether text typed right at the start or end joins the range later.
    Result<void> mark(const ObjId& text, std::size_t start, std::size_t end, std::string_view name,
        const ScalarValue& value, Expand expand);

    // ---- History ----
    std::vector<ChangeHash> heads() const; // ascending
    std::size_t changeCount() const;
    // Changes not in the ancestry of `heads` (all of them for no heads), in an order that
    // applies cleanly (causal). UnknownHeads when a head is not in this history.
    // Costs what there is since `heads`, not the length of the history: handing a few new
    // changes to another copy stays cheap however long the history grows.
    Result<std::vector<Change>> changesSince(std::span<const ChangeHash> heads) const;
    // The committed change with that hash (ChangeScope::commit gives it), or nothing when it
    // is not in this history.
    std::optional<Change> change(const ChangeHash& hash) const;
    // Applies changes from elsewhere, in causal order whatever order they come in; ones
    // already present are skipped. All or nothing: when any change is malformed, refers to
    // unknown objects, elements or operations, or lacks dependencies, nothing is applied.
    // Commits an open change first.
    Result<void> applyChanges(std::span<const Change> changes);
    // Applies every change of `other` missing here. Commits this document's open change first;
    // `other`'s open change is not included. A document holding little of `other`'s history
    // takes a copy of `other`'s state and puts its own changes back on top; so does one that
    // holds only an earlier part of that history and lacks much of it. The copy shares what
    // it can with `other` until either is edited, so it costs far less than a load.
    // Two copies of one load that both still keep the loaded history only in its bytes
    // exchange just the changes the other's heads lack, without decoding either history; the
    // loaded hashes are then checked when something next builds on the whole history (a save,
    // a hand-off). Any other merge with a loaded history whose hashes were never checked
    // checks them first. InvalidSave when either history came from a save whose hashes do
    // not hold.
    Result<void> merge(const Document& other);
    // ---- Saving ----
    // Every committed change (an open change is not included). InvalidSave when the history
    // came from a save whose hashes do not hold: writing it out would give the damage hashes
    // that look sound. A loaded history that the save brought back goes out of memory again
    // afterwards, its changes then kept in the bytes written (as a load keeps them in its
    // save), unless a change is open with edits in it.
    Result<std::vector<std::uint8_t>> save() const;
    // The committed changes not in the ancestry of `heads`, to append to a save that holds
    // those heads; no bytes when there are none. UnknownHeads when a head is not in this
    // history. A loaded history brought back for it goes out of memory again as with save();
    // once this document has checked that history, local changes since heads that cover it
    // are written without bringing it back.
    Result<std::vector<std::uint8_t>> saveSince(std::span<const ChangeHash> heads) const;
    // Keeps the history the document went back to holding in its save after a save or a
    // replay in `bytes`, alive through `owner`, when they start with that save byte for byte
    // (the save itself, or the save with the changes since appended to it: a caller that
    // keeps the same save as the base of its own appends then holds it once); false,
    // changing nothing, otherwise (also while a loaded history waits for its replay).
    bool shareKeptSave(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) const;

    // A loaded history's replay, made away from the document (on another thread, say) so
    // that the first edit after a load need not wait for it, nor the first save after that
    // for the check of the loaded hashes. Movable only.
    class HistoryReplay {
    public:
        HistoryReplay(HistoryReplay&& other) noexcept;
        HistoryReplay& operator=(HistoryReplay&& other) noexcept;
        ~HistoryReplay();
        // Replays, and checks the history against its hashes. Safe on any thread while the
        // document goes on being read and edited.
        void run();

    private:
        friend class Document;
        HistoryReplay();
        std::unique_ptr<internal::PendingHistory> m_pending;
        std::unique_ptr<internal::DocState> m_state;
        // Only the check is wanted: the replayed state goes once checked.
        bool m_checkOnly = false;
        bool m_checked = false;
    };
    // What replaying the loaded history needs; nothing once it is replayed and its hashes
    // checked. When the document needs no replay for its edits (the save carries the ids its
    // state is built from, or the history stays in the save with the edits on top) and the
    // loaded hashes were never checked, the replay checks them only and keeps nothing of the
    // history, so that the first save need not replay it for the check.
    std::optional<HistoryReplay> historyReplay() const;
    // Takes the result of a replay that has run, when the document still waits for that
    // history or its check: true when taken. A document that replayed it meanwhile (an edit
    // came first) keeps its own; one that has saved since (and checked the history then)
    // has no use for the check. A check that found damage is not taken: the save checks the
    // history again and refuses it.
    bool adoptHistoryReplay(HistoryReplay&& replay) const;

    // An independent copy with the same history and contents, recording under a new random
    // actor id (or `actor`). Commits an open change first.
    Document fork() const;
    Document fork(const ActorId& actor) const;

private:
    friend struct internal::DocumentAccess;
    explicit Document(std::unique_ptr<internal::DocState> state);
    explicit Document(std::unique_ptr<internal::PendingHistory> pending);
    // Replays a history loaded but not replayed yet, keeping the contents and leaving the
    // loaded changes in their save; with the lock held. Enough for reads and local edits.
    void replayHistory() const;
    // Takes `replayed`, the state m_pending's history leaves, in its place; with the lock held.
    void adoptReplayed(std::unique_ptr<internal::DocState> replayed) const;
    // Replays as above and brings back the loaded changes themselves, for what builds on the
    // history (a merge, a hand-off, a save, an older version); with the lock held. A failure
    // shows as the damage verifyHistory gives.
    void restoreHistory() const;
    // After a save that needed the history back: leaves the loaded and local changes in
    // `saved` (which holds them all) again; with the lock held. Not while a change is open
    // with edits in it.
    void omitHistoryAgain(internal::SaveBytes saved) const;

    // Null while m_pending holds a loaded state whose history has not been replayed; the
    // replay may happen in a reading call, hence mutable.
    mutable std::unique_ptr<internal::DocState> m_state;
    mutable std::unique_ptr<internal::PendingHistory> m_pending;
    // The save whose changes m_state has left out (see DocState::omitHistory), until
    // restoreHistory brings them back.
    mutable std::unique_ptr<internal::PendingHistory> m_omitted;
    // A check of the loaded history ran away from the document: the next save gives back
    // the memory it freed.
    mutable bool m_trimAtSave = false;
    std::unique_ptr<std::recursive_mutex> m_mutex;
};

} // namespace lumivarka::crdt
