#pragma once

// A Python project folder near a file: one holding pyproject.toml, uv.lock,
// requirements.txt or .venv. Found by walking up from the file, never into
// or above the stop folder (the user's home) and never out of a repository.
// Its files are read, never written.

#include "runtime/PythonProjectManifest.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace lumivarka {

struct PythonProject {
    QString root;
    // The manifest's name when it has one, else the folder's name.
    QString name;
    std::optional<PythonProjectManifest> manifest;
    bool hasLockFile = false;
    std::optional<QString> pythonVersionFilePin;
    // The project's own environment's python3, when executable.
    std::optional<QString> interpreter;

    bool operator==(const PythonProject&) const = default;
    bool hasOwnInterpreter() const { return interpreter.has_value(); }

    static std::optional<PythonProject> find(
        const QString& near, const std::optional<QString>& stopAt, const QProcessEnvironment& environment);
    static PythonProject make(const QString& root, const QProcessEnvironment& environment);
    static std::optional<QString> projectInterpreter(const QString& root, const QProcessEnvironment& environment);
    // The version a .python-version file pins: its first line that is not
    // blank or a comment, after any "impl@", as a dotted version number.
    static std::optional<QString> pythonVersionPin(QStringView fileText);
};

} // namespace lumivarka
