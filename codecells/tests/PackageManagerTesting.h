#pragma once

// A scripted computer and a scripted paper editor for the package drawer:
// probes wait until the test answers them, and the editor records what the
// drawer asked and answers only when told.

#include "codecells/PackageManagerMachine.h"
#include "codecells/PackageManagerMessages.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace lumivarka::testing {

class ScriptedMachine final : public PackageManagerMachine {
public:
    struct Probe {
        QString interpreter;
        QPointer<QObject> context;
        std::function<void(std::optional<QString>)> done;
    };

    void probePython(
        const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done) override
    {
        probes.append({interpreter, context, std::move(done)});
    }
    std::optional<QString> interpreterIn(const QString& picked) const override
    {
        if (runnable.contains(picked))
            return picked + QStringLiteral("/bin/python3");
        return std::nullopt;
    }
    void managedPythonVersions(QObject*, std::function<void(QList<PythonVersionChoice>)> done) override
    {
        done(managed);
    }
    void defaultPythonVersion(QObject*, std::function<void(std::optional<QString>)> done) override
    {
        done(defaultVersion);
    }
    QList<InstalledRVersion> installedRVersions() const override { return rVersions; }
    QList<PythonProject> discoverProjects(const QList<DataSourceRef>&) const override { return projects; }

    // Answers the probe of `index` as the interpreter would.
    void answer(qsizetype index, std::optional<QString> version)
    {
        Probe& probe = probes[index];
        if (probe.context != nullptr)
            probe.done(std::move(version));
    }

    QStringList runnable; // picked folders holding a bin/python3
    QList<Probe> probes;
    QList<PythonVersionChoice> managed;
    std::optional<QString> defaultVersion;
    QList<InstalledRVersion> rVersions;
    QList<PythonProject> projects;
};

class ScriptedEditor {
public:
    explicit ScriptedEditor(NotificationCenter& center)
        : m_center(center)
    {
        m_observations.push_back(
            center.addObserver(notifications::paperRequestPackageStatus, [this](const Notification& n) {
                if (auto request = notifications::PackageStatusNotice::decode(n).request)
                    requests.append(*request);
            }));
        m_observations.push_back(center.addObserver(notifications::paperInstallPackages, [this](const Notification& n) {
            if (auto request = notifications::InstallPackagesRequest::decode(n))
                installs.append(*request);
        }));
        m_observations.push_back(
            center.addObserver(notifications::paperInstallDeclaredRequirements, [this](const Notification& n) {
                if (auto request = notifications::InstallDeclaredRequirementsRequest::decode(n))
                    projectInstalls.append(*request);
            }));
        m_observations.push_back(center.addObserver(QStringLiteral("paperComputeRuntimeConfigurationChanged"),
            [this](const Notification& n) { runtimeChanges.append(n); }));
    }

    void answer(const notifications::PackageStatusPayload& payload)
    {
        m_center.post(notifications::paperPackageStatus, payload.object());
    }

    QList<PackageStatusRequest> requests;
    QList<notifications::InstallPackagesRequest> installs;
    QList<notifications::InstallDeclaredRequirementsRequest> projectInstalls;
    QList<Notification> runtimeChanges;

private:
    NotificationCenter& m_center;
    std::vector<NotificationCenter::Observation> m_observations;
};

inline InstalledPackage package(
    const QString& name, const QString& version, bool topLevel = true, std::optional<QString> editable = std::nullopt)
{
    return InstalledPackage{name, version, topLevel, std::move(editable)};
}

} // namespace lumivarka::testing
