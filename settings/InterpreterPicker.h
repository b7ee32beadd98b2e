#pragma once

// InterpreterPicker — the open panel in which the writer picks a python3 or
// Rscript executable, from the Settings window or from a status card of the
// package drawer: one file, hidden files shown, starting in the usual place
// of installed interpreters. A file that is not executable is refused with a
// warning.
//
// Main thread.

#include <QString>

#include <optional>

class QWidget;

namespace lumivarka::interpreterPicker {

inline const QString pythonMessage
    = QStringLiteral("Choose the python3 executable of an installed Python (e.g. /usr/bin/python3).");
inline const QString rscriptMessage
    = QStringLiteral("Choose the Rscript executable of an installed R (e.g. /usr/bin/Rscript).");

// The executable the writer picked; nothing when cancelled or refused.
std::optional<QString> chooseExecutable(QWidget* parent, const QString& message);

} // namespace lumivarka::interpreterPicker
