/*
 * Keeps the compute state and the paper's bindings for the coordinator. The state is optional:
 * until setComputeState() hands one in, the resets do nothing, while hasDataFiles() and
 * variableNames() work without it. Names are gathered anew on each call from the document's
 * attachments, so nothing here needs updating after an edit.
 */
#include "editor/PaperCompute.h"

#include "editor/EditorComputeState.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "manuscript/CodeVariables.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QSet>

namespace lumivarka {

PaperCompute::PaperCompute(MarkdownTextViewCoordinator& coordinator, Binding<ComputeCache> computeCache,
    Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources)
    : m_coordinator(coordinator)
    , m_computeCache(std::move(computeCache))
    , m_dataSources(std::move(dataSources))
    , m_scriptSources(std::move(scriptSources))
{
}

// Defined here, where EditorComputeState is complete: the unique_ptr member needs the full type to
// delete it.
PaperCompute::~PaperCompute() = default;

bool PaperCompute::hasDataFiles() const
{
    return !m_dataSources.get().isEmpty() || !m_scriptSources.get().isEmpty();
}

void PaperCompute::setComputeState(std::unique_ptr<EditorComputeState> state)
{
    // Destroys the state held before, so pointers obtained earlier from computeState() dangle; a
    // null `state` leaves none.
    m_computeState = std::move(state);
}

void PaperCompute::resetComputeState()
{
    if (m_computeState != nullptr)
        m_computeState->resetAll();
}

void PaperCompute::runtimeConfigurationChanged(std::optional<ComputeLanguage> language)
{
    if (language.has_value()) {
        if (m_computeState != nullptr)
            m_computeState->resetLanguage(*language);
        return;
    }
    resetComputeState();
}

QStringList PaperCompute::variableNames(ComputeLanguage language) const
{
    if (m_coordinator.textView() == nullptr)
        return {};
    QStringList names;
    // Keeps the first occurrence of each name: cells assigning x, y and then y, z give x, y, z.
    QSet<QString> seen;
    forEachAttachment(m_coordinator.core().document(),
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
            const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item);
            if (cell == nullptr || cell->language != language)
                return;
            for (const QString& name : assignedVariableNames(cell->source, language)) {
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
            }
        });
    return names;
}

} // namespace lumivarka
