#pragma once

// A scripted computer and a scripted paper editor for the package drawer:
// probes wait until the test answers them, and the editor records what the
// drawer asked and answers the drawer only when told. The scripted runtime stands
// under the editor's real package answers.

#include "codecells/EditorPackageStatus.h"
#include "codecells/PackageManagerContent.h"
#include "codecells/PackageManagerMachine.h"
#include "codecells/PackageManagerMessages.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "runtime/PythonProject.h"

#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <utility>
#include <vector>

namespace lumivarka::testing {

// Python probes and uv runs wait for answer() and finishUv(); the remaining questions are answered
// directly from the fields below.
class ScriptedMachine final : public PackageManagerMachine {
public:
    struct Probe {
        QString interpreter;
        // Turns null when the object is destroyed, which is how answer() knows that nobody is
        // waiting any more.
        QPointer<QObject> context;
        std::function<void(std::optional<QString>)> done;
    };

    void probePython(
        const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done) override
    {
        probes.append({interpreter, context, std::move(done)});
    }
    // The picked path must equal an entry of runnable: with /venv listed, /venv gives
    // /venv/bin/python3 and anything else gives nothing.
    std::optional<QString> interpreterIn(const QString& picked) const override
    {
        if (runnable.contains(picked))
            return picked + QStringLiteral("/bin/python3");
        return std::nullopt;
    }
    // Calls back before returning, with the value held at that moment, so a test sets it before
    // the question is asked.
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
    std::optional<QString> uv() const override { return uvPath; }
    void runUv(const QString& uv, const QStringList& arguments, std::chrono::seconds timeout, QObject* context,
        std::function<void(RuntimeToolOutput)> done) override
    {
        // Nothing is started; the arguments and the timeout are kept for the test to inspect.
        uvRuns.append({uv, arguments, timeout, context, std::move(done)});
    }

    struct UvRun {
        QString uv;
        QStringList arguments;
        std::chrono::seconds timeout;
        QPointer<QObject> context;
        std::function<void(RuntimeToolOutput)> done;
    };
    // Ends the uv run of `index` as uv would.
    void finishUv(qsizetype index, RuntimeToolOutput output)
    {
        // The index must belong to a run already asked for, counted from 0 in the order of the
        // calls.
        UvRun& run = uvRuns[index];
        // Skips the callback once its context is gone, since it may refer to that object.
        if (run.context != nullptr)
            run.done(std::move(output));
    }

    // Answers the probe of `index` as the interpreter would.
    void answer(qsizetype index, std::optional<QString> version)
    {
        Probe& probe = probes[index];
        // A probe made without a context is never answered, because null also stands for a
        // destroyed one.
        if (probe.context != nullptr)
            probe.done(std::move(version));
    }

    QStringList runnable; // picked folders holding a bin/python3
    QList<Probe> probes;
    QList<PythonVersionChoice> managed;
    std::optional<QString> defaultVersion;
    QList<InstalledRVersion> rVersions;
    QList<PythonProject> projects;
    std::optional<QString> uvPath;
    QList<UvRun> uvRuns;
};

// Records each request without acting on it, so the drawer stays in its waiting state until the
// test calls answer().
class ScriptedEditor final : public PackageRequests {
public:
    void statusRequested(const PackageStatusRequest& request) override { requests.append(request); }
    void installRequested(const QString& languageRaw) override { installs.append(languageRaw); }
    void declaredRequirementsRequested(const PythonProject& project) override { projectInstalls.append(project); }
    void runtimeConfigurationChanged(ComputeLanguage language) override { runtimeChanges.append(language); }

    // Answers the drawer the test made.
    void answer(const PackageStatusPayload& payload)
    {
        // Answers given before a content is attached are dropped silently.
        if (content != nullptr)
            content->receiveStatus(payload);
    }

    // Not owned; the test sets it and keeps the content alive while answers are sent.
    PackageManagerContent* content = nullptr;
    QList<PackageStatusRequest> requests;
    QStringList installs;
    QList<PythonProject> projectInstalls;
    QList<ComputeLanguage> runtimeChanges;
};

// The editor's runtime as its package answers see it: listings and installs
// wait until the test ends them; the clock moves when the test moves it.
class ScriptedPackageRuntime final : public EditorPackageStatusHost {
public:
    struct Listing {
        ComputeLanguage language;
        QPointer<QObject> context;
        std::function<void(InstalledListing)> done;
    };
    // Carries no context, so the test can run the completion at any time and has to keep its
    // receiver alive.
    struct Install {
        QList<PackageSpec> specs;
        ComputeLanguage language;
        ComputeKernel::Completion done;
    };

    bool runsNatively(ComputeLanguage language) const override { return native.contains(language); }
    // Ignores the environment it is given, so a test cannot tell from the record which one was
    // asked about.
    void listInstalled(ComputeLanguage language, const ComputeEnvironment&, QObject* context,
        std::function<void(InstalledListing)> done) override
    {
        listings.append({language, context, std::move(done)});
    }
    void requestCodeTrust(std::function<void()> allowed, std::function<void()> declined) override
    {
        ++trustRequests;
        // Decides on the spot: one of the two callbacks runs before this returns, chosen by the
        // flag.
        trusted ? allowed() : declined();
    }
    void install(const QList<PackageSpec>& specs, ComputeLanguage language, ComputeKernel::Completion done) override
    {
        installs.append({specs, language, std::move(done)});
    }
    void installProjectRequirements(const PythonProject& project, ComputeKernel::Completion done) override
    {
        projects.append(project);
        projectDone.append(std::move(done));
    }
    Date now() const override { return clock; }

    // Ends the listing of that index, unless its context is gone. The last argument says whether
    // the packages come from the paper's own environment, and it is true unless the test says
    // otherwise.
    void list(qsizetype index, QList<InstalledPackage> packages, bool papersEnvironment = true)
    {
        if (listings[index].context != nullptr)
            listings[index].done(InstalledListing{std::move(packages), papersEnvironment});
    }

    // Both languages run natively by default; a test removes one to see the other case.
    QSet<ComputeLanguage> native{ComputeLanguage::python, ComputeLanguage::r};
    bool trusted = true;
    int trustRequests = 0;
    QList<Listing> listings;
    QList<Install> installs;
    QList<PythonProject> projects;
    QList<ComputeKernel::Completion> projectDone;
    // A fixed start time keeps results that depend on the clock the same on each run.
    Date clock = Date::fromSecondsSinceReferenceDate(800'000'000);
};

// Defaults to a top-level package that is not editable; pass false for a dependency, or a folder
// for an editable install.
inline InstalledPackage installedPackage(
    const QString& name, const QString& version, bool topLevel = true, std::optional<QString> editable = std::nullopt)
{
    return InstalledPackage{name, version, topLevel, std::move(editable)};
}

} // namespace lumivarka::testing
