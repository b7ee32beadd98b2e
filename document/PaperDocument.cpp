/*
 * Builds the open paper, from new content or from a package, and notes the changes made to it
 * later. open() first turns down what cannot become a paper, then gathers the rest in an
 * OpenedPackage, which the private constructor moves into the object. When the CRDT blob loads,
 * its text leads and a differing manuscript.md is judged by its digest; when it does not, the CRDT
 * is seeded from the file. Members that do not decode travel along as original bytes with a
 * notice. After that, content changes pass through noteContentChanged() to the main thread, which
 * counts them and schedules the preview and the save copy.
 */
#include "document/PaperDocument.h"

#include "document/AtomicPackageSave.h"
#include "document/PackageTreeReader.h"
#include "document/PackageWriter.h"
#include "document/PaperMeta.h"
#include "document/PreservedItems.h"
#include "document/SettingsReading.h"
#include "manuscript/ElementIDCanonicalizer.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QThread>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

bool isMainThread()
{
    // Without an application object no thread counts as the main one; noteContentChanged() meets
    // that case again and returns without noting anything.
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// The sidecar names as the open's log line lists them: ["a", "b"].
QString sidecarList(const FileMap& damagedFiles)
{
    QStringList quoted;
    for (const QString& name : damagedFiles.keys()) // QMap keys are sorted
        quoted.append(u'"' + name + u'"');
    return u'[' + quoted.join(u", "_s) + u']';
}

} // namespace

// Carries the result of open() to the private constructor, which moves its fields out. The
// PaperDocument, with its signals and timers, is thus made only once the reading is over, and a
// failed open leaves no half-built object behind.
struct PaperDocument::OpenedPackage {
    QString manuscript;
    PaperSettings settings;
    FileMap media;
    FileMap supplementFiles;
    FileMap brandFiles;
    PaperCRDTStore store;
    QUuid documentID;
    QList<SavedRevision> revisions;
    bool trackHistory = false;
    QMap<QString, QString> participants;
    // Either the blob that failed to load in this open or, when none failed, the recovered blob
    // the crdt folder already held.
    std::optional<QByteArray> recoveredCRDTBlob;
    FileMap damagedFiles;
    FileMap unknownPackageItems;
    std::optional<QuickLookPreviewArtifact> cachedQuickLookPreview;
    // Taken before the blob is loaded, so it is set for a damaged blob as well; it is empty only
    // when the package has no blob.
    std::optional<QByteArray> diskBlobDigest;
    // The blob read and the heads it holds: while the store stays at them, a
    // save writes that blob again rather than compacting the text anew.
    std::optional<std::pair<QByteArray, QByteArray>> diskBlobAtHeads;
    std::optional<QByteArray> settingsDigest;
    QStringList notices;
    QStringList markdownDigests;
    QString diskMarkdown;
    FileMap recoveredFiles;
    bool changedAtOpen = false;
};

PaperDocument::PaperDocument(
    QString manuscript, PaperSettings settings, FileMap media, FileMap brandFiles, QObject* parent)
    : PaperContent(
        std::move(manuscript), std::move(settings), std::move(media), FileMap(), std::move(brandFiles), parent)
    , m_documentID(QUuid::createUuid())
{
    // The parameter has been moved from and hides the accessor of the same name, so the text must
    // be read through this->. The store is filled before the signals are connected, so a new paper
    // starts with no change counted.
    m_crdtStore.updateText(this->manuscript());
    connect(this, &PaperContent::manuscriptChanged, this, [this] { m_diskMarkdown.follow(this->manuscript()); });
    connect(this, &PaperContent::contentChanged, this, &PaperDocument::noteContentChanged);
    startAfterCreation(true);
}

// The initialisers run in the order the members are declared: m_ownBlobDigests reads
// m_diskBlobDigest and so has to stay declared after it. The bases take their parts of `opened`
// first; the body then uses only fields that no initialiser has moved away.
PaperDocument::PaperDocument(OpenedPackage&& opened, QObject* parent)
    : PaperContent(std::move(opened.manuscript), std::move(opened.settings), std::move(opened.media),
        std::move(opened.supplementFiles), std::move(opened.brandFiles), parent)
    , m_revisions(std::move(opened.revisions))
    , m_trackHistory(opened.trackHistory)
    , m_participants(std::move(opened.participants))
    , m_crdtStore(std::move(opened.store))
    , m_documentID(opened.documentID)
    , m_recoveredCRDTBlob(std::move(opened.recoveredCRDTBlob))
    , m_damagedFiles(std::move(opened.damagedFiles))
    , m_unknownPackageItems(std::move(opened.unknownPackageItems))
    , m_cachedQuickLookPreview(std::move(opened.cachedQuickLookPreview))
    , m_diskBlobDigest(std::move(opened.diskBlobDigest))
    , m_ownBlobDigests(m_diskBlobDigest ? QList<QByteArray>{*m_diskBlobDigest} : QList<QByteArray>())
    , m_recoveredFiles(std::move(opened.recoveredFiles))
    , m_notices(std::move(opened.notices))
    , m_markdownDigests(std::move(opened.markdownDigests))
    , m_diskMarkdown(std::move(opened.diskMarkdown))
    , m_takenSettingsDigest(std::move(opened.settingsDigest))
{
    // A long paper's compaction takes a while; as opened, the blob on disk
    // already is what a save would write.
    if (opened.diskBlobAtHeads)
        m_compactBlob = {std::move(opened.diskBlobAtHeads->first), {std::move(opened.diskBlobAtHeads->second), {}}};
    // A file that holds another text than the manuscript is kept compact from the start.
    m_diskMarkdown.follow(manuscript());
    connect(this, &PaperContent::manuscriptChanged, this, [this] { m_diskMarkdown.follow(manuscript()); });
    // What the open took from manuscript.md, or kept aside, is in no blob yet.
    if (opened.changedAtOpen)
        m_changeCount = 1;
    // The stored preview counts as current until the first change.
    if (m_cachedQuickLookPreview)
        m_cachedQuickLookGeneration = m_quickLookInputGeneration;
    // Connected after the change count is set, so nothing done while the paper is being put
    // together counts as an edit.
    connect(this, &PaperContent::contentChanged, this, &PaperDocument::noteContentChanged);
    startAfterCreation(false);
}

PaperDocument::~PaperDocument() = default;

namespace {

// The members a paper is made of: one that could not be read cannot open,
// since a save would write it anew in place of the unread one.
std::optional<FileError> unreadPaperMember(const PackageNode& package)
{
    // Only direct children of the package are checked here, in this order, and the first unread
    // one decides the error. An absent member passes; open() itself insists on the manuscript.
    for (const QString& name : {packageMembers::manuscript, packageMembers::settings, packageMembers::meta,
             packageMembers::crdt, packageMembers::media, packageMembers::supplements, packageMembers::brand}) {
        const PackageNodePtr member = package.child(name);
        if (member && member->isUnread())
            return member->unreadError();
    }
    // The blob sits one level deeper, where the loop does not look. If it were passed over, the
    // paper would open without its history.
    const PackageNodePtr crdtFolder = package.child(packageMembers::crdt);
    const PackageNodePtr blob = crdtFolder ? crdtFolder->child(packageMembers::crdtBlob) : PackageNodePtr();
    if (blob && blob->isUnread())
        return blob->unreadError();
    return std::nullopt;
}

// Returns an empty text for no paths, which open() takes as nothing to announce.
QString unreadItemsNotice(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    if (paths.size() == 1) {
        return u"“%1” in the package could not be read. The paper opened without it; saving leaves it "
               u"in the package as it is."_s.arg(paths.first());
    }
    QStringList named;
    for (const QString& path : paths.first(std::min<qsizetype>(paths.size(), 3)))
        named.append(u"“"_s + path + u"”"_s);
    // At most three paths are named. Five paths give three names and “and 2 more”; three paths
    // leave more at 0 and read “a, b and c”. The single path was dealt with above, because here
    // its list would begin with “ and ”.
    const qsizetype more = paths.size() - named.size();
    const QString list = more > 0 ? named.join(u", "_s) + u" and %1 more"_s.arg(more)
                                  : named.first(named.size() - 1).join(u", "_s) + u" and "_s + named.last();
    // The count is filled in first and the list last, so a path that itself contains “%1” is not
    // taken for a placeholder.
    return u"%1 items in the package could not be read: %2. The paper opened without them; saving leaves "
           u"them in the package as they are."_s.arg(paths.size())
               .arg(list);
}

} // namespace

std::expected<std::unique_ptr<PaperDocument>, PaperOpenError> PaperDocument::open(
    const PackageNodePtr& package, QObject* parent)
{
    const QString packageName = package ? package->preferredFileName() : QString();
    if (!package || !package->isDirectory())
        return std::unexpected(FileError{FileError::Code::readCorruptFile, packageName, {}});
    // Has to come before the reads below, where an absent settings.json means default settings and
    // an absent meta.json a new document id.
    if (std::optional<FileError> unreadMember = unreadPaperMember(*package))
        return std::unexpected(std::move(*unreadMember));

    const std::optional<QByteArray> metaBytes = package->childContents(packageMembers::meta);
    if (auto gate = checkFormatVersion(metaBytes); !gate)
        return std::unexpected(gate.error());

    const PackageNodePtr manuscriptNode = package->child(packageMembers::manuscript);
    if (!manuscriptNode)
        return std::unexpected(
            FileError{FileError::Code::readNoSuchFile, packageName + u'/' + packageMembers::manuscript, {}});
    if (!manuscriptNode->isRegularFile())
        return std::unexpected(FileError{FileError::Code::readManuscriptNotAFile, packageName, {}});
    const QByteArray manuscriptBytes = manuscriptNode->regularFileContents().value_or(QByteArray());
    // The strict check only decides whether the file is text; the text itself is decoded
    // leniently. One byte 0xFF in a plain ASCII file makes this false, while manuscriptText still
    // holds everything around it with U+FFFD in its place.
    const bool manuscriptIsText = package::decodeStrictUtf8(manuscriptBytes).has_value();
    const QString manuscriptText = QString::fromUtf8(manuscriptBytes);

    // From here on open() returns no error: a member that does not decode leads to a fallback,
    // with its original bytes kept and a notice added.
    OpenedPackage opened;

    const std::optional<QByteArray> settingsBytes = package->childContents(packageMembers::settings);
    package::SettingsReading settings
        = settingsBytes ? package::readSettings(*settingsBytes) : package::SettingsReading();
    opened.settings = std::move(settings.settings);
    // Hashes the bytes as they were on disk, whether or not they decoded in full, so that the very
    // same file can be recognised later.
    if (settingsBytes)
        opened.settingsDigest = QCryptographicHash::hash(*settingsBytes, QCryptographicHash::Sha256);

    opened.media = package::unknownFolderFiles(package->child(packageMembers::media));
    opened.supplementFiles = package::unknownFolderFiles(package->child(packageMembers::supplements));
    opened.brandFiles = package::unknownFolderFiles(package->child(packageMembers::brand));

    // Empty both when meta.json is absent and when it does not decode. The two cases are told
    // apart further down by metaBytes, and only the second one keeps a sidecar.
    std::optional<PaperMeta> meta = metaBytes ? PaperMeta::decode(*metaBytes) : std::nullopt;
    if (meta)
        opened.markdownDigests = meta->markdownDigests.value_or(QStringList());
    opened.diskMarkdown = manuscriptText;

    const PackageNodePtr crdtFolder = package->child(packageMembers::crdt);
    const std::optional<QByteArray> blob
        = crdtFolder ? crdtFolder->childContents(packageMembers::crdtBlob) : std::nullopt;
    std::optional<QByteArray> failedBlob;
    bool loaded = false;
    if (blob) {
        opened.diskBlobDigest = QCryptographicHash::hash(*blob, QCryptographicHash::Sha256);
        if (PaperCRDTResult<PaperCRDTStore> store = PaperCRDTStore::fromBlob(*blob)) {
            opened.store = std::move(*store);
            // The heads are read before reconcileManuscriptFile() can add an edit. After such an
            // edit the store's heads are no longer these, and the blob from disk no longer stands
            // for the paper.
            opened.diskBlobAtHeads = {opened.store.headsBytes(), *blob};
            opened.manuscript = opened.store.readText().value_or(QString());
            loaded = true;
            // Bytes that are not valid text are left out, or their U+FFFD characters would enter
            // the CRDT as an outside edit. The digests go in as a pointer because a missing list
            // (null) and an empty one differ: with null the file is only kept aside, with an empty
            // list it counts as edited outside.
            if (manuscriptIsText && manuscriptText != opened.manuscript)
                reconcileManuscriptFile(opened, manuscriptBytes,
                    meta && meta->markdownDigests ? &*meta->markdownDigests : nullptr,
                    package::keptSidecarName(packageMembers::recoveredText, manuscriptBytes, package));
        } else {
            qCCritical(lcDocument,
                "Corrupt crdt/%ls on open (%lld bytes); re-seeding from manuscript.md and preserving the blob "
                "for recovery.",
                qUtf16Printable(packageMembers::crdtBlob), static_cast<long long>(blob->size()));
            const QString keptAs = package::keptSidecarName(packageMembers::crdtRecoveredBlob, *blob, crdtFolder);
            opened.notices.append(
                u"The paper’s editing history could not be read, so it opened from its "
                u"manuscript. The damaged history is kept in the package as “crdt/%1”."_s.arg(keptAs));
            failedBlob = *blob;
        }
    }
    // Runs without a blob as well as after a failed one. The store gets the canonicalised text
    // that the manuscript gets, so the two agree from the start, even where the file on disk is
    // spelled differently.
    if (!loaded) {
        opened.manuscript = ElementIDCanonicalizer::canonicalize(manuscriptText);
        opened.store.updateText(opened.manuscript);
    }
    // The file most often holds the manuscript: one copy of a long text serves both.
    if (opened.diskMarkdown == opened.manuscript)
        opened.diskMarkdown = opened.manuscript;
    // There is room for one recovered blob, and the one that failed just now goes first, since the
    // new blob of the next save takes its place in the package.
    if (failedBlob)
        opened.recoveredCRDTBlob = std::move(failedBlob);
    else if (crdtFolder)
        opened.recoveredCRDTBlob = crdtFolder->childContents(packageMembers::crdtRecoveredBlob);

    if (meta) {
        opened.documentID = meta->documentID;
        opened.revisions = std::move(meta->revisions);
        opened.trackHistory = meta->trackHistory;
        opened.participants = std::move(meta->participants);
    } else {
        opened.documentID = QUuid::createUuid();
    }

    // The bytes are filed under the plain sidecar name, while the notice quotes the name from
    // keptSidecarName(), which looks at what the package already holds. An absent settings.json is
    // no damage and gets neither.
    if (settingsBytes && !settings.complete) {
        opened.damagedFiles.insert(packageMembers::settingsDamaged, *settingsBytes);
        const QString keptAs = package::keptSidecarName(packageMembers::settingsDamaged, *settingsBytes, package);
        opened.notices.append(settings.decoded
                ? u"Some of the paper’s settings could not be read and were left out. The original settings are "
                  u"kept in the package as “%1”."_s.arg(keptAs)
                : u"The paper’s settings could not be read, so it opened with default settings. The original "
                  u"settings are kept in the package as “%1”."_s.arg(keptAs));
    }
    // The fields were moved out of meta above, but the optional still has its value, so this holds
    // only for bytes that did not decode.
    if (metaBytes && !meta) {
        opened.damagedFiles.insert(packageMembers::metaDamaged, *metaBytes);
        opened.notices.append(u"The paper’s version history and sharing data could not be read. The original is "
                              u"kept in the package as “%1”."_s.arg(
                                  package::keptSidecarName(packageMembers::metaDamaged, *metaBytes, package)));
    }
    if (!manuscriptIsText) {
        opened.damagedFiles.insert(packageMembers::manuscriptDamaged, manuscriptBytes);
        opened.notices.append(u"The manuscript file holds bytes that are not valid text. The original file is "
                              u"kept in the package as “%1”."_s.arg(package::keptSidecarName(
                                  packageMembers::manuscriptDamaged, manuscriptBytes, package)));
    }

    opened.unknownPackageItems = package::collectUnknownItems(*package);
    if (const QString notice = unreadItemsNotice(unreadItemPaths(*package)); !notice.isEmpty()) {
        qCWarning(lcDocument, "Opened a package with unread items, kept in place: %ls",
            qUtf16Printable(unreadItemPaths(*package).join(u", "_s)));
        opened.notices.append(notice);
    }

    // Waits until settings, meta and manuscript have all had their turn, so one log line names
    // every sidecar.
    if (!opened.damagedFiles.isEmpty()) {
        qCCritical(lcDocument,
            "Undecodable package files on open (%ls); opened with defaults, originals kept as sidecars.",
            qUtf16Printable(sidecarList(opened.damagedFiles)));
    }

    opened.cachedQuickLookPreview = package::storedQuickLookPreview(package);

    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<PaperDocument>(new PaperDocument(std::move(opened), parent));
}

// manuscript.md says something else than the CRDT. A save writes both from one
// text, so either the Markdown was edited outside the program, or a sync
// client brought one member of a newer save before the other.
void PaperDocument::reconcileManuscriptFile(
    OpenedPackage& opened, const QByteArray& manuscriptBytes, const QStringList* recordedDigests, const QString& keptAs)
{
    const QString fileText = QString::fromUtf8(manuscriptBytes);
    // Also null when meta.json was absent or did not decode, not only for an older package.
    if (recordedDigests == nullptr) {
        // Written before saves recorded their Markdown: which of the two is
        // newer cannot be told, so neither is lost. The CRDT's text opens,
        // the file's is kept beside it.
        qCWarning(lcDocument,
            "manuscript.md differs from the CRDT text and the package does not say which is newer; "
            "opened the CRDT text and kept the file as %ls.",
            qUtf16Printable(keptAs));
        opened.recoveredFiles.insert(packageMembers::recoveredText, manuscriptBytes);
        opened.notices.append(u"The manuscript file was changed outside Lumivarka, and this paper cannot tell "
                              u"whether that change is newer than its editing history. The paper opened from its "
                              u"history; the changed file is kept in the package as “%1”."_s.arg(keptAs));
        opened.changedAtOpen = true;
        return;
    }
    // The digest is taken over the raw bytes, so the file must match a recorded save byte for
    // byte. The paper then opens with the CRDT text and changedAtOpen stays false, since nothing
    // was taken in.
    if (recordedDigests->contains(markdownDigest(manuscriptBytes))) {
        qCInfo(lcDocument, "manuscript.md is one an earlier save wrote; the CRDT text is newer and opens.");
        return;
    }
    qCInfo(lcDocument, "manuscript.md was edited outside the program; its text goes into the CRDT as an edit.");
    const QString text = ElementIDCanonicalizer::canonicalize(fileText);
    opened.store.updateText(text);
    // Reads the text back from the store, so that the manuscript is what the CRDT really holds;
    // the canonicalised text serves only if that read fails.
    opened.manuscript = opened.store.text().value_or(text);
    // The constructor turns this into a change count of 1 against a saved count of 0, so the paper
    // opens with unsaved changes.
    opened.changedAtOpen = true;
}

std::expected<std::unique_ptr<PaperDocument>, PaperOpenError> PaperDocument::openPackage(
    const QString& path, QObject* parent)
{
    // A save killed between its two renames (on a file system that cannot
    // exchange folders) leaves the package moved aside: put it back.
    if (!QFileInfo::exists(path))
        cleanUpInterruptedSaves(path);
    std::expected<PackageNodePtr, FileError> tree = readPackageTree(path);
    if (!tree)
        return std::unexpected(tree.error());
    return open(*tree, parent);
}

void PaperDocument::addNotice(const QString& notice)
{
    m_notices.append(notice);
    Q_EMIT noticesChanged();
}

void PaperDocument::setShared(bool isShared)
{
    // The window says so whenever it looks at the paper's sharing again, most
    // often with nothing changed: the blob read at opening stays good then.
    if (m_isShared == isShared)
        return;
    m_isShared = isShared;
    // Sharing decides whether a save carries the history, so the blob kept from the open may be of
    // the wrong kind now. Unlike setTrackHistory(), this emits no signal and notes no unsaved
    // change.
    forgetBlobAsOpened();
}

// An empty actorID marks the blob that the opening constructor stored. A blob that names an actor
// was compacted later and is left in place.
void PaperDocument::forgetBlobAsOpened()
{
    // What the blob read at opening holds was right for the paper as it was
    // then; once its history matters otherwise, a save compacts anew.
    if (m_compactBlob && m_compactBlob->second.actorID.isEmpty())
        m_compactBlob.reset();
}

void PaperDocument::setTrackHistory(bool trackHistory)
{
    if (m_trackHistory == trackHistory)
        return;
    m_trackHistory = trackHistory;
    // Done before the change is noted, so the save copy made for it cannot pick up the blob from
    // the open.
    forgetBlobAsOpened();
    Q_EMIT trackHistoryChanged();
    // meta.json stores the flag: the save copy must follow it.
    noteUnsavedChange();
}

void PaperDocument::setQuickLookPreviewRevision(quint64 revision)
{
    // An unchanged value emits nothing, so an observer that writes the value back starts no loop.
    if (m_quickLookPreviewRevision == revision)
        return;
    m_quickLookPreviewRevision = revision;
    Q_EMIT quickLookPreviewRevisionChanged();
}

void PaperDocument::noteContentChanged()
{
    if (isMainThread()) {
        noteContentChangedOnMain();
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    // The application is the context because it lives on the main thread, whereas a paper opened
    // on a worker may belong to that thread. The QPointer is looked at when the queued call runs,
    // by which time the paper may have been deleted.
    QMetaObject::invokeMethod(
        application,
        [document = QPointer<PaperDocument>(this)] {
            if (document)
                document->noteContentChangedOnMain();
        },
        Qt::QueuedConnection);
}

void PaperDocument::noteContentChangedOnMain()
{
    // Both counters are touched only on the main thread and need no lock. For a paper opened with
    // a stored preview and no outside edit, the first change takes the generation from 0 to 1
    // while the cached one stays 0, so the preview is stale; the change count goes to 1 against 0
    // saved, so the paper is unsaved.
    ++m_quickLookInputGeneration;
    ++m_changeCount;
    scheduleQuickLookPreview();
    scheduleSnapshotMirror();
}

} // namespace lumivarka
