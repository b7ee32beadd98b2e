// Merging a copy of the paper that file syncing brought in (a changed package
// on disk, or a conflict copy) into the open paper.

#include "document/PaperDocument.h"

#include "document/DocumentSyncCoordinator.h"
#include "document/PaperMeta.h"
#include "export/ExportValidator.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// What makes a comment or reply the same one in two copies whose CRDTs share
// no history: a copy saved without history gives every comment a new id.
QString threadKey(const QString& authorID, Date createdAt, const QString& body)
{
    return authorID + u'\n' + QString::number(createdAt.secondsSinceReferenceDate(), 'g', 17) + u'\n' + body;
}

// Adds the comments of `remote` that `local` lacks, with their replies and
// resolved state, and the replies missing from comments both hold; anchors
// follow their quotes in the local text. True when anything was added.
bool adoptComments(PaperCRDTStore& local, const QList<PaperComment>& remote)
{
    const PaperCRDTResult<QList<PaperComment>> existing = local.comments();
    if (!existing)
        return false;
    QHash<QString, const PaperComment*> byKey;
    for (const PaperComment& comment : *existing)
        byKey.insert(threadKey(comment.authorID, comment.createdAt, comment.body), &comment);

    bool added = false;
    QSet<QString> addedKeys; // remote duplicates join once
    for (const PaperComment& comment : remote) {
        const QString key = threadKey(comment.authorID, comment.createdAt, comment.body);
        QString id;
        QSet<QString> replyKeys;
        if (const PaperComment* match = byKey.value(key)) {
            id = match->id;
            for (const PaperReply& reply : match->replies)
                replyKeys.insert(threadKey(reply.authorID, reply.createdAt, reply.body));
        } else if (addedKeys.contains(key)) {
            continue;
        } else {
            const PaperCRDTResult<QString> newID
                = local.addComment(comment.author, comment.authorID, comment.body, comment.createdAt, comment.quote);
            if (!newID)
                continue;
            id = *newID;
            addedKeys.insert(key);
            added = true;
            if (comment.resolved)
                (void)local.setResolved(true, id);
        }
        for (const PaperReply& reply : comment.replies) {
            if (replyKeys.contains(threadKey(reply.authorID, reply.createdAt, reply.body)))
                continue;
            if (local.addReply(id, reply.author, reply.authorID, reply.body, reply.createdAt))
                added = true;
        }
    }
    if (added)
        (void)local.reanchorComments();
    return added;
}

// Whether the package keeps these bytes already, or will at the next save.
bool isKept(const QByteArray& bytes, const FileMap& recovered, const FileMap& unknownItems)
{
    const auto holds
        = [&](const FileMap& files) { return std::find(files.cbegin(), files.cend(), bytes) != files.cend(); };
    return holds(recovered) || holds(unknownItems);
}

} // namespace

PaperDocument::RemoteMergeOutcome PaperDocument::mergeRemote(const RemotePackageState& state)
{
    RemoteMergeOutcome outcome;
    requestEditorFlush();

    // The blob this paper last read from or wrote to its package holds
    // nothing new: its content is in the store already, or it is the damaged
    // blob the open kept for recovery. It is no other copy's.
    const bool isOwnBlob = state.crdtBlob && m_diskBlobDigest
        && *m_diskBlobDigest == QCryptographicHash::hash(*state.crdtBlob, QCryptographicHash::Sha256);
    if (state.crdtBlob && !isOwnBlob) {
        m_crdtStore.updateText(manuscript());
        const QByteArray before = m_crdtStore.headsBytes();
        const PaperCRDTResult<PaperCRDTMergeOutcome> merged = m_crdtStore.merge(*state.crdtBlob);
        if (!merged) {
            qCCritical(lcDocument, "Failed to merge remote crdt blob (%lld bytes): %ls",
                static_cast<long long>(state.crdtBlob->size()), qUtf16Printable(describe(merged.error())));
        } else {
            outcome.crdtMerged = true;
            if (!merged->historyMerged) {
                // Typed apart: the texts cannot be merged change by change,
                // so the comments join ours and the other text is kept whole.
                if (auto remote = PaperCRDTStore::fromBlob(*state.crdtBlob)) {
                    if (auto comments = remote->comments())
                        adoptComments(m_crdtStore, *comments);
                }
                if (merged->recoveredText
                    && !isKept(merged->recoveredText->toUtf8(), m_recoveredFiles, m_unknownPackageItems))
                    keepRecoveredText(*merged->recoveredText);
            }
            const QByteArray after = m_crdtStore.headsBytes();
            // A text that cannot be read leaves the manuscript as it is, never empty.
            const std::optional<QString> text = m_crdtStore.text();
            if (text && *text != manuscript()) {
                setManuscript(*text);
                outcome.textChanged = true;
                outcome.crdtChanged = after != before;
            } else if (after != before) {
                Q_EMIT remoteChangesMerged();
                outcome.crdtChanged = true;
            }
        }
    }

    FileMap media = this->media();
    FileMap supplements = supplementFiles();
    FileMap brand = brandFiles();
    const std::pair<const FileMap&, FileMap&> folders[] = {
        {state.media, media},
        {state.supplementFiles, supplements},
        {state.brandFiles, brand},
    };
    for (const auto& [remote, files] : folders) {
        for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
            if (!files.contains(it.key()))
                files.insert(it.key(), it.value());
        }
    }
    setMedia(media);
    setSupplementFiles(supplements);
    setBrandFiles(brand);

    if (state.settingsData) {
        std::optional<PaperSettings> remote;
        if (const auto object = json::parseObject(*state.settingsData))
            remote = PaperSettings::fromJson(*object);
        if (remote) {
            PaperSettings merged = settings().merged(*remote, ExportValidator::codeCellFingerprints(manuscript()));
            if (merged != settings())
                setSettings(merged);
        }
    }

    if (const std::optional<PaperMeta> meta = state.metaData ? PaperMeta::decode(*state.metaData) : std::nullopt) {
        QMap<QString, QString> participants = meta->participants;
        for (auto it = m_participants.cbegin(); it != m_participants.cend(); ++it)
            participants.insert(it.key(), it.value());

        QSet<QString> localIDs;
        for (const SavedRevision& revision : std::as_const(m_revisions))
            localIDs.insert(revision.id);
        QList<SavedRevision> arrived;
        for (const SavedRevision& revision : meta->revisions) {
            if (!localIDs.contains(revision.id)) {
                localIDs.insert(revision.id);
                arrived.append(revision);
            }
        }

        if (participants != m_participants || !arrived.isEmpty()) {
            Q_EMIT remoteChangesMerged();
            m_participants = std::move(participants);
            if (!arrived.isEmpty()) {
                m_revisions.append(arrived);
                std::ranges::stable_sort(m_revisions, {}, &SavedRevision::timestamp);
            }
            refreshSnapshotMirror();
            return outcome;
        }
    }

    if (outcome.crdtChanged)
        refreshSnapshotMirror();
    return outcome;
}

} // namespace lumivarka
