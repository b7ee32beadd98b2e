#pragma once

// The package writer: from a save snapshot and the package as it is on disk
// now, the tree to put on disk.
//
// The writer merges with the package on disk instead of replacing it:
// - a package whose meta.json declares format version 2 or more is refused;
// - settings.json: the snapshot's settings merged with the disk's (the code
//   cells of both manuscripts keep their cached outputs), with the disk's
//   top-level keys this version does not know carried over;
// - media, supplements and brand: the snapshot's files united with the disk's;
//   a supplement or brand file is dropped only when this copy removed it
//   (PaperContent::removedSupplementFiles(), removedBrandFiles()) or when the
//   disk's settings name it under a supplement the merged settings hold a
//   tombstone for; a file that no record names is kept, since its record may
//   be one this copy could not read. Sub-folders, links and special files in
//   these folders stay as they are. A file whose bytes did not change keeps
//   the disk's very node, so the disk writer can leave it where it is;
// - meta.json: the snapshot's revisions and the disk's other revisions, by
//   time; participants united, the snapshot's names winning;
// - the CRDT blob: when the blob on disk is not the one the paper last read
//   or wrote, another copy put it there; it is merged before it is replaced,
//   and when it cannot be merged it is kept beside the manuscript, with the
//   text it holds, so nothing on disk is ever overwritten unseen; everything
//   else in crdt/ stays, and a blob kept for recovery is added beside those
//   kept before (numbered), never in their place;
// - damaged and recovered sidecars are added, never replaced;
// - a member of the wrong kind on disk (a file where a folder belongs, a
//   folder, link or pipe where a file belongs) is moved aside whole to its
//   damaged name ("media.damaged", "settings.damaged.json", numbered when
//   taken) before the member is written;
// - QuickLook is written only when the snapshot's preview was made from the
//   very content being written, and only when it differs from the disk's;
//   other files in the folder stay.
// Every other item of the package on disk stays as it is.
//
// Pure: it reads only the snapshot and the tree passed in (and changes that
// tree, which the caller has just read for this save), so it runs on any
// thread.

#include "document/PackageFormat.h"
#include "document/PackageNode.h"
#include "document/PaperMeta.h"
#include "document/PaperSnapshot.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka {

namespace packageMembers {
// Beside the manuscript: another copy's text and CRDT blob that could not be
// merged with this one.
inline const QString recoveredText = QStringLiteral("manuscript.recovered.md");
inline const QString recoveredRemoteBlob = QStringLiteral("manuscript.recovered-remote.crdt");
} // namespace packageMembers

namespace package {

struct WrittenPackage {
    PackageNodePtr root;
    QByteArray crdtBlob; // what crdt/ now holds
    QString manuscript; // what manuscript.md now holds
    // The blob another copy had left on disk, now merged into the written
    // one; the open paper merges it into its own store too.
    std::optional<QByteArray> mergedDiskBlob;
    QStringList markdownDigests; // what meta.json now lists
};

// The settings to write: `settings` merged with the disk's settings.json when
// that decodes (the live code fingerprints of both manuscripts), else
// `settings` unchanged.
PaperSettings settingsToWrite(const PaperSettings& settings, const QString& manuscript, const PackageNodePtr& existing);

// The meta record to write (see the header comment). The base actor of the
// CRDT names no participant and is left out of the names.
// `writtenManuscript` is what manuscript.md is written with: its digest joins
// the digests of the disk's meta.json and of the snapshot.
PaperMeta metaToWrite(const PaperSnapshot& snapshot, const PackageNodePtr& existing, const QString& writtenManuscript);

// Some supplement of `settings` is stored under `name`.
bool isReferencedSupplement(const QString& name, const PaperSettings& settings);

// The tree to write for `snapshot` over `existing` (null for a paper never
// saved). `existing` is changed and returned when it is a folder; otherwise a
// new tree is built.
std::expected<WrittenPackage, PackageFormatError> fileWrapper(
    const PaperSnapshot& snapshot, const PackageNodePtr& existing);

} // namespace package

} // namespace lumivarka
