#pragma once

// PackageManagerHostMachine — the package drawer's view of the computer it
// runs on: interpreters are probed on a worker thread, versions and projects
// are looked up where the runtime resolution says the app keeps them.

#include "codecells/PackageManagerMachine.h"
#include "runtime/RuntimeResolution.h"

namespace lumivarka {

class PackageManagerHostMachine final : public PackageManagerMachine {
public:
    explicit PackageManagerHostMachine(RuntimeResolution resolution)
        : m_resolution(std::move(resolution))
    {
    }

    void probePython(
        const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done) override;
    std::optional<QString> interpreterIn(const QString& picked) const override;
    void managedPythonVersions(QObject* context, std::function<void(QList<PythonVersionChoice>)> done) override;
    void defaultPythonVersion(QObject* context, std::function<void(std::optional<QString>)> done) override;
    QList<InstalledRVersion> installedRVersions() const override;
    QList<PythonProject> discoverProjects(const QList<DataSourceRef>& scripts) const override;
    std::optional<QString> uv() const override;
    void runUv(const QString& uv, const QStringList& arguments, std::chrono::seconds timeout, QObject* context,
        std::function<void(RuntimeToolOutput)> done) override;

private:
    RuntimeResolution m_resolution;
};

} // namespace lumivarka
