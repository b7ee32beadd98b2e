#pragma once

// The People library while the app runs: one store per process, created on
// first use by a pane or drawer that shows the library, never at launch.
//
// Setting a different library announces libraryChanged() and saves it 0.5 s
// after the last change, so a burst of edits writes the preferences once.
// Setting an equal library does nothing. A save that is still waiting when
// the application quits runs before it goes. The logo file is written only
// when the logo changed (and once after the store is made, so the file
// follows the library); a failed save is logged and retried by the next
// change, and the library in memory keeps the change meanwhile.
//
// Main thread only.

#include "people/AuthorLibrary.h"
#include "platform/DelayedTask.h"
#include "platform/PreferencesStore.h"

#include <QObject>
#include <QString>

namespace lumivarka {

class AuthorLibraryStore : public QObject {
    Q_OBJECT

public:
    // $XDG_DATA_HOME/Lumivarka/library-logo (~/.local/share when unset; the
    // temporary folder when there is no data folder at all): a file without
    // extension holding the logo's bytes as picked. Nothing is created. The
    // Lumivarka folder there is shared with the brand library.
    static QString logoFileURL();

    // The app's store: the standard preferences, the logo file above and the
    // library as last saved. Created on first call.
    static AuthorLibraryStore& shared();

    AuthorLibraryStore(AuthorLibrary library, PreferencesStore& defaults, QString logoURL, QObject* parent = nullptr);
    ~AuthorLibraryStore() override;

    const AuthorLibrary& library() const { return m_library; }
    void setLibrary(AuthorLibrary library);

    // Whether a delayed save is waiting.
    bool hasPendingSave() const { return m_pendingSave.isPending(); }
    // Runs a waiting save now; nothing when none waits. Also run when the
    // application is about to quit.
    void flushPendingSave();

Q_SIGNALS:
    void libraryChanged();

private:
    void scheduleSave();
    void save();

    PreferencesStore& m_defaults;
    QString m_logoURL;
    DelayedTask m_pendingSave;
    bool m_logoNeedsWrite = false;
    AuthorLibrary m_library;
};

} // namespace lumivarka
