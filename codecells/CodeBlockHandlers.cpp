/*
 * Ties one editor's code cells to what runs them: run requests, captures and element actions come
 * in through the provider registry and go on to the run queue, and trust questions go to the
 * compute runtime's gate. The constructor makes the runtime first, gives its ownership to the
 * coordinator's compute and keeps a plain pointer, then makes the queue on top of that runtime and
 * the pill refresh. Registration comes last, so an incoming request finds the queue in place. Each
 * load of the text puts cached outputs back and schedules a warm-up of the web engines.
 */
#include "codecells/CodeBlockHandlers.h"

#include "codecells/CellRunCache.h"
#include "codecells/EditorComputeRuntime.h"
#include "codecells/RunQueue.h"
#include "codecells/ValuePillRefresh.h"
#include "compute/figures/HostFigureWorkspace.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementObservers.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "inline/ValueStaleness.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/MathChip.h"
#include "richtext/TextStorage.h"

#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

// One element action's effect, handed the cell the editor found for it.
class CodeBlockHandlers::Effect final : public ElementRequestEffect {
public:
    using Apply = std::function<void(const std::shared_ptr<CodeBlockTextAttachment>&)>;

    explicit Effect(Apply apply)
        : m_apply(std::move(apply))
    {
    }
    void apply(const ElementRequest& request) override
    {
        // A request whose attachment is missing or of another kind is ignored, so the functions
        // below get a cell that is not null.
        if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(request.attachment))
            m_apply(cell);
    }

private:
    // Called without a check for emptiness, so each effect must be made with a real function.
    Apply m_apply;
};

// `editor` and its coordinator must exist, as both are used here unchecked. The pill refresh is
// made in the initialiser list because the queue created in the body takes a reference to it.
CodeBlockHandlers::CodeBlockHandlers(MarkdownTextView* editor, ValueStaleness* staleness, RunPreparation* preparation,
    Binding<ComputeEnvironment> environment, Binding<QList<DataSourceRef>> dataSources,
    Binding<HostFigureDocumentStyle> figureStyle, std::shared_ptr<ComputeEngineFactory> engines,
    PreferencesStore& defaults, Binding<std::optional<DocumentBrandSource>> brand)
    : QObject(editor)
    , m_editor(editor)
    , m_coordinator(editor->coordinator())
    , m_staleness(staleness)
    , m_pills(std::make_unique<ValuePillRefresh>(*editor->coordinator(), staleness))
{
    auto compute = std::make_unique<EditorComputeRuntime>(*m_coordinator, std::move(environment),
        std::move(figureStyle), std::move(engines), defaults, HostFigureWorkspace::standardRoot(), std::move(brand));
    // The plain pointer has to be taken before the next line moves the owner away; after the move
    // `compute` is empty.
    m_compute = compute.get();
    m_coordinator->compute().setComputeState(std::move(compute));
    m_runs = new RunQueue(*m_coordinator, *m_compute, std::move(dataSources), *m_pills, preparation, this);

    // Without a controller there is no registry to join. The runtime and the queue exist all the
    // same, but no reload is watched and no cached output is restored from here.
    EditorController* controller = m_coordinator->controller();
    if (controller == nullptr)
        return;
    EditorProviderRegistry& registry = controller->providers();
    // The registry is handed a reference to the effect. Each effect has its own allocation, so its
    // address holds when the vector grows with the next one.
    const auto effect = [&](ElementAction action, Effect::Apply apply) {
        m_effects.push_back(std::make_unique<Effect>(std::move(apply)));
        m_registrations.push_back(registry.addEffect(action, *m_effects.back()));
    };
    // The editor removes the block once the run stopped.
    effect(ElementAction::codeRemove,
        [this](const std::shared_ptr<CodeBlockTextAttachment>& cell) { m_runs->cancel(cell); });
    effect(ElementAction::codeUseFigure,
        [this](const std::shared_ptr<CodeBlockTextAttachment>& cell) { useOutputAsFigure(cell); });
    m_registrations.push_back(registry.add<CodeRunProvider>(static_cast<CodeRunProvider&>(*this)));
    m_registrations.push_back(registry.add<CodeCaptureProvider>(static_cast<CodeCaptureProvider&>(*this)));
    // A reload (revert, a change from disk, a whole-text undo) makes the
    // cells anew; the plots the paper keeps go back onto them.
    connect(&MarkdownLoads::of(*m_coordinator), &MarkdownLoads::loaded, this, [this] {
        restoreCachedOutputs();
        startWebEngines();
    });
    // A load that finished before the connection above was made sends no signal here, so the text
    // already present is handled once directly.
    restoreCachedOutputs();
    startWebEngines();
}

CodeBlockHandlers::~CodeBlockHandlers()
{
    // Registrations go first, so that the registry no longer leads to the effects or to this
    // object while the rest is taken down.
    m_registrations.clear();
    // Left to the QObject base, this child would be deleted only after the members are gone, the
    // pill refresh it refers to among them.
    delete m_runs;
}

void CodeBlockHandlers::runCell(const std::shared_ptr<TextAttachment>& cell, CellRunRequest request)
{
    if (auto code = std::dynamic_pointer_cast<CodeBlockTextAttachment>(cell))
        m_runs->handleRunRequest(code, request == CellRunRequest::rerun);
}

void CodeBlockHandlers::runAllCodeCells()
{
    // Equations are typeset, not run: with no Python or R cell there is no
    // code to trust, and the writer hears why nothing happens.
    if (m_runs->runnableCells().isEmpty()) {
        // The editor may be gone or may sit in no window. The message then has no parent to block
        // and becomes modal for the whole application.
        QWidget* window = m_editor != nullptr ? m_editor->window() : nullptr;
        const QString text = nothingToRunMessage.toString();
        auto* message = new QMessageBox(QMessageBox::Information, text, text, QMessageBox::Ok, window);
        message->setObjectName(u"nothingToRunMessage"_s);
        message->setInformativeText(nothingToRunDetail.toString());
        message->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        message->setAttribute(Qt::WA_DeleteOnClose);
        // Returns at once and leaves the message showing, which is why it lives on the heap and
        // deletes itself when closed.
        message->open();
        return;
    }
    // The answer may come long after this call, when the editor is already closed; the guarded
    // pointer then turns it into nothing. For a trusted paper the callback runs before
    // requestCodeTrust() returns.
    QPointer<CodeBlockHandlers> self(this);
    m_compute->trust().requestCodeTrust([self] {
        if (self != nullptr)
            self->runAllCells();
    });
}

void CodeBlockHandlers::runAllCells()
{
    // The cells are collected again here rather than passed on from the check before the prompt,
    // since the text may have changed while the user was deciding.
    for (const auto& cell : m_runs->runnableCells()) {
        // Cells already under way keep their place and are not queued twice. With three cells, the
        // first running and the second queued, only the third is added.
        if (!cell->isRunning && !cell->isQueued)
            m_runs->enqueueRun(cell);
    }
}

bool CodeBlockHandlers::recomputeAtCaret()
{
    // Without a staleness object the answer is false: nothing was rerun.
    return m_staleness != nullptr && m_staleness->rerunStaleValueAtCaret();
}

void CodeBlockHandlers::cancelRemovedCodeCell(const std::shared_ptr<TextAttachment>& cell)
{
    if (auto code = std::dynamic_pointer_cast<CodeBlockTextAttachment>(cell))
        m_runs->cancel(code);
}

void CodeBlockHandlers::runCodeForExport(
    std::function<void(int done, int total)> progress, std::function<void(const QStringList& failures)> finished)
{
    m_runs->runCodeForExport(std::move(progress), std::move(finished));
}

void CodeBlockHandlers::cancelExportRun()
{
    m_runs->cancelExportRun();
}

void CodeBlockHandlers::requestCodeTrust(std::function<void()> allowed)
{
    // Only the allowed side is passed on, so a caller hears nothing after a refusal.
    m_compute->trust().requestCodeTrust(std::move(allowed));
}

void CodeBlockHandlers::runCapture(
    const QString& program, ComputeLanguage language, std::function<void(const CodeCaptureResult&)> finished)
{
    m_runs->runCapture(program, language, std::move(finished));
}

bool CodeBlockHandlers::runsOnThisMachine(ComputeLanguage language)
{
    return m_compute->runtime().usesNativeTransport(language);
}

void CodeBlockHandlers::restoreCachedOutputs()
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    // This check comes before the keys are collected, so a paper without cached images is spared
    // the walk over its text.
    const ComputeCache cache = m_coordinator->compute().computeCacheBinding().get();
    if (cache.outputImages.isEmpty())
        return;
    const QTextDocument& text = m_coordinator->core().document();
    // The keys are worked out once for the whole text and shared by all cells of the walk below.
    const auto keys = collectCellKeys(text);
    forEachAttachment(text,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& attachment) {
            auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
            // The qualified name is needed to reach the free function, because this method's own
            // name hides it. The editor is told only about cells that really got something back.
            if (cell != nullptr && lumivarka::restoreCachedOutputs(*cell, keys, cache))
                m_coordinator->cellOutputChanged(cell);
        });
}

void CodeBlockHandlers::startWebEngines()
{
    QList<ComputeLanguage> languages;
    for (const auto& cell : m_runs->runnableCells()) {
        // Keeps one entry per language: cells in Python, R and Python again give two warm-ups.
        if (!languages.contains(cell->language))
            languages.append(cell->language);
    }
    if (languages.isEmpty())
        return;
    // After the window has shown the paper: making the engine's page is
    // work on this thread.
    QTimer::singleShot(0, this, [this, languages] {
        for (const ComputeLanguage language : languages)
            m_compute->runtime().warmUpWebEngine(language);
    });
}

void CodeBlockHandlers::useOutputAsFigure(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr || cell == nullptr)
        return;
    // The position is looked up now because edits move cells; a cell no longer in the text has
    // none, and nothing is inserted.
    const std::optional<int> location = m_coordinator->observers().attachmentLocation(cell);
    if (!location)
        return;
    QTextDocument& text = m_coordinator->core().document();
    // The figure goes behind the cell's own line break when there is one. For a cell at 10 with a
    // line break at 11, `after` goes from 11 to 12. A cell that ends the text has no character to
    // look at, hence the length test first.
    int after = *location + 1;
    if (after < textLength(text) && characterAt(text, after) == u'\n')
        ++after;
    // The insert calls below take no position, so the caret placed here decides where the figures
    // go.
    m_coordinator->textView()->setSelection(TextRange{std::min(after, textLength(text)), 0});
    // A LaTeX cell is typeset afresh from its current source instead of using its stored output
    // images. Blank source, or source that yields no PDF, inserts nothing.
    if (cell->language == ComputeLanguage::latex) {
        const QString latex = cell->source.trimmed();
        if (latex.isEmpty())
            return;
        if (const std::optional<QByteArray> pdf = renderLatexPDF(latex, 22))
            m_coordinator->insertImageData(*pdf, u"pdf"_s, QString());
        return;
    }
    for (const QByteArray& image : cell->outputImageData)
        m_coordinator->insertImageData(image, u"png"_s, QString());
}

} // namespace lumivarka
