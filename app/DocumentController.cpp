#include "app/DocumentController.h"

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/NewPaperFactory.h"
#include "app/PaperPaths.h"
#include "app/RecentPapers.h"
#include "document/PackageSave.h"
#include "document/PaperDocument.h"
#include "document/ShareInfo.h"
#include "document/ShareInfoProvider.h"
#include "document/SyncFolderShareInfo.h"
#include "platform/DelayedTask.h"
#include "platform/PreferencesStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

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

} // namespace

struct DocumentController::WindowState {
    WindowState(DocumentController& controller, DocumentWindow* shown)
        : window(shown)
        , autosaveTask(controller.m_autosaveDelay, [&controller, shown] { controller.autosave(shown); })
        , ceilingTask(controller.m_autosaveCeiling, [&controller, shown] { controller.autosave(shown); })
    {
    }

    QPointer<DocumentWindow> window;
    DelayedTask autosaveTask;
    DelayedTask ceilingTask;
    bool isSaving = false;
    bool isClosing = false;
    // The save asked for while one was being written: its path and callers.
    std::optional<QString> queuedPath;
    QList<Done> queuedDone;
    // Callers that wait for the save being written, without a save of their own.
    QList<Done> afterCurrentSave;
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
    connect(window, &DocumentWindow::paperChanged, this, [this, window] { scheduleAutosave(window); });
    window->show();
    window->activateWindow();
    Q_EMIT windowsChanged();
    return window;
}

DocumentWindow* DocumentController::newDocument()
{
    return addWindow(newPaperFactory(), std::nullopt);
}

QList<DocumentWindow*> DocumentController::open(const QStringList& paths)
{
    QList<DocumentWindow*> opened;
    for (const QString& argument : paths) {
        const QString path = paperPaths::packagePathFor(argument);
        if (DocumentWindow* window = windowFor(path)) {
            window->show();
            window->raise();
            window->activateWindow();
            opened.append(window);
            continue;
        }
        auto document = PaperDocument::openPackage(path);
        if (!document) {
            const QString reason = describeOpenError(document.error());
            qCWarning(lcDocuments).noquote() << "Opening" << path << "failed:" << reason;
            m_prompts->showError(
                QApplication::activeWindow(), u"The paper “%1” couldn’t be opened."_s.arg(displayName(path)), reason);
            continue;
        }
        m_recentPapers->note(path);
        opened.append(addWindow(std::move(*document), path));
    }
    return opened;
}

void DocumentController::openWithDialog(QWidget* parent)
{
    QPointer<DocumentController> self(this);
    m_prompts->chooseOpenLocations(parent, [self](const QStringList& paths) {
        if (self != nullptr && !paths.isEmpty())
            self->open(paths);
    });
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
    startSave(window, *window->filePath(), std::move(done));
}

void DocumentController::saveAs(DocumentWindow* window, Done done)
{
    if (window == nullptr || stateOf(window) == nullptr) {
        if (done)
            done(false);
        return;
    }
    const QString title = EditorView::documentTitle(window->document()->settings());
    const QString folder = window->filePath() ? QFileInfo(*window->filePath()).path()
                                              : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
        if (QFileInfo::exists(path) && !QFile::moveToTrash(path)) {
            m_prompts->showError(window, u"The paper couldn’t be saved as “%1”."_s.arg(displayName(path)),
                u"The item already at that place couldn’t be moved to the trash."_s);
            if (done)
                done(false);
            return;
        }
    }
    startSave(window, path, std::move(done));
}

void DocumentController::startSave(DocumentWindow* window, const QString& path, Done done)
{
    WindowState* state = stateOf(window);
    if (state == nullptr) {
        if (done)
            done(false);
        return;
    }
    if (state->isSaving) {
        state->queuedPath = path;
        if (done)
            state->queuedDone.append(std::move(done));
        return;
    }
    state->autosaveTask.cancel();
    state->ceilingTask.cancel();

    // A paper that goes into a synced folder keeps its history from its
    // first save there on, so the copies other machines get can merge.
    window->document()->setShared(FileShareInfo::read(path, *m_shareInfo).has_value());
    // On the main thread: the editors write their pending text first.
    auto snapshot = window->document()->snapshot();
    if (!snapshot) {
        const QString reason = snapshot.error().description();
        m_prompts->showError(window,
            u"The paper “%1” couldn’t be saved."_s.arg(EditorView::documentTitle(window->document()->settings())),
            reason);
        Q_EMIT saveFinished(window, reason);
        if (done)
            done(false);
        return;
    }

    state->isSaving = true;
    window->setSaving(true);
    const bool isOwnFile = window->filePath() && paperPaths::isSameLocation(*window->filePath(), path);
    QPointer<DocumentSyncCoordinator> coordinator
        = isOwnFile && window->editorView() != nullptr ? window->editorView()->syncCoordinator() : nullptr;
    if (coordinator != nullptr)
        coordinator->noteOwnSaveBegan();

    QPointer<DocumentController> self(this);
    QPointer<DocumentWindow> target(window);
    auto finished = [self, target, coordinator, path, done = std::move(done)](const SaveResult& result) {
        if (coordinator != nullptr)
            coordinator->noteOwnSaveEnded(result.has_value());
        if (self == nullptr)
            return;
        QString error;
        if (target != nullptr && result) {
            target->document()->noteSaved(*result);
            if (!target->filePath() || !paperPaths::isSameLocation(*target->filePath(), path))
                target->setFilePath(path);
            self->m_recentPapers->note(path);
        } else if (!result) {
            error = describe(result.error());
            qCWarning(lcDocuments).noquote() << "Saving" << path << "failed:" << error;
        }
        if (target != nullptr)
            self->finishSave(target, error);
        if (done)
            done(result.has_value());
    };
    // The writer runs on the save thread; its outcome returns to the main
    // thread, where the paper learns what was written.
    QThreadPool::globalInstance()->start([snapshot = std::move(*snapshot), path,
                                             finished = std::move(finished)]() mutable {
        SaveResult result = savePackage(snapshot, path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [finished = std::move(finished), result = std::move(result)] { finished(result); }, Qt::QueuedConnection);
    });
}

void DocumentController::finishSave(DocumentWindow* window, const QString& error)
{
    WindowState* state = stateOf(window);
    window->setSaving(false);
    window->refreshModifiedState();
    if (state != nullptr)
        state->isSaving = false;
    if (!error.isEmpty()) {
        m_prompts->showError(window,
            u"The paper “%1” couldn’t be saved."_s.arg(EditorView::documentTitle(window->document()->settings())),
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
        startSave(window, next, [waiting](bool saved) {
            for (const Done& callback : waiting)
                callback(saved);
        });
    } else if (state != nullptr && window->document()->hasUnsavedChanges() && window->filePath()) {
        // Changes that came while the save was written wait for autosave.
        scheduleAutosave(window);
    }
}

void DocumentController::revert(DocumentWindow* window)
{
    if (window == nullptr || !window->filePath())
        return;
    QPointer<DocumentController> self(this);
    QPointer<DocumentWindow> target(window);
    m_prompts->confirmRevert(
        window, EditorView::documentTitle(window->document()->settings()), [self, target](bool confirmed) {
            if (confirmed && self != nullptr && target != nullptr)
                self->revertNow(target);
        });
}

bool DocumentController::revertNow(DocumentWindow* window)
{
    WindowState* state = stateOf(window);
    if (state == nullptr || !window->filePath() || state->isSaving)
        return false;
    const QString path = *window->filePath();
    auto document = PaperDocument::openPackage(path);
    if (!document) {
        m_prompts->showError(window, u"The paper “%1” couldn’t be reverted."_s.arg(displayName(path)),
            describeOpenError(document.error()));
        return false;
    }
    state->autosaveTask.cancel();
    state->ceilingTask.cancel();
    window->replaceDocument(std::move(*document));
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
    m_prompts->askToSaveNewPaper(window, EditorView::documentTitle(document->settings()),
        [self, target, afterSave](DocumentPrompts::UnsavedChoice choice) {
            if (self == nullptr || target == nullptr)
                return;
            switch (choice) {
            case DocumentPrompts::UnsavedChoice::save:
                self->saveAs(target, afterSave);
                return;
            case DocumentPrompts::UnsavedChoice::dontSave:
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
        PaperDocument* document = window->document();
        document->requestEditorFlush();
        if (!document->hasUnsavedChanges())
            continue;
        DocumentSyncCoordinator* coordinator
            = window->editorView() != nullptr ? window->editorView()->syncCoordinator() : nullptr;
        if (coordinator != nullptr)
            coordinator->noteOwnSaveBegan();
        const auto saved = document->save(*window->filePath());
        if (coordinator != nullptr)
            coordinator->noteOwnSaveEnded(saved.has_value());
        if (!saved)
            qCWarning(lcDocuments).noquote()
                << "Saving" << *window->filePath() << "at exit failed:" << describe(saved.error());
    }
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
        save(window);
}

} // namespace lumivarka
