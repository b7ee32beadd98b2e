#include "codecells/EditorComputeRuntime.h"

#include "codecells/EditorComputeEngines.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperCompute.h"

namespace lumivarka {

// What the runtime asks of the editor. It outlives neither: a late question
// after the editor went gets the neutral answer.
class EditorComputeRuntime::Host final : public ComputeRuntimeHost {
public:
    Host(Binding<ComputeEnvironment> environment, CodeTrustGate& trust)
        : m_environment(std::move(environment))
        , m_trust(&trust)
    {
    }

    ComputeEnvironment environment() const override
    {
        return m_trust != nullptr && m_environment.alive() ? m_environment.get() : ComputeEnvironment{};
    }
    bool mayRunCode() const override { return m_trust != nullptr && m_trust->isCodeTrusted(); }
    std::optional<QString> hostContextPath(ComputeLanguage) override { return std::nullopt; }

private:
    Binding<ComputeEnvironment> m_environment;
    QPointer<CodeTrustGate> m_trust;
};

EditorComputeRuntime::EditorComputeRuntime(MarkdownTextViewCoordinator& coordinator,
    Binding<ComputeEnvironment> environment, std::shared_ptr<ComputeEngineFactory> engines, PreferencesStore& defaults)
    : m_coordinator(&coordinator)
    , m_engines(std::move(engines))
    , m_defaults(defaults)
    , m_trust(std::make_unique<CodeTrustGate>(coordinator, defaults))
    , m_host(std::make_shared<Host>(std::move(environment), *m_trust))
{
}

EditorComputeRuntime::~EditorComputeRuntime()
{
    if (m_runtime != nullptr)
        m_runtime->shutdown();
}

ComputeRuntime& EditorComputeRuntime::runtime()
{
    if (m_runtime == nullptr) {
        std::optional<QUuid> documentID;
        if (m_coordinator != nullptr)
            documentID = m_coordinator->documentID();
        m_runtime = std::make_unique<ComputeRuntime>(
            editorComputeConfiguration(), m_engines, documentID, std::weak_ptr<ComputeRuntimeHost>(m_host), m_defaults);
    }
    return *m_runtime;
}

std::optional<QString> EditorComputeRuntime::figureContextPath(ComputeLanguage language)
{
    return m_figureContext != nullptr ? m_figureContext->figureContextPath(language) : std::nullopt;
}

void EditorComputeRuntime::resetLanguage(ComputeLanguage language)
{
    if (m_runtime != nullptr)
        m_runtime->resetLanguage(language);
}

void EditorComputeRuntime::resetAll()
{
    if (m_runtime == nullptr)
        return;
    m_runtime->shutdown();
    // The runtime's own callbacks may still be on the stack.
    m_runtime.release()->deleteLater();
}

EditorComputeRuntime* EditorComputeRuntime::of(MarkdownTextViewCoordinator& coordinator)
{
    return dynamic_cast<EditorComputeRuntime*>(coordinator.compute().computeState());
}

} // namespace lumivarka
