#pragma once

// Reads a paper package from disk into a PackageNode tree, whole: every
// regular file's bytes are in memory when the read returns.
//
// Symbolic links are never followed, neither to files nor to folders: they
// come into the tree as link nodes holding their target. Pipes, sockets and
// devices are never opened: they come in as special nodes, so a save can keep
// them. The path given may itself be a link: the user chose it. Each member is
// opened relative to its open parent folder without following links, so a
// member swapped for a link while the read runs is left out, not followed.
//
// A member that exists but cannot be read (it cannot be opened, listed or
// read, its name is not valid UTF-8, or it is a folder nested deeper than
// maxDepth) comes into the tree as an unread node holding its path on disk
// and the FileError that names it, so the rest of the paper opens and a save
// keeps the very item in place: a tree with a silent hole would be written
// back without the member. Only the package folder itself failing, or the
// byte and item limits (readTooLarge naming the member), fail the whole read.
//
// Reentrant: reads touch nothing but the file system and their own result.

#include "document/FileError.h"
#include "document/PackageNode.h"

#include <QString>

#include <expected>

namespace lumivarka {

struct PackageReadLimits {
    qint64 maxTotalBytes = qint64(4) << 30; // all regular files together
    int maxDepth = 64; // folders below the package folder
    qsizetype maxItems = 100'000; // files and folders together
};

// The tree of the folder at `path`; a regular file at `path` gives a single
// file node. The root node's preferred file name is the last path component.
std::expected<PackageNodePtr, FileError> readPackageTree(const QString& path, const PackageReadLimits& limits = {});

// The unread nodes of the tree, by their path below its root with "/"
// between names (a name that is not UTF-8 as its stand-in), in path order.
QStringList unreadItemPaths(const PackageNode& root);

} // namespace lumivarka
