#pragma once

// The open paper: everything a paper package stores, in memory, together with
// the CRDT copy of the manuscript, the version history and sharing data from
// meta.json, and the members of the package that could not be read or are not
// known, so that a save writes them back.
//
// A paper is made new (unsaved, no file) or by opening a package. Opening
// reads, in this order: the format gate over meta.json; manuscript.md, which
// is required; settings.json (defaults when absent or undecodable); the media,
// supplements and brand folders; the CRDT blob, whose text is the manuscript
// when it loads; otherwise the CRDT is seeded from manuscript.md with its
// element ids canonicalised, and a blob that failed to load is kept so the
// next save writes it beside the new one. Then meta.json, the damaged
// sidecars of undecodable members, the unknown items and the cached preview.
// The open notes no content change.
//
// Every content setter of PaperContent notes a change through
// noteContentChanged(), which counts the preview input generation up on the
// main thread.
//
// Opening touches only the new object and may run on any thread; everything
// else runs on the main thread.

#include "document/FileError.h"
#include "document/PackageFolders.h"
#include "document/PackageFormat.h"
#include "document/PackageNode.h"
#include "document/PaperCRDTStore.h"
#include "document/PaperContent.h"
#include "document/SavedRevision.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace lumivarka {

namespace packageMembers {
// Inside crdt: the blob, and a blob that failed to load, kept for recovery.
inline const QString crdtBlob = QStringLiteral("manuscript.crdt");
inline const QString crdtRecoveredBlob = QStringLiteral("manuscript.recovered.crdt");
} // namespace packageMembers

// Why a package did not open: a file error (not a folder, no manuscript, a
// member that could not be read) or a package written by a newer version.
using PaperOpenError = std::variant<FileError, PackageFormatError>;

class PaperDocument : public PaperContent {
    Q_OBJECT

public:
    // A new, unsaved paper: the manuscript goes into a new CRDT store, and the
    // paper gets a new document id.
    PaperDocument(
        QString manuscript, VederAettings settings, FileMap media, FileMap brandFiles, QObject* parent = nullptr);
    ~PaperDocument() override;

    // Opens the package `package` (see the header comment).
    static std::expected<std::unique_ptr<PaperDocument>, PaperOpenError> open(
        const PackageNodePtr& package, QObject* parent = nullptr);
    // Reads the package at `path` from disk (PackageTreeReader.h) and opens it.
    static std::expected<std::unique_ptr<PaperDocument>, PaperOpenError> openPackage(
        const QString& path, QObject* parent = nullptr);

    // The version history, oldest first.
    const QList<SavedRevision>& revisions() const { return m_revisions; }
    QList<SavedRevision>& revisions() { return m_revisions; }

    bool trackHistory() const { return m_trackHistory; }
    void setTrackHistory(bool trackHistory);

    bool isShared() const { return m_isShared; }
    void setShared(bool isShared) { m_isShared = isShared; }

    // CRDT actor id (upper-case hexadecimal) to display name.
    const QMap<QString, QString>& participants() const { return m_participants; }
    QMap<QString, QString>& participants() { return m_participants; }

    PaperCRDTStore& crdtStore() { return m_crdtStore; }
    const PaperCRDTStore& crdtStore() const { return m_crdtStore; }

    // The id stored in meta.json; not the settings id.
    const QUuid& documentID() const { return m_documentID; }

    // A blob that failed to load at open, or the recovered blob the package
    // already held.
    const std::optional<QByteArray>& recoveredCRDTBlob() const { return m_recoveredCRDTBlob; }
    // Sidecar name to the bytes of a member that did not decode at open.
    const FileMap& damagedFiles() const { return m_damagedFiles; }
    // Top-level items this version does not know, by relative path.
    const FileMap& unknownPackageItems() const { return m_unknownPackageItems; }

    quint64 quickLookPreviewRevision() const { return m_quickLookPreviewRevision; }
    void setQuickLookPreviewRevision(quint64 revision);
    quint64 quickLookInputGeneration() const { return m_quickLookInputGeneration; }
    const std::optional<QuickLookPreviewArtifact>& cachedQuickLookPreview() const { return m_cachedQuickLookPreview; }
    const std::optional<quint64>& cachedQuickLookGeneration() const { return m_cachedQuickLookGeneration; }

    // Notes a change the paper saves and previews: on the main thread at
    // once, from any other thread by a hop to the main thread, which does
    // nothing once the paper is gone.
    void noteContentChanged();

Q_SIGNALS:
    void trackHistoryChanged();
    void quickLookPreviewRevisionChanged();

private:
    struct OpenedPackage;
    PaperDocument(OpenedPackage&& opened, QObject* parent);

    void noteContentChangedOnMain();

    QList<SavedRevision> m_revisions;
    bool m_trackHistory = false;
    bool m_isShared = false;
    QMap<QString, QString> m_participants;
    PaperCRDTStore m_crdtStore;
    QUuid m_documentID;
    std::optional<QByteArray> m_recoveredCRDTBlob;
    FileMap m_damagedFiles;
    FileMap m_unknownPackageItems;
    quint64 m_quickLookPreviewRevision = 0;
    quint64 m_quickLookInputGeneration = 0;
    std::optional<QuickLookPreviewArtifact> m_cachedQuickLookPreview;
    std::optional<quint64> m_cachedQuickLookGeneration;
};

} // namespace lumivarka
