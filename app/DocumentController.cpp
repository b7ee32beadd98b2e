#include "app/DocumentController.h"

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/MessageBar.h"
#include "app/PackageLocationFollower.h"
#include "app/PaperFolderIcon.h"
#include "compute/CodeTrustOrigin.h"
#include "document/PackageSave.h"
#include "document/PaperDocument.h"
#include "document/PaperPaths.h"
#include "document/RecentPapers.h"
#include "document/ShareInfo.h"
#include "document/ShareInfoProvider.h"
#include "document/SyncFolderShareInfo.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextView.h"
#include "people/NewPaperFactory.h"
#include "platform/DelayedTask.h"
#include "platform/DescriptorHeadroom.h"
#include "platform/PreferencesStore.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcDocuments, "lumivarka.documents")

using SaveResult = std::expected<PackageSaveOutcome, PaperSaveError>;

QString describeOpenError(const PaperOpenError& error)
{
    return std::visit([](const auto& failure) { return failure.description(); }, error);
}

QString displayName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

const QString lastOpenFolderKey = u"lumivarka.lastOpenFolder"_s;

const QString simplifiedNotice
    = u"Parts of the manuscript have no form in this editor and were simplified so that no word is lost: "
      u"list items of several paragraphs, blocks inside list items or quotes inside quotes. Saving keeps the "
      u"simplified form."_s;

const QString descriptorShortageText = u"Too many files are open in Lumivarka right now to write the paper. "
                                       u"Your changes are still in the open window, and Lumivarka saves them as "
                                       u"soon as files can be opened again."_s;

const QString recoveredNotice = u"This paper was kept when Lumivarka had to end before it was saved. Save it "
                                u"to keep it; closing it without saving discards it."_s;

// What a failed save tells the user: the sentence, the system's reason and
// the place, so that a missing folder or a read-only disk can be told apart.
QString explainSaveError(const PaperSaveError& error)
{
    const auto* fileError = std::get_if<FileError>(&error);
    if (fileError == nullptr)
        return describe(error);
    QStringList lines{fileError->description()};
    const QString folder = QFileInfo(fileError->path).absolutePath();
    if (!fileError->path.isEmpty() && !QFileInfo(folder).isDir())
        lines.append(u"The folder “%1” doesn’t exist."_s.arg(folder));
    if (!fileError->reason.isEmpty())
        lines.append(u"The system reported: %1."_s.arg(fileError->reason));
    if (!fileError->path.isEmpty())
        lines.append(u"Place: %1"_s.arg(fileError->path));
    return lines.join(u'\n');
}

// Says in the window's message bar when the editor's reader flattened parts
// of the paper that its dialect has no form for, once the editor has read it
// (a long paper is read in steps, and must not be read twice).
void noteSimplifiedReading(DocumentWindow& window)
{
    const EditorView* view = window.editorView();
    MarkdownTextView* editor = view != nullptr ? view->editor() : nullptr;
    if (editor == nullptr)
        return;
    QPointer<PaperDocument> paper(window.document());
    if (!editor->loadProgress()) {
        if (editor->loadedTextSimplified())
            paper->addNotice(simplifiedNotice);
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(
        &MarkdownLoads::of(*editor->coordinator()), &MarkdownLoads::loaded, editor, [once, editor, paper] {
            QObject::disconnect(*once);
            if (paper != nullptr && editor->loadedTextSimplified())
                paper->addNotice(simplifiedNotice);
        });
}

} // namespace

struct DocumentController::WindowState {
    WindowState(DocumentController& controller, DocumentWindow* shown)
        : window(shown)
        , autosaveTask(controller.m_autosaveDelay, [&controller, shown] { controller.autosave(shown); })
        , ceilingTask(controller.m_autosaveCeiling, [&controller, shown] { controller.autosave(shown); })
        , retryTask(DocumentController::saveRetryDelay, [&controller, shown] { controller.retrySave(shown); })
    {
    }

    QPointer<DocumentWindow> window;
    // What Revert returns to: the paper as opened or as the user last saved it.
    struct RevertState {
        KeptText manuscript;
        PaperSettings settings;
    };
    std::optional<RevertState> revertState;
    // The paper's copy in the recovery folder, while it has one.
    std::optional<QString> recoveredCopy;
    DelayedTask autosaveTask;
    DelayedTask ceilingTask;
    bool isSaving = false;
    bool isClosing = false;
    // The save asked for while one was being written: its path and callers.
    std::optional<QString> queuedPath;
    QList<Done> queuedDone;
    bool queuedKeepsRevertState = false;
    // Callers that wait for the save being written, without a save of their own.
    QList<Done> afterCurrentSave;
    // Where the package went when someone else moved it.
    PackageLocationFollower location;
    // A save that found no free file descriptors, tried again by retryTask.
    DelayedTask retryTask;
    std::optional<QString> retryPath;
    bool retryKeepsRevertState = false;
    // Whether the user has been told of it (once, until a save succeeds; a
    // save the user asks for again tells again, a retry never does).
    bool toldOfShortage = false;
    bool isRetrying = false;
};

DocumentController::DocumentController()
    : DocumentController(Options{})
{
}

DocumentController::DocumentController(Options options, QObject* parent)
    : QObject(parent)
    , m_prompts(options.prompts ? options.prompts : std::make_shared<DialogPrompts>())
    , m_preferences(options.preferences != nullptr ? *options.preferences : PreferencesStore::standard())
    , m_shareInfo(options.shareInfo ? options.shareInfo : std::make_shared<SyncFolderShareInfoProvider>(&m_preferences))
    , m_recentPapers(std::make_unique<RecentPapers>(m_preferences))
    , m_autosaveDelay(options.autosaveDelay)
    , m_autosaveCeiling(options.autosaveCeiling)
    , m_quitsApplication(options.quitsApplication)
    , m_recovery(options.recoveryFolder)
{
}

DocumentController::~DocumentController() = default;

QList<DocumentWindow*> DocumentController::windows() const
{
    QList<DocumentWindow*> windows;
    for (const auto& state : m_windows) {
        if (state->window != nullptr)
            windows.append(state->window);
    }
    return windows;
}

DocumentWindow* DocumentController::windowFor(const QString& path) const
{
    for (DocumentWindow* window : windows()) {
        if (window->filePath() && paperPaths::isSameLocation(*window->filePath(), path))
            return window;
    }
    return nullptr;
}

DocumentController::WindowState* DocumentController::stateOf(DocumentWindow* window) const
{
    for (const auto& state : m_windows) {
        if (state->window == window)
            return state.get();
    }
    return nullptr;
}

DocumentWindow* DocumentController::addWindow(std::unique_ptr<PaperDocument> document, std::optional<QString> filePath)
{
    auto* window = new DocumentWindow(*this, std::move(document), std::move(filePath), *m_shareInfo);
    m_windows.push_back(std::make_unique<WindowState>(*this, window));
    // Moved or renamed outside the program: the window, its sync and its
    // saves go where the package went.
    WindowState& state = *m_windows.back();
    state.location.follow(window->filePath());
    connect(&state.location, &PackageLocationFollower::moved, this, [this, window](const QString& path) {
        qCInfo(lcDocuments).noquote() << "The paper moved to" << path;
        window->setFilePath(path);
        m_recentPapers->note(path);
    });
    connect(window, &DocumentWindow::paperChanged, this, [this, window] {
        keepRevertStateAside(window);
        scheduleAutosave(window);
    });
    window->show();
    window->activateWindow();
    Q_EMIT windowsChanged();
    return window;
}

DocumentWindow* DocumentController::newDocument()
{
    return addWindow(newPaperFactory(), std::nullopt);
}

bool DocumentController::holdsNothingUnsaved(bool flushesEditors) const
{
    // Work on the pool may be a save being written; without flushing, the
    // windows' own marks tell of saves (other work there, such as reading
    // the package on disk, holds nothing to keep).
    if (flushesEditors && QThreadPool::globalInstance()->activeThreadCount() > 0)
        return false;
    for (DocumentWindow* window : windows()) {
        PaperDocument* document = window->document();
        if (flushesEditors) {
            document->requestEditorFlush();
        } else {
            const EditorView* view = window->editorView();
            const MarkdownTextView* editor = view != nullptr ? view->editor() : nullptr;
            if (editor != nullptr && editor->coordinator() != nullptr
                && editor->coordinator()->sync().hasEditsToWrite())
                return false;
        }
        if (document->hasUnsavedChanges() || window->isSaving())
            return false;
    }
    return true;
}

void DocumentController::noteLongWork(bool started)
{
    if (started)
        m_longWork.emplace(holdsNothingUnsaved(false));
    else
        m_longWork.reset();
}

DocumentWindow* DocumentController::raiseWindowFor(const QString& path)
{
    DocumentWindow* window = windowFor(path);
    if (window != nullptr) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

void DocumentController::reportOpenFailure(const QString& path, const QString& reason, QWidget* errorWindow)
{
    qCWarning(lcDocuments).noquote() << "Opening" << path << "failed:" << reason;
    m_prompts->showError(errorWindow != nullptr ? errorWindow : QApplication::activeWindow(),
        u"The paper “%1” couldn’t be opened."_s.arg(displayName(path)), reason);
}

DocumentWindow* DocumentController::adoptOpened(const QString& path, std::unique_ptr<PaperDocument> document)
{
    // Making the window lays the paper's text out on the main thread; with
    // every other paper on disk, a request to end meanwhile need not wait.
    const TerminationSignals::QuietWork building(holdsNothingUnsaved());
    m_recentPapers->note(path);
    PaperDocument& paper = *document;
    DocumentWindow* window = addWindow(std::move(document), path);
    noteSimplifiedReading(*window);
    // A long paper's text is read in steps from the event loop, which
    // answers in between; a single step may still keep the main thread for a
    // while (one long paragraph, a large table). A step taken while every
    // paper is on disk need not be waited for by a request to end.
    if (window->editorView() != nullptr && window->editorView()->editor()->loadProgress()) {
        MarkdownLoads& loads = MarkdownLoads::of(*window->editorView()->editor()->coordinator());
        connect(
            &loads, &MarkdownLoads::stepStarting, this, [this] { m_quietStep.emplace(holdsNothingUnsaved(false)); });
        connect(&loads, &MarkdownLoads::stepEnded, this, [this] { m_quietStep.reset(); });
        // A step whose end goes unheard (the window closed by what the
        // text's arrival set off) must not leave later work quiet.
        connect(&loads, &QObject::destroyed, this, [this] { m_quietStep.reset(); });
    }
    stateOf(window)->revertState = WindowState::RevertState{KeptText(paper.manuscript()), paper.settings()};
    // The first snapshot, which saves start from, takes a while for a long
    // paper too: made here, it is part of the work a request to end need not
    // wait for.
    if (!paper.hasSnapshotMirror())
        paper.refreshSnapshotMirrorNow();
    return window;
}

QList<DocumentWindow*> DocumentController::open(const QStringList& paths, QWidget* errorWindow)
{
    // Reading a big paper keeps the main thread for a while; with every
    // other paper on disk, a request to end meanwhile need not wait for it.
    const TerminationSignals::QuietWork opening(holdsNothingUnsaved());
    QList<DocumentWindow*> opened;
    for (const QString& argument : paths) {
        const QString path = paperPaths::packagePathFor(argument);
        if (DocumentWindow* window = raiseWindowFor(path)) {
            opened.append(window);
            continue;
        }
        auto document = PaperDocument::openPackage(path);
        if (!document) {
            reportOpenFailure(path, describeOpenError(document.error()), errorWindow);
            continue;
        }
        opened.append(adoptOpened(path, std::move(*document)));
    }
    return opened;
}

void DocumentController::openInBackground(const QStringList& paths, QWidget* errorWindow)
{
    if (m_readers == nullptr) {
        m_readers = std::make_unique<QThreadPool>();
        m_readers->setMaxThreadCount(1);
    }
    QPointer<QWidget> asker(errorWindow);
    for (const QString& argument : paths) {
        const QString path = paperPaths::packagePathFor(argument);
        if (DocumentWindow* window = raiseWindowFor(path)) {
            Q_EMIT opened(window);
            continue;
        }
        const bool beingRead = std::ranges::any_of(
            m_reading, [&path](const QString& reading) { return paperPaths::isSameLocation(reading, path); });
        if (beingRead)
            continue;
        m_reading.append(path);
        // The paper is made on the reading thread and moves to the main
        // thread as it is made (PaperDocument.h); the controller waits for
        // the thread before it goes, so the answer always finds it.
        m_readers->start([this, path, asker] {
            auto read = std::make_shared<std::expected<std::unique_ptr<PaperDocument>, PaperOpenError>>(
                PaperDocument::openPackage(path));
            QMetaObject::invokeMethod(
                this,
                [this, path, asker, read] {
                    m_reading.removeOne(path);
                    if (!*read) {
                        reportOpenFailure(path, describeOpenError(read->error()), asker);
                        return;
                    }
                    // Opened meanwhile by a way that does not wait.
                    if (DocumentWindow* window = raiseWindowFor(path)) {
                        Q_EMIT opened(window);
                        return;
                    }
                    DocumentWindow* window = adoptOpened(path, std::move(**read));
                    replaceUntouchedWindow(asker, window);
                    Q_EMIT opened(window);
                },
                Qt::QueuedConnection);
        });
    }
}

void DocumentController::replaceUntouchedWindow(QWidget* asker, DocumentWindow* opened)
{
    auto* untouched = qobject_cast<DocumentWindow*>(asker != nullptr ? asker->window() : nullptr);
    if (untouched == nullptr || untouched == opened || opened == nullptr || untouched->filePath()
        || stateOf(untouched) == nullptr)
        return;
    PaperDocument* paper = untouched->document();
    paper->requestEditorFlush();
    if (paper->hasUnsavedChanges() || !paper->manuscript().trimmed().isEmpty())
        return;
    if (!untouched->isMaximized() && !untouched->isFullScreen())
        opened->setGeometry(untouched->geometry());
    close(untouched);
}

void DocumentController::openWithDialog(QWidget* parent)
{
    QPointer<DocumentController> self(this);
    QPointer<QWidget> requester(parent);
    m_prompts->chooseOpenLocations(parent, openDialogFolder(), [self, requester](const QStringList& paths) {
        if (self == nullptr || paths.isEmpty())
            return;
        self->m_preferences.setString(
            lastOpenFolderKey, QFileInfo(paperPaths::packagePathFor(paths.first())).absolutePath());
        self->openInBackground(paths, requester);
    });
}

QString DocumentController::openDialogFolder() const
{
    const std::optional<QString> last = m_preferences.stringValue(lastOpenFolderKey);
    if (last && !last->isEmpty() && QFileInfo(*last).isDir())
        return *last;
    return paperPaths::defaultPapersFolder();
}

QString DocumentController::defaultSaveFolder()
{
    return paperPaths::defaultPapersFolder();
}

void DocumentController::save(DocumentWindow* window, Done done)
{
    if (window == nullptr || stateOf(window) == nullptr) {
        if (done)
            done(false);
        return;
    }
    if (!window->filePath()) {
        saveAs(window, std::move(done));
        return;
    }
    startSave(window, *window->filePath(), std::move(done), true);
}

void DocumentController::saveAs(DocumentWindow* window, Done done)
{
    if (window == nullptr || stateOf(window) == nullptr) {
        if (done)
            done(false);
        return;
    }
    const QString title = window->displayTitle();
    const QString folder = window->filePath() ? QFileInfo(*window->filePath()).path() : defaultSaveFolder();
    QPointer<DocumentController> self(this);
    QPointer<DocumentWindow> target(window);
    m_prompts->chooseSaveLocation(window, paperPaths::suggestedPackagePath(folder, title),
        [self, target, done = std::move(done)](const std::optional<QString>& path) {
            if (self == nullptr || target == nullptr || !path) {
                if (done)
                    done(false);
                return;
            }
            self->saveTo(target, *path, done);
        });
}

void DocumentController::saveTo(DocumentWindow* window, const QString& chosenPath, Done done)
{
    if (window == nullptr || stateOf(window) == nullptr) {
        if (done)
            done(false);
        return;
    }
    const QString path = QDir::cleanPath(QFileInfo(paperPaths::withPackageExtension(chosenPath)).absoluteFilePath());
    // A paper inside another would be a member of that paper, which its own
    // saves replace.
    if (const QString enclosing = paperPaths::packagePathFor(QFileInfo(path).path());
        paperPaths::isPackagePath(enclosing)) {
        m_prompts->showError(window, u"The paper couldn’t be saved as “%1”."_s.arg(displayName(path)),
            u"The place is inside the paper “%1”. Choose a folder that is not a paper.\nPlace: %2"_s.arg(
                displayName(enclosing), path));
        if (done)
            done(false);
        return;
    }
    const bool isOwnFile = window->filePath() && paperPaths::isSameLocation(*window->filePath(), path);
    if (!isOwnFile) {
        if (DocumentWindow* other = windowFor(path)) {
            m_prompts->showError(window, u"The paper couldn’t be saved as “%1”."_s.arg(displayName(path)),
                u"Another open window shows the paper at that place. Close it first, or choose another name."_s);
            if (done)
                done(false);
            other->raise();
            return;
        }
        // The user agreed to replace what is there; the old item goes to the
        // trash rather than being merged into this paper or deleted.
        QFile existing(path);
        if (QFileInfo::exists(path) && !existing.moveToTrash()) {
            m_prompts->showError(window, u"The paper couldn’t be saved as “%1”."_s.arg(displayName(path)),
                u"The item already at that place couldn’t be moved to the trash.\nThe system reported: %1.\n"
                u"Place: %2"_s.arg(existing.errorString(), path));
            if (done)
                done(false);
            return;
        }
    }
    startSave(window, path, std::move(done), true);
}

void DocumentController::startSave(DocumentWindow* window, const QString& path, Done done, bool keepsRevertState)
{
    WindowState* state = stateOf(window);
    if (state == nullptr) {
        if (done)
            done(false);
        return;
    }
    if (state->isSaving) {
        state->queuedPath = path;
        state->queuedKeepsRevertState = state->queuedKeepsRevertState || keepsRevertState;
        if (done)
            state->queuedDone.append(std::move(done));
        return;
    }
    state->autosaveTask.cancel();
    state->ceilingTask.cancel();

    // The writer's thread needs a descriptor for its event loop (without one
    // GLib aborts the program) and the writer a few for the files; a margin
    // covers what other threads may open meanwhile.
    constexpr int descriptorsForASave = 16;
    if (!descriptorHeadroom::available(descriptorsForASave)) {
        const bool tell = !state->toldOfShortage || (keepsRevertState && !state->isRetrying);
        state->toldOfShortage = true;
        retryLater(window, path, keepsRevertState);
        qCWarning(lcDocuments).noquote() << "Saving" << path << "waits: no file descriptors are free";
        if (tell)
            m_prompts->showError(
                window, u"The paper “%1” couldn’t be saved."_s.arg(window->displayTitle()), descriptorShortageText);
        Q_EMIT saveFinished(window, descriptorShortageText);
        if (done)
            done(false);
        return;
    }

    // A paper that goes into a synced folder keeps its history from its
    // first save there on, so the copies other machines get can merge.
    window->document()->setShared(FileShareInfo::read(path, *m_shareInfo).has_value());
    // On the main thread: the editors write their pending text first.
    auto snapshot = window->document()->snapshot();
    if (!snapshot) {
        const QString reason = explainSaveError(snapshot.error());
        m_prompts->showError(window, u"The paper “%1” couldn’t be saved."_s.arg(window->displayTitle()), reason);
        Q_EMIT saveFinished(window, reason);
        if (done)
            done(false);
        return;
    }

    state->isSaving = true;
    state->location.pause();
    window->setSaving(true);
    const bool isOwnFile = window->filePath() && paperPaths::isSameLocation(*window->filePath(), path);
    QPointer<DocumentSyncCoordinator> coordinator
        = isOwnFile && window->editorView() != nullptr ? window->editorView()->syncCoordinator() : nullptr;
    if (coordinator != nullptr)
        coordinator->noteOwnSaveBegan();

    std::optional<WindowState::RevertState> written;
    if (keepsRevertState)
        written = WindowState::RevertState{KeptText(window->document()->manuscript()), window->document()->settings()};

    QPointer<DocumentController> self(this);
    QPointer<DocumentWindow> target(window);
    auto finished = [self, target, coordinator, path, written = std::move(written), done = std::move(done)](
                        const SaveResult& result) {
        if (coordinator != nullptr)
            coordinator->noteOwnSaveEnded(result.has_value());
        if (self == nullptr)
            return;
        QString error;
        if (target != nullptr && result) {
            target->document()->noteSaved(*result);
            recordPaperSavedHere(
                target->document()->settings().id, path, target->filePath(), PreferencesStore::standard());
            if (!target->filePath() || !paperPaths::isSameLocation(*target->filePath(), path))
                target->setFilePath(path);
            self->m_recentPapers->note(path);
            if (WindowState* saved = self->stateOf(target); saved != nullptr && written) {
                saved->revertState = written;
                self->keepRevertStateAside(target);
            }
            self->discardRecoveredCopy(target);
            if (WindowState* saved = self->stateOf(target)) {
                saved->toldOfShortage = false;
                if (saved->retryPath && paperPaths::isSameLocation(*saved->retryPath, path)) {
                    saved->retryPath.reset();
                    saved->retryTask.cancel();
                }
            }
        } else if (!result) {
            error = explainSaveError(result.error());
            qCWarning(lcDocuments).noquote() << "Saving" << path << "failed:" << error;
            const auto* fileError = std::get_if<FileError>(&result.error());
            if (target != nullptr && fileError != nullptr && descriptorHeadroom::isShortage(fileError->reason)) {
                self->retryLater(target, path, written.has_value());
                error += u"\n\nLumivarka tries again as soon as files can be opened."_s;
            }
        }
        if (target != nullptr) {
            if (WindowState* saved = self->stateOf(target))
                saved->location.follow(target->filePath());
            self->finishSave(target, error);
        }
        if (done)
            done(result.has_value());
    };
    // The writer runs on the save thread; its outcome returns to the main
    // thread, where the paper learns what was written.
    QThreadPool::globalInstance()->start([snapshot = std::move(*snapshot), path,
                                             finished = std::move(finished)]() mutable {
        SaveResult result = savePackage(snapshot, path);
        // Before the save counts as ended, so that the file it writes into
        // the package is part of what this save wrote.
        if (result)
            showPreviewAsFolderPicture(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [finished = std::move(finished), result = std::move(result)] { finished(result); }, Qt::QueuedConnection);
    });
}

void DocumentController::showPreviewAsFolderPicture(const QString& packagePath)
{
    const auto applied = paperFolderIcon::apply(packagePath);
    if (!applied)
        qCWarning(lcDocuments).noquote() << "The folder picture of" << packagePath << "was not set:" << applied.error();
}

void DocumentController::finishSave(DocumentWindow* window, const QString& error)
{
    WindowState* state = stateOf(window);
    window->setSaving(false);
    window->refreshModifiedState();
    if (state != nullptr)
        state->isSaving = false;
    if (!error.isEmpty()) {
        m_prompts->showError(window, u"The paper “%1” couldn’t be saved."_s.arg(window->displayTitle()),
            error + u"\n\nYour changes are still in the open window."_s);
    }
    Q_EMIT saveFinished(window, error);
    if (state != nullptr) {
        for (const Done& waiting : std::exchange(state->afterCurrentSave, {}))
            waiting(error.isEmpty());
        // A waiting close may have ended the window.
        state = stateOf(window);
    }
    if (state != nullptr && state->queuedPath) {
        const QString next = *std::exchange(state->queuedPath, std::nullopt);
        const QList<Done> waiting = std::exchange(state->queuedDone, {});
        const bool keepsRevertState = std::exchange(state->queuedKeepsRevertState, false);
        startSave(
            window, next,
            [waiting](bool saved) {
                for (const Done& callback : waiting)
                    callback(saved);
            },
            keepsRevertState);
    } else if (state != nullptr && window->document()->hasUnsavedChanges() && window->filePath()) {
        // Changes that came while the save was written wait for autosave.
        scheduleAutosave(window);
    }
}

void DocumentController::retryLater(DocumentWindow* window, const QString& path, bool keepsRevertState)
{
    WindowState* state = stateOf(window);
    if (state == nullptr)
        return;
    state->retryPath = path;
    state->retryKeepsRevertState = state->retryKeepsRevertState || keepsRevertState;
    state->retryTask.schedule();
}

void DocumentController::retrySave(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || state->isClosing || !state->retryPath)
        return;
    const QString path = *std::exchange(state->retryPath, std::nullopt);
    const bool keepsRevertState = std::exchange(state->retryKeepsRevertState, false);
    window->document()->requestEditorFlush();
    state->isRetrying = true;
    startSave(window, path, {}, keepsRevertState);
    if (WindowState* after = stateOf(window))
        after->isRetrying = false;
}

void DocumentController::revert(DocumentWindow* window)
{
    if (window == nullptr || !canRevert(window))
        return;
    QPointer<DocumentController> self(this);
    QPointer<DocumentWindow> target(window);
    m_prompts->confirmRevert(window, window->displayTitle(), [self, target](bool confirmed) {
        if (confirmed && self != nullptr && target != nullptr)
            self->revertNow(target);
    });
}

bool DocumentController::canRevert(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || !state->revertState)
        return false;
    PaperDocument* document = window->document();
    document->requestEditorFlush();
    return !(state->revertState->manuscript == document->manuscript())
        || document->settings() != state->revertState->settings;
}

bool DocumentController::revertNow(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || !state->revertState)
        return false;
    if (state->isSaving) {
        // An autosave is being written: the revert follows it, so that the
        // save's outcome cannot mark the reverted paper as saved.
        QPointer<DocumentController> self(this);
        QPointer<DocumentWindow> target(window);
        state->afterCurrentSave.append([self, target](bool) {
            if (self != nullptr && target != nullptr)
                self->revertNow(target);
        });
        return true;
    }
    PaperDocument* document = window->document();
    document->requestEditorFlush();
    // Written as an edit of the open paper rather than read from disk: the
    // package may hold what autosave wrote since, and an edit merges with
    // other copies of the paper like any typing. The undo history led to the
    // state being left and goes with it.
    const WindowState::RevertState target = *state->revertState;
    if (document->settings() != target.settings)
        document->setSettings(target.settings);
    if (!(target.manuscript == document->manuscript()))
        document->setManuscript(target.manuscript.text());
    window->undoStack()->clear();
    window->refreshModifiedState();
    return true;
}

void DocumentController::close(DocumentWindow* window, Done done)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || state->isClosing) {
        if (done)
            done(false);
        return;
    }
    state->isClosing = true;
    // What a sheet over the window holds is the paper's already; the sheet
    // goes first so the question about unsaved changes is the only one up.
    window->closeSheets();
    PaperDocument* document = window->document();
    document->requestEditorFlush();
    QPointer<DocumentWindow> target(window);
    const auto afterSave = [this, target, done](bool saved) {
        if (target == nullptr)
            return;
        if (!saved) {
            if (WindowState* current = stateOf(target))
                current->isClosing = false;
            if (done)
                done(false);
            return;
        }
        finishClose(target, done);
    };

    if (window->filePath()) {
        if (document->hasUnsavedChanges())
            save(window, afterSave);
        else if (state->isSaving)
            state->afterCurrentSave.append(afterSave);
        else
            finishClose(window, done);
        return;
    }
    if (!document->hasUnsavedChanges()) {
        finishClose(window, done);
        return;
    }
    QPointer<DocumentController> self(this);
    m_prompts->askToSaveNewPaper(
        window, window->displayTitle(), [self, target, afterSave](DocumentPrompts::UnsavedChoice choice) {
            if (self == nullptr || target == nullptr)
                return;
            switch (choice) {
            case DocumentPrompts::UnsavedChoice::save:
                self->saveAs(target, afterSave);
                return;
            case DocumentPrompts::UnsavedChoice::dontSave:
                self->discardRecoveredCopy(target);
                afterSave(true);
                return;
            case DocumentPrompts::UnsavedChoice::cancel:
                afterSave(false);
                return;
            }
        });
}

void DocumentController::finishClose(DocumentWindow* window, const Done& done)
{
    std::erase_if(m_windows, [window](const auto& state) { return state->window == window; });
    window->approveClose();
    window->close();
    window->deleteLater();
    Q_EMIT windowsChanged();
    if (done)
        done(true);
}

void DocumentController::quit(Done done)
{
    if (m_isQuitting) {
        if (done)
            done(false);
        return;
    }
    m_isQuitting = true;
    m_quitDone = std::move(done);
    Q_EMIT quitStarted();
    quitNext();
}

void DocumentController::quitNext()
{
    const QList<DocumentWindow*> open = windows();
    if (open.isEmpty()) {
        m_isQuitting = false;
        Q_EMIT quitFinished(true);
        if (Done done = std::exchange(m_quitDone, nullptr))
            done(true);
        if (m_quitsApplication)
            QCoreApplication::quit();
        return;
    }
    QPointer<DocumentController> self(this);
    close(open.first(), [self](bool closed) {
        if (self == nullptr)
            return;
        if (closed) {
            // The next window on a fresh turn of the event loop: the closed
            // one is deleted in between.
            QTimer::singleShot(0, self, [self] {
                if (self != nullptr)
                    self->quitNext();
            });
            return;
        }
        self->m_isQuitting = false;
        Q_EMIT self->quitFinished(false);
        if (Done done = std::exchange(self->m_quitDone, nullptr))
            done(false);
    });
}

void DocumentController::saveAllNow()
{
    for (DocumentWindow* window : windows()) {
        WindowState* state = stateOf(window);
        if (!window->filePath() || state == nullptr || state->isSaving)
            continue;
        window->document()->requestEditorFlush();
        if (window->document()->hasUnsavedChanges())
            saveNow(window);
    }
}

bool DocumentController::saveNow(DocumentWindow* window)
{
    PaperDocument* document = window->document();
    DocumentSyncCoordinator* coordinator
        = window->editorView() != nullptr ? window->editorView()->syncCoordinator() : nullptr;
    if (coordinator != nullptr)
        coordinator->noteOwnSaveBegan();
    WindowState* state = stateOf(window);
    if (state != nullptr)
        state->location.pause();
    const auto saved = document->save(*window->filePath());
    if (state != nullptr)
        state->location.follow(window->filePath());
    if (coordinator != nullptr)
        coordinator->noteOwnSaveEnded(saved.has_value());
    if (!saved)
        qCWarning(lcDocuments).noquote() << "Saving" << *window->filePath()
                                         << "at exit failed:" << describe(saved.error());
    return saved.has_value();
}

void DocumentController::keepRevertStateAside(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || !state->revertState)
        return;
    const PaperDocument& paper = *window->document();
    state->revertState->manuscript.follow(paper.manuscript(), &paper.diskMarkdown());
}

void DocumentController::scheduleAutosave(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || !window->filePath())
        return;
    state->autosaveTask.schedule();
    if (!state->ceilingTask.isPending())
        state->ceilingTask.schedule();
}

void DocumentController::autosave(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || state->isClosing || !window->filePath())
        return;
    state->autosaveTask.cancel();
    state->ceilingTask.cancel();
    window->document()->requestEditorFlush();
    if (window->document()->hasUnsavedChanges())
        startSave(window, *window->filePath(), {}, false);
}

void DocumentController::preserveAllNow()
{
    // A save being written ends first, and the paper learns what it wrote
    // (its outcome comes back as a queued call): the save below then writes
    // only what came after its snapshot, and knows the blob on disk as its own.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    for (DocumentWindow* window : windows()) {
        WindowState* state = stateOf(window);
        if (state == nullptr)
            continue;
        PaperDocument* document = window->document();
        document->requestEditorFlush();
        if (!document->hasUnsavedChanges())
            continue;
        // A paper whose file cannot be written is kept like a new one rather
        // than lost with the process.
        if (window->filePath() && saveNow(window))
            continue;
        const QString path = state->recoveredCopy.value_or(m_recovery.freePathFor(document->documentID()));
        if (const auto kept = m_recovery.keep(*document, path); !kept) {
            qCWarning(lcDocuments).noquote()
                << "Keeping the unsaved paper" << window->displayTitle() << "at" << path << "failed:" << kept.error();
            continue;
        }
        state->recoveredCopy = path;
        qCInfo(lcDocuments).noquote() << "Kept the unsaved paper" << window->displayTitle() << "at" << path;
    }
}

void DocumentController::endWithoutQuestions()
{
    // exit(), not quit(): quit() asks every window to close, and a window
    // with a never-saved paper would ask the user.
    if (m_quitsApplication)
        QCoreApplication::exit(0); // the application's aboutToQuit preserves the papers
    else
        preserveAllNow();
}

QList<DocumentWindow*> DocumentController::reopenRecovered()
{
    QList<DocumentWindow*> opened;
    for (const QString& path : m_recovery.keptPapers()) {
        auto document = PaperDocument::openPackage(path);
        if (!document) {
            // Left where it is: a later version may read it, or the user may.
            qCWarning(lcDocuments).noquote()
                << "The kept paper" << path << "couldn’t be opened:" << describeOpenError(document.error());
            continue;
        }
        PaperDocument& paper = **document;
        // Unsaved, so that closing it asks and autosave leaves it alone.
        paper.noteContentChanged();
        paper.addNotice(recoveredNotice);
        DocumentWindow* window = addWindow(std::move(*document), std::nullopt);
        stateOf(window)->recoveredCopy = path;
        window->refreshModifiedState();
        opened.append(window);
    }
    return opened;
}

void DocumentController::discardRecoveredCopy(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || !state->recoveredCopy)
        return;
    m_recovery.discard(*std::exchange(state->recoveredCopy, std::nullopt));
    window->messageBar()->dismiss(recoveredNotice);
}

} // namespace lumivarka
