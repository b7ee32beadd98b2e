#pragma once

// What the package drawer asks of this computer: probing an interpreter a
// user picked, finding the interpreter in a picked folder, the Python
// versions the app can offer, the projects next to the paper's scripts, and
// uv syncing one of them. Probes and syncs take seconds, so they answer
// later, on the main thread, and not at all once `context` is gone. Tests
// script their own machine.

#include "model/DataSourceRef.h"
#include "runtime/PythonProject.h"
#include "runtime/RResolver.h"
#include "runtime/RuntimeToolRun.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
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
    // uv, when this computer has it.
    virtual std::optional<QString> uv() const = 0;
    // Runs uv with `arguments` (it inherits the app's environment) for at
    // most `timeout`.
    virtual void runUv(const QString& uv, const QStringList& arguments, std::chrono::seconds timeout, QObject* context,
        std::function<void(RuntimeToolOutput)> done)
        = 0;
};

} // namespace lumivarka
