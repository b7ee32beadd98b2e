#pragma once

// How the system reaches Zotero on the desktop, apart from its HTTP API:
// whether the application is installed, starting it, and handing a link or a
// file to the application registered for it. Behind an interface so that the
// settings section and the source opener run in tests without launching
// anything.
//
// On Linux the application is known by its desktop entry: a .desktop file in
// the XDG applications folders whose MimeType registers the "zotero" URL
// scheme.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

namespace lumivarka {

class ZoteroDesktop {
public:
    virtual ~ZoteroDesktop() = default;
    // The desktop entry file of the installed Zotero application, or none.
    virtual std::optional<QString> applicationEntry() const = 0;
    // Starts the application of a desktop entry; the error text when it could
    // not be started.
    virtual std::expected<void, QString> launch(const QString& entry) = 0;
    // Hands the URL to the application registered for its scheme or file
    // type; whether that could be started.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The desktop of the running session: the XDG applications folders, the
// entry's own command, and xdg-open.
class SystemZoteroDesktop final : public ZoteroDesktop {
public:
    std::optional<QString> applicationEntry() const override;
    std::expected<void, QString> launch(const QString& entry) override;
    bool openUrl(const QUrl& url) override;
};

namespace zotero {

// The keys of a desktop entry's [Desktop Entry] group, unlocalised values as
// they stand in the file; nothing when the file cannot be read or has no such
// group.
std::optional<QHash<QString, QString>> readDesktopEntry(const QString& path);

// The first application entry, in the folders' order of precedence, that
// registers the zotero scheme. An entry in an earlier folder hides every
// entry with the same id in later ones, also when it is hidden itself or
// registers nothing.
std::optional<QString> findDesktopEntry(const QStringList& applicationFolders);

// The program and its arguments from an Exec value: quoting and escapes
// resolved, field codes dropped. Nothing for a value that is empty or
// malformed (an open quote, a stray escape).
std::optional<QStringList> commandFromExec(const QString& exec);

} // namespace zotero

} // namespace lumivarka
