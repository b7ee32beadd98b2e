#pragma once

// EditorPackageStatusRuntime — the package answers' view of one editor's
// runtime and of this computer: where a language runs (the app's runtime
// preference and whether a native runtime exists), the listing of the
// paper's environment (its uv environment, its R library, or, with no uv,
// the interpreter the paper runs on), and installs through the editor's
// compute runtime after its code trust.

#include "codecells/EditorPackageStatus.h"
#include "runtime/RuntimeResolution.h"

#include <QPointer>

#include <memory>

namespace lumivarka {

class ComputeEngineFactory;
class EditorComputeRuntime;
class MarkdownTextViewCoordinator;
class PreferencesStore;

class EditorPackageStatusRuntime final : public EditorPackageStatusHost {
public:
    EditorPackageStatusRuntime(MarkdownTextViewCoordinator& coordinator, std::shared_ptr<ComputeEngineFactory> engines,
        RuntimeResolution resolution, PreferencesStore& defaults);

    bool runsNatively(ComputeLanguage language) const override;
    void listInstalled(ComputeLanguage language, const ComputeEnvironment& environment, QObject* context,
        std::function<void(InstalledListing)> done) override;
    void requestCodeTrust(std::function<void()> allowed, std::function<void()> declined) override;
    void install(const QList<PackageSpec>& specs, ComputeLanguage language, ComputeKernel::Completion done) override;
    void installProjectRequirements(const PythonProject& project, ComputeKernel::Completion done) override;

    // The packages of the paper's Python: its uv environment (or the
    // external interpreter chosen for it) when uv is here, else what the
    // interpreter it runs on has.
    static InstalledListing listPython(const RuntimeResolution& resolution, const QString& paperKey);

private:
    EditorComputeRuntime* compute() const;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    std::shared_ptr<ComputeEngineFactory> m_engines;
    RuntimeResolution m_resolution;
    PreferencesStore& m_defaults;
};

} // namespace lumivarka
