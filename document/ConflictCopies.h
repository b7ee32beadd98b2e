#pragma once

// The copies that file-syncing clients leave when two machines changed the
// same item before either saw the other's change. The client keeps one
// version under the item's name and puts the other beside it under a marked
// name:
//   Title.sync-conflict-20240102-103000-ABCDEFG.lumivarka
//   Title (Ann's conflicted copy 2024-01-02).lumivarka
//   Title (conflicted copy 2024-01-02 103000).lumivarka
//   Title (Conflict).lumivarka, Title_conflict-20240102-103000.lumivarka
// with the mark before the extension, or after the whole name.
//
// Such a copy of an open paper is one of its unresolved conflict versions
// until the paper has merged it. Two kinds matter: a copy of the whole
// package folder beside the package, and a copy of the CRDT blob inside the
// package's crdt folder, of meta.json or of manuscript.md (clients that sync
// file by file make those). Other members' copies are left alone: the package
// keeps them as unknown items.
//
// Resolving a copy moves it out of the synced folder into a per-user archive,
// "Lumivarka/Resolved Conflicts/<package name>" in the user's data folder
// ($XDG_DATA_HOME), where it stays: nothing is deleted.
//
// These functions touch the file system and block; run them off the main
// thread. They keep no state.

#include "document/FileError.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <expected>

namespace lumivarka {

struct ConflictCopy {
    enum class Kind {
        package, // a copy of the package folder, beside it
        crdtBlob, // a copy of crdt/manuscript.crdt, beside it in the crdt folder
        meta, // a copy of meta.json, beside it
        manuscript, // a copy of manuscript.md, beside it
    };

    Kind kind = Kind::package;
    QString path;

    bool operator==(const ConflictCopy&) const = default;
};

// Whether a sync client names a conflict copy of the item `original` so.
bool isConflictCopyName(QStringView candidate, QStringView original);

// The conflict copies of the package at `packagePath` that are still there:
// folder copies of the package (links and files are not), then copies of the
// CRDT blob, of meta.json and of manuscript.md (regular files only), each
// group in name order: a manuscript's copy comes after what may tell that a
// save wrote it. A folder that cannot be listed contributes none.
QList<ConflictCopy> unresolvedConflictCopies(const QString& packagePath);

// The folder that resolved copies of the package at `packagePath` move into,
// created (mode 0700) when missing.
std::expected<QString, FileError> conflictArchiveFolder(const QString& packagePath);

// Moves the copy into conflictArchiveFolder() under its own name, or the
// first free numbered name ("… (conflicted copy)-2.lumivarka"), and returns
// where it went. Across file systems the copy is copied (symbolic links as
// links, never followed) and only then removed from the synced folder; a copy
// that fails midway is undone, leaving the original where it was.
std::expected<QString, FileError> archiveConflictCopy(const ConflictCopy& copy, const QString& packagePath);

} // namespace lumivarka
