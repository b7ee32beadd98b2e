#include "document/PackageWriter.h"

#include "document/PackageFolders.h"
#include "document/PaperCRDTStore.h"
#include "document/PaperDocument.h"
#include "document/PreservedItems.h"
#include "manuscript/ExportValidator.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::package {

namespace {

std::optional<QByteArray> memberBytes(const PackageNodePtr& existing, const QString& name)
{
    if (!existing || !existing->isDirectory())
        return std::nullopt;
    return existing->childContents(name);
}

FileMap filtered(const FileMap& files, const auto& keep)
{
    FileMap kept;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (keep(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// The blob and text to write, after looking at the blob on disk.
struct CRDTToWrite {
    QByteArray blob;
    QString manuscript;
    std::optional<QByteArray> mergedDiskBlob;
    FileMap recovered;
};

bool isKnownToThisPaper(const QByteArray& diskBlob, const PaperSnapshot& snapshot)
{
    if (diskBlob == snapshot.crdtBlob)
        return true;
    const QByteArray digest = QCryptographicHash::hash(diskBlob, QCryptographicHash::Sha256);
    return (snapshot.knownDiskBlobDigest && *snapshot.knownDiskBlobDigest == digest)
        || snapshot.ownBlobDigests.contains(digest);
}

CRDTToWrite crdtToWrite(const PaperSnapshot& snapshot, const std::optional<QByteArray>& diskBlob)
{
    CRDTToWrite result{snapshot.crdtBlob, snapshot.manuscript, std::nullopt, {}};
    if (!diskBlob || isKnownToThisPaper(*diskBlob, snapshot))
        return result;

    qCWarning(lcDocument,
        "The CRDT blob on disk (%lld bytes) is not the one this paper last read or wrote; merging it before the "
        "save.",
        static_cast<long long>(diskBlob->size()));
    PaperCRDTResult<PaperCRDTStore> store = PaperCRDTStore::fromBlob(snapshot.crdtBlob);
    PaperCRDTResult<PaperCRDTMergeOutcome> outcome
        = store ? store->merge(*diskBlob) : PaperCRDTResult<PaperCRDTMergeOutcome>(std::unexpected(store.error()));
    if (!outcome) {
        qCCritical(lcDocument, "The CRDT blob on disk does not merge (%ls); it is kept as %ls.",
            qUtf16Printable(describe(outcome.error())), qUtf16Printable(packageMembers::recoveredRemoteBlob));
        result.recovered.insert(packageMembers::recoveredRemoteBlob, *diskBlob);
        return result;
    }
    if (!outcome->historyMerged) {
        qCCritical(lcDocument, "The CRDT blob on disk shares no history with this paper; it is kept as %ls.",
            qUtf16Printable(packageMembers::recoveredRemoteBlob));
        result.recovered.insert(packageMembers::recoveredRemoteBlob, *diskBlob);
        if (outcome->recoveredText)
            result.recovered.insert(packageMembers::recoveredText, outcome->recoveredText->toUtf8());
        return result;
    }
    result.blob = store->saveIncremental();
    result.manuscript = store->text().value_or(snapshot.manuscript);
    result.mergedDiskBlob = *diskBlob;
    return result;
}

// The recovered files under their base names, ordered by the number a name
// carries ("manuscript.recovered-3.md" after "manuscript.recovered.md"); the
// package gives them numbers of its own.
QList<std::pair<QString, QByteArray>> inKeepingOrder(const FileMap& files)
{
    const QString bases[] = {packageMembers::recoveredText, packageMembers::recoveredRemoteBlob};
    const auto rank = [&](const QString& name) -> std::pair<QString, int> {
        for (const QString& base : bases) {
            if (name == base)
                return {base, 1};
            for (int number = 2; number <= files.size() + 1; ++number) {
                if (name == numberedSidecarName(base, number))
                    return {base, number};
            }
        }
        return {name, 0};
    };
    QList<std::pair<std::pair<QString, int>, QByteArray>> ranked;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ranked.append({rank(it.key()), it.value()});
    std::ranges::stable_sort(ranked, {}, [](const auto& entry) { return entry.first; });
    QList<std::pair<QString, QByteArray>> ordered;
    for (const auto& [key, bytes] : ranked)
        ordered.append({key.first, bytes});
    return ordered;
}

PackageNodePtr fileNode(const QByteArray& bytes, const QString& name)
{
    return PackageNode::makeRegularFile(bytes, name);
}

} // namespace

PaperSettings settingsToWrite(const PaperSettings& settings, const QString& manuscript, const PackageNodePtr& existing)
{
    const std::optional<QByteArray> onDisk = memberBytes(existing, packageMembers::settings);
    if (!onDisk)
        return settings;
    const auto object = json::parseObject(*onDisk);
    if (!object)
        return settings;
    const std::optional<PaperSettings> diskSettings = PaperSettings::fromJson(*object);
    if (!diskSettings)
        return settings;
    const QString diskManuscript
        = QString::fromUtf8(memberBytes(existing, packageMembers::manuscript).value_or(QByteArray()));
    QSet<QString> live = ExportValidator::codeCellFingerprints(manuscript);
    live.unite(ExportValidator::codeCellFingerprints(diskManuscript));
    return settings.merged(*diskSettings, live);
}

PaperMeta metaToWrite(const PaperSnapshot& snapshot, const PackageNodePtr& existing, const QString& writtenManuscript)
{
    PaperMeta meta;
    meta.formatVersion = supportedPackageFormatVersion;
    meta.documentID = snapshot.documentID;
    meta.trackHistory = snapshot.trackHistory;
    meta.revisions = snapshot.revisions;
    meta.participants = snapshot.participants;

    const std::optional<QByteArray> onDisk = memberBytes(existing, packageMembers::meta);
    const std::optional<PaperMeta> diskMeta = onDisk ? PaperMeta::decode(*onDisk) : std::nullopt;
    meta.markdownDigests
        = joinedMarkdownDigests(diskMeta ? diskMeta->markdownDigests.value_or(QStringList()) : QStringList(),
            snapshot.markdownDigests, markdownDigest(writtenManuscript.toUtf8()));
    if (diskMeta) {
        QMap<QString, QString> participants = diskMeta->participants;
        participants.insert(snapshot.participants);
        meta.participants = std::move(participants);

        QSet<QString> ids;
        for (const SavedRevision& revision : snapshot.revisions)
            ids.insert(revision.id);
        for (const SavedRevision& revision : diskMeta->revisions) {
            if (!ids.contains(revision.id))
                meta.revisions.append(revision);
        }
        std::stable_sort(meta.revisions.begin(), meta.revisions.end(),
            [](const SavedRevision& a, const SavedRevision& b) { return a.timestamp < b.timestamp; });
    }
    meta.participants.remove(PaperCRDTStore::baseActorID());
    return meta;
}

static QSet<QString> removedSupplementFiles(
    const PaperSnapshot& snapshot, const PaperSettings& settings, const PackageNodePtr& existing)
{
    QSet<QString> removed = snapshot.removedSupplementFiles;
    // A record the disk's settings hold that the merged settings buried: the
    // copy that removed it may not have had the file to drop.
    const std::optional<QByteArray> onDisk = memberBytes(existing, packageMembers::settings);
    if (!onDisk)
        return removed;
    const auto object = json::parseObject(*onDisk);
    const std::optional<PaperSettings> diskSettings = object ? PaperSettings::fromJson(*object) : std::nullopt;
    if (!diskSettings)
        return removed;
    for (const Supplement& record : diskSettings->supplements) {
        if (settings.deletedSupplements.contains(json::uuidString(record.id))
            && !isReferencedSupplement(record.storedName, settings))
            removed.insert(record.storedName);
    }
    return removed;
}

bool isReferencedSupplement(const QString& name, const PaperSettings& settings)
{
    return std::ranges::any_of(
        settings.supplements, [&](const Supplement& supplement) { return supplement.storedName == name; });
}

std::expected<WrittenPackage, PackageFormatError> fileWrapper(
    const PaperSnapshot& snapshot, const PackageNodePtr& existing)
{
    if (auto gate = checkFormatVersion(memberBytes(existing, packageMembers::meta)); !gate)
        return std::unexpected(gate.error());

    const PackageNodePtr crdtFolder
        = existing && existing->isDirectory() ? existing->child(packageMembers::crdt) : PackageNodePtr();
    const CRDTToWrite crdt
        = crdtToWrite(snapshot, crdtFolder ? crdtFolder->childContents(packageMembers::crdtBlob) : std::nullopt);

    const PaperSettings settings = settingsToWrite(snapshot.settings, crdt.manuscript, existing);
    const FileMap media = mergedFolderFiles(snapshot.media, packageMembers::media, existing);
    // Only what this copy removed goes: a file that no record names may
    // belong to a record that could not be read.
    const QSet<QString> removedSupplements = removedSupplementFiles(snapshot, settings, existing);
    const FileMap supplements
        = filtered(mergedFolderFiles(snapshot.supplementFiles, packageMembers::supplements, existing),
            [&](const QString& name) { return !removedSupplements.contains(name); });
    const FileMap brand = filtered(mergedFolderFiles(snapshot.brandFiles, packageMembers::brand, existing),
        [&](const QString& key) { return !snapshot.removedBrandFiles.contains(key); });

    const std::optional<QString> signature
        = quickLookSignature(crdt.manuscript, settings, media, snapshot.mediaDigests.get());
    const QByteArray settingsBytes = preservingUnknownSettingsKeys(
        json::toIndentedBytes(settings.toJson()), memberBytes(existing, packageMembers::settings));

    const PaperMeta meta = metaToWrite(snapshot, existing, crdt.manuscript);
    const QByteArray metaBytes = json::toIndentedBytes(meta.toJson());

    FileMap recovered = crdt.recovered;
    recovered.insert(snapshot.recoveredFiles);

    const bool previewIsCurrent
        = snapshot.quickLookPreview && signature && *signature == snapshot.quickLookPreview->signature;

    const bool updating = existing && existing->isDirectory();
    PackageNodePtr root = updating ? existing : PackageNode::makeDirectory(u"Paper"_s);
    if (!updating) {
        const QMap<QString, PackageNodePtr> unknown = unknownItemWrappers(snapshot.unknownPackageItems);
        for (const PackageNodePtr& item : unknown)
            root->addChild(item);
    }
    const PackageNodePtr reuse = updating ? existing : PackageNodePtr();
    if (updating) {
        // A member of the wrong kind (a file named "media", a folder named
        // "settings.json") is moved aside whole rather than written over.
        const std::pair<const QString&, PackageNode::Kind> members[] = {
            {packageMembers::manuscript, PackageNode::Kind::regularFile},
            {packageMembers::settings, PackageNode::Kind::regularFile},
            {packageMembers::meta, PackageNode::Kind::regularFile},
            {packageMembers::media, PackageNode::Kind::directory},
            {packageMembers::supplements, PackageNode::Kind::directory},
            {packageMembers::brand, PackageNode::Kind::directory},
            {packageMembers::crdt, PackageNode::Kind::directory},
            {packageMembers::quickLook, PackageNode::Kind::directory},
        };
        for (const auto& [name, kind] : members) {
            if (const std::optional<QString> movedTo = displaceMismatchedMember(*root, name, kind)) {
                qCWarning(lcDocument, "The package's %ls is not a %s; it is kept as %ls.", qUtf16Printable(name),
                    kind == PackageNode::Kind::directory ? "folder" : "file", qUtf16Printable(*movedTo));
            }
        }
        const std::pair<const QString&, const QString&> inner[] = {
            {packageMembers::crdt, packageMembers::crdtBlob},
            {packageMembers::quickLook, packageMembers::previewPDF},
            {packageMembers::quickLook, packageMembers::previewSignature},
        };
        for (const auto& [folder, name] : inner) {
            const PackageNodePtr node = root->child(folder);
            if (!node)
                continue;
            if (const std::optional<QString> movedTo
                = displaceMismatchedMember(*node, name, PackageNode::Kind::regularFile)) {
                qCWarning(lcDocument, "The package's %ls/%ls is not a file; it is kept as %ls.",
                    qUtf16Printable(folder), qUtf16Printable(name), qUtf16Printable(*movedTo));
            }
        }
    }
    // Folders are built before any member of `existing` is replaced, so they
    // can still find the nodes they reuse.
    const PackageNodePtr mediaFolder = folderWrapper(media, packageMembers::media, reuse);
    const PackageNodePtr supplementsFolder = folderWrapper(supplements, packageMembers::supplements, reuse);
    const PackageNodePtr brandFolder = folderWrapper(brand, packageMembers::brand, reuse);
    // The crdt folder keeps whatever else it holds; a blob kept for recovery
    // joins those kept before under a numbered name, never in their place.
    const PackageNodePtr crdtNode = folderWrapper({{packageMembers::crdtBlob, crdt.blob}}, packageMembers::crdt, reuse);
    if (const PackageNodePtr oldCRDT = reuse ? reuse->child(packageMembers::crdt) : PackageNodePtr();
        oldCRDT && oldCRDT->isDirectory()) {
        for (const PackageNodePtr& child : oldCRDT->children()) {
            if (!crdtNode->child(child->preferredFileName()))
                crdtNode->addChild(child);
        }
    }
    if (snapshot.recoveredCRDTBlob)
        addDamagedSidecars({{packageMembers::crdtRecoveredBlob, *snapshot.recoveredCRDTBlob}}, *crdtNode);

    replaceChild(packageMembers::manuscript, fileNode(crdt.manuscript.toUtf8(), packageMembers::manuscript), *root);
    replaceChild(packageMembers::settings, fileNode(settingsBytes, packageMembers::settings), *root);
    replaceChild(packageMembers::media, mediaFolder, *root);
    replaceChild(packageMembers::supplements, supplementsFolder, *root);
    replaceChild(packageMembers::brand, brandFolder, *root);
    replaceChild(packageMembers::crdt, crdtNode, *root);
    replaceChild(packageMembers::meta, fileNode(metaBytes, packageMembers::meta), *root);

    addDamagedSidecars(snapshot.damagedFiles, *root);
    // One at a time, oldest first, so that the package numbers them in the
    // order they were kept.
    for (const auto& [name, bytes] : inKeepingOrder(recovered))
        addDamagedSidecars(FileMap{{name, bytes}}, *root);

    if (previewIsCurrent && (!updating || existingQuickLookSignature(existing) != signature)) {
        const PackageNodePtr preview = quickLookFolder(*signature, snapshot.quickLookPreview->pdf);
        if (const PackageNodePtr old = updating ? existing->child(packageMembers::quickLook) : PackageNodePtr()) {
            for (const PackageNodePtr& child : old->children()) {
                if (!preview->child(child->preferredFileName()))
                    preview->addChild(child);
            }
        }
        replaceChild(packageMembers::quickLook, preview, *root);
    }

    return WrittenPackage{
        .root = std::move(root),
        .crdtBlob = crdt.blob,
        .manuscript = crdt.manuscript,
        .mergedDiskBlob = crdt.mergedDiskBlob,
        .markdownDigests = meta.markdownDigests.value_or(QStringList()),
    };
}

} // namespace lumivarka::package
