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
// A member that exists but cannot be read fails the whole read with a
// FileError naming that member: a tree with a silent hole would be written
// back without the member. So does a name that is not valid UTF-8 (it could
// not be written back under the same name), and a package beyond the limits:
// folders nested deeper than maxDepth fail with readTooDeep naming the
// package, the other limits with readTooLarge naming the member.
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

} // namespace lumivarka
