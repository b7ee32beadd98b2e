/*
 * Asks a desktop service over D-Bus to show a file, and runs a callback when that fails. The
 * overloads without a bus pass on the session bus. Each request is sent asynchronously, and a
 * watcher waits for its reply. Without a connected bus the fallback runs inside the call, before
 * it returns.
 */
#include "platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka::desktop {

namespace {

// A file manager started for the call may take a while to answer.
constexpr int showItemsTimeoutMs = 10'000;

} // namespace

void openFolder(const QString& folder)
{
    // The folder is passed as one argument with no shell in between, so spaces and quotes in it
    // need no escaping.
    QProcess::startDetached(u"xdg-open"_s, {folder});
}

void revealInFileManager(const QString& path, std::function<void(const QString& folder)> fallback)
{
    revealInFileManager(path, QDBusConnection::sessionBus(), std::move(fallback));
}

void revealInFileManager(
    const QString& path, const QDBusConnection& bus, std::function<void(const QString& folder)> fallback)
{
    const QFileInfo info(path);
    // The folder that holds the file: "/docs/essay.md" gives "/docs". The handler below keeps its
    // own copy, as it runs after this function has returned.
    const QString folder = info.absolutePath();
    if (!bus.isConnected()) {
        if (fallback)
            fallback(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
        u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call.setArguments(
        {QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}, QString()});
    // The watcher has no parent, so the deleteLater() in its handler is what frees it. The timeout
    // makes sure that the handler runs even when no answer comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [folder, fallback = std::move(fallback)](QDBusPendingCallWatcher* self) {
            self->deleteLater();
            // An absent service, an error reply and a timeout all count as errors here. An empty
            // fallback is allowed and means that nothing more happens.
            if (self->isError() && fallback)
                fallback(folder);
        });
}

void previewFile(const QString& path, std::function<void()> fallback)
{
    previewFile(path, QDBusConnection::sessionBus(), std::move(fallback));
}

void previewFile(const QString& path, const QDBusConnection& bus, std::function<void()> fallback)
{
    if (!bus.isConnected()) {
        if (fallback)
            fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.gnome.NautilusPreviewer"_s,
        u"/org/gnome/NautilusPreviewer"_s, u"org.gnome.NautilusPreviewer"_s, u"ShowFile"_s);
    // No parent window to attach to (0), and a second request for the shown
    // file keeps it shown.
    call.setArguments({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded), 0, false});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [fallback = std::move(fallback)](QDBusPendingCallWatcher* self) {
            self->deleteLater();
            // A successful reply needs no action, since the previewer is then in charge of the
            // window.
            if (self->isError() && fallback)
                fallback();
        });
}

} // namespace lumivarka::desktop
