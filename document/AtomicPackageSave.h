#pragma once

// Puts a package tree on disk so that a crash or a kill at any moment leaves
// either the old package or the new one, complete and readable, never a mix.
//
// The new package is written in full into a hidden folder beside the old one
// (same directory, so the same file system), ".<name>.lumivarka-save-<random>",
// with every file and folder synced; then it trades places with the old
// package in one step (renameat2 with RENAME_EXCHANGE; a plain rename when
// there is no old package), the directory is synced, and the old package, now
// under the hidden name, is removed. On a file system that cannot exchange,
// the old package is first moved aside to ".<name>.lumivarka-old-<random>" and
// the new one renamed into place; a kill between the two renames leaves no
// package at the path, and the next save (or cleanUpInterruptedSaves) puts
// the old one back.
//
// Files that did not change are not written again: a file node that the tree
// took over from the package on disk is hard-linked from the old package into
// the new one, so it keeps its inode and modification time. The link is
// checked against the node's bytes (someone may have replaced the file since
// it was read); when linking fails or the bytes differ, the bytes are written.
// Symbolic links are made anew with their target; pipes, sockets and devices
// are hard-linked the same way and never opened (a pipe is made anew when it
// cannot be linked).
//
// A failure names the member it happened at, except a full disk, which names
// the package: the space ran out for the paper, not for one file of it.
//
// Leftovers of a killed save carry names no reader takes for the package.
// Each save first removes them (never those of a save still running in
// another process: a running save holds a lock on its folders).
//
// Reentrant, any thread; saves of one package must not overlap, which
// savePackage() (PackageSave.h) ensures within the process.

#include "document/FileError.h"
#include "document/PackageNode.h"

#include <QString>

#include <expected>
#include <unordered_map>

namespace lumivarka {

// The regular and special files of a tree read from `path`, by node, with their paths
// relative to the package. Holds the nodes, so no other node can take the
// address of one that a writer drops from the tree meanwhile.
class DiskFileIndex {
public:
    DiskFileIndex() = default;
    explicit DiskFileIndex(const PackageNodePtr& root);

    // The relative path of `node` in the package on disk, or null.
    const QString* pathOf(const PackageNode* node) const;
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        PackageNodePtr node;
        QString path;
    };
    std::unordered_map<const PackageNode*, Entry> m_entries;
};

// Writes `root` at `path` (see the header comment). `onDisk` names the files
// of the package now at `path` that `root` reuses.
std::expected<void, FileError> writePackageAtomically(
    const QString& path, const PackageNode& root, const DiskFileIndex& onDisk = {});

// Removes the leftovers of interrupted saves beside `path`; when `path` itself
// is missing and an interrupted save had moved the old package aside, puts it
// back first.
void cleanUpInterruptedSaves(const QString& path);

// True for the names of those leftovers for the package named `packageName`.
bool isInterruptedSaveName(const QString& fileName, const QString& packageName);

} // namespace lumivarka
