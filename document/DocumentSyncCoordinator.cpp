/*
 * Turns change notices for a package into delayed read passes and hands what they find to the
 * paper. A notice renews the watches and starts the wait; when it runs out, readWhenIdle()
 * compares metadata stamps and decides whether to read. A pass then runs as a chain of background
 * steps, each continued on the main thread: list the conflict copies, read, merge and archive them
 * one by one, and finally read the package itself. The stamp, the request flag and the save
 * counter are touched on the main thread only, so they need no lock.
 */
#include "document/DocumentSyncCoordinator.h"

#include "document/PackageFormat.h"
#include "document/PaperDocument.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

// The progress of one pass, kept alive by the closures of its background steps through a shared
// pointer. Each pass has its own index, so interleaved passes do not disturb each other's place in
// their lists.
struct DocumentSyncCoordinator::ReadPass {
    QList<ConflictCopy> copies;
    qsizetype next = 0;
    QSet<QString> knownNames;
};

DocumentSyncCoordinator::DocumentSyncCoordinator(
    QString packagePath, IsBusy isBusy, KnownMediaNames knownMediaNames, OnRemoteState onRemoteState, QObject* parent)
    : QObject(parent)
    , m_packagePath(std::move(packagePath))
    , m_isBusy(std::move(isBusy))
    , m_knownMediaNames(std::move(knownMediaNames))
    , m_onRemoteState(std::move(onRemoteState))
    , m_pendingRead(readDelay, [this] { readWhenIdle(); })
{
    // "/a/b//" becomes "/a/b", while "/" stays. With a trailing slash, QFileInfo::absolutePath()
    // in rewatch() would give the package itself instead of the folder it lies in.
    while (m_packagePath.size() > 1 && m_packagePath.endsWith(u'/'))
        m_packagePath.chop(1);
}

// Defined here because the header only forward-declares QFileSystemWatcher, and the unique_ptr
// needs the complete type to delete it.
DocumentSyncCoordinator::~DocumentSyncCoordinator() = default;

template <typename Work, typename Then>
void DocumentSyncCoordinator::inBackground(Work work, Then then)
{
    // The work runs on a pool thread and may outlive the coordinator, so it must capture its
    // inputs by value and never `this`.
    QThreadPool::globalInstance()->start(
        [self = QPointer<DocumentSyncCoordinator>(this), work = std::move(work), then = std::move(then)]() mutable {
            auto result = work();
            QCoreApplication* application = QCoreApplication::instance();
            if (application == nullptr)
                return;
            // Posted to the application object, which outlasts the coordinator, so that the
            // pointer is tested on the main thread. Tested on the pool thread, the coordinator
            // could be destroyed between the test and the call.
            QMetaObject::invokeMethod(
                application,
                [self, then = std::move(then), result = std::move(result)]() mutable {
                    if (self)
                        then(std::move(result));
                },
                Qt::QueuedConnection);
        });
}

void DocumentSyncCoordinator::startWatching()
{
    if (m_watcher || m_packagePath.isEmpty())
        return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    connect(
        m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, &DocumentSyncCoordinator::presentedItemDidChange);
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, &DocumentSyncCoordinator::presentedItemDidChange);
    rewatch();
}

void DocumentSyncCoordinator::stopWatching()
{
    m_watcher.reset();
}

bool DocumentSyncCoordinator::isWatching() const
{
    return m_watcher != nullptr;
}

void DocumentSyncCoordinator::rewatch()
{
    if (!m_watcher)
        return;
    // A save swaps a new package folder in, and sync clients replace files by
    // renaming new ones over them; a watch stays with the item it was put on,
    // so every notice puts the watches on whatever bears the names now.
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);

    const QString& package = m_packagePath;
    const QString crdtFolder = package + u'/' + packageMembers::crdt;
    QStringList paths{QFileInfo(package).absolutePath(), package, crdtFolder, package + u'/' + packageMembers::media,
        package + u'/' + packageMembers::supplements, package + u'/' + packageMembers::brand,
        package + u'/' + packageMembers::manuscript, package + u'/' + packageMembers::meta,
        package + u'/' + packageMembers::settings, crdtFolder + u'/' + packageMembers::crdtBlob};
    // Members that do not exist yet are left out. Their parent folder is watched, so their
    // creation is itself a notice, and the rewatch that follows picks them up.
    paths.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
    if (!paths.isEmpty())
        m_watcher->addPaths(paths);
}

void DocumentSyncCoordinator::presentedItemDidChange()
{
    rewatch();
    scheduleRead(false);
}

void DocumentSyncCoordinator::scheduleRead()
{
    scheduleRead(true);
}

void DocumentSyncCoordinator::scheduleRead(bool requested)
{
    // A request sticks: a plain notice that restarts the wait afterwards must not turn a forced
    // read back into one that the stamp can suppress.
    m_readRequested = m_readRequested || requested;
    m_pendingRead.schedule();
}

void DocumentSyncCoordinator::cancelPendingRead()
{
    m_pendingRead.cancel();
    m_readRequested = false;
}

bool DocumentSyncCoordinator::hasPendingRead() const
{
    return m_pendingRead.isPending();
}

void DocumentSyncCoordinator::noteOwnSaveBegan()
{
    // A read that was waiting when the save began was set off by someone
    // else's change, which the stamp taken after the save would hide.
    if (m_pendingRead.isPending())
        m_readRequested = true;
    ++m_ownSavesInProgress;
}

void DocumentSyncCoordinator::noteOwnSaveEnded(bool wroteToDisk)
{
    if (m_ownSavesInProgress > 0)
        --m_ownSavesInProgress;
    // A failed save keeps the old stamp, so a change that someone else made meanwhile still shows
    // up as a difference.
    if (wroteToDisk && !m_packagePath.isEmpty())
        m_knownDiskStamp = diskStamp(m_packagePath);
    // The save may have put a new folder under the package's name, and the old watches would stay
    // with the replaced one.
    rewatch();
}

void DocumentSyncCoordinator::readWhenIdle()
{
    // Waits another full delay. The request flag is not consumed yet, so a forced read is still
    // forced after the retry.
    if (m_ownSavesInProgress > 0 || (m_isBusy && m_isBusy())) {
        m_pendingRead.schedule();
        return;
    }
    const bool requested = std::exchange(m_readRequested, false);
    if (m_packagePath.isEmpty())
        return;
    QByteArray stamp = diskStamp(m_packagePath);
    if (!requested && stamp == m_knownDiskStamp)
        return;
    // Stored before the read starts: a change that lands during the read then differs from the
    // stamp and its notice starts another pass. A stamp taken after the read would hide it.
    m_knownDiskStamp = std::move(stamp);
    readRemoteState();
}

void DocumentSyncCoordinator::readRemoteState()
{
    if (m_packagePath.isEmpty())
        return;
    inBackground([path = m_packagePath] { return unresolvedConflictCopies(path); },
        [this](QList<ConflictCopy> copies) {
            auto pass = std::make_shared<ReadPass>();
            pass->copies = std::move(copies);
            // The names are fetched on the main thread, where the paper may be asked, and only
            // when there is a copy to read with them.
            if (!pass->copies.isEmpty() && m_knownMediaNames)
                pass->knownNames = m_knownMediaNames();
            resolveNextConflictCopy(pass);
        });
}

// Starts the work for one copy and returns; finishConflictCopy() calls it again when that copy is
// done. Only one copy of a pass is thus in flight, and the package is read after the last.
void DocumentSyncCoordinator::resolveNextConflictCopy(const std::shared_ptr<ReadPass>& pass)
{
    while (pass->next < pass->copies.size()) {
        const ConflictCopy copy = pass->copies.at(pass->next++);
        // A path without failures counts as 0. A copy with four failures is tried once more; at
        // five it is passed over without a read.
        if (m_conflictReadFailures.value(copy.path) >= maxConflictReadFailures)
            continue;
        inBackground([copy, names = pass->knownNames] { return readConflictCopy(copy, names); },
            [this, pass, copy](std::optional<RemotePackageState> state) {
                // The callback runs the paper's code, which may destroy this coordinator, so no
                // member may be touched after it until the pointer has been tested.
                const QPointer<DocumentSyncCoordinator> self(this);
                const bool merged = state && m_onRemoteState && m_onRemoteState(*state);
                if (!self)
                    return;
                if (!merged) {
                    finishConflictCopy(pass, copy, false);
                    return;
                }
                // The copy leaves the synced folder only after its merge succeeded; until then it
                // may be the sole holder of the other machine's change.
                inBackground([copy, package = m_packagePath] { return archiveConflictCopy(copy, package); },
                    [this, pass, copy](std::expected<QString, FileError> archived) {
                        if (archived) {
                            qCInfo(lcDocument, "Merged the conflict copy %ls and moved it to %ls.",
                                qUtf16Printable(copy.path), qUtf16Printable(*archived));
                        } else {
                            qCWarning(lcDocument, "Merged the conflict copy %ls but could not move it away: %ls",
                                qUtf16Printable(copy.path), qUtf16Printable(archived.error().description()));
                        }
                        finishConflictCopy(pass, copy, archived.has_value());
                    });
            });
        return;
    }
    readPackage();
}

void DocumentSyncCoordinator::finishConflictCopy(
    const std::shared_ptr<ReadPass>& pass, const ConflictCopy& copy, bool resolved)
{
    // A copy that merged but could not be moved counts as a failure too. It stays on disk and is
    // merged again by later passes until the limit stops them.
    if (resolved)
        m_conflictReadFailures.remove(copy.path);
    else
        ++m_conflictReadFailures[copy.path];
    resolveNextConflictCopy(pass);
}

void DocumentSyncCoordinator::readPackage()
{
    // Asked afresh instead of using the names of the pass, because the copies merged before may
    // have brought new media into the paper. The merge result is ignored below: there is no copy
    // to resolve.
    const QSet<QString> knownNames = m_knownMediaNames ? m_knownMediaNames() : QSet<QString>();
    inBackground([path = m_packagePath, knownNames] { return readPackageState(path, knownNames); },
        [this](std::optional<RemotePackageState> state) {
            if (state && m_onRemoteState)
                m_onRemoteState(*state);
        });
}

} // namespace lumivarka
