#pragma once

// Follows an open paper's package on disk while its window is on screen, so
// that what file syncing or another process writes there reaches the paper.
//
// Watching. startWatching() watches the package folder, its crdt, media,
// supplements and brand folders, its manuscript.md, meta.json, settings.json
// and CRDT blob,
// and the folder it lies in (where whole-package conflict copies and
// replaced packages show up). Every change there is a notice; each notice
// (re)starts a wait of 0.4 s, and the read follows the last of a burst. When
// the wait ends while the user is typing (isBusy) or while this copy's own save
// is being written, it starts again, so a read never starts then.
//
// Reading. A read pass first takes every unresolved conflict copy of the
// package (ConflictCopies.h), one at a time, reads it off the main thread and
// hands it to onRemoteState; a copy whose state merged (onRemoteState returned
// true) is resolved, that is moved into the archive; one that did not, or
// could not be read or moved, counts a failure, and after five failures it is
// skipped, unresolved, for the rest of this coordinator's life. Then the pass
// reads the package itself off the main thread and hands that state on. Only
// files of media, supplements and brand whose names are not among
// knownMediaNames() are read; a package or copy whose meta.json declares a
// newer format is never handed on. A pass that has started runs to its end,
// even if a newer notice arrives meanwhile, so two passes may interleave:
// the merge must be idempotent.
//
// Own saves. Whoever writes the package (the document controller, through the
// window that owns this coordinator) calls noteOwnSaveBegan() before the
// writer starts and noteOwnSaveEnded() after it returned. While a save is
// being written no read starts. When it ends, the coordinator takes a stamp
// of the package as written (the identity, size and modification time of the
// package, of its top-level members, of the crdt folder's files and of the
// conflict copies beside it); a notice that finds the package still matching
// the stamp of what this copy last wrote or read starts no read, so the
// events of the save itself merge nothing. scheduleRead() always reads.
//
// Lifetime and threads. Owned by the window; made while the paper has a file,
// dropped when the window goes off screen. Main thread only: the closures are
// called there, and results of background reads that arrive after the
// coordinator is gone are dropped. readPackageState() and
// readConflictCopy() are the blocking readers the passes run off the main
// thread; they touch only their arguments and the file system.

#include "document/ConflictCopies.h"
#include "document/PackageNode.h"
#include "platform/DelayedTask.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace lumivarka {

// What one read of a package or of a conflict copy found, as raw bytes; the
// merge decodes them. Absent members are empty, never an error.
struct RemotePackageState {
    std::optional<QByteArray> crdtBlob; // crdt/manuscript.crdt
    FileMap media; // only files whose names were not known when the read started
    FileMap supplementFiles;
    FileMap brandFiles;
    std::optional<QByteArray> settingsData; // settings.json
    std::optional<QByteArray> metaData; // meta.json
    std::optional<QByteArray> manuscriptData; // manuscript.md, of the package itself only
    // A sync client's conflict copy of manuscript.md: no edit of the file, but
    // a text the paper must hold before the copy may go.
    std::optional<QByteArray> conflictManuscriptData;
    // The name in the package of the conflict copy of meta.json or
    // manuscript.md that this state is.
    QString conflictCopyName;
    // SHA-256 of crdtBlob and of settingsData, taken by the read off the main
    // thread (a long paper's blob takes a while); empty when not taken, and
    // the merge takes them then. They follow from the bytes, so states
    // compare equal whatever they hold.
    struct Digests {
        QByteArray crdtBlob;
        QByteArray settings;
        bool operator==(const Digests&) const { return true; }
    };
    Digests digests;

    bool operator==(const RemotePackageState&) const = default;
};

class DocumentSyncCoordinator : public QObject {
    Q_OBJECT

public:
    using RemotePackageState = lumivarka::RemotePackageState;
    // True while the user is typing.
    using IsBusy = std::function<bool()>;
    // The file names the paper holds: the union of its media, supplement and
    // brand names, taken afresh on each call.
    using KnownMediaNames = std::function<QSet<QString>()>;
    // Merges a state into the paper; true when it carried a CRDT blob and
    // that blob merged, or a conflict copy of meta.json or manuscript.md whose
    // content the paper now holds.
    using OnRemoteState = std::function<bool(const RemotePackageState&)>;

    static constexpr std::chrono::milliseconds readDelay{400};
    static constexpr int maxConflictReadFailures = 5;

    // An empty `packagePath` gives a coordinator that never reads.
    DocumentSyncCoordinator(QString packagePath, IsBusy isBusy, KnownMediaNames knownMediaNames,
        OnRemoteState onRemoteState, QObject* parent = nullptr);
    ~DocumentSyncCoordinator() override;

    const QString& presentedItemPath() const { return m_packagePath; }

    // Starts and stops hearing the notices of changes on disk.
    void startWatching();
    void stopWatching();
    bool isWatching() const;

    // (Re)starts the wait before a read pass.
    void scheduleRead();
    // Drops the waiting read; a pass already running goes on.
    void cancelPendingRead();
    bool hasPendingRead() const;

    // See "Own saves" above. Calls nest; `wroteToDisk` is false for a save
    // that failed before it replaced the package.
    void noteOwnSaveBegan();
    void noteOwnSaveEnded(bool wroteToDisk);

    // Per conflict copy path, the reads or merges that failed.
    const QHash<QString, int>& conflictReadFailures() const { return m_conflictReadFailures; }

    // The state of the package at `packagePath` (following the path itself if
    // it is a link, never a link inside): nothing when it is no readable
    // folder, when a member cannot be read, or when its meta.json declares a
    // newer format. Blocks.
    static std::optional<RemotePackageState> readPackageState(
        const QString& packagePath, const QSet<QString>& knownNames);
    // The state of a conflict copy: a package copy as above (the copy itself
    // must not be a link) but without its manuscript.md, which is that copy's
    // save and no edit of this one; a blob copy as a state holding that blob only.
    static std::optional<RemotePackageState> readConflictCopy(
        const ConflictCopy& copy, const QSet<QString>& knownNames);

private:
    struct ReadPass;

    void presentedItemDidChange();
    void scheduleRead(bool requested);
    void readWhenIdle();
    void readRemoteState();
    void resolveNextConflictCopy(const std::shared_ptr<ReadPass>& pass);
    void finishConflictCopy(const std::shared_ptr<ReadPass>& pass, const ConflictCopy& copy, bool resolved);
    void readPackage();
    void rewatch();

    // What tells whether the package at `packagePath` changed (see "Own
    // saves" above). Reads metadata only.
    static QByteArray diskStamp(const QString& packagePath);

    // Runs `work` on the thread pool and `then` with its result on the main
    // thread, unless this coordinator is gone by then.
    template <typename Work, typename Then>
    void inBackground(Work work, Then then);

    QString m_packagePath;
    IsBusy m_isBusy;
    KnownMediaNames m_knownMediaNames;
    OnRemoteState m_onRemoteState;
    DelayedTask m_pendingRead;
    bool m_readRequested = false; // the waiting read must read, whatever the stamp says
    QHash<QString, int> m_conflictReadFailures;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    int m_ownSavesInProgress = 0;
    QByteArray m_knownDiskStamp; // the package as this copy last wrote or read it
};

} // namespace lumivarka
