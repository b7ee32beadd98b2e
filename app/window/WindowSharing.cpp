/*
 * Runs the toolbar's share button: the paper is saved first, then a menu offers to move it, copy
 * it or show it in the file manager. Moving and copying continue in callbacks of the save prompt
 * and of the save itself, which hold a QPointer to this object and stop if it has gone. Their
 * outcomes reach the user as a notice, a popup under the share button whose text is kept in
 * m_notice for as long as the popup lives. The button's help text follows the collaboration
 * session passed to follow().
 */
#include "app/window/WindowSharing.h"

#include "app/DocumentController.h"
#include "app/DocumentPrompts.h"
#include "app/DocumentWindow.h"
#include "app/window/WindowToolbar.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "document/PaperPaths.h"
#include "platform/FileManagerReveal.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

WindowSharing::WindowSharing(DocumentWindow& window, DocumentController& controller, WindowToolbar& toolbar)
    : QObject(&window)
    , m_window(window)
    , m_controller(controller)
    , m_toolbar(toolbar)
{
    connect(&toolbar, &WindowToolbar::shareRequested, this, &WindowSharing::beginSharing);
    refreshHelpText();
}

// The menu and the notice are children of the window, not of this object, so they are deleted
// here. The disconnect comes first: deleting the notice would otherwise run its destroyed handler
// and emit noticeChanged() from an object that is being torn down.
WindowSharing::~WindowSharing()
{
    if (m_noticeView != nullptr)
        disconnect(m_noticeView, nullptr, this, nullptr);
    delete m_menu.data();
    delete m_noticeView.data();
}

// The edit permission matters only for a shared paper; an unshared one gets the same text either
// way.
QString WindowSharing::helpText(bool isShared, bool canEdit)
{
    if (isShared)
        return canEdit ? u"Shared — manage people"_s : u"Shared with you (view only)"_s;
    return u"Send a copy — to edit together live, move the document into a synced folder"_s;
}

std::optional<QString> WindowSharing::noticeAfterMove(bool sharedThere)
{
    if (sharedThere)
        return std::nullopt;
    return u"This folder isn’t kept by a file sync client, so live collaboration isn’t available. Everything else "
           u"works fully — move the document into a synced folder to share it."_s;
}

// Drops the connections to the previous session before taking the new one, so that the old session
// can no longer refresh the text. Null is accepted and means that no session is followed.
void WindowSharing::follow(CollaborationSession* collaboration)
{
    if (m_collaboration != nullptr)
        disconnect(m_collaboration, nullptr, this, nullptr);
    m_collaboration = collaboration;
    if (collaboration != nullptr) {
        connect(collaboration, &CollaborationSession::isSharedChanged, this, &WindowSharing::refreshHelpText);
        connect(collaboration, &CollaborationSession::canEditChanged, this, &WindowSharing::refreshHelpText);
    }
    refreshHelpText();
}

void WindowSharing::refreshHelpText()
{
    const bool shared = m_collaboration != nullptr && m_collaboration->isShared();
    // Without a session the paper counts as unshared and editable, which gives the "Send a copy"
    // text.
    const bool canEdit = m_collaboration == nullptr || m_collaboration->canEdit();
    m_toolbar.setShareHelpText(helpText(shared, canEdit));
}

void WindowSharing::beginSharing()
{
    if (!m_window.filePath()) {
        setNotice(u"Save the document first."_s);
        return;
    }
    // What is passed on must be what the window shows: the editors' pending
    // text is written and the paper saved before the menu offers anything.
    m_controller.save(&m_window, [guard = QPointer(this)](bool saved) {
        if (guard != nullptr && saved)
            guard->showMenu();
    });
}

void WindowSharing::showMenu()
{
    delete m_menu.data();
    m_menu = new QMenu(&m_window);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* about
        = m_menu->addAction(u"To edit together, keep the document in a folder that a file sync client keeps."_s);
    // Disabled because this entry is only a caption for the actions below it.
    about->setEnabled(false);
    m_menu->addSeparator();
    connect(m_menu->addAction(u"Move to a Synced Folder…"_s), &QAction::triggered, this,
        &WindowSharing::moveToSyncedFolder);
    connect(m_menu->addAction(u"Send a Copy…"_s), &QAction::triggered, this, &WindowSharing::sendCopy);
    connect(m_menu->addAction(u"Show in File Manager"_s), &QAction::triggered, this, &WindowSharing::showInFileManager);
    QWidget* button = m_toolbar.widgetForAction(m_toolbar.shareAction());
    // If the toolbar has no widget for the share action, the menu opens at the window's top left
    // corner.
    const QPoint below
        = button != nullptr ? button->mapToGlobal(QPoint(0, button->height())) : m_window.mapToGlobal(QPoint(0, 0));
    m_menu->popup(below);
}

void WindowSharing::moveToSyncedFolder()
{
    // The old path is taken before the prompt, because after saveTo() the window is asked for its
    // path again and the two are compared to tell whether the paper really moved.
    const std::optional<QString> from = m_window.filePath();
    if (!from)
        return;
    m_controller.prompts().chooseSaveLocation(
        &m_window, *from, [guard = QPointer(this), from](std::optional<QString> chosen) {
            if (guard == nullptr || !chosen)
                return;
            guard->m_controller.saveTo(&guard->m_window, *chosen, [guard, from](bool saved) {
                if (guard == nullptr || !saved)
                    return;
                const std::optional<QString> now = guard->m_window.filePath();
                // Choosing the folder the paper is already in gives the same location, and then
                // nothing may be trashed: it would be the paper itself. The trash step also waits
                // for a successful save, so a failed one leaves the old package untouched.
                if (now && !paperPaths::isSameLocation(*now, *from)) {
                    // The old copy goes where the user can take it back from.
                    QFile old(*from);
                    if (QFileInfo::exists(*from) && !old.moveToTrash()) {
                        // This message takes the place of the one about synced folders, since a
                        // second notice would replace the first.
                        guard->setNotice(
                            u"The document is now in its new folder, but its old copy couldn’t be "
                            u"moved to the trash (%1). It is still at %2."_s.arg(old.errorString(), *from));
                        return;
                    }
                }
                if (const std::optional<QString> notice = noticeAfterMove(guard->m_window.document()->isShared()))
                    guard->setNotice(*notice);
            });
        });
}

void WindowSharing::sendCopy()
{
    const std::optional<QString> from = m_window.filePath();
    if (!from)
        return;
    const QString suggested = QDir(DocumentController::defaultSaveFolder()).filePath(nameOf(*from));
    m_controller.prompts().chooseSaveLocation(
        &m_window, suggested, [guard = QPointer(this), from](std::optional<QString> chosen) {
            if (guard == nullptr || !chosen)
                return;
            // The extension is added and the path made absolute and clean before the checks, so
            // that they test the very path the copy will be written to.
            const QString to = QDir::cleanPath(QFileInfo(paperPaths::withPackageExtension(*chosen)).absoluteFilePath());
            // Tested before the general check for an existing item, which would also match here
            // but give a less helpful message.
            if (paperPaths::isSameLocation(to, *from))
                return guard->setNotice(u"That is where the document already is. Choose another folder."_s);
            if (QFileInfo::exists(to))
                return guard->setNotice(
                    u"There is already an item named “%1” in that folder. Choose another name."_s.arg(nameOf(to)));
            if (const auto copied = copyPackage(*from, to); !copied)
                guard->setNotice(copied.error());
        });
}

void WindowSharing::showInFileManager()
{
    if (const std::optional<QString> path = m_window.filePath())
        desktop::revealInFileManager(*path);
}

// Copies the package folder member by member and returns the reason in words if a step fails. A
// failure after the copying has begun removes the whole target, so no half-made package is left
// behind.
std::expected<void, QString> WindowSharing::copyPackage(const QString& from, const QString& to)
{
    const auto fail = [&](const QString& why) -> std::expected<void, QString> {
        QDir(to).removeRecursively();
        return std::unexpected(u"The copy couldn’t be made: %1"_s.arg(why));
    };
    if (!QFileInfo(from).isDir())
        return std::unexpected(u"The copy couldn’t be made: the document is no longer at %1."_s.arg(from));
    // Returns directly and not through fail(), which would delete the item that already stands at
    // the target.
    if (QFileInfo::exists(to))
        return std::unexpected(u"The copy couldn’t be made: “%1” already exists."_s.arg(nameOf(to)));
    if (!QDir().mkpath(to))
        return fail(u"the folder “%1” couldn’t be created."_s.arg(to));
    const QDir source(from);
    // Hidden and system entries are asked for explicitly, since the iterator would otherwise pass
    // over them and the copy would be incomplete.
    QDirIterator members(
        from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (members.hasNext()) {
        const QFileInfo member(members.next());
        // The path inside the package is kept: with from /a/P and to /b/Q, the member
        // /a/P/img/x.png goes to /b/Q/img/x.png.
        const QString target = QDir(to).filePath(source.relativeFilePath(member.filePath()));
        // Comes before the folder test because isDir() is also true for a link to a folder, which
        // would then be made as an empty folder in the copy.
        if (member.isSymLink())
            continue; // a package holds no links; one would point outside it
        if (member.isDir()) {
            // Empty folders are kept this way too, and QFile::copy() does not create the folders
            // its target needs.
            if (!QDir().mkpath(target))
                return fail(u"the folder “%1” couldn’t be created."_s.arg(target));
            continue;
        }
        QFile file(member.filePath());
        if (!file.copy(target))
            return fail(
                u"“%1” couldn’t be copied (%2)."_s.arg(source.relativeFilePath(member.filePath()), file.errorString()));
    }
    return {};
}

void WindowSharing::setNotice(const QString& text)
{
    // The old view must go before m_notice is set: deleting it runs its destroyed handler at once,
    // which clears m_notice and would wipe the new text.
    delete m_noticeView.data();
    m_notice = text;
    auto* view = new QFrame(&m_window, Qt::Popup);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setFrameShape(QFrame::StyledPanel);
    view->setFixedWidth(260);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    auto* title = new QLabel(u"Collaboration unavailable"_s, view);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setForegroundRole(QPalette::PlaceholderText);
    auto* body = new QLabel(text, view);
    QFont bodyFont = body->font();
    bodyFont.setPointSizeF(12);
    body->setFont(bodyFont);
    body->setWordWrap(true);
    body->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title);
    column->addWidget(body);
    // The popup deletes itself on closing, so this one handler covers each way it can end, a click
    // outside it included. The check of m_notice keeps the signal from being emitted when there is
    // no notice left to clear.
    connect(view, &QObject::destroyed, this, [guard = QPointer(this)] {
        if (guard != nullptr && guard->m_notice) {
            guard->m_notice.reset();
            Q_EMIT guard->noticeChanged();
        }
    });
    m_noticeView = view;
    QWidget* button = m_toolbar.widgetForAction(m_toolbar.shareAction());
    view->adjustSize();
    view->move(button != nullptr ? button->mapToGlobal(QPoint(0, button->height())) : m_window.mapToGlobal(QPoint()));
    view->show();
    Q_EMIT noticeChanged();
}

void WindowSharing::dismissNotice()
{
    // Closing is enough here, because the view's destroyed handler clears the text and emits the
    // signal. The other branch clears a text that no longer has a view.
    if (m_noticeView != nullptr)
        m_noticeView->close();
    else if (m_notice) {
        m_notice.reset();
        Q_EMIT noticeChanged();
    }
}

} // namespace lumivarka
