#pragma once

// The CRDT copy of a paper's manuscript and comments.
//
// Every open paper keeps its manuscript in a CRDT document beside the Markdown
// text, so that copies written on different machines merge change by change.
// The document's layout is shared with every other copy of the paper:
//   root "manuscript"  a text object: the manuscript Markdown
//   root "comments"    a map: comment id -> comment map (see below)
//   mark "comment"     over an anchored passage, value the comment id,
//                      expanding at neither end
// A comment map holds "author", "authorID", "body", "quote" (strings),
// "createdAt" (timestamp), "resolved" (boolean) and "replies" (a list of maps
// with "id", "author", "authorID", "body" and "createdAt"). Positions count
// Unicode scalars.
//
// Common base. Every document this store creates starts from one fixed base
// change (fixed actor, time and content) that makes "manuscript" and
// "comments". Every copy of every paper therefore shares that change and the
// very same text object, whether it was made new, re-seeded from Markdown,
// rebuilt, or saved without history. Two copies that share nothing beyond the
// base were typed apart: merging them would put both manuscripts one after the
// other in one text. merge() refuses that merge, keeps the local text and
// hands the remote text back as a recovered copy for the package to keep.
//
// Actors. The store records under one actor for its life, except after a
// rebuild from nothing: that document starts its sequence numbers again, so it
// takes a new actor id (an (actor, sequence) pair names one change for ever).
// Whoever owns the store reads localActorID() after updateText() and
// remembers a new one in the paper's own-actor list.
//
// Main thread only. historyFreeBlob() is the exception: it builds a store of
// its own and touches nothing else, so it may run on any thread.

#include "document/PaperComment.h"
#include "model/TextSplice.h"

#include "crdt/Document.h"
#include "crdt/TextEdits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace lumivarka {

enum class PaperCRDTError {
    missingManuscriptObject, // the document has no text object under "manuscript"
};

// What a store operation can fail with: its own error or the CRDT library's.
using PaperCRDTFailure = std::variant<PaperCRDTError, crdt::Error>;
template <class T>
using PaperCRDTResult = std::expected<T, PaperCRDTFailure>;

// A line for logs.
QString describe(const PaperCRDTFailure& failure);

// What merging a remote copy did.
struct PaperCRDTMergeOutcome {
    // False when the remote copy shares no history with this one beyond the
    // common base: nothing of it was merged, the local document is unchanged.
    bool historyMerged = true;
    // With historyMerged false: the remote manuscript, when it is not empty and
    // differs from the local one, for the package to keep beside the manuscript.
    std::optional<QString> recoveredText;

    bool operator==(const PaperCRDTMergeOutcome&) const = default;
};

// A compact blob without history, and the actor id its one change was made under.
struct HistoryFreeBlob {
    QByteArray blob;
    QString actorID;
};

// A place in a text: after its first `scalar` scalars, `utf16` UTF-16 units in.
struct TextPlace {
    qsizetype scalar = 0;
    qsizetype utf16 = 0;
};

class PaperCRDTStore {
public:
    // Tails up to this size are appended before a save is rewritten compactly.
    static constexpr qsizetype defaultRecompactionFloorBytes = 65536;

    // A new, empty manuscript on the common base, recording under a new actor.
    PaperCRDTStore();
    // The document saved in `blob`; PaperCRDTError::missingManuscriptObject when
    // its "manuscript" is not a text object. The store and its document go on
    // sharing the blob's bytes, which must be the blob's own (not
    // QByteArray::fromRawData over someone else's).
    static PaperCRDTResult<PaperCRDTStore> fromBlob(const QByteArray& blob);

    PaperCRDTStore(PaperCRDTStore&&) noexcept = default;
    PaperCRDTStore& operator=(PaperCRDTStore&&) noexcept = default;
    PaperCRDTStore(const PaperCRDTStore&) = delete;
    PaperCRDTStore& operator=(const PaperCRDTStore&) = delete;

    crdt::Document& doc() { return m_doc; }
    const crdt::Document& doc() const { return m_doc; }
    const crdt::ObjId& textObject() const { return m_textObject; }
    const crdt::ActorId& localActor() const { return m_localActor; }
    // The local actor as upper-case hexadecimal: the authorID of what this copy writes.
    QString localActorID() const;
    // The actor of the common base change, as upper-case hexadecimal. No one
    // writes under it, so it names no author and no own actor.
    static QString baseActorID();

    // The manuscript as the CRDT holds it; nothing when it cannot be read.
    std::optional<QString> text() const;
    // The same, kept as the text the store last made, for whoever keeps it as the paper's
    // manuscript (one copy serves both): the first edit after an opening then splices
    // against it rather than comparing whole texts.
    std::optional<QString> readText();
    // Makes the CRDT text equal to `text` with the smallest edit, rebuilding the
    // document when the CRDT refuses the edit; then reconciles comment anchors
    // when the document changed. The text always ends up in the CRDT.
    void updateText(const QString& text);
    // The same for an editor that knows what its edit changed: `splices`
    // take `base` to `text`. They are applied as they stand when the CRDT
    // text is known to be `base` (nothing else changed the document since
    // this store last made its text); otherwise, or when the CRDT refuses
    // one, the text is made equal to `text` as updateText() does.
    void spliceText(const QString& base, const QList<TextSplice>& splices, const QString& text);

    // The blob to store now: the last blob with the new changes appended, or a
    // full save when there is no last blob or the tail outgrew the rule of
    // shouldRecompact(). Without changes, the last blob unchanged.
    QByteArray saveIncremental();
    // A compact save of the whole history, which becomes the base for appends.
    QByteArray saveFull();
    // True when an appended tail of `tailBytes` on a base of `baseBytes` calls
    // for a compact rewrite: the tail may grow to the base's size, but never
    // needs to stay below `floorBytes`.
    static bool shouldRecompact(qsizetype baseBytes, qsizetype tailBytes, qsizetype floorBytes);
    qsizetype recompactionFloorBytes() const { return m_recompactionFloorBytes; }
    // The size of the blob kept as the base of incremental saves; 0 without one.
    qsizetype persistedBlobSize() const { return m_persistedBlob ? m_persistedBlob->size() : 0; }

    // Merges a remote copy's blob into this one. Fails, changing nothing, when
    // the blob does not load or the merged document has no manuscript text.
    PaperCRDTResult<PaperCRDTMergeOutcome> merge(const QByteArray& remoteBlob);

    // The manuscript as it was at the heads encoded in `headsBytes`; nothing
    // for no heads or heads that are not in this copy's history.
    std::optional<QString> textAtHeads(const QByteArray& headsBytes) const;
    // Where a place in the manuscript as it was at those heads (a scalar
    // offset) is now, by the characters around it rather than by a diff of
    // the texts (crdt::Document::placeSince); nothing as for textAtHeads().
    std::optional<qsizetype> placeSince(const QByteArray& headsBytes, qsizetype offset) const;
    // Makes `document` the store's document, recording under the local actor,
    // when its "manuscript" is a text object; otherwise fails and leaves the
    // store as it was.
    PaperCRDTResult<void> adopt(crdt::Document&& document);

    // Heads as bytes: the 32-byte hashes concatenated in ascending order.
    QByteArray headsBytes() const;
    static QByteArray headsToBytes(const std::vector<crdt::ChangeHash>& heads);
    // A set of hashes; none when the byte count is not a multiple of 32.
    static std::vector<crdt::ChangeHash> headsFromBytes(const QByteArray& bytes);

    // ---- Comments ----

    // The root "comments" map, put there anew when it is missing or not a map.
    PaperCRDTResult<crdt::ObjId> commentsMap();
    // A new comment entry; returns its id. The caller anchors it with
    // setCommentMark() over the passage whose text is `quote`.
    PaperCRDTResult<QString> addComment(
        const QString& author, const QString& authorID, const QString& body, Date createdAt, const QString& quote);
    // Sets (or, with no id, removes) the "comment" mark over `range`.
    PaperCRDTResult<void> setCommentMark(ScalarRange range, const std::optional<QString>& commentID);
    // Every comment: anchored ones by anchor start, then by creation date;
    // orphans last. A "comments" key that is not a map lists nothing.
    PaperCRDTResult<QList<PaperComment>> comments();
    // Resolve (true) or reopen (false). Nothing happens for an unknown id.
    PaperCRDTResult<void> setResolved(bool resolved, const QString& commentID);
    // Appends a reply. Nothing happens for an unknown id.
    PaperCRDTResult<void> addReply(
        const QString& commentID, const QString& author, const QString& authorID, const QString& body, Date createdAt);
    // Removes the entry; its mark stays in the text, unlisted.
    PaperCRDTResult<void> deleteComment(const QString& commentID);
    // Comment id -> anchored range, from the marks; cached for the current heads. A comment
    // whose mark another one's overlaps is anchored over its whole passage where that reads
    // as its quote, or as what an edit made of it (see joinOverlappedAnchors()); one whose
    // mark shows nowhere shares the anchor of the comments with its quote, where they are
    // anchored over one passage (see shareHiddenAnchors()).
    PaperCRDTResult<QHash<QString, ScalarRange>> anchorRanges();
    // Moves, widens or drops anchors whose passage no longer reads as its quote.
    PaperCRDTResult<void> reanchorComments();

    // A compact blob of `text` and `comments` (under new ids) that carries no
    // history beyond the common base. Safe on any thread.
    static HistoryFreeBlob historyFreeBlob(const QString& text, const QList<PaperComment>& comments);

private:
    friend class PaperCRDTStoreTestAccess;

    PaperCRDTStore(crdt::Document document, crdt::ObjId textObject);

    // A text edit as it went into the CRDT in one change: the edits (positions in the text
    // before, insertions in the text after) and the two texts, each with a place whose
    // offsets are known, from which stretches of them are found.
    struct AppliedEdit {
        const std::vector<crdt::TextEdit>& edits;
        QStringView before;
        TextPlace beforePlace;
        QStringView after;
        TextPlace afterPlace;

        // Scalars [from, to) of the text before or after the edit, to its end at most.
        QList<char32_t> scalarsBefore(qsizetype from, qsizetype to) const;
        QList<char32_t> scalarsAfter(qsizetype from, qsizetype to) const;
    };

    // A comment as the last reconciliation of anchors left it.
    struct AnchorEntry {
        QString id;
        crdt::ObjId object;
        QString quote;
        qsizetype quoteScalars = 0;
        std::optional<ScalarRange> range;
        // A pass would leave it alone: its passage reads as its quote, or it has none and
        // its quote is not to be found once in the text.
        bool settled = false;
    };
    // What that reconciliation found, at the heads it left.
    struct AnchorState {
        std::vector<crdt::ChangeHash> heads;
        std::vector<AnchorEntry> entries; // in the order of the "comments" map
    };
    // What anchorRanges() found at some heads.
    struct AnchorRanges {
        std::vector<crdt::ChangeHash> heads;
        QHash<QString, ScalarRange> ranges;
        // The comments whose anchor reaches over other comments' marks, or is another's:
        // clearing their anchor would clear those marks too.
        QSet<QString> overOthers;
    };

    void rebuild(const QString& text);
    // Whether the anchors were last reconciled at the current heads: an edit made now may
    // then reconcile only the comments it can have changed.
    bool anchorsFollowHeads() const;
    // Reconciles anchors after `edit`, when there is one and the anchors were reconciled
    // right before it (anchorsFollowHeads()); otherwise all of them.
    void reconcileAfterTextChange(const QString& text, const AppliedEdit* edit = nullptr);
    // reanchorComments(), after `edit` as above.
    PaperCRDTResult<void> reanchor(const AppliedEdit* edit);
    // Which of `entries`, the unanchored ones with a quote long enough to be searched for,
    // have an occurrence of their quote over what `edit` changed, before or after it.
    static std::vector<bool> quotesNearEdit(const std::vector<AnchorEntry>& entries, const AppliedEdit& edit);
    bool rebuildFromPersistedBlob(const std::string& text);
    // Lends the kept blob to the document for the history it holds in a save,
    // when that is the same bytes.
    void shareKeptBlob();
    void invalidateAnchorCache() { m_anchorRangesCache.reset(); }
    // anchorRanges(), with the comments and quotes of `known` when the caller has them as they
    // are in the document (nothing: read from it). What it points to is the cache, kept until
    // the next call at other heads.
    PaperCRDTResult<const AnchorRanges*> anchorRanges(const std::vector<AnchorEntry>* known);
    // anchorRanges() for comments whose marks `spans` (the comment marks as they show, by
    // start) overlap: each one's anchor in `found` becomes its whole passage, where that
    // reads as its quote or as what an edit made of it.
    void joinOverlappedAnchors(const std::vector<std::pair<QString, ScalarRange>>& spans, AnchorRanges& found);
    // anchorRanges() for comments whose mark shows nowhere, as when a later comment was
    // marked over the very same passage: each one whose quote is that of comments anchored
    // over one passage takes that anchor.
    void shareHiddenAnchors(AnchorRanges& found, const std::vector<AnchorEntry>* known);
    // Removes the "comment" mark of `commentID` from `range` where it shows, and no other
    // comment's mark.
    PaperCRDTResult<void> clearShownCommentMark(ScalarRange range, const QString& commentID);

    crdt::Document m_doc;
    crdt::ObjId m_textObject;
    crdt::ActorId m_localActor;
    std::optional<QByteArray> m_persistedBlob;
    qsizetype m_persistedBaseCount = 0;
    std::vector<crdt::ChangeHash> m_persistedHeads;
    std::optional<AnchorRanges> m_anchorRangesCache;
    std::vector<crdt::ChangeHash> m_reconciledHeads;
    std::optional<AnchorState> m_anchorState;
    // The text this store last made, and the heads it left: while the heads
    // stay, the CRDT text is this one.
    QString m_knownText;
    std::vector<crdt::ChangeHash> m_knownHeads;
    // Its length in scalars, when a splice has counted it: the next splice of a long text
    // then reads it once, not twice.
    std::optional<qsizetype> m_knownScalars;
    // A place in it whose UTF-16 offset a splice found: the next splice, most often near it,
    // finds its places from there rather than from the start of a long text.
    TextPlace m_knownPlace;
    qsizetype m_recompactionFloorBytes = defaultRecompactionFloorBytes;
};

} // namespace lumivarka
