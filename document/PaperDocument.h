#pragma once

// The open paper: everything a paper package stores, in memory, together with
// the CRDT copy of the manuscript, the version history and sharing data from
// meta.json, and the members of the package that could not be read or are not
// known, so that a save writes them back.
//
// A paper is made new (unsaved, no file) or by opening a package. Opening
// reads, in this order: the format gate over meta.json; manuscript.md, which
// is required; settings.json (defaults when absent or undecodable); the media,
// supplements and brand folders; the CRDT blob, whose text is the manuscript
// when it loads (when manuscript.md says something else, see
// reconcileManuscriptFile()); otherwise the CRDT is seeded from manuscript.md
// with its element ids canonicalised, and a blob that failed to load is kept so the
// next save writes it beside the new one (numbered beside earlier ones). Then
// meta.json, the damaged sidecars, the unknown items and the cached preview.
// A member read only in part keeps its original bytes as a damaged sidecar:
// settings.json that does not decode or loses any value in decoding
// (SettingsReading.h), meta.json that does not decode, and manuscript.md that
// is not valid UTF-8 (its text has U+FFFD in place of the bad bytes). Each
// adds a notice (notices()). A manuscript.md that is a link or a special file
// fails the open with readManuscriptNotAFile: it is never followed or read.
// The open notes no content change, except that an outside edit of
// manuscript.md taken in, or kept aside, counts as unsaved.
//
// Every content setter of PaperContent notes a change through
// noteContentChanged(), which on the main thread counts the preview input
// generation up and schedules the preview (8 s) and the save copy (0.25 s).
//
// Opening touches only the new object and may run on any thread; everything
// else runs on the main thread.

#include "document/FileError.h"
#include "document/KeptText.h"
#include "document/ManuscriptPlaces.h"
#include "document/PackageFolders.h"
#include "document/PackageFormat.h"
#include "document/PackageNode.h"
#include "document/PackageSave.h"
#include "document/PaperCRDTStore.h"
#include "document/PaperContent.h"
#include "document/PaperSnapshot.h"
#include "document/QuickLookSignature.h"
#include "document/SavedRevision.h"
#include "document/VersionHistory.h"
#include "platform/DelayedTask.h"
#include "platform/NotificationCenter.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace lumivarka {

namespace packageMembers {
// Inside crdt: the blob, and a blob that failed to load, kept for recovery.
inline const QString crdtBlob = QStringLiteral("manuscript.crdt");
inline const QString crdtRecoveredBlob = QStringLiteral("manuscript.recovered.crdt");
} // namespace packageMembers

// Why a package did not open: a file error (not a folder, no manuscript, a
// member that could not be read) or a package written by a newer version.
using PaperOpenError = std::variant<FileError, PackageFormatError>;

// A copy of the paper read from disk (DocumentSyncCoordinator.h).
struct RemotePackageState;

class PaperDocument : public PaperContent, public ManuscriptPlaces {
    Q_OBJECT

public:
    // A new, unsaved paper: the manuscript goes into a new CRDT store, and the
    // paper gets a new document id.
    PaperDocument(
        QString manuscript, PaperSettings settings, FileMap media, FileMap brandFiles, QObject* parent = nullptr);
    ~PaperDocument() override;

    // Opens the package `package` (see the header comment).
    static std::expected<std::unique_ptr<PaperDocument>, PaperOpenError> open(
        const PackageNodePtr& package, QObject* parent = nullptr);
    // Reads the package at `path` from disk (PackageTreeReader.h) and opens it.
    static std::expected<std::unique_ptr<PaperDocument>, PaperOpenError> openPackage(
        const QString& path, QObject* parent = nullptr);

    // The version history, oldest first.
    const QList<SavedRevision>& revisions() const { return m_revisions; }

    // manuscript.md as this copy last read or wrote it: the base an outside
    // edit of the file is merged from.
    const KeptText& diskMarkdown() const { return m_diskMarkdown; }
    QList<SavedRevision>& revisions() { return m_revisions; }

    bool trackHistory() const { return m_trackHistory; }
    void setTrackHistory(bool trackHistory);

    bool isShared() const { return m_isShared; }
    void setShared(bool isShared);

    // CRDT actor id (upper-case hexadecimal) to display name.
    const QMap<QString, QString>& participants() const { return m_participants; }
    QMap<QString, QString>& participants() { return m_participants; }

    PaperCRDTStore& crdtStore() { return m_crdtStore; }
    const PaperCRDTStore& crdtStore() const { return m_crdtStore; }
    // Through the CRDT: the last remote merge's text and heads before and after.
    std::optional<qsizetype> placeAfterMerge(
        const QString& before, const QString& after, qsizetype offset) const override;

    // The id stored in meta.json; not the settings id.
    const QUuid& documentID() const { return m_documentID; }

    // A blob that failed to load at open, or the recovered blob the package
    // already held.
    const std::optional<QByteArray>& recoveredCRDTBlob() const { return m_recoveredCRDTBlob; }
    // Sidecar name to the bytes of a member that did not decode at open.
    const FileMap& damagedFiles() const { return m_damagedFiles; }
    // Top-level items this version does not know, by relative path.
    const FileMap& unknownPackageItems() const { return m_unknownPackageItems; }

    // What the window's message bar says about this paper, oldest first: at
    // open, one sentence per member that could not be read in full, naming
    // where its original bytes are kept. Main thread after the open.
    const QStringList& notices() const { return m_notices; }
    // Adds a notice and emits noticesChanged().
    void addNotice(const QString& notice);

    quint64 quickLookPreviewRevision() const { return m_quickLookPreviewRevision; }
    void setQuickLookPreviewRevision(quint64 revision);
    quint64 quickLookInputGeneration() const { return m_quickLookInputGeneration; }
    const std::optional<QuickLookPreviewArtifact>& cachedQuickLookPreview() const { return m_cachedQuickLookPreview; }
    const std::optional<quint64>& cachedQuickLookGeneration() const { return m_cachedQuickLookGeneration; }

    // Notes a change the paper saves and previews: on the main thread at
    // once, from any other thread by a hop to the main thread, which does
    // nothing once the paper is gone.
    void noteContentChanged();

    // Asks every editor of this paper to write its pending text into the
    // manuscript now (editorFlushRequested()): an editor on the calling
    // thread has written before this returns, one on another thread writes
    // there later. Main thread, as a rule.
    void requestEditorFlush();
    // Brings the copy of the paper that the save thread writes up to date:
    // at once when history matters, otherwise with the CRDT blob rebuilt in
    // the background. Main thread.
    void refreshSnapshotMirror();

    // ---- Saving: the snapshot, its mirror and the save ----
    //
    // The save thread writes a copy of the paper, the snapshot mirror, which
    // the main thread refreshes 0.25 s after the last content change. When
    // history matters (tracked, or the paper is shared) the mirror's CRDT blob
    // is the store's incremental save; otherwise a compact blob without
    // history is built in the background from the text and comments. One
    // such build runs at a time: a refresh asked for meanwhile waits for it,
    // and then the blob becomes the mirror if the paper is as it was, or a
    // single new build starts from the paper as it is now. A blob that comes
    // back after a newer snapshot was made (refreshSnapshotMirrorNow()) is
    // dropped.
    using Snapshot = PaperSnapshot;

    // The snapshot to save. On the main thread the editors are flushed and the
    // mirror rebuilt first, so it holds the text as the user sees it; on any
    // other thread it is a copy of the mirror as the main thread last made it
    // (the save thread never waits for the main thread). Fails with
    // writeUnknown while there is no mirror yet.
    std::expected<PaperSnapshot, FileError> snapshot();
    // Main thread: writes the manuscript into the CRDT store, records history,
    // and returns the paper's values with an empty CRDT blob; cancels the
    // pending refresh and compaction and raises the mirror generation, so a
    // compaction still running for an earlier snapshot is dropped.
    PaperSnapshot makeSnapshot();
    // Main thread: makeSnapshot() with its CRDT blob, stored as the mirror at once.
    void refreshSnapshotMirrorNow();
    // Main thread: refreshSnapshotMirror() once no change came for 0.25 s.
    void scheduleSnapshotMirror();

    bool hasSnapshotMirror() const;
    quint64 snapshotMirrorGeneration() const { return m_snapshotMirrorGeneration; }
    bool isSnapshotMirrorPending() const;
    bool isSnapshotCompactionPending() const { return m_snapshotCompactionPending; }

    // Main thread: takes a snapshot, saves it at `path` on this thread
    // (PackageSave.h) and notes the outcome. The app's document controller
    // saves in the background with the same three steps.
    std::expected<PackageSaveOutcome, PaperSaveError> save(const QString& path);
    // Main thread, after a save: the paper counts as saved up to the content
    // the snapshot held (later changes stay unsaved, also when the snapshot
    // was a mirror that lagged the paper); a CRDT blob another copy had left
    // on disk is merged into the store as well, so the next save keeps it; the
    // actor of a history-free blob is remembered as this user's.
    void noteSaved(const PackageSaveOutcome& outcome);
    // A change to save (content, the history flag, a recovered text) came
    // after what the last save wrote (for a paper never saved: after it was
    // made or opened).
    bool hasUnsavedChanges() const { return m_changeCount != m_savedChangeCount; }

    // Another copy's manuscript, or CRDT blob, that could not be merged with
    // this one: the next save keeps it beside the manuscript
    // ("manuscript.recovered.md", "manuscript.recovered-remote.crdt"; numbered
    // when the package holds other bytes under the name). Main thread.
    void keepRecoveredText(const QString& text);
    // Whether the paper holds the text of a conflict copy of manuscript.md,
    // keeping it as a recovered text when it did not; false for bytes that
    // are no text.
    bool holdConflictManuscript(const QByteArray& data);
    void keepRecoveredRemoteBlob(const QByteArray& blob);
    // Sidecar name to bytes, until a save has put them into the package.
    const FileMap& recoveredFiles() const { return m_recoveredFiles; }

    // ---- Quick Look preview ----
    //
    // The preview is rendered 8 s after the last content change by the
    // renderer installed with setQuickLookPreviewRenderer()
    // (QuickLookPreviewRenderer.h), and only when its signature shows that
    // something it draws has changed. Without a renderer nothing is rendered.
    // The delayed render runs on a worker thread over copies of the paper, so
    // a long paper does not freeze the window while it is drawn; a render
    // overtaken by a change is thrown away.

    // Main thread: renders 8 s after the last call, if no change came since.
    void scheduleQuickLookPreview();
    // True while a delayed render is drawing on its worker thread.
    bool isQuickLookPreviewRendering() const { return m_quickLookRenderInFlight; }
    // Main thread: renders now when `generation` is still the latest change.
    void regenerateQuickLookPreview(quint64 generation);
    // Main thread: regenerates at once when the cached preview does not match
    // the latest change; true when it ran the regeneration. A paper of
    // previewDrawnAtOnceLimit characters or more is left to the delayed render
    // (false then): drawing it takes seconds, in which the window would not
    // answer, nor the program end when it is told to.
    bool regenerateQuickLookPreviewIfStale();
    static constexpr qsizetype previewDrawnAtOnceLimit = 100'000;
    bool isQuickLookPreviewPending() const;
    // The signature of these preview inputs (QuickLookSignature.h), with this
    // paper's media digest cache. Any thread.
    std::optional<QString> quickLookSignature(
        const QString& manuscript, const PaperSettings& settings, const FileMap& media) const;
    // The SHA-256 of a media file, cached per name. Any thread.
    QByteArray mediaDigest(const QString& name, const QByteArray& data) const;
    const MediaDigestCache& mediaDigestCache() const { return *m_mediaDigests; }

    // ---- Save signals and app deactivation ----
    //
    // Every paper observes paperExplicitSaveSignal and the app's deactivation
    // (SaveSignals.h) from its creation to its release.

    // Acts only on the main thread: flushForExplicitSave() with the signal's
    // "isSpeculative" and "isClosing" (false unless Booleans).
    void handleExplicitSaveSignal(const Notification& notification);
    // Main thread: flushes the editors; when closing, renders a stale preview
    // (not a long paper's, as above); then refreshes the mirror unless the signal is speculative and the
    // mirror is current (no refresh or compaction pending, no new preview).
    void flushForExplicitSave(bool isSpeculative, bool isClosing);
    // Main thread: flushes the editors, renders a stale preview at once (on a
    // worker for a long paper, as above), and refreshes the mirror when a
    // refresh or compaction is pending or there is none.
    void appDidResignActive();

    // The two delays; tests shorten them.
    struct SaveDelays {
        std::chrono::milliseconds snapshotMirror{250};
        std::chrono::milliseconds quickLookPreview{8000};
    };
    void setSaveDelays(const SaveDelays& delays);

    // ---- Merging a copy of the paper that syncing brought in ----
    struct RemoteMergeOutcome {
        bool textChanged = false; // the merged text differed from the manuscript, which was replaced
        bool crdtChanged = false; // the CRDT changed (its heads moved): comments may have changed
        bool crdtMerged = false; // the state carried a CRDT blob, and its content is now in the paper
        // The state was a sync client's conflict copy, of meta.json (a state
        // with that alone) or of manuscript.md, and the paper holds its
        // content now: the copy may go.
        bool conflictCopyMerged = false;

        bool operator==(const RemoteMergeOutcome&) const = default;
    };
    // Folds the copy into the paper without losing local work; merging the
    // same copy again changes nothing. In order: the editors' pending text is
    // flushed and written into the CRDT, the remote CRDT merges (the new text
    // replaces the manuscript when it differs); the remote media, supplement
    // and brand files whose names the paper lacks are added (nothing is
    // overwritten or removed); the settings merge with their tombstones; new
    // revisions join by id, sorted by time, and participants unite, local
    // names winning. A CRDT that shares no history with the paper's is not
    // run into it: its comments join the paper's, anchored where their quotes
    // are found, and its manuscript, when it differs, is kept in the package as
    // "manuscript.recovered.md" (numbered when that holds another text).
    // A blob that does not load is logged and leaves all three flags false;
    // the rest of the state still merges. A merged conflict copy of meta.json
    // or manuscript.md is no longer an item to write back. A conflict copy of manuscript.md is
    // held when it is the manuscript, a text some save wrote (its blob holds
    // it), or a text the package keeps already; any other text is kept as a
    // recovered manuscript.
    // Then manuscript.md: a file that differs from what this copy last read or
    // wrote, that no save is known to have written (the digests of meta.json,
    // this copy's and the state's) and that is not the text of the state's own
    // blob was edited outside the program. Its change from what this copy last
    // read or wrote is made in the manuscript and the CRDT, beside any unsaved
    // change of this copy's; when both changed the same stretch the file is
    // kept as "manuscript.recovered.md" instead. Main thread.
    RemoteMergeOutcome mergeRemote(const RemotePackageState& state);

    // ---- Comments ----
    //
    // The comments live in the CRDT copy (crdtStore()), which has no signal of
    // its own: whoever changes them, or moves their anchors by writing the
    // manuscript into the CRDT text, announces it here, and the paper's views
    // of its comments (highlights, the review sidebar, the window's unsaved
    // state) follow commentsChanged(). Main thread.
    void announceCommentsChanged() { Q_EMIT commentsChanged(); }

Q_SIGNALS:
    // A remote merge changed comments, history or participants, which have
    // no signal of their own.
    void remoteChangesMerged();

Q_SIGNALS:
    // Every editor of this paper writes its pending text into the
    // manuscript; an editor connects with its own object as the context, so
    // that a request from another thread reaches it on its own thread.
    void editorFlushRequested();
    void commentsChanged();
    void noticesChanged();
    void trackHistoryChanged();
    void quickLookPreviewRevisionChanged();
    // The mirror was replaced by a newer snapshot.
    void snapshotMirrorRefreshed();

private:
    friend class PaperDocumentTestAccess;

    // The delayed preview path: starts a worker render of the current
    // inputs, and takes its bytes back on the main thread.
    void startQuickLookPreviewRender(quint64 generation);
    // Renders now, or on a worker for a long paper; true when it rendered now.
    bool regenerateQuickLookPreviewSoon(quint64 generation);
    // The signature of the current inputs when `generation` is the latest
    // change and the cached preview does not already show them.
    std::optional<QString> signatureToRender(quint64 generation);
    void adoptQuickLookPreview(const QString& signature, quint64 generation, QByteArray pdf);

    struct OpenedPackage;
    PaperDocument(OpenedPackage&& opened, QObject* parent);
    // At open, when manuscript.md differs from the CRDT's text: an outside
    // edit goes into the CRDT, a file an earlier save wrote is left alone, and
    // without `recordedDigests` (an older package) the file is kept aside,
    // under the name `keptAs` the package will give it.
    static void reconcileManuscriptFile(OpenedPackage& opened, const QByteArray& manuscriptBytes,
        const QStringList* recordedDigests, const QString& keptAs);
    // While open: manuscript.md as `state` found it, when it is an outside
    // edit, merged into the paper (see mergeRemote()). True when the text changed.
    bool applyOutsideMarkdown(const RemotePackageState& state, const QStringList& remoteDigests);

    void noteContentChangedOnMain();

    // Registers the two observers and starts the first preview (a new paper
    // only) and the first mirror refresh on the main thread.
    void startAfterCreation(bool isNewPaper);
    void observeAppDeactivation();
    void observeExplicitSaveSignal();
    HistoryContext historyContext() const;
    bool historyMatters() const { return m_trackHistory || m_isShared; }
    std::optional<QString> compactBlobActor() const;
    void forgetBlobAsOpened();
    void replayHistoryInBackground();
    void storeSnapshotMirror(PaperSnapshot snapshot);
    // Main thread: a compact blob built in the background for the snapshot
    // of `generation`, made at `heads`, is back.
    void takeCompactBlob(quint64 generation, PaperSnapshot snapshot, QByteArray heads, HistoryFreeBlob compact);
    void rememberOwnActorOnce(const QString& actorID);
    // A change a save must write that is no preview input. Main thread.
    void noteUnsavedChange();
    // Adds a blob to the paper's own, or to those it merged.
    void noteOwnBlob(const QByteArray& digest);
    void noteMergedBlob(const QByteArray& digest);

    QList<SavedRevision> m_revisions;
    bool m_trackHistory = false;
    bool m_isShared = false;
    QMap<QString, QString> m_participants;
    PaperCRDTStore m_crdtStore;
    // The last remote merge that changed the manuscript: its text and heads
    // before, and the heads it left (placeAfterMerge()).
    QString m_textBeforeMerge;
    QByteArray m_headsBeforeMerge;
    QByteArray m_headsAfterMerge;
    QUuid m_documentID;
    std::optional<QByteArray> m_recoveredCRDTBlob;
    FileMap m_damagedFiles;
    FileMap m_unknownPackageItems;
    quint64 m_quickLookPreviewRevision = 0;
    quint64 m_quickLookInputGeneration = 0;
    std::optional<QuickLookPreviewArtifact> m_cachedQuickLookPreview;
    std::optional<quint64> m_cachedQuickLookGeneration;

    // Saving. Made on the main thread when first needed: a paper may be
    // opened on another thread.
    std::unique_ptr<DelayedTask> m_quickLookPreviewTask;
    quint64 m_quickLookScheduledGeneration = 0;
    bool m_quickLookRenderInFlight = false;
    bool m_quickLookRenderAgain = false;
    std::unique_ptr<DelayedTask> m_snapshotMirrorTask;
    // The mirror waits for a compact blob being built, or for one to build
    // once the one being built is back.
    bool m_snapshotCompactionPending = false;
    // A compact blob is being built in the background (at most one).
    bool m_snapshotCompactionRunning = false;
    // A refresh was asked for while it was being built.
    bool m_snapshotCompactionAgain = false;
    quint64 m_snapshotCompactionsStarted = 0;
    // The last compact blob made, with the store's heads it was made at: a
    // mirror refreshed with nothing changed takes it again instead of
    // rebuilding it (which takes a while for a long paper).
    std::optional<std::pair<QByteArray, HistoryFreeBlob>> m_compactBlob;
    quint64 m_snapshotMirrorGeneration = 0;
    mutable QMutex m_snapshotMirrorLock; // guards m_snapshotMirror only
    std::optional<PaperSnapshot> m_snapshotMirror;
    std::shared_ptr<MediaDigestCache> m_mediaDigests = std::make_shared<MediaDigestCache>();
    quint64 m_changeCount = 0; // content changes, and changes to what meta.json stores
    quint64 m_savedChangeCount = 0;
    std::optional<QByteArray> m_diskBlobDigest; // SHA-256 of the blob last read from or written to disk
    // SHA-256 of the blobs this paper read, wrote or merged, newest last: a
    // read that began before a save may bring an older one of them back.
    QList<QByteArray> m_ownBlobDigests;
    QList<QByteArray> m_mergedBlobDigests; // of other copies' blobs merged with their history
    QString m_lastLocalActorID;
    std::optional<QString> m_historyFreeActorOnDisk;
    FileMap m_recoveredFiles;
    QStringList m_notices;
    QStringList m_markdownDigests; // manuscript.md digests saves are known to have written
    KeptText m_diskMarkdown; // manuscript.md as this copy last read or wrote it
    // SHA-256 of the settings.json this copy opened with or last merged: the
    // same file again holds nothing new.
    std::optional<QByteArray> m_takenSettingsDigest;
    SaveDelays m_saveDelays;
    // Last, so they go first: no signal reaches a paper being torn down.
    NotificationCenter::Observation m_appDeactivationObserver;
    NotificationCenter::Observation m_explicitSaveObserver;
};

} // namespace lumivarka
