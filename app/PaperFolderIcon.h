#pragma once

// PaperFolderIcon — a paper's first page as its folder's picture in the
// file managers. Desktop file managers type a package folder as a folder, so
// they never ask the thumbnailer for it; they show a folder's own picture
// instead: GNOME-family ones the GIO attribute metadata::custom-icon, KDE's
// the Icon= line of a ".directory" file inside the folder.
//
// After each save the picture is drawn from the package's preview PDF
// (QuickLook/Preview.pdf, first page on a white sheet) into the user's data
// folder ("Lumivarka/paper-icons", one file per package location, so that a
// package moved by a file manager, whose GIO metadata moves with it, keeps a
// valid picture), and both markers are set to it. A package without a
// preview keeps whatever picture it had, and a .directory whose picture is
// not one of this user's paper pictures (chosen by the user, or brought from
// another machine by a sync client) keeps it. A file that would get the bytes it
// holds is not written again, so a save that changes no picture leaves the
// .directory file (and with it the package's top level) untouched. Readers
// of the package keep the file as an unknown member and read nothing from
// it.
//
// Blocking (reads the PDF, writes two files, runs `gio` for at most a few
// seconds); meant for the save thread, right after the package was written.
// Any thread.

#include <QByteArray>
#include <QString>

#include <expected>

namespace lumivarka {

namespace paperFolderIcon {

// The ".directory" file's name inside the package.
inline const QString desktopEntryName = QStringLiteral(".directory");

// `existing` (a .directory file's text, maybe empty) with its Desktop Entry
// group's Icon= line set to `iconPath`; other groups and lines kept.
QByteArray desktopEntryWithIcon(const QByteArray& existing, const QString& iconPath);

// Where the picture of the package at `packagePath` is kept under
// `iconsFolder`.
QString iconPathFor(const QString& iconsFolder, const QString& packagePath);

// The user's folder of paper pictures ($XDG_DATA_HOME/Lumivarka/paper-icons).
QString defaultIconsFolder();

enum class Outcome {
    applied, // picture drawn, .directory written, GIO attribute set
    appliedWithoutGio, // picture and .directory; GIO has no metadata store here
    noPreview, // the package holds no preview PDF: nothing changed
};

// Draws the picture and sets both markers. The error says what failed (a
// preview that does not draw, a file that cannot be written).
std::expected<Outcome, QString> apply(const QString& packagePath, const QString& iconsFolder = defaultIconsFolder());

} // namespace paperFolderIcon

} // namespace lumivarka
