#pragma once

// What the package drawer asks of this computer: probing an interpreter a
// user picked, finding the interpreter in a picked folder, the Python
// versions the app can offer and the projects next to the paper's scripts.
// The probes take seconds, so they answer later, on the main thread, and
// not at all once `context` is gone. Tests script their own machine.

#include "model/DataSourceRef.h"
#include "runtime/PythonProject.h"
#include "runtime/RResolver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumivarka {

struct PythonVersionChoice {
    QString version; // "3.12.8"
    QString path;
    bool operator==(const PythonVersionChoice&) const = default;
};

class PackageManagerMachine {
public:
    virtual ~PackageManagerMachine() = default;

    // The interpreter's "major.minor.patch" when it runs and is at least 3.9.
    virtual void probePython(
        const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done)
        = 0;
    // A virtual environment's bin/python3 or bin/python, or the picked
    // executable itself; none when nothing there runs.
    virtual std::optional<QString> interpreterIn(const QString& picked) const = 0;
    // The Python versions installed side by side by the app, newest first.
    virtual void managedPythonVersions(QObject* context, std::function<void(QList<PythonVersionChoice>)> done) = 0;
    // The version of the Python the app runs by default.
    virtual void defaultPythonVersion(QObject* context, std::function<void(std::optional<QString>)> done) = 0;
    // The R versions installed side by side, newest first.
    virtual QList<InstalledRVersion> installedRVersions() const = 0;
    // The Python projects next to the paper's linked scripts, each once,
    // sorted by name without regard to case.
    virtual QList<PythonProject> discoverProjects(const QList<DataSourceRef>& scripts) const = 0;
};

} // namespace lumivarka
