#pragma once

// The save snapshot: an immutable copy of everything a save writes, built on
// the main thread and handed to the package writer, which may run on another
// thread. Copying is cheap: the text, maps and byte arrays share their data.
//
// Beside the paper's fourteen values a snapshot carries what the save needs to
// tell the document afterwards what it wrote:
// - changeCount: how many of the paper's changes (content, and what meta.json
//   stores) the snapshot holds; once it is on disk the paper counts as saved
//   up to there and no further;
// - knownDiskBlobDigest: the SHA-256 of the CRDT blob the paper last read from
//   or wrote to its package; a different blob on disk came from elsewhere and
//   is merged before it is replaced; so is one that is none of
//   ownBlobDigests, the blobs the paper read, wrote or merged before;
// - historyFreeActorID: the actor of a compact blob built without history;
// - recoveredFiles: texts and blobs from other copies that could not be merged,
//   kept beside the manuscript like the damaged sidecars;
// - mediaDigests: the paper's media digest cache, shared with the writer's
//   preview signature;
// - markdownDigests: the manuscript.md digests the paper knows saves wrote
//   (PaperMeta.h); the writer adds the one it writes.

#include "document/PackageFolders.h"
#include "document/PackageNode.h"
#include "document/QuickLookSignature.h"
#include "document/SavedRevision.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace lumivarka {

struct PaperSnapshot {
    QString manuscript;
    PaperSettings settings;
    FileMap media;
    QByteArray crdtBlob;
    QUuid documentID;
    std::optional<QByteArray> recoveredCRDTBlob;
    QList<SavedRevision> revisions;
    bool trackHistory = false;
    QMap<QString, QString> participants;
    // The cached preview, present only when it matches the content above.
    std::optional<QuickLookPreviewArtifact> quickLookPreview;
    FileMap supplementFiles;
    FileMap brandFiles;
    // The only supplement and brand files a save may remove from the package.
    QSet<QString> removedSupplementFiles;
    QSet<QString> removedBrandFiles;
    FileMap damagedFiles;
    FileMap unknownPackageItems;

    quint64 mirrorGeneration = 0;
    quint64 changeCount = 0;
    std::optional<QByteArray> knownDiskBlobDigest;
    QList<QByteArray> ownBlobDigests;
    std::optional<QString> historyFreeActorID;
    FileMap recoveredFiles;
    std::shared_ptr<MediaDigestCache> mediaDigests;
    QStringList markdownDigests;
};

} // namespace lumivarka
