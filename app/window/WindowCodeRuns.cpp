/*
 * Builds the objects that run an editor's code cells and feeds them the paper's settings.
 * makeWindowRunPreparation comes first, because its preparation is an argument of
 * installWindowCodeRuns. The bindings built here hold the paper by QPointer and read it when
 * asked, so a changed setting reaches the next read and a closed paper gives default values
 * instead of a dangling access.
 */
#include "app/window/WindowCodeRuns.h"

#include "codecells/CellRunPreparation.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/DataFileStaging.h"
#include "codecells/EditorComputeEngines.h"
#include "codecells/LinkedScriptHandlers.h"
#include "document/PaperDocument.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/PreferencesStore.h"

#include <QPointer>

namespace lumivarka {

std::optional<DocumentBrandSource> paperBrandSource(const QPointer<PaperDocument>& document)
{
    if (document == nullptr || !document->settings().brand)
        return std::nullopt;
    // The digest is fixed now, but the files are fetched only when the closure is called. It holds
    // its own QPointer, so a source that outlives the paper answers nullopt.
    return DocumentBrandSource(document->settings().brand->digest, [document]() -> std::optional<BrandBundle> {
        return document != nullptr ? document->currentBrandFiles() : std::nullopt;
    });
}

WindowRunPreparation makeWindowRunPreparation(MarkdownTextView* editor, PaperDocument* document, QObject* owner)
{
    WindowRunPreparation parts;
    MarkdownTextViewCoordinator* coordinator = editor->coordinator();
    parts.scripts = new LinkedScriptHandlers(*coordinator, editor->inputs().scriptSources);
    parts.staging = new DataFileStaging(editor->inputs().dataSources, owner);
    QPointer<PaperDocument> paper(document);
    // Shared by both bindings below, whose getters fall back to an empty manifest or environment
    // once the paper is gone. Neither is given a setter: the preparation reads these settings and
    // does not write them.
    const auto alive = [paper] { return paper != nullptr; };
    CellRunPreparation::Paper inputs{
        .documentID = editor->inputs().documentID,
        .packages = Binding<PackageManifest>(
            [paper] { return paper != nullptr ? paper->settings().packages : PackageManifest{}; }, {}, alive),
        .environment = Binding<ComputeEnvironment>(
            [paper] { return paper != nullptr ? paper->settings().environment : ComputeEnvironment{}; }, {}, alive),
        .dataSources = editor->inputs().dataSources,
        .scriptSources = editor->inputs().scriptSources,
    };
    // Needs the staging and the scripts made above, so it is built last. The staging is
    // dereferenced here and must not be null.
    parts.preparation = new CellRunPreparation(
        *coordinator, std::move(inputs), *parts.staging, parts.scripts, PreferencesStore::standard(), owner);
    return parts;
}

CodeBlockHandlers* installWindowCodeRuns(
    MarkdownTextView* editor, ValueStaleness* staleness, CellRunPreparation* preparation, PaperDocument* document)
{
    QPointer<PaperDocument> paper(document);
    // The runtime only reads the pinned environment; the settings panes write it.
    Binding<ComputeEnvironment> environment(
        [paper] { return paper != nullptr ? paper->settings().environment : ComputeEnvironment{}; },
        [](const ComputeEnvironment&) {}, [paper] { return paper != nullptr; });
    Binding<QList<DataSourceRef>> dataSources(
        [paper] { return paper != nullptr ? paper->settings().dataSources : QList<DataSourceRef>{}; },
        [](const QList<DataSourceRef>&) {}, [paper] { return paper != nullptr; });
    // Figures are drawn in the paper's design as it is at each run.
    Binding<HostFigureDocumentStyle> figureStyle(
        [paper] {
            if (paper == nullptr)
                return HostFigureDocumentStyle{};
            const PaperSettings& settings = paper->settings();
            // Built anew on each read from the current settings. A paper that has chosen no scheme
            // is drawn with the automatic one.
            return HostFigureDocumentStyle{
                .paperSize = settings.paperSize,
                .pdfStyle = settings.pdfStyle,
                .htmlTheme = settings.htmlTheme,
                .typeface = settings.typeface,
                .htmlScheme = settings.scheme.value_or(DesignScheme::automatic),
            };
        },
        [](const HostFigureDocumentStyle&) {}, [paper] { return paper != nullptr; });
    // Calls paperBrandSource on each read, so a brand chosen after the editor was made is
    // followed, with its current digest.
    Binding<std::optional<DocumentBrandSource>> brand([paper] { return paperBrandSource(paper); },
        [](const std::optional<DocumentBrandSource>&) {}, [paper] { return paper != nullptr; });
    return new CodeBlockHandlers(editor, staleness, preparation, std::move(environment), std::move(dataSources),
        std::move(figureStyle), editorComputeEngineFactory(), PreferencesStore::standard(), std::move(brand));
}

} // namespace lumivarka
