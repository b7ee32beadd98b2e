// The open paper's answers to the save signals and to the app's deactivation,
// and the work every paper starts right after it is made.

#include "document/PaperDocument.h"

#include "document/SaveSignals.h"
#include "model/PaperNotifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace lumivarka {

namespace {

bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

bool booleanEntry(const QVariantMap& userInfo, const QString& key)
{
    const QVariant value = userInfo.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Runs `action` on the main thread while the paper lives.
void onMainThread(QPointer<PaperDocument> document, std::function<void(PaperDocument&)> action)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    QMetaObject::invokeMethod(
        application,
        [paper = std::move(document), action = std::move(action)] {
            if (paper)
                action(*paper);
        },
        Qt::QueuedConnection);
}

} // namespace

void PaperDocument::startAfterCreation(bool isNewPaper)
{
    // A paper opened on another thread lives on the main thread from now on,
    // where its tasks run.
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && thread() != application->thread() && parent() == nullptr)
        moveToThread(application->thread());

    m_lastLocalActorID = m_crdtStore.localActorID();
    if (isNewPaper)
        onMainThread(this, [](PaperDocument& paper) { paper.scheduleQuickLookPreview(); });
    observeAppDeactivation();
    observeExplicitSaveSignal();
    if (!isNewPaper)
        replayHistoryInBackground();
    // So that a first save off the main thread finds a mirror (unless whoever
    // opened the paper made one already).
    onMainThread(this, [](PaperDocument& paper) {
        if (!paper.hasSnapshotMirror())
            paper.refreshSnapshotMirrorNow();
    });
}

void PaperDocument::replayHistoryInBackground()
{
    // A paper read from a save shows its text at once, but its history is
    // replayed only when first needed: by the writer's first key, which would
    // wait for it (a long history takes a good part of a second). Replayed
    // here meanwhile, it is ready before that key; a key that comes first
    // replays it itself and this one is dropped.
    std::optional<crdt::Document::HistoryReplay> replay = m_crdtStore.doc().historyReplay();
    if (!replay || QCoreApplication::instance() == nullptr)
        return;
    auto shared = std::make_shared<crdt::Document::HistoryReplay>(std::move(*replay));
    QThreadPool::globalInstance()->start([paper = QPointer<PaperDocument>(this), shared] {
        shared->run();
        onMainThread(paper, [shared](PaperDocument& document) {
            (void)document.m_crdtStore.doc().adoptHistoryReplay(std::move(*shared));
        });
    });
}

void PaperDocument::observeAppDeactivation()
{
    m_appDeactivationObserver = NotificationCenter::defaultCenter().addObserver(
        notifications::applicationDidResignActive, [paper = QPointer<PaperDocument>(this)](const Notification&) {
            if (!onMainThread()) {
                onMainThread(paper, [](PaperDocument& document) { document.appDidResignActive(); });
                return;
            }
            if (paper)
                paper->appDidResignActive();
        });
}

void PaperDocument::observeExplicitSaveSignal()
{
    m_explicitSaveObserver = NotificationCenter::defaultCenter().addObserver(notifications::paperExplicitSaveSignal,
        [paper = QPointer<PaperDocument>(this)](const Notification& notification) {
            if (onMainThread() && paper)
                paper->handleExplicitSaveSignal(notification);
        });
}

void PaperDocument::handleExplicitSaveSignal(const Notification& notification)
{
    if (!onMainThread())
        return;
    flushForExplicitSave(booleanEntry(notification.userInfo, notifications::keys::isSpeculative),
        booleanEntry(notification.userInfo, notifications::keys::isClosing));
}

void PaperDocument::flushForExplicitSave(bool isSpeculative, bool isClosing)
{
    requestEditorFlush();
    const bool regenerated = isClosing && regenerateQuickLookPreviewIfStale();
    if (!isSpeculative || regenerated || isSnapshotMirrorPending() || m_snapshotCompactionPending
        || !hasSnapshotMirror())
        refreshSnapshotMirrorNow();
}

void PaperDocument::appDidResignActive()
{
    // The editors' pending text first: the app may not come back before it
    // is killed, and the mirror below is what a save then writes.
    requestEditorFlush();
    if (!m_cachedQuickLookGeneration || *m_cachedQuickLookGeneration != m_quickLookInputGeneration) {
        if (m_quickLookPreviewTask)
            m_quickLookPreviewTask->cancel();
        regenerateQuickLookPreviewSoon(m_quickLookInputGeneration);
    }
    if (isSnapshotMirrorPending() || m_snapshotCompactionPending || !hasSnapshotMirror())
        refreshSnapshotMirrorNow();
}

} // namespace lumivarka
