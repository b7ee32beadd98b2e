#pragma once

// Shows a save dialog in which papers behave as documents, not folders:
// entering a package chooses it by name (to be replaced) instead of offering
// to save inside it. The caller sets up titles, filters and the suggested
// name; this opens the dialog window-modally and answers exactly once: the
// chosen path, or none when the user cancelled. The dialog deletes itself.
//
// Main thread.

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;

namespace lumivarka {

void openPackageAwareSaveDialog(QFileDialog* dialog, std::function<void(std::optional<QString>)> answer);

} // namespace lumivarka
