#pragma once

// WindowSharing — the window's "Share" button at work.
//
// On this platform a paper is shared by keeping it in a folder that a file
// sync client keeps in step with other machines (SyncFolderShareInfo.h). A
// press of "Share" first saves the paper, so that what is passed on is
// current, then offers a menu under the button: move the paper into a synced
// folder (the window follows it, the old copy goes to the trash), send a copy
// to a folder, or show the paper in the file manager. The button's help text
// follows the window's sharing state. When sharing cannot start, a small
// notice under the button explains why ("Collaboration unavailable"); it
// stays until dismissed, and the next failure shows it again.
//
// Owned by its window. Main thread.

#include <QFrame>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka {

class CollaborationSession;
class DocumentController;
class DocumentWindow;
class WindowToolbar;

class WindowSharing final : public QObject {
    Q_OBJECT
public:
    WindowSharing(DocumentWindow& window, DocumentController& controller, WindowToolbar& toolbar);
    ~WindowSharing() override;

    // The share button's help text for a sharing state.
    static QString helpText(bool isShared, bool canEdit);
    // The notice after the paper was moved to `folder` and is still not
    // shared there; nothing when it is.
    static std::optional<QString> noticeAfterMove(bool sharedThere);

    // Follows the window's current sharing state (a new editor view brings a
    // new session).
    void follow(CollaborationSession* collaboration);

    // Saves the paper, then shows the share menu.
    void beginSharing();

    // The share menu while it is shown, else null.
    QMenu* menu() const { return m_menu; }
    // The notice text while the notice is shown.
    const std::optional<QString>& notice() const { return m_notice; }
    void dismissNotice();

    // Copies the package at `from` to `to`, which must not exist; on failure,
    // what went wrong, and nothing is left at `to`.
    static std::expected<void, QString> copyPackage(const QString& from, const QString& to);

Q_SIGNALS:
    void noticeChanged();

private:
    void showMenu();
    void moveToSyncedFolder();
    void sendCopy();
    void showInFileManager();
    void setNotice(const QString& text);
    void refreshHelpText();

    DocumentWindow& m_window;
    DocumentController& m_controller;
    WindowToolbar& m_toolbar;
    QPointer<CollaborationSession> m_collaboration;
    QPointer<QMenu> m_menu;
    QPointer<QFrame> m_noticeView;
    std::optional<QString> m_notice;
};

} // namespace lumivarka
