#pragma once

// AppInfo — the program's information texts: the version line, the copyright,
// a status note while the version is below 1, the tagline and the credits of
// the About box. They are read from what the build stamps into the program
// (AppBundleInfo::current()); tests pass their own.
//
// makeHelpMenu() builds the "Help" menu that holds "About Lumivarka" and
// "Check for Updates…". Main thread.

#include <QString>

#include <optional>

class QIcon;
class QMenu;
class QWidget;

namespace lumivarka {

// What the build says about the program; a value it does not give is absent.
struct AppBundleInfo {
    std::optional<QString> version; // e.g. "0.9"
    std::optional<QString> build; // e.g. "42"
    std::optional<QString> copyright;

    static AppBundleInfo current();
};

namespace AppInfo {

inline const QString tagline = QStringLiteral("Write, analyse and cite in one document.");

// "0.9 (42)"; a missing value reads as an en dash.
QString versionLine(const AppBundleInfo& info);
// The program's icon (its own drawing; the theme's text editor icon when
// that cannot be drawn).
QIcon applicationIcon();
// The copyright line, or the empty text.
QString copyright(const AppBundleInfo& info);
// Said while the version begins "0.".
std::optional<QString> statusNote(const AppBundleInfo& info);
// The About box's credits as rich text: the tagline, then the status note
// when there is one, centred, in the small font.
QString aboutCredits(const AppBundleInfo& info);

} // namespace AppInfo

// The "Help" menu, owned by `parent`: "About Lumivarka" shows the About box.
// "Check for Updates…" asks the program's updater (AppUpdater::shared(),
// which building the menu starts) and shows disabled, saying why, while no
// update feed is configured or a check is running.
QMenu* makeHelpMenu(QWidget* parent);

} // namespace lumivarka
