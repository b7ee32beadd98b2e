#pragma once

// PaperCompute — the editor's side of the paper's computations: the compute
// cache, data files and linked scripts bound from the paper, the compute
// state the code execution layer hands in (EditorComputeState.h), torn down
// when the runtime configuration changes, and the variable names the code
// cells assign.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

#include "editor/Binding.h"
#include "model/ComputeCache.h"
#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumivarka {

class EditorComputeState;
class MarkdownTextViewCoordinator;

class PaperCompute {
public:
    PaperCompute(MarkdownTextViewCoordinator& coordinator, Binding<ComputeCache> computeCache,
        Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources);
    ~PaperCompute();
    PaperCompute(const PaperCompute&) = delete;
    PaperCompute& operator=(const PaperCompute&) = delete;

    const Binding<ComputeCache>& computeCacheBinding() const { return m_computeCache; }
    // True when the paper lists data files or linked scripts.
    bool hasDataFiles() const;

    void setComputeState(std::unique_ptr<EditorComputeState> state);
    EditorComputeState* computeState() const { return m_computeState.get(); }
    void resetComputeState();
    // The runtime of `language` changed: that language's state goes; with
    // none, the whole runtime's configuration changed and all of it goes.
    void runtimeConfigurationChanged(std::optional<ComputeLanguage> language);

    // The names the code cells of `language` assign, in the order of the text.
    QStringList variableNames(ComputeLanguage language) const;

private:
    MarkdownTextViewCoordinator& m_coordinator;
    Binding<ComputeCache> m_computeCache;
    Binding<QList<DataSourceRef>> m_dataSources;
    Binding<QList<DataSourceRef>> m_scriptSources;
    std::unique_ptr<EditorComputeState> m_computeState;
};

} // namespace lumivarka
