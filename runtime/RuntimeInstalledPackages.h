#pragma once

// Reading what a language's package tool says is installed, and the one order
// every list of installed packages is shown in.

#include "model/InstalledPackage.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringView>

namespace lumivarka {

// The rows of a JSON package listing (objects with "name", "version" and an
// optional "editable_project_location"), top-level when named in
// `topLevelNames`, in listing order. One malformed row empties the whole
// list: a half-read listing would show packages as missing.
QList<InstalledPackage> installedPackagesFromPipList(const QByteArray& json, const QSet<QString>& topLevelNames);

// The names of a depth-0 package tree: lines of exactly a name, one blank
// and "v" with a version. Indented lines and lines with a marker after the
// version are not top-level rows.
QSet<QString> topLevelPackageNames(QStringView tree);

// Top-level packages first, then by lower-cased name; equal names keep their
// order.
void sortInstalledPackages(QList<InstalledPackage>& packages);

} // namespace lumivarka
