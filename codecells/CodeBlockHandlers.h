#pragma once

// CodeBlockHandlers — the code execution of one editor, as the editor and the
// window reach it: a cell's run request, "Use Output as
// Figure", the stop of a cell's run before the cell is deleted, Run All Code
// Cells, Ctrl+R on a stale value, the code run before an export, and the
// captures that fill tables from code variables. It makes the editor's
// compute runtime (handed to the editor's PaperCompute, which tears it down),
// its run queue and the queue's pill refresh, and registers itself on the
// window's provider registry while it lives. The editor's value staleness,
// when it has one, is handed in: the pills' marks after a run and Ctrl+R on a
// stale value go to it; so is what runs before each cell's code (the window's
// CellRunPreparation), which outlives it.
//
// Made once per editor view, as its child. Main thread.

#include "compute/figures/HostFigureDocumentStyle.h"
#include "compute/figures/HostFigureWorkspace.h"
#include "editor/Binding.h"
#include "editor/CodeCaptureProvider.h"
#include "editor/CodeRunProvider.h"
#include "editor/ElementRequest.h"
#include "editor/ProviderRegistration.h"
#include "model/ComputeEnvironment.h"
#include "model/DataSourceRef.h"

#include <QObject>
#include <QPointer>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

namespace lumivarka {

class CodeBlockTextAttachment;
class ComputeEngineFactory;
class EditorComputeRuntime;
class MarkdownTextView;
class MarkdownTextViewCoordinator;
class PreferencesStore;
class RunPreparation;
class RunQueue;
class ValuePillRefresh;
class ValueStaleness;

class CodeBlockHandlers final : public QObject, public CodeRunProvider, public CodeCaptureProvider {
    Q_OBJECT
public:
    // What Run All Code Cells says when the paper has no Python or R cell.
    static constexpr QStringView nothingToRunMessage = u"There\u2019s no code to run.";
    static constexpr QStringView nothingToRunDetail
        = u"Run All Code Cells runs the paper\u2019s Python and R cells. Equations are typeset, not run.";
    CodeBlockHandlers(MarkdownTextView* editor, ValueStaleness* staleness, RunPreparation* preparation,
        Binding<ComputeEnvironment> environment, Binding<QList<DataSourceRef>> dataSources,
        Binding<HostFigureDocumentStyle> figureStyle, std::shared_ptr<ComputeEngineFactory> engines,
        PreferencesStore& defaults, Binding<std::optional<DocumentBrandSource>> brand = {});
    ~CodeBlockHandlers() override;

    RunQueue& runs() { return *m_runs; }
    EditorComputeRuntime& compute() { return *m_compute; }
    ValuePillRefresh& pills() { return *m_pills; }

    // CodeRunProvider
    void runCell(const std::shared_ptr<TextAttachment>& cell, CellRunRequest request) override;
    void runAllCodeCells() override;
    bool recomputeAtCaret() override;
    void cancelRemovedCodeCell(const std::shared_ptr<TextAttachment>& cell) override;
    void runCodeForExport(std::function<void(int done, int total)> progress,
        std::function<void(const QStringList& failures)> finished) override;
    void cancelExportRun() override;

    // CodeCaptureProvider
    void requestCodeTrust(std::function<void()> allowed) override;
    void runCapture(const QString& program, ComputeLanguage language,
        std::function<void(const CodeCaptureResult&)> finished) override;
    bool runsOnThisMachine(ComputeLanguage language) override;

    // The plots and figures of the cells of the text as the compute cache
    // keeps them, for the cells that show none; after the text was read (on
    // opening, and after every reload of the text).
    void restoreCachedOutputs();
    // Loads the web engine of each language the paper's cells are written
    // in ahead of the first run, where that engine runs them; after the text
    // was read.
    void startWebEngines();
    // The cell's plots (or its typeset LaTeX) as figures right after it.
    void useOutputAsFigure(const std::shared_ptr<CodeBlockTextAttachment>& cell);

private:
    class Effect;

    void runAllCells();

    QPointer<MarkdownTextView> m_editor;
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QPointer<ValueStaleness> m_staleness;
    EditorComputeRuntime* m_compute = nullptr;
    std::unique_ptr<ValuePillRefresh> m_pills;
    RunQueue* m_runs = nullptr; // child, deleted before m_pills
    std::vector<std::unique_ptr<Effect>> m_effects;
    std::vector<ProviderRegistration> m_registrations;
};

} // namespace lumivarka
