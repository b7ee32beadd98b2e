// Merging a copy of the paper that file syncing brought in (a changed package
// on disk, or a conflict copy) into the open paper.

#include "document/PaperDocument.h"

#include "document/DocumentSyncCoordinator.h"
#include "document/PackageFolders.h"
#include "document/PackageWriter.h"
#include "document/PaperMeta.h"
#include "manuscript/ExportValidator.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <utility>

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

// The one changed stretch between `from` and `to`: `to` is `from` with
// [start, end) replaced by `inserted`. Never splits a surrogate pair.
struct Change {
    qsizetype start = 0;
    qsizetype end = 0;
    QString inserted;
};

Change changeBetween(const QString& from, const QString& to)
{
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(from.size(), to.size());
    while (prefix < shorter && from.at(prefix) == to.at(prefix))
        ++prefix;
    if (prefix > 0 && from.at(prefix - 1).isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && from.at(from.size() - 1 - suffix) == to.at(to.size() - 1 - suffix))
        ++suffix;
    if (suffix > 0 && from.at(from.size() - suffix).isLowSurrogate())
        --suffix;
    return Change{prefix, from.size() - suffix, to.mid(prefix, to.size() - suffix - prefix)};
}

// `ours` with the change from `base` to `theirs` made in it as well; nothing
// when both changed the same stretch of `base`. Two insertions at one place
// keep both, theirs first.
std::optional<QString> mergedText(const QString& base, const QString& theirs, const QString& ours)
{
    if (ours == base || ours == theirs)
        return theirs;
    if (theirs == base)
        return ours;
    const Change their = changeBetween(base, theirs);
    const Change our = changeBetween(base, ours);
    const auto join = [&](const Change& first, const Change& second) {
        return base.first(first.start) + first.inserted + base.mid(first.end, second.start - first.end)
            + second.inserted + base.mid(second.end);
    };
    if (their.end <= our.start)
        return join(their, our);
    if (our.end <= their.start)
        return join(our, their);
    return std::nullopt;
}

// The SHA-256 of `bytes`: the one the read took, or taken now.
QByteArray remoteDigest(const std::optional<QByteArray>& bytes, const QByteArray& taken)
{
    if (!bytes)
        return {};
    return !taken.isEmpty() ? taken : QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256);
}

} // namespace

bool PaperDocument::applyOutsideMarkdown(const RemotePackageState& state, const QStringList& remoteDigests)
{
    m_markdownDigests = joinedMarkdownDigests(m_markdownDigests, remoteDigests);
    if (!state.manuscriptData)
        return false;
    const std::optional<QString> fileText = package::decodeStrictUtf8(*state.manuscriptData);
    if (!fileText)
        return false;
    // What the file held before is the base of whatever edit it shows now. A file
    // that holds the manuscript keeps no copy of its own.
    const bool isManuscript = *fileText == manuscript();
    const QString base = std::exchange(m_diskMarkdown, KeptText(isManuscript ? manuscript() : *fileText)).text();
    m_diskMarkdown.follow(manuscript());
    if (isManuscript || *fileText == base)
        return false;
    // A Markdown file some save wrote is no edit, however old: a sync client
    // may bring it after the blob that replaced it.
    if (m_markdownDigests.contains(markdownDigest(*state.manuscriptData)))
        return false;
    if (state.crdtBlob) {
        const PaperCRDTResult<PaperCRDTStore> remote = PaperCRDTStore::fromBlob(*state.crdtBlob);
        if (remote && remote->text() == *fileText)
            return false;
    }
    const std::optional<QString> merged = mergedText(base, *fileText, manuscript());
    if (!merged) {
        qCWarning(lcDocument,
            "manuscript.md was edited outside the program where this copy has unsaved changes; "
            "the file is kept as %ls.",
            qUtf16Printable(packageMembers::recoveredText));
        if (!isKept(*state.manuscriptData, m_recoveredFiles, m_unknownPackageItems))
            keepRecoveredText(*fileText);
        return false;
    }
    qCInfo(lcDocument, "manuscript.md was edited outside the program; the edit goes into the paper.");
    m_crdtStore.updateText(*merged);
    setManuscript(*merged);
    return true;
}

bool PaperDocument::holdConflictManuscript(const QByteArray& data)
{
    const std::optional<QString> text = package::decodeStrictUtf8(data);
    if (!text)
        return false;
    if (*text == manuscript() || m_markdownDigests.contains(markdownDigest(data))
        || isKept(data, m_recoveredFiles, m_unknownPackageItems))
        return true;
    qCWarning(lcDocument, "A conflict copy of manuscript.md holds a text no save wrote; it is kept as %ls.",
        qUtf16Printable(packageMembers::recoveredText));
    keepRecoveredText(*text);
    return true;
}

std::optional<qsizetype> PaperDocument::placeAfterMerge(
    const QString& before, const QString& after, qsizetype offset) const
{
    // Only while the store still holds what that merge made: a later edit
    // would move the place into a text the caller does not have.
    if (m_headsBeforeMerge.isEmpty() || before != m_textBeforeMerge || m_crdtStore.headsBytes() != m_headsAfterMerge
        || m_crdtStore.text() != std::optional<QString>(after))
        return std::nullopt;
    return m_crdtStore.placeSince(m_headsBeforeMerge, offset);
}

PaperDocument::RemoteMergeOutcome PaperDocument::mergeRemote(const RemotePackageState& state)
{
    RemoteMergeOutcome outcome;
    requestEditorFlush();

    // A blob this paper read from or wrote to its package holds nothing new:
    // its content is in the store already, or it is the damaged blob the open
    // kept for recovery. It is no other copy's, also when a read that began
    // before a save brings it back after the save. One merged before with its
    // history is in the store as well.
    const QByteArray blobDigest = remoteDigest(state.crdtBlob, state.digests.crdtBlob);
    const bool isOwnBlob = state.crdtBlob && m_ownBlobDigests.contains(blobDigest);
    if (state.crdtBlob && !isOwnBlob && m_mergedBlobDigests.contains(blobDigest)) {
        outcome.crdtMerged = true;
    } else if (state.crdtBlob && !isOwnBlob) {
        m_crdtStore.updateText(manuscript());
        const QByteArray before = m_crdtStore.headsBytes();
        const PaperCRDTResult<PaperCRDTMergeOutcome> merged = m_crdtStore.merge(*state.crdtBlob);
        if (!merged) {
            qCCritical(lcDocument, "Failed to merge remote crdt blob (%lld bytes): %ls",
                static_cast<long long>(state.crdtBlob->size()), qUtf16Printable(describe(merged.error())));
        } else {
            outcome.crdtMerged = true;
            // Its changes are in the store now: a save finding it on disk has nothing to merge.
            if (merged->historyMerged)
                noteMergedBlob(blobDigest);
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
                m_textBeforeMerge = manuscript();
                m_headsBeforeMerge = before;
                m_headsAfterMerge = after;
                setManuscript(*text);
                outcome.textChanged = true;
                outcome.crdtChanged = after != before;
            } else if (after != before) {
                Q_EMIT remoteChangesMerged();
                outcome.crdtChanged = true;
            }
        }
    }

    const std::optional<PaperMeta> meta = state.metaData ? PaperMeta::decode(*state.metaData) : std::nullopt;
    if (applyOutsideMarkdown(state, meta ? meta->markdownDigests.value_or(QStringList()) : QStringList())) {
        outcome.textChanged = true;
        outcome.crdtChanged = true;
    }
    if (!state.conflictCopyName.isEmpty()) {
        // The package read the copy as an item it does not know; held here
        // and archived, it is no item to write back.
        const QByteArray copy = m_unknownPackageItems.take(state.conflictCopyName);
        if (state.conflictManuscriptData)
            outcome.conflictCopyMerged = holdConflictManuscript(*state.conflictManuscriptData);
        else
            outcome.conflictCopyMerged = meta.has_value();
        if (!outcome.conflictCopyMerged && !copy.isNull())
            m_unknownPackageItems.insert(state.conflictCopyName, copy);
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

    // Settings this copy has taken in already merge to what it holds (the
    // merge keeps what either side removed): the read that follows every
    // opening finds those of the open, and decoding a long reference list
    // would keep the main thread for a while.
    const QByteArray settingsDigest = remoteDigest(state.settingsData, state.digests.settings);
    if (state.settingsData && settingsDigest != m_takenSettingsDigest) {
        m_takenSettingsDigest = settingsDigest;
        std::optional<PaperSettings> remote;
        if (const auto object = json::parseObject(*state.settingsData))
            remote = PaperSettings::fromJson(*object);
        if (remote) {
            PaperSettings merged = settings().merged(*remote, ExportValidator::codeCellFingerprints(manuscript()));
            if (merged != settings())
                setSettings(merged);
        }
    }

    if (meta) {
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
