#pragma once

// One row of a language environment's list of installed packages, as the
// runtime manager reports it.

#include <QString>

#include <optional>

namespace lumivarka {

struct InstalledPackage {
    QString name;
    QString version;
    // The package was asked for rather than pulled in as a dependency.
    bool isTopLevel = false;
    // The source folder of a package installed in editable mode.
    std::optional<QString> editableLocation;

    bool operator==(const InstalledPackage&) const = default;
};

} // namespace lumivarka
