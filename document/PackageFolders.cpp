/*
 * Turns package folders into maps of names to bytes and back, and packs or reads the stored
 * preview with its signature. folderWrapper() treats its map as the full list of files, so a
 * caller that wants to keep files found only on disk passes it a map that mergedFolderFiles() has
 * united first. Null roots and folders are tested at each step, so a package that does not exist
 * yet takes the same path as one without the folder.
 */
#include "document/PackageFolders.h"

#include "document/PackageFormat.h"
#include "platform/Unicode.h"

#include <QStringDecoder>

namespace lumivarka::package {

FileMap unknownFolderFiles(const PackageNodePtr& folder, const QSet<QString>& known)
{
    FileMap files;
    if (!folder || !folder->isDirectory())
        return files;
    for (auto it = folder->children().cbegin(); it != folder->children().cend(); ++it) {
        if (known.contains(it.key()))
            continue;
        if (std::optional<QByteArray> contents = it.value()->regularFileContents())
            files.insert(it.key(), std::move(*contents));
    }
    return files;
}

FileMap mergedFolderFiles(const FileMap& files, const QString& folderName, const PackageNodePtr& existing)
{
    // Starting from a copy leaves the caller's map as it was and lets its bytes win, since names
    // from disk are added only where they are free.
    FileMap merged = files;
    const PackageNodePtr folder = existing ? existing->child(folderName) : PackageNodePtr();
    const FileMap onDisk = unknownFolderFiles(folder);
    for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it) {
        if (!merged.contains(it.key()))
            merged.insert(it.key(), it.value());
    }
    return merged;
}

PackageNodePtr folderWrapper(const FileMap& files, const QString& folderName, const PackageNodePtr& existing)
{
    const PackageNodePtr existingFolder = existing ? existing->child(folderName) : PackageNodePtr();
    PackageNodePtr folder = PackageNode::makeDirectory(folderName);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        PackageNodePtr old = existingFolder ? existingFolder->child(it.key()) : PackageNodePtr();
        // A link or sub-folder of this name gives no contents, which never equals the bytes of the
        // map, so a new file node takes its place.
        if (old && old->regularFileContents() == it.value())
            folder->addChild(std::move(old));
        else
            folder->addChild(PackageNode::makeRegularFile(it.value(), it.key()));
    }
    // What the maps cannot hold stays as it is.
    if (existingFolder && existingFolder->isDirectory()) {
        for (const PackageNodePtr& child : existingFolder->children()) {
            // Regular files that the map lacks are dropped here, which is how a deleted file
            // leaves the package. For the other kinds the map is asked as well, because addChild()
            // would put the old item in place of the file just added.
            if (!child->isRegularFile() && !files.contains(child->preferredFileName()))
                folder->addChild(child);
        }
    }
    return folder;
}

void replaceChild(const QString& name, PackageNodePtr node, PackageNode& folder)
{
    // The removal has to come first: `node` usually carries the same name, and removing afterwards
    // would take out the node just added.
    folder.removeChild(name);
    folder.addChild(std::move(node));
}

std::optional<QString> existingQuickLookSignature(const PackageNodePtr& root)
{
    const PackageNodePtr folder = root ? root->child(packageMembers::quickLook) : PackageNodePtr();
    if (!folder)
        return std::nullopt;
    const std::optional<QByteArray> bytes = folder->childContents(packageMembers::previewSignature);
    if (!bytes)
        return std::nullopt;
    const std::optional<QString> text = decodeStrictUtf8(*bytes);
    if (!text)
        return std::nullopt;
    return unicode::trimmingWhitespaceAndNewlines(*text);
}

PackageNodePtr quickLookFolder(const QString& signature, const QByteArray& pdf)
{
    PackageNodePtr folder = PackageNode::makeDirectory(packageMembers::quickLook);
    folder->addChild(PackageNode::makeRegularFile(pdf, packageMembers::previewPDF));
    folder->addChild(PackageNode::makeRegularFile(signature.toUtf8(), packageMembers::previewSignature));
    return folder;
}

std::optional<QuickLookPreviewArtifact> storedQuickLookPreview(const PackageNodePtr& root)
{
    const PackageNodePtr folder = root ? root->child(packageMembers::quickLook) : PackageNodePtr();
    if (!folder)
        return std::nullopt;
    std::optional<QByteArray> pdf = folder->childContents(packageMembers::previewPDF);
    const std::optional<QByteArray> signatureBytes = folder->childContents(packageMembers::previewSignature);
    if (!pdf || !signatureBytes)
        return std::nullopt;
    const std::optional<QString> signature = decodeStrictUtf8(*signatureBytes);
    if (!signature || signature->isEmpty())
        return std::nullopt;
    return QuickLookPreviewArtifact{
        .signature = unicode::trimmingWhitespaceAndNewlines(*signature),
        .pdf = std::move(*pdf),
    };
}

std::optional<QString> decodeStrictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error at once. A stateful decoder would
    // hold back a lone byte C3 and wait for the rest.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only prepares the work; the conversion to QString does it. The result therefore
    // needs this type, not auto, for hasError() to know of bad bytes.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace lumivarka::package
