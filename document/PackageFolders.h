#pragma once

// What the package reader and writer share for the package's folders: reading
// a folder's files into a map, uniting a map with the package on disk,
// building a folder that reuses the nodes of unchanged files, replacing one
// member, and the two files of the QuickLook folder.
//
// The folders media, supplements and brand are flat: only the regular files
// directly inside them count. Sub-folders, links and special files in them
// are no content of the paper, but the writer keeps them where they are.
//
// Nothing here fails: a missing or unreadable piece reads as absent. Each
// function touches only the nodes and maps passed in, so any thread may call
// it on a tree that it owns or that no one changes.

#include "document/PackageNode.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace lumivarka {

// The preview a paper keeps in its QuickLook folder.
struct QuickLookPreviewArtifact {
    QString signature; // SHA-256 text of the preview's inputs
    QByteArray pdf;

    bool operator==(const QuickLookPreviewArtifact&) const = default;
};

namespace package {

// The regular files directly inside `folder`, name to bytes, except those
// whose name is in `known`. Nothing, or a node that is not a directory, gives
// an empty map.
FileMap unknownFolderFiles(const PackageNodePtr& folder, const QSet<QString>& known = {});

// `files` with every regular file of `existing`'s folder `folderName` added
// whose name `files` lacks; for a name in both, the bytes of `files` stay.
FileMap mergedFolderFiles(const FileMap& files, const QString& folderName, const PackageNodePtr& existing);

// A new directory `folderName` with one child per entry of `files`: the very
// node of `existing`'s folder of that name when its bytes are equal, else a
// new file node. Regular files of the existing folder that `files` lacks are
// left out; its sub-folders, links and special files are kept unless `files`
// holds their name.
PackageNodePtr folderWrapper(const FileMap& files, const QString& folderName, const PackageNodePtr& existing);

// Removes the child `name` of `folder` when there is one, then adds `node`
// under its preferred file name.
void replaceChild(const QString& name, PackageNodePtr node, PackageNode& folder);

// The text of QuickLook/Signature.sha256 in `root`, trimmed of white space and
// line breaks; nothing when the folder or file is missing, is not a regular
// file or is not valid UTF-8.
std::optional<QString> existingQuickLookSignature(const PackageNodePtr& root);

// The QuickLook folder: Preview.pdf with `pdf`, Signature.sha256 with the
// signature's UTF-8 bytes and no line break.
PackageNodePtr quickLookFolder(const QString& signature, const QByteArray& pdf);

// The preview stored in `root`, as the package reader takes it: both files
// must be regular, and the signature must be valid UTF-8 and not empty before
// trimming (a signature of white space alone gives an empty signature).
std::optional<QuickLookPreviewArtifact> storedQuickLookPreview(const PackageNodePtr& root);

// The bytes as text when they are valid UTF-8 (a leading byte-order mark is
// dropped); nothing otherwise.
std::optional<QString> decodeStrictUtf8(const QByteArray& bytes);

} // namespace package

} // namespace lumivarka
