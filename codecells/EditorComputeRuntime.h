#pragma once

// EditorComputeRuntime — one editor's compute runtime and its code trust.
// The runtime is made on first use, over the program's engines, and reads
// the paper's pinned environment and whether its code may run at the moment
// it needs them (never keeping the editor alive). A configuration change of
// one language restarts only that language; a change of everything, or the
// editor going, shuts the runtime down and the next use makes a new one.
//
// Owned by the editor's PaperCompute, so it lives as long as the editor's
// coordinator. Main thread.

#include "codecells/CodeTrustGate.h"
#include "codecells/FigureContextSource.h"
#include "compute/ComputeEngineFactory.h"
#include "compute/ComputeRuntime.h"
#include "editor/Binding.h"
#include "editor/EditorComputeState.h"
#include "model/ComputeEnvironment.h"

#include <QPointer>

#include <memory>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class PreferencesStore;

class EditorComputeRuntime final : public EditorComputeState {
public:
    EditorComputeRuntime(MarkdownTextViewCoordinator& coordinator, Binding<ComputeEnvironment> environment,
        std::shared_ptr<ComputeEngineFactory> engines, PreferencesStore& defaults);
    ~EditorComputeRuntime() override;

    // The editor's runtime, made when there is none.
    ComputeRuntime& runtime();
    bool hasRuntime() const { return m_runtime != nullptr; }
    CodeTrustGate& trust() { return *m_trust; }

    // Where ordinary runs get their figure context from; not owned, and
    // cleared by its owner before it goes.
    void setFigureContextSource(FigureContextSource* source) { m_figureContext = source; }
    // The context file for the next ordinary run of `language`, written now.
    std::optional<QString> figureContextPath(ComputeLanguage language);

    void resetLanguage(ComputeLanguage language) override;
    void resetAll() override;

    // The one of `coordinator`'s editor, when the code execution made one.
    static EditorComputeRuntime* of(MarkdownTextViewCoordinator& coordinator);

private:
    class Host;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    std::shared_ptr<ComputeEngineFactory> m_engines;
    PreferencesStore& m_defaults;
    std::unique_ptr<CodeTrustGate> m_trust;
    std::shared_ptr<Host> m_host;
    std::unique_ptr<ComputeRuntime> m_runtime;
    FigureContextSource* m_figureContext = nullptr;
};

} // namespace lumivarka
