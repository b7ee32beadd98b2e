#pragma once

// One line of a language's package list in the drawer: an installed package,
// or a package the paper saves that is not installed.

#include <QString>

namespace lumivarka {

struct PackageRow {
    QString name;
    QString version; // empty for a saved package that is not installed
    bool isTopLevel = true;
    bool isInstalled = false;
    // The paper saves a requirement with this exact name.
    bool isPinned = false;
    // Installed from a folder on this computer: it cannot be saved.
    bool isEditable = false;

    bool operator==(const PackageRow&) const = default;
};

} // namespace lumivarka
