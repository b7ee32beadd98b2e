#pragma once

// DocumentController — the app's document framework: it makes, opens,
// saves, reverts and closes papers, one window per paper, keeps the list of
// recent papers and saves changed papers on its own.
//
// Opening. open() takes paths from the command line, the file manager or the
// Open dialog (a package, a file inside one, or a "file:" URL). A paper that
// is already open is not opened twice: its window comes to the front. A
// paper that cannot be read leaves no window behind and the reason is shown
// on the window that asked. A paper whose Markdown the editor had to
// simplify says so in its window's message bar. The Open dialog starts in the
// folder last opened from, else in the documents folder, else at home.
// openInBackground() does the same without holding the main thread while a
// package is read: the reading runs on a thread of the controller's own, and
// the window is made on the main thread once it is done, so the other windows
// paint and a request to end the program is answered meanwhile. The papers
// a running program is asked to open (a second start, the Open dialog,
// recent papers) go through it.
//
// Saving. A save takes the paper's snapshot on the main thread (the editors
// write their pending text first), writes the package on a worker thread
// (PackageSave.h) and tells the paper on the main thread what was written.
// The window's sync coordinator hears of the save, so its own writes merge
// nothing. One save per paper runs at a time; a save asked for meanwhile
// runs right after it. Nothing on disk changes when a save fails, and the
// paper keeps every change; the user is told why. A save that finds the
// process's file descriptors used up (another local process can make that
// happen) does not start its writer, which would need a thread and files:
// the user is told once, and the save is tried again every `saveRetryDelay`
// until it is written.
//
// Autosave. A paper that has a file is saved once no change came for
// `autosaveDelay` (5 s), and at the latest `autosaveCeiling` (60 s) after the
// first change that is not saved yet, so steady typing is saved too. A paper
// never saved has no place to go and is not autosaved: closing it asks.
//
// Revert. The paper as it was opened, or as the user last saved it (Save,
// Save As; not autosave), is kept in memory; Revert writes it back into the
// paper as an edit, whatever autosave wrote since, and autosave then writes
// it to disk.
//
// Closing and quitting. Closing a window saves its paper when it has a file;
// a never-saved paper with changes asks Save / Don't Save / Cancel. A window
// whose save fails stays open. quit() closes the windows one after the other
// the same way and stops at the first that stays open.
//
// Ending without questions. When the program is told to end (a termination
// signal, the end of the session) nothing may wait for an answer:
// preserveAllNow() saves every paper that has a file and keeps every
// never-saved paper with changes in the recovery folder (PaperRecovery.h).
// The next start opens the kept papers again (reopenRecovered()); a kept copy
// goes once its paper is saved or closed without saving.
//
// Main thread only. The controller must outlive its windows; it closes none
// of them when it goes.

#include "app/DocumentPrompts.h"
#include "document/PaperRecovery.h"
#include "platform/TerminationSignals.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivarka {

class DocumentWindow;
class PaperDocument;
class PreferencesStore;
class RecentPapers;
class ShareInfoProvider;

class DocumentController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autosaveDelay{5000};
    static constexpr std::chrono::milliseconds autosaveCeiling{60000};
    static constexpr std::chrono::milliseconds saveRetryDelay{3000};

    using Done = std::function<void(bool succeeded)>;

    struct Options {
        // Null: window-modal dialogs (DialogPrompts).
        std::shared_ptr<DocumentPrompts> prompts;
        // Null: the standard preferences.
        PreferencesStore* preferences = nullptr;
        // Null: every file is a local, unshared one.
        std::shared_ptr<ShareInfoProvider> shareInfo;
        std::chrono::milliseconds autosaveDelay = DocumentController::autosaveDelay;
        std::chrono::milliseconds autosaveCeiling = DocumentController::autosaveCeiling;
        // Whether quit() ends the application's event loop once every window
        // has closed.
        bool quitsApplication = false;
        // Empty: PaperRecovery::standardFolder().
        QString recoveryFolder;
    };

    DocumentController();
    explicit DocumentController(Options options, QObject* parent = nullptr);
    ~DocumentController() override;

    // The open windows, oldest first.
    QList<DocumentWindow*> windows() const;
    // The window showing the package at `path`, if one does.
    DocumentWindow* windowFor(const QString& path) const;

    // A window with a new, empty paper (newPaperFactory()), shown.
    DocumentWindow* newDocument();
    // Opens each path (see the header comment) in its own window, or brings
    // its window to the front. The windows shown, in order; paths that could
    // not be opened are reported to the user and left out.
    // `errorWindow` carries the messages; null: the active window.
    QList<DocumentWindow*> open(const QStringList& paths, QWidget* errorWindow = nullptr);
    // The same without waiting for the packages to be read (see the header
    // comment): returns at once; opened() tells of each window as it is
    // shown. A paper whose reading is under way is not read a second time.
    void openInBackground(const QStringList& paths, QWidget* errorWindow = nullptr);
    // Whether a package is being read for openInBackground().
    bool isReadingPapers() const { return !m_reading.isEmpty(); }
    // Asks for packages and opens them; failures are told on `parent`.
    void openWithDialog(QWidget* parent);
    // Where the Open dialog starts (see the header comment).
    QString openDialogFolder() const;
    // Where a never-saved paper is first offered to be saved.
    static QString defaultSaveFolder();

    // Saves to the paper's file, or asks for one first when it has none.
    void save(DocumentWindow* window, Done done = {});
    // Asks for a new location, then saves there; the window follows the paper
    // to its new file.
    void saveAs(DocumentWindow* window, Done done = {});
    // Saves to `path` (Save As without the question).
    void saveTo(DocumentWindow* window, const QString& path, Done done = {});
    // Asks, then returns the paper to the state kept for Revert.
    void revert(DocumentWindow* window);
    // Returns the paper to the state kept for Revert without asking; false
    // when there is none. While a save is being written, the revert follows
    // it.
    bool revertNow(DocumentWindow* window);
    // Whether Revert would change the paper (its editors are flushed first).
    bool canRevert(DocumentWindow* window);

    // Closes the window as described in the header comment; `done` hears
    // whether it closed.
    void close(DocumentWindow* window, Done done = {});
    // Closes every window; `done` hears whether all closed.
    void quit(Done done = {});
    bool isQuitting() const { return m_isQuitting; }
    // Writes every paper that has a file and unsaved changes at once, on this
    // thread: the last resort when the application ends with windows still
    // open. Papers never saved stay unsaved.
    void saveAllNow();
    // Saves every paper with a file and changes, on this thread, and keeps
    // every other paper with changes (never saved, or its save failed) in the
    // recovery folder (see the header comment). Asks nothing.
    void preserveAllNow();
    // The program must end now: without a question, papers preserved
    // (preserveAllNow()), the event loop ended when the controller quits the
    // application.
    void endWithoutQuestions();
    // Whether every open paper is on disk, its editor flushed, and no save is
    // being written. Without `flushesEditors`, an editor with an edit to
    // write counts as holding something.
    bool holdsNothingUnsaved(bool flushesEditors = true) const;
    // Opens the papers kept in the recovery folder as papers without a file,
    // each with its changes unsaved and a notice in its message bar.
    QList<DocumentWindow*> reopenRecovered();
    const PaperRecovery& recovery() const { return m_recovery; }
    // Told as work that keeps the main thread in one piece without changing
    // a paper starts and ends (platform/LongWork.h): begun while every paper
    // is on disk, a request to end need not wait for it.
    void noteLongWork(bool started);
    RecentPapers& recentPapers() const { return *m_recentPapers; }
    DocumentPrompts& prompts() const { return *m_prompts; }

Q_SIGNALS:
    void windowsChanged();
    // openInBackground() showed a paper's window, or brought it to the front.
    void opened(DocumentWindow* window);
    // A save finished; `error` is empty when it succeeded.
    void saveFinished(DocumentWindow* window, const QString& error);
    // quit() began closing the windows; quitFinished() follows.
    void quitStarted();
    void quitFinished(bool allClosed);

private:
    struct WindowState;

    DocumentWindow* addWindow(std::unique_ptr<PaperDocument> document, std::optional<QString> filePath);
    // The window of the paper at `path` brought to the front, if one shows it.
    DocumentWindow* raiseWindowFor(const QString& path);
    // A paper read for opening, in a window of its own.
    DocumentWindow* adoptOpened(const QString& path, std::unique_ptr<PaperDocument> document);
    // A package that could not be read: logged and told on `errorWindow`.
    void reportOpenFailure(const QString& path, const QString& reason, QWidget* errorWindow);
    // `keepsRevertState`: a save the user asked for, whose content Revert
    // returns to once it is written.
    void startSave(DocumentWindow* window, const QString& path, Done done, bool keepsRevertState);
    void discardRecoveredCopy(DocumentWindow* window);
    // Writes the paper to its file on this thread; false (logged) when that failed.
    bool saveNow(DocumentWindow* window);
    // Blocking; runs on the save thread after a package was written.
    static void showPreviewAsFolderPicture(const QString& packagePath);
    void finishSave(DocumentWindow* window, const QString& error);
    // Keeps the save of `window` to `path` for retrySave(), which runs it
    // after saveRetryDelay.
    void retryLater(DocumentWindow* window, const QString& path, bool keepsRevertState);
    void retrySave(DocumentWindow* window);
    void finishClose(DocumentWindow* window, const Done& done);
    // The window a paper was opened from gives way to the opened paper's
    // when it holds a paper never saved and never written in: the opened
    // window takes its place and it closes.
    void replaceUntouchedWindow(QWidget* asker, DocumentWindow* opened);
    void quitNext();
    void scheduleAutosave(DocumentWindow* window);
    // Once the paper has moved on from what Revert returns to, that text is kept
    // in its compact form (KeptText.h), sharing the bytes of the paper's copy of
    // manuscript.md's text when that is the same text.
    void keepRevertStateAside(DocumentWindow* window);
    void autosave(DocumentWindow* window);
    WindowState* stateOf(DocumentWindow* window) const;

    std::shared_ptr<DocumentPrompts> m_prompts;
    PreferencesStore& m_preferences;
    std::shared_ptr<ShareInfoProvider> m_shareInfo;
    std::unique_ptr<RecentPapers> m_recentPapers;
    std::chrono::milliseconds m_autosaveDelay;
    std::chrono::milliseconds m_autosaveCeiling;
    bool m_quitsApplication = false;
    PaperRecovery m_recovery;
    std::vector<std::unique_ptr<WindowState>> m_windows;
    bool m_isQuitting = false;
    Done m_quitDone;
    // Held while a step of an opened paper's reading runs (adoptOpened()).
    std::optional<TerminationSignals::QuietWork> m_quietStep;
    // Held while such work runs (noteLongWork()).
    std::optional<TerminationSignals::QuietWork> m_longWork;
    // Packages being read for openInBackground(), and the thread that reads
    // them: last, so that it has finished before anything else goes.
    QStringList m_reading;
    std::unique_ptr<QThreadPool> m_readers;
};

} // namespace lumivarka
