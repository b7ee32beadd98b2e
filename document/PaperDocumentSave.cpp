// The save path of the open paper: the editor flush, the snapshot and its
// mirror, the scheduled refresh with its background compaction, and what a
// finished save tells the paper.

#include "document/PaperDocument.h"

#include "document/PackageWriter.h"
#include "document/PaperMeta.h"
#include "document/PreservedItems.h"
#include "platform/Logging.h"
#include "platform/PreferencesStore.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <utility>

namespace lumivarka {

namespace {

bool calledOnMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// Keeps `bytes` under `name`, or under the first numbered name that is free
// or already holds them: one recovered text never replaces another.
void keepUnderFreeName(FileMap& files, const QString& name, const QByteArray& bytes)
{
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? name : package::numberedSidecarName(name, number);
        const auto kept = files.constFind(candidate);
        if (kept == files.cend()) {
            files.insert(candidate, bytes);
            return;
        }
        if (kept.value() == bytes)
            return;
    }
}

} // namespace

void PaperDocument::requestEditorFlush()
{
    Q_EMIT editorFlushRequested();
}

HistoryContext PaperDocument::historyContext() const
{
    return HistoryContext{
        .trackHistory = m_trackHistory,
        .isShared = m_isShared,
        .localActorID = m_crdtStore.localActorID(),
        .documentID = m_documentID,
    };
}

void PaperDocument::rememberOwnActorOnce(const QString& actorID)
{
    if (actorID.isEmpty() || actorID == PaperCRDTStore::baseActorID())
        return;
    rememberOwnActor(actorID, m_documentID, PreferencesStore::standard());
}

PaperSnapshot PaperDocument::makeSnapshot()
{
    if (m_snapshotMirrorTask)
        m_snapshotMirrorTask->cancel();
    m_snapshotCompactionPending = false;
    m_snapshotCompactionAgain = false;
    ++m_snapshotMirrorGeneration;

    m_crdtStore.updateText(manuscript());
    // A store rebuilt from nothing records under a new actor of this user's.
    const QString actor = m_crdtStore.localActorID();
    if (actor != m_lastLocalActorID) {
        rememberOwnActorOnce(actor);
        m_lastLocalActorID = actor;
    }
    const HistoryContext context = historyContext();
    recordRevisionIfNeeded(
        m_revisions, context, manuscript(), QString::fromLatin1(m_crdtStore.headsBytes().toBase64()), Date::now());
    rememberLocalParticipant(m_participants, context, PreferencesStore::standard());

    PaperSnapshot snapshot;
    snapshot.manuscript = manuscript();
    snapshot.settings = settings();
    snapshot.media = media();
    snapshot.documentID = m_documentID;
    snapshot.recoveredCRDTBlob = m_recoveredCRDTBlob;
    snapshot.revisions = m_revisions;
    snapshot.trackHistory = m_trackHistory;
    snapshot.participants = m_participants;
    if (m_cachedQuickLookGeneration && *m_cachedQuickLookGeneration == m_quickLookInputGeneration)
        snapshot.quickLookPreview = m_cachedQuickLookPreview;
    snapshot.supplementFiles = supplementFiles();
    snapshot.brandFiles = brandFiles();
    snapshot.removedSupplementFiles = removedSupplementFiles();
    snapshot.removedBrandFiles = removedBrandFiles();
    snapshot.damagedFiles = m_damagedFiles;
    snapshot.unknownPackageItems = m_unknownPackageItems;
    snapshot.mirrorGeneration = m_snapshotMirrorGeneration;
    snapshot.changeCount = m_changeCount;
    snapshot.knownDiskBlobDigest = m_diskBlobDigest;
    snapshot.ownBlobDigests = m_ownBlobDigests + m_mergedBlobDigests;
    snapshot.recoveredFiles = m_recoveredFiles;
    snapshot.mediaDigests = m_mediaDigests;
    snapshot.markdownDigests = m_markdownDigests;
    return snapshot;
}

void PaperDocument::storeSnapshotMirror(PaperSnapshot snapshot)
{
    {
        QMutexLocker locker(&m_snapshotMirrorLock);
        m_snapshotMirror = std::move(snapshot);
    }
    Q_EMIT snapshotMirrorRefreshed();
}

void PaperDocument::refreshSnapshotMirrorNow()
{
    PaperSnapshot snapshot = makeSnapshot();
    if (historyMatters()) {
        snapshot.crdtBlob = m_crdtStore.saveIncremental();
        // Heads only move on: a compact blob made at others is never taken again, and
        // the one read at opening would keep a whole history file beside the store's.
        if (m_compactBlob && m_compactBlob->first != m_crdtStore.headsBytes())
            m_compactBlob.reset();
    } else {
        const QByteArray heads = m_crdtStore.headsBytes();
        if (!m_compactBlob || m_compactBlob->first != heads) {
            m_compactBlob = {heads,
                PaperCRDTStore::historyFreeBlob(
                    m_crdtStore.text().value_or(QString()), m_crdtStore.comments().value_or(QList<PaperComment>()))};
        }
        snapshot.crdtBlob = m_compactBlob->second.blob;
        snapshot.historyFreeActorID = compactBlobActor();
    }
    storeSnapshotMirror(std::move(snapshot));
}

std::optional<QString> PaperDocument::compactBlobActor() const
{
    // The blob read at opening has no actor of this program's making.
    if (!m_compactBlob || m_compactBlob->second.actorID.isEmpty())
        return std::nullopt;
    return m_compactBlob->second.actorID;
}

void PaperDocument::refreshSnapshotMirror()
{
    if (historyMatters()) {
        refreshSnapshotMirrorNow();
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    m_crdtStore.updateText(manuscript());
    const bool compacted = m_compactBlob && m_compactBlob->first == m_crdtStore.headsBytes();
    if (!compacted && m_snapshotCompactionRunning) {
        // A compact blob is a whole-text build: rather than another beside
        // it, the one being built is looked at again when it is back.
        m_snapshotCompactionAgain = true;
        m_snapshotCompactionPending = true;
        return;
    }
    PaperSnapshot snapshot = makeSnapshot();
    QByteArray heads = m_crdtStore.headsBytes();
    if (compacted) {
        // Nothing changed since the last compact blob was made.
        snapshot.crdtBlob = m_compactBlob->second.blob;
        snapshot.historyFreeActorID = compactBlobActor();
        storeSnapshotMirror(std::move(snapshot));
        return;
    }
    const quint64 generation = m_snapshotMirrorGeneration;
    QString text = snapshot.manuscript;
    QList<PaperComment> comments = m_crdtStore.comments().value_or(QList<PaperComment>());
    m_snapshotCompactionPending = true;
    m_snapshotCompactionRunning = true;
    ++m_snapshotCompactionsStarted;

    // Until the blob is back the mirror keeps the previous snapshot.
    QThreadPool::globalInstance()->start(
        [self = QPointer<PaperDocument>(this), application, generation, snapshot = std::move(snapshot),
            heads = std::move(heads), text = std::move(text), comments = std::move(comments)]() mutable {
            HistoryFreeBlob compact = PaperCRDTStore::historyFreeBlob(text, comments);
            QMetaObject::invokeMethod(
                application,
                [self, generation, snapshot = std::move(snapshot), heads = std::move(heads),
                    compact = std::move(compact)]() mutable {
                    if (self)
                        self->takeCompactBlob(generation, std::move(snapshot), std::move(heads), std::move(compact));
                },
                Qt::QueuedConnection);
        });
}

void PaperDocument::takeCompactBlob(
    quint64 generation, PaperSnapshot snapshot, QByteArray heads, HistoryFreeBlob compact)
{
    m_snapshotCompactionRunning = false;
    const bool again = std::exchange(m_snapshotCompactionAgain, false);
    if (generation != m_snapshotMirrorGeneration) {
        // A newer snapshot became the mirror meanwhile; a refresh asked for
        // after it is still due.
        if (again)
            refreshSnapshotMirror();
        return;
    }
    m_compactBlob = {std::move(heads), std::move(compact)};
    if (again) {
        // The paper may have changed since the blob's snapshot: a snapshot
        // made now takes the blob if its text and comments are the same, and
        // has its own built otherwise.
        refreshSnapshotMirror();
        return;
    }
    snapshot.crdtBlob = m_compactBlob->second.blob;
    snapshot.historyFreeActorID = compactBlobActor();
    m_snapshotCompactionPending = false;
    storeSnapshotMirror(std::move(snapshot));
}

void PaperDocument::scheduleSnapshotMirror()
{
    if (!m_snapshotMirrorTask)
        m_snapshotMirrorTask
            = std::make_unique<DelayedTask>(m_saveDelays.snapshotMirror, [this] { refreshSnapshotMirror(); });
    m_snapshotMirrorTask->schedule();
}

bool PaperDocument::hasSnapshotMirror() const
{
    QMutexLocker locker(&m_snapshotMirrorLock);
    return m_snapshotMirror.has_value();
}

bool PaperDocument::isSnapshotMirrorPending() const
{
    return m_snapshotMirrorTask && m_snapshotMirrorTask->isPending();
}

std::expected<PaperSnapshot, FileError> PaperDocument::snapshot()
{
    if (calledOnMainThread()) {
        requestEditorFlush();
        refreshSnapshotMirrorNow();
    }
    QMutexLocker locker(&m_snapshotMirrorLock);
    if (!m_snapshotMirror)
        return std::unexpected(FileError{.code = FileError::Code::writeUnknown, .path = {}, .reason = {}});
    return *m_snapshotMirror;
}

std::expected<PackageSaveOutcome, PaperSaveError> PaperDocument::save(const QString& path)
{
    std::expected<PaperSnapshot, FileError> taken = snapshot();
    if (!taken)
        return std::unexpected(PaperSaveError(taken.error()));
    std::expected<PackageSaveOutcome, PaperSaveError> outcome = savePackage(*taken, path);
    if (outcome)
        noteSaved(*outcome);
    return outcome;
}

void PaperDocument::noteSaved(const PackageSaveOutcome& outcome)
{
    m_savedChangeCount = std::max(m_savedChangeCount, outcome.changeCount);
    m_diskBlobDigest = outcome.crdtBlobDigest;
    noteOwnBlob(outcome.crdtBlobDigest);
    m_markdownDigests = joinedMarkdownDigests(m_markdownDigests, outcome.markdownDigests);
    m_diskMarkdown = KeptText(outcome.writtenManuscript);
    m_diskMarkdown.follow(manuscript());
    for (const QString& name : outcome.keptRecoveredFiles)
        m_recoveredFiles.remove(name);

    if (outcome.historyFreeActorID && outcome.historyFreeActorID != m_historyFreeActorOnDisk) {
        // The blob on disk replaces the previous compact blob, whose actor no
        // longer writes anything of this paper's.
        PreferencesStore& preferences = PreferencesStore::standard();
        if (m_historyFreeActorOnDisk) {
            QStringList actors = ownActors(m_documentID, preferences);
            if (actors.removeAll(*m_historyFreeActorOnDisk) > 0)
                preferences.setStringList(ownActorsKey(m_documentID), actors);
        }
        rememberOwnActorOnce(*outcome.historyFreeActorID);
        m_historyFreeActorOnDisk = outcome.historyFreeActorID;
    }

    if (outcome.mergedDiskBlob) {
        // The save merged changes another copy had left on disk; the store
        // takes them too, or the next save would write them away.
        requestEditorFlush();
        m_crdtStore.updateText(manuscript());
        const QByteArray before = m_crdtStore.headsBytes();
        const PaperCRDTResult<PaperCRDTMergeOutcome> merged = m_crdtStore.merge(*outcome.mergedDiskBlob);
        if (!merged) {
            qCCritical(lcDocument, "The CRDT blob merged into the save does not merge into the paper: %ls",
                qUtf16Printable(describe(merged.error())));
            return;
        }
        const std::optional<QString> text = m_crdtStore.text();
        if (text && *text != manuscript())
            setManuscript(*text);
        else if (m_crdtStore.headsBytes() != before)
            Q_EMIT remoteChangesMerged();
    }
}

namespace {

void appendDigest(QList<QByteArray>& digests, const QByteArray& digest)
{
    constexpr qsizetype maxDigests = 64;
    digests.removeAll(digest);
    digests.append(digest);
    if (digests.size() > maxDigests)
        digests.removeFirst();
}

} // namespace

void PaperDocument::noteOwnBlob(const QByteArray& digest)
{
    appendDigest(m_ownBlobDigests, digest);
}

void PaperDocument::noteMergedBlob(const QByteArray& digest)
{
    appendDigest(m_mergedBlobDigests, digest);
}

void PaperDocument::keepRecoveredText(const QString& text)
{
    keepUnderFreeName(m_recoveredFiles, packageMembers::recoveredText, text.toUtf8());
    noteUnsavedChange();
}

void PaperDocument::keepRecoveredRemoteBlob(const QByteArray& blob)
{
    keepUnderFreeName(m_recoveredFiles, packageMembers::recoveredRemoteBlob, blob);
    noteUnsavedChange();
}

void PaperDocument::noteUnsavedChange()
{
    ++m_changeCount;
    scheduleSnapshotMirror();
}

void PaperDocument::setSaveDelays(const SaveDelays& delays)
{
    m_saveDelays = delays;
    if (m_snapshotMirrorTask)
        m_snapshotMirrorTask->setDelay(delays.snapshotMirror);
    if (m_quickLookPreviewTask)
        m_quickLookPreviewTask->setDelay(delays.quickLookPreview);
}

} // namespace lumivarka
