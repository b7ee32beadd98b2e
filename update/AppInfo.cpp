#include "update/AppInfo.h"

#include "update/AppUpdater.h"
#include "update/UpdatePrompts.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace lumivarka {

AppBundleInfo AppBundleInfo::current()
{
    AppBundleInfo info;
#ifdef LUMIVARKA_VERSION
    info.version = QStringLiteral(LUMIVARKA_VERSION);
#endif
#ifdef LUMIVARKA_BUILD_NUMBER
    info.build = QStringLiteral(LUMIVARKA_BUILD_NUMBER);
#endif
    return info;
}

namespace AppInfo {

QIcon applicationIcon()
{
    QIcon icon(u":/lumivarka/lumivarka.svg"_s);
    // Drawing a pixmap is the test because a QIcon made from a path is not null even when nothing
    // can be loaded from it.
    if (!icon.pixmap(64, 64).isNull())
        return icon;
    return QIcon::fromTheme(u"accessories-text-editor"_s);
}

QString versionLine(const AppBundleInfo& info)
{
    const QString version = info.version.value_or(u"\u2013"_s);
    // A build that nobody named is not shown as a dash.
    if (!info.build || info.build->isEmpty())
        return version;
    // With build "42" and no version this gives "– (42)".
    return u"%1 (%2)"_s.arg(version, *info.build);
}

QString copyright(const AppBundleInfo& info)
{
    return info.copyright.value_or(QString());
}

std::optional<QString> statusNote(const AppBundleInfo& info)
{
    // The dot matters: "0.9" gets the note, while "1.0", "10.2" and an absent version do not.
    if (!info.version || !info.version->startsWith(u"0."_s))
        return std::nullopt;
    return u"Lumivarka is still taking shape: its look and behaviour may change between versions."_s;
}

QString aboutCredits(const AppBundleInfo& info)
{
    const QPalette palette = QApplication::palette();
    const auto line = [](const QString& text, const QColor& colour) {
        return u"<p style=\"margin-bottom:4px; color:%1\">%2</p>"_s.arg(colour.name(), text.toHtmlEscaped());
    };
    QString credits
        = u"<div align=\"center\" style=\"font-size:small\">"_s + line(tagline, palette.color(QPalette::WindowText));
    if (const std::optional<QString> note = statusNote(info))
        credits += line(*note, palette.color(QPalette::PlaceholderText));
    return credits + u"</div>"_s;
}

} // namespace AppInfo

QMenu* makeHelpMenu(QWidget* parent)
{
    auto* menu = new QMenu(u"&Help"_s, parent);
    QAction* about = menu->addAction(u"About Lumivarka"_s);
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, menu, [parent] {
        const AppBundleInfo info = AppBundleInfo::current();
        QString text = u"<h3 align=\"center\">Lumivarka</h3><p align=\"center\">Version %1</p>"_s.arg(
            AppInfo::versionLine(info).toHtmlEscaped());
        if (const QString copyright = AppInfo::copyright(info); !copyright.isEmpty())
            text += u"<p align=\"center\">%1</p>"_s.arg(copyright.toHtmlEscaped());
        QMessageBox::about(parent, u"About Lumivarka"_s, text + AppInfo::aboutCredits(info));
    });
    QAction* updates = menu->addAction(u"Check for Updates…"_s);
    updates->setMenuRole(QAction::ApplicationSpecificRole);
    AppUpdater& updater = AppUpdater::shared();
    // Called for its side effect: constructing the prompts connects them to the updater's signals,
    // and without that a check would end with nothing shown.
    UpdatePrompts::shared();
    const auto refresh = [updates, &updater] {
        updates->setEnabled(updater.canCheckForUpdates());
        updates->setToolTip(updater.unavailableReason());
        updates->setStatusTip(updater.unavailableReason());
    };
    refresh();
    QObject::connect(&updater, &AppUpdater::canCheckForUpdatesChanged, updates, refresh);
    // The feed's settings may have changed since the menu was built.
    QObject::connect(menu, &QMenu::aboutToShow, updates, refresh);
    QObject::connect(updates, &QAction::triggered, &updater, &AppUpdater::checkForUpdates);
    // QMenu hides its actions' tooltips by default, which would hide the reason set in refresh.
    menu->setToolTipsVisible(true);
    return menu;
}

} // namespace lumivarka
