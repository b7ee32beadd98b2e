/*
 * Connects an editor's code cells to a paper through two bindings whose getters read the
 * environment and data sources from its settings at each call.
 */
#include "app/WindowCodeRuns.h"

#include "codecells/CodeBlockHandlers.h"
#include "codecells/EditorComputeEngines.h"
#include "document/PaperDocument.h"
#include "editor/MarkdownTextView.h"
#include "platform/PreferencesStore.h"

#include <QPointer>

namespace lumivarka {

void installWindowCodeRuns(MarkdownTextView* editor, PaperDocument* document)
{
    // The lambdas outlive this call, so they hold a guarded pointer: once the paper is destroyed,
    // they return a default environment, an empty list and false.
    QPointer<PaperDocument> paper(document);
    // The runtime only reads the pinned environment; the settings panes write it.
    Binding<ComputeEnvironment> environment(
        [paper] { return paper != nullptr ? paper->settings().environment : ComputeEnvironment{}; },
        [](const ComputeEnvironment&) {}, [paper] { return paper != nullptr; });
    Binding<QList<DataSourceRef>> dataSources(
        [paper] { return paper != nullptr ? paper->settings().dataSources : QList<DataSourceRef>{}; },
        [](const QList<DataSourceRef>&) {}, [paper] { return paper != nullptr; });
    // No pointer is kept here, because the editor owns the handlers as their parent.
    new CodeBlockHandlers(editor, std::move(environment), std::move(dataSources), editorComputeEngineFactory(),
        PreferencesStore::standard());
}

} // namespace lumivarka
