#pragma once

// Prepares one launch of a paper's Python worker: the interpreter (an
// external one chosen for the paper on this computer, the paper's pinned
// version, or the default one), a per-paper virtual environment made with uv
// and kept while its interpreter fingerprint matches, the paper's locked
// packages restored into a new environment, and the worker's variables.
// Without uv the worker runs on the default interpreter with the packages it
// has. Blocking: run it off the main thread. Two preparations of one paper
// wait for each other.

#include "compute/ComputeError.h"
#include "model/ComputeEnvironment.h"
#include "model/InstalledPackage.h"
#include "runtime/RuntimeResolution.h"
#include "runtime/RuntimeWorkerLaunch.h"

#include <QList>

#include <expected>

namespace lumivarka {

struct PythonProject;

// A Python that uv installed into the app's python-versions folder.
struct InstalledPythonVersion {
    QString version; // as uv reports it, "3.12.7"
    QString path;
    bool operator==(const InstalledPythonVersion&) const = default;
};

class UvWorkerPreparation {
public:
    explicit UvWorkerPreparation(RuntimeResolution resolution)
        : m_resolution(std::move(resolution))
    {
    }

    std::expected<RuntimeWorkerLaunch, ComputeError> prepare(
        const QString& documentID, const ComputeEnvironment& environment) const;

    QString environmentFolder(const QString& documentID) const;
    // The interpreter uv installed for a pinned version, installing it first
    // when it is not there yet.
    std::expected<QString, ComputeError> pinnedInterpreter(const QString& version, const QString& uv) const;
    // Writes the lock file into the environment and has uv sync to it; the
    // reason when that failed.
    std::optional<QString> restoreLockedPackages(
        const ComputeEnvironment& environment, const QString& python, const QString& uv) const;
    // The Pythons uv installed for pinned versions, newest first; empty
    // without uv or when uv cannot list them.
    QList<InstalledPythonVersion> installedPythonVersions() const;
    // uv's JSON list of Pythons: the rows inside `root`, the first of each
    // version, newest first.
    static QList<InstalledPythonVersion> parseInstalledVersions(const QByteArray& json, const QString& root);
    // The packages of the paper's environment, or of the external Python
    // chosen for it here, top-level ones first; empty while there is no
    // environment or no uv.
    QList<InstalledPackage> installedPackages(const QString& documentID) const;
    // Installs what the project's pyproject.toml declares into the paper's
    // environment, preparing that first.
    std::expected<void, ComputeError> installProjectDependencies(
        const PythonProject& project, const QString& documentID, const ComputeEnvironment& environment) const;

private:
    std::expected<RuntimeWorkerLaunch, ComputeError> prepareExternal(const QString& interpreter,
        const QString& documentID, const std::optional<QString>& uv, const QString& worker) const;
    void addFolders(QProcessEnvironment& variables, const QString& documentID, const std::optional<QString>& uv) const;

    RuntimeResolution m_resolution;
};

} // namespace lumivarka
