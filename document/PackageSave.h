#pragma once

// Saving a paper: the package writer over the package as it is on disk now,
// put on disk atomically.
//
//   auto snapshot = document.snapshot();          // main or save thread
//   auto outcome = savePackage(*snapshot, path);   // any thread
//   document.noteSaved(*outcome);                  // main thread, afterwards
//
// savePackage() resolves a symbolic link at `path` to the package it points
// to, cleans up what interrupted saves left beside it, reads the package
// (every member; the writer merges with them and reuses unchanged files),
// builds the new tree (PackageWriter.h) and writes it (AtomicPackageSave.h).
// Nothing on disk changes when it fails. Saves within this process run one at
// a time.

#include "document/FileError.h"
#include "document/PackageFormat.h"
#include "document/PaperSnapshot.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace lumivarka {

// Why a save failed: a file error (reading the package on disk or writing the
// new one) or a package written by a newer version, which is never overwritten.
using PaperSaveError = std::variant<FileError, PackageFormatError>;

// What a finished save tells the document.
struct PackageSaveOutcome {
    // The snapshot's counts: the document is saved up to these and no further.
    quint64 changeCount = 0;
    quint64 mirrorGeneration = 0;
    // SHA-256 of the CRDT blob now on disk.
    QByteArray crdtBlobDigest;
    // A blob that another copy had left on disk, merged into the one written;
    // the document merges it into its own store.
    std::optional<QByteArray> mergedDiskBlob;
    // The actor of the history-free blob written, if the blob was one.
    std::optional<QString> historyFreeActorID;
    // The names of the recovered sidecars the snapshot carried, now kept.
    QStringList keptRecoveredFiles;
    // What manuscript.md now holds, and the digests meta.json now lists.
    QString writtenManuscript;
    QStringList markdownDigests;
};

std::expected<PackageSaveOutcome, PaperSaveError> savePackage(const PaperSnapshot& snapshot, const QString& path);

// A description of the error for a log line or an alert.
QString describe(const PaperSaveError& error);

} // namespace lumivarka
