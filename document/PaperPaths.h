#pragma once

// Where a paper lives: the package folder "Title.lumivarka". What the user
// hands the app (a command-line argument, a file manager's URL, a dialog's
// choice) may name the package, a file inside it, or a URL; these helpers
// turn it into the package's path.
//
// Pure functions over paths; they read the file system only to resolve
// links. Any thread.

#include <QString>

#include <optional>

namespace lumivarka::paperPaths {

inline const QString packageExtension = QStringLiteral("lumivarka");

// `path` ending in ".lumivarka" (any case), appending it when missing.
QString withPackageExtension(const QString& path);

// The package that `argument` names: a "file:" URL is taken as its local
// path; a relative path is taken from the current folder; a file or folder
// inside a ".lumivarka" folder stands for that folder. Otherwise the clean
// absolute path itself.
QString packagePathFor(const QString& argument);

// The same package: equal canonical paths (links resolved), or equal clean
// absolute paths when one of them does not exist.
bool isSameLocation(const QString& first, const QString& second);

// "Title.lumivarka" in `folder`, with characters a file name cannot hold
// replaced.
QString suggestedPackagePath(const QString& folder, const QString& title);

// Whether `path` names a package by its extension (any case).
bool isPackagePath(const QString& path);

// Where papers go when nothing else says: the user's documents folder when it
// exists (a fresh account may have none), else the home folder.
QString defaultPapersFolder();

// What a window and its questions call a paper: the title page's title
// (trimmed), else the package's name without its extension, else "Untitled".
QString displayTitle(const QString& titlePageTitle, const std::optional<QString>& packagePath);

} // namespace lumivarka::paperPaths
