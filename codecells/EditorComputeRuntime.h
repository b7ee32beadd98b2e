#pragma once

// EditorComputeRuntime — one editor's compute runtime and its code trust.
// The runtime is made on first use, over the program's engines, and reads
// the paper's pinned environment and whether its code may run at the moment
// it needs them (never keeping the editor alive). A configuration change of
// one language restarts only that language; a change of everything, or the
// editor going, shuts the runtime down and the next use makes a new one.
//
// A language's runs get the paper's figure context when a cell of that
// language draws with the figure library: drawn for the screen in the
// paper's design (its PDF design's column width, 144 dpi), the context file
// written afresh into the language's folder of the paper's figure workspace.
//
// Owned by the editor's PaperCompute, so it lives as long as the editor's
// coordinator. Main thread.

#include "codecells/CodeTrustGate.h"
#include "compute/ComputeEngineFactory.h"
#include "compute/ComputeRuntime.h"
#include "compute/figures/HostFigureDocumentStyle.h"
#include "compute/figures/HostFigureWorkspace.h"
#include "editor/Binding.h"
#include "editor/EditorComputeState.h"
#include "model/ComputeEnvironment.h"

#include <QPointer>
#include <QString>

#include <memory>

class QTextDocument;

namespace lumivarka {

class MarkdownTextViewCoordinator;
class PreferencesStore;

// Whether a code cell of `language` in the text draws with the figure library
// (its source names it); never for LaTeX.
bool usesFigureLibrary(const QTextDocument& text, ComputeLanguage language);

class EditorComputeRuntime final : public EditorComputeState {
public:
    // `figureStyle` is the paper's design as figures are drawn in it;
    // `figureRoot` holds the papers' figure workspaces; `brand` the paper's
    // brand as the window holds it (none: the brand saved in the package).
    EditorComputeRuntime(MarkdownTextViewCoordinator& coordinator, Binding<ComputeEnvironment> environment,
        Binding<HostFigureDocumentStyle> figureStyle, std::shared_ptr<ComputeEngineFactory> engines,
        PreferencesStore& defaults, QString figureRoot, Binding<std::optional<DocumentBrandSource>> brand = {});
    ~EditorComputeRuntime() override;

    // The editor's runtime, made when there is none.
    ComputeRuntime& runtime();
    bool hasRuntime() const { return m_runtime != nullptr; }
    CodeTrustGate& trust() { return *m_trust; }

    // Writes the figure context of `language`'s next run and gives its path;
    // none when no cell of the language uses the figure library, or when the
    // context cannot be written (logged).
    std::optional<QString> hostContextPath(ComputeLanguage language);

    void resetLanguage(ComputeLanguage language) override;
    void resetAll() override;

    // The one of `coordinator`'s editor, when the code execution made one.
    static EditorComputeRuntime* of(MarkdownTextViewCoordinator& coordinator);

private:
    class Host;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    Binding<HostFigureDocumentStyle> m_figureStyle;
    Binding<std::optional<DocumentBrandSource>> m_brand;
    std::shared_ptr<ComputeEngineFactory> m_engines;
    PreferencesStore& m_defaults;
    QString m_figureRoot;
    std::unique_ptr<CodeTrustGate> m_trust;
    std::shared_ptr<Host> m_host;
    std::unique_ptr<ComputeRuntime> m_runtime;
};

} // namespace lumivarka
