/*
 * Serves the package answers from the editor and this computer. Listings work on a pool thread
 * from values copied beforehand and do not touch the compute runtime, while trust and installs go
 * through the compute runtime, looked up again on each call. The coordinator is held weakly: once
 * it is gone, listings come back empty, trust is declined and installs end with an error, so the
 * caller still gets its callback.
 */
#include "codecells/EditorPackageStatusRuntime.h"

#include "codecells/EditorComputeRuntime.h"
#include "codecells/PackageManagerListing.h"
#include "compute/ComputeEngineFactory.h"
#include "compute/ComputeRuntimePreference.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/Json.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/PythonProject.h"
#include "runtime/PythonResolver.h"
#include "runtime/RWorkerPreparation.h"
#include "runtime/UvWorkerPreparation.h"

#include <QThreadPool>

namespace lumivarka {

EditorPackageStatusRuntime::EditorPackageStatusRuntime(MarkdownTextViewCoordinator& coordinator,
    std::shared_ptr<ComputeEngineFactory> engines, RuntimeResolution resolution, PreferencesStore& defaults)
    : m_coordinator(&coordinator)
    , m_engines(std::move(engines))
    , m_resolution(std::move(resolution))
    , m_defaults(defaults)
{
}

// Null when the coordinator is gone or when code execution made no compute runtime for it; callers
// must check each time.
EditorComputeRuntime* EditorPackageStatusRuntime::compute() const
{
    return m_coordinator != nullptr ? EditorComputeRuntime::of(*m_coordinator) : nullptr;
}

// Reads the preference on every call, so a changed setting counts from the next question on.
bool EditorPackageStatusRuntime::runsNatively(ComputeLanguage language) const
{
    if (language == ComputeLanguage::latex || m_engines == nullptr)
        return false;
    return resolvedComputeRuntime(
               language, currentComputeRuntimePreference(m_defaults), m_engines->isNativeAvailable(language))
        == ComputeRuntimePreference::native;
}

// Looks for the environment in order: uv, then the external one chosen for the paper, then the
// resolved interpreter. Only the last is marked as not the paper's own, which keeps listed() from
// locking its packages.
InstalledListing EditorPackageStatusRuntime::listPython(const RuntimeResolution& resolution, const QString& paperKey)
{
    if (PythonResolver(resolution).uv().has_value())
        return {UvWorkerPreparation(resolution).installedPackages(paperKey), true};
    if (resolution.preferences != nullptr) {
        if (const std::optional<QString> external
            = PaperRuntimeChoices(*resolution.preferences).externalEnvironmentPath(ComputeLanguage::python, paperKey))
            return {PackageManagerListing::listPython(*external), true};
    }
    const std::optional<QString> python = PythonResolver(resolution).python();
    // The default result has papersEnvironment set but no packages, so updateEnvironmentLock()
    // finds nothing to record.
    if (!python.has_value())
        return {};
    return {PackageManagerListing::listPython(*python), false};
}

void EditorPackageStatusRuntime::listInstalled(ComputeLanguage language, const ComputeEnvironment& environment,
    QObject* context, std::function<void(InstalledListing)> done)
{
    if (language == ComputeLanguage::latex || m_coordinator == nullptr) {
        // Runs `done` before returning, so callers must have their state ready before they ask for
        // a listing.
        done({});
        return;
    }
    // Key and resolution are copied here so that the pool thread needs neither the coordinator nor
    // this object.
    const QString paperKey = json::uuidString(m_coordinator->documentID());
    const RuntimeResolution resolution = m_resolution;
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, language, environment, paperKey, resolution, done]() {
        // An R listing always counts as the paper's own, so it can lead to a lock; a Python
        // listing decides this in listPython().
        InstalledListing listing = language == ComputeLanguage::python
            ? listPython(resolution, paperKey)
            : InstalledListing{RWorkerPreparation(resolution).installedPackages(paperKey, environment), true};
        if (guard == nullptr)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, listing = std::move(listing), done] {
                if (guard != nullptr)
                    done(listing);
            },
            Qt::QueuedConnection);
    });
}

void EditorPackageStatusRuntime::requestCodeTrust(std::function<void()> allowed, std::function<void()> declined)
{
    EditorComputeRuntime* runtime = compute();
    // Declining at once keeps the rule that one of the two callbacks runs.
    if (runtime == nullptr) {
        declined();
        return;
    }
    runtime->trust().requestCodeTrust(std::move(allowed), std::move(declined));
}

void EditorPackageStatusRuntime::install(
    const QList<PackageSpec>& specs, ComputeLanguage language, ComputeKernel::Completion done)
{
    EditorComputeRuntime* runtime = compute();
    if (runtime == nullptr) {
        // The completion must run here too, or the drawer would stay at the installing step posted
        // before this call.
        done(std::unexpected(ComputeError::engineLoadFailed(QStringLiteral("The editor has closed."))));
        return;
    }
    // runtime() makes the compute runtime if there is none yet, so an install can come before any
    // cell has run.
    runtime->runtime().install(specs, language, std::nullopt, std::move(done));
}

void EditorPackageStatusRuntime::installProjectRequirements(
    const PythonProject& project, ComputeKernel::Completion done)
{
    EditorComputeRuntime* runtime = compute();
    if (runtime == nullptr) {
        done(std::unexpected(ComputeError::engineLoadFailed(QStringLiteral("The editor has closed."))));
        return;
    }
    runtime->runtime().installProjectRequirements(project.root, std::move(done));
}

} // namespace lumivarka
