/*
 * Runs code cells one at a time per language, while different languages can run side by side. A
 * cell waits in m_queues, then becomes an ActiveRun that passes through beginRun(), startStream()
 * and endRun(). After a clean run the language stays taken while values are captured and bound
 * tables and figures refreshed; releaseLanguage() then frees it and starts what waits. Capture
 * programs use the same runtime, so startNextRun() and pumpCaptures() check each other's state to
 * keep them apart from cell runs. Callbacks hold weak pointers, because the queue, cell or run may
 * be gone when they answer.
 */
#include "codecells/RunQueue.h"

#include "codecells/CellRunCache.h"
#include "codecells/EditorComputeRuntime.h"
#include "codecells/RunPreparation.h"
#include "codecells/ValueCapture.h"
#include "codecells/ValuePillRefresh.h"
#include "compute/ComputeKernel.h"
#include "compute/ComputeRunStream.h"
#include "compute/ComputeRuntime.h"
#include "editor/BoundElementRefresh.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "elements/CodeBlockAttachment.h"
#include "inline/ValueSourceCells.h"
#include "inline/ValueSourceIndex.h"
#include "manuscript/CodeVariables.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/MathChip.h"
#include "richtext/TextAttributes.h"

#include <QBuffer>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

// One run of one cell, from leaving the queue until its language is free again. It can be `ended`
// and still sit in m_running: its events are over then, but the follow-up work still needs the
// language.
struct RunQueue::ActiveRun {
    std::weak_ptr<CodeBlockTextAttachment> cell;
    // Held while the events come, so that a cell deleted meanwhile still
    // receives them.
    std::shared_ptr<CodeBlockTextAttachment> holding;
    ComputeLanguage language = ComputeLanguage::python;
    std::shared_ptr<ComputeRunStream> stream;
    QElapsedTimer sinceNotification;
    // Set before endRun(), so that a stopped run doesn't count as succeeded even when its final
    // event had already come.
    bool cancelled = false;
    // The final event came, or the runtime refused the run. A run that fails in its preparation
    // ends without it.
    bool completed = false;
    // Set once, by endRun() or the destructor; events and answers that come later are dropped.
    bool ended = false;
};

namespace {

const QString notRunMessage = QStringLiteral(
    "Not run: you chose Cancel when asked whether this paper's code may run on this computer. Run the cell again "
    "to be asked again.");

// Only a plot fills the data and figure fields; the other kinds carry text. `done` would give an
// empty event, but applyEvent() returns before it converts one.
CodeRunEvent cellEvent(const ComputeEvent& event)
{
    switch (event.kind) {
    case ComputeEvent::Kind::stdoutText:
        return {CodeRunEvent::Kind::standardOutput, event.text, {}, {}};
    case ComputeEvent::Kind::stderrText:
        return {CodeRunEvent::Kind::standardError, event.text, {}, {}};
    case ComputeEvent::Kind::value:
        return {CodeRunEvent::Kind::value, event.text, {}, {}};
    case ComputeEvent::Kind::plot:
        return {CodeRunEvent::Kind::plot, {}, event.plot.data, event.plot.figure};
    case ComputeEvent::Kind::failed:
        return {CodeRunEvent::Kind::failed, event.error.message(), {}, {}};
    case ComputeEvent::Kind::progress:
        return {CodeRunEvent::Kind::progress, event.text, {}, {}};
    case ComputeEvent::Kind::done:
        break;
    }
    return {};
}

} // namespace

RunQueue::RunQueue(MarkdownTextViewCoordinator& coordinator, EditorComputeRuntime& compute,
    Binding<QList<DataSourceRef>> dataSources, ValuePillRefresh& pills, RunPreparation* preparation, QObject* parent)
    : QObject(parent)
    , m_coordinator(&coordinator)
    , m_compute(compute)
    , m_pills(pills)
    , m_dataSources(std::move(dataSources))
    , m_preparation(preparation)
{
}

RunQueue::~RunQueue()
{
    // The streams stop their runs; the cells are left idle.
    for (const auto& queue : std::as_const(m_queues))
        for (const auto& cell : queue)
            cell->isQueued = false;
    for (const auto& run : std::as_const(m_running)) {
        // Marked before the stream is cancelled: the guarded pointer in the listener isn't cleared
        // yet at this point, so this flag is what stops an event sent during the cancel.
        run->ended = true;
        if (run->stream)
            run->stream->cancel();
        if (const auto cell = run->cell.lock())
            cell->isRunning = false;
    }
}

bool RunQueue::isBusy() const
{
    // A run stays in m_running through its captures and refreshes, so the queue is busy until
    // those are done too.
    if (!m_running.isEmpty() || !m_capturing.isEmpty())
        return true;
    for (const auto& queue : m_queues)
        if (!queue.isEmpty())
            return true;
    return false;
}

QList<std::shared_ptr<CodeBlockTextAttachment>> RunQueue::runnableCells() const
{
    QList<std::shared_ptr<CodeBlockTextAttachment>> cells;
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return cells;
    // A cell placed more than once in the snapshot is listed once. LaTeX cells are left out,
    // because they are rendered directly and never need a kernel.
    const auto snapshot = CodeRunIndex::of(m_coordinator->core().document()).current();
    for (const CodeRunIndex::Cell& placed : snapshot->cells) {
        if (placed.cell->language != ComputeLanguage::latex && !cells.contains(placed.cell))
            cells.append(placed.cell);
    }
    return cells;
}

void RunQueue::handleRunRequest(const std::shared_ptr<CodeBlockTextAttachment>& cell, bool rerun)
{
    if (cell == nullptr)
        return;
    // Rendering LaTeX runs no code of the paper, so it needs neither the trust question nor a
    // place in the queue.
    if (cell->language == ComputeLanguage::latex) {
        renderLaTeXCell(cell);
        return;
    }
    if (cell->isRunning) {
        // A re-run starts the cell again once the interrupted run ended.
        if (rerun)
            m_rerunAfterEnd.insert(cell.get());
        // Only interrupts: the run ends through its own final event, and releaseLanguage() then
        // picks up the re-run noted above.
        m_compute.runtime().interrupt(cell->language);
        return;
    }
    // A second plain request takes a waiting cell out of the queue again. A re-run request leaves
    // it in its place, as it is going to run anyway.
    if (cell->isQueued) {
        if (!rerun)
            dequeueRun(cell);
        return;
    }
    QPointer<RunQueue> self(this);
    std::weak_ptr<CodeBlockTextAttachment> weakCell = cell;
    m_compute.trust().requestCodeTrust(
        [self, weakCell] {
            // The state is checked again, because the same cell may have been queued or started
            // while the question was open; without this it could enter the queue twice.
            const auto allowed = weakCell.lock();
            if (self == nullptr || allowed == nullptr || allowed->isQueued || allowed->isRunning)
                return;
            self->enqueueRun(allowed);
        },
        [self, weakCell] {
            // The cell says it did not run, and why, until its next run.
            const auto refused = weakCell.lock();
            if (self == nullptr || refused == nullptr || refused->isQueued || refused->isRunning)
                return;
            refused->errorText = notRunMessage;
            self->outputChanged(refused);
        });
}

void RunQueue::outputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (m_coordinator != nullptr)
        m_coordinator->cellOutputChanged(cell);
}

// Expects a cell that is neither queued nor running, which the callers check. The flag is set and
// shown before startNextRun(), which may take the cell out of the queue at once.
void RunQueue::enqueueRun(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    cell->isQueued = true;
    outputChanged(cell);
    m_queues[cell->language].append(cell);
    startNextRun(cell->language);
}

void RunQueue::enqueue(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell != nullptr && !cell->isQueued && !cell->isRunning)
        enqueueRun(cell);
}

// Brings the cells' results up to date before an export, but only when something needs it. An
// empty result goes to `finished` when runs are under way, no cell needs to run, or trust is
// refused, so the export goes on with what is there.
void RunQueue::runCodeForExport(ExportRun::Progress progress, ExportRun::Finished finished)
{
    if (m_exportRun.isActive())
        return;
    const QList<std::shared_ptr<CodeBlockTextAttachment>> cells = runnableCells();
    // Runs already under way: the export takes the results as they are.
    if (isBusy() || cells.isEmpty() || !ExportRun::needsRun(cells)) {
        if (finished)
            finished({});
        return;
    }
    QPointer<RunQueue> self(this);
    // Held weakly, so that the open question doesn't keep deleted cells alive; those that went are
    // skipped when the answer comes.
    QList<std::weak_ptr<CodeBlockTextAttachment>> held(cells.begin(), cells.end());
    m_compute.trust().requestCodeTrust(
        [self, held, progress, finished] {
            if (self == nullptr || self->m_exportRun.isActive())
                return;
            QList<std::shared_ptr<CodeBlockTextAttachment>> remaining;
            for (const auto& weak : held) {
                if (auto cell = weak.lock())
                    remaining.append(std::move(cell));
            }
            self->m_exportRun.begin(remaining, progress, finished);
            // Nothing left to run (every cell went while the prompt showed).
            if (remaining.isEmpty())
                self->m_exportRun.step();
        },
        [finished] {
            if (finished)
                finished({});
        });
}

void RunQueue::dequeueRun(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (auto queue = m_queues.find(cell->language); queue != m_queues.end())
        queue->removeAll(cell);
    cell->isQueued = false;
    outputChanged(cell);
}

void RunQueue::cancel(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    if (cell == nullptr)
        return;
    // Forgotten first, because endRun() below can reach releaseLanguage(), which would start the
    // cell again.
    m_rerunAfterEnd.remove(cell.get());
    if (cell->isQueued)
        dequeueRun(cell);
    const auto running = m_running.find(cell->language);
    if (running == m_running.end() || (*running)->cell.lock() != cell)
        return;
    // Held here: ending the run takes it out of m_running.
    const std::shared_ptr<ActiveRun> run = *running; // NOLINT(performance-unnecessary-copy-initialization)
    // Marked as cancelled before endRun(), which then skips the value capture and frees the
    // language directly. If the run had already ended and only its follow-up work is left,
    // endRun() does nothing.
    run->cancelled = true;
    if (run->stream)
        run->stream->cancel();
    endRun(run);
}

// The queues and the re-run notes are emptied before the first run is ended, because ending a run
// starts the next waiting cell of its language.
void RunQueue::cancelAll()
{
    for (auto& queue : m_queues) {
        for (const auto& cell : std::exchange(queue, {})) {
            cell->isQueued = false;
            outputChanged(cell);
        }
    }
    m_rerunAfterEnd.clear();
    // values() gives a copy, which the loop needs since endRun() removes entries from m_running.
    for (const auto& run : m_running.values()) {
        run->cancelled = true;
        m_compute.runtime().interrupt(run->language);
        if (run->stream)
            run->stream->cancel();
        endRun(run);
    }
}

void RunQueue::release(ComputeLanguage language)
{
    // Waiting captures go before the next cell. If one starts here, startNextRun() finds the
    // language taken and returns, and the capture's end calls it again.
    if (!m_held.remove(language))
        return;
    pumpCaptures(language);
    startNextRun(language);
}

void RunQueue::startNextRun(ComputeLanguage language)
{
    // A capture that only waits also blocks the next cell, so that it reads the variables before
    // another cell can change them.
    if (m_running.contains(language) || m_held.contains(language) || m_capturing.contains(language)
        || !m_captures.value(language).isEmpty())
        return;
    auto queue = m_queues.find(language);
    if (queue == m_queues.end() || queue->isEmpty())
        return;
    const std::shared_ptr<CodeBlockTextAttachment> cell = queue->takeFirst();
    auto run = std::make_shared<ActiveRun>();
    run->cell = cell;
    run->language = language;
    // Entered before beginRun(), which may end the run at once; the language is then freed by the
    // same path as for a longer run.
    m_running.insert(language, run);
    clearOutput(cell, m_coordinator);
    beginRun(run);
}

// Starts the stream directly when there is no preparation. Otherwise the run already holds its
// language while the preparation works, so no other cell of that language can slip in between.
void RunQueue::beginRun(const std::shared_ptr<ActiveRun>& run)
{
    const std::shared_ptr<CodeBlockTextAttachment> cell = run->cell.lock();
    if (cell == nullptr || m_coordinator == nullptr) {
        endRun(run);
        return;
    }
    if (m_preparation == nullptr) {
        startStream(run);
        return;
    }
    QPointer<RunQueue> self(this);
    std::weak_ptr<ActiveRun> weakRun = run;
    m_preparation->prepareRun(
        run->language, m_compute.runtime(), cell, [self, weakRun](std::optional<ComputeError> error) {
            const auto current = weakRun.lock();
            // A run cancelled meanwhile has ended already.
            if (self == nullptr || current == nullptr || current->ended)
                return;
            // The stream never starts then. The error becomes the cell's whole result, and
            // `completed` stays false, so the run ends as not succeeded.
            if (error.has_value()) {
                if (const auto target = current->cell.lock()) {
                    target->outputText.clear();
                    target->errorText = error->message();
                }
                self->endRun(current);
                return;
            }
            self->startStream(current);
        });
}

void RunQueue::startStream(const std::shared_ptr<ActiveRun>& run)
{
    // The source is read only now: the preparation may have read it again
    // from a linked script.
    const std::shared_ptr<CodeBlockTextAttachment> cell = run->cell.lock();
    if (cell == nullptr || m_coordinator == nullptr) {
        endRun(run);
        return;
    }
    run->holding = cell;
    run->sinceNotification.start();
    ComputeRuntime& runtime = m_compute.runtime();
    // A refusal is shown like a failure from the kernel, through applyEvent(), and no kernel is
    // asked for.
    if (const std::optional<ComputeError> refused = runtime.refusal(run->language)) {
        applyEvent(run, ComputeEvent::failed(*refused));
        run->completed = true;
        endRun(run);
        return;
    }
    ComputeKernel* kernel = runtime.kernel(run->language);
    run->stream = kernel->run(cell->source, m_compute.hostContextPath(run->language));
    QPointer<RunQueue> self(this);
    // Held weakly, because the run owns the stream and the stream keeps this listener; a strong
    // pointer would keep both alive in a circle.
    std::weak_ptr<ActiveRun> weakRun = run;
    run->stream->setListener([self, weakRun](const ComputeEvent& event) {
        const auto current = weakRun.lock();
        if (self == nullptr || current == nullptr || current->ended)
            return;
        self->applyEvent(current, event);
        if (!event.isFinal())
            return;
        current->completed = true;
        // The stream is still delivering this event.
        QTimer::singleShot(0, self.data(), [self, current] {
            if (self != nullptr)
                self->endRun(current);
        });
    });
}

// Stores each event in the cell, but tells the editor only after outputNotificationIntervalMs has
// passed since the last notice, so that a cell printing in a tight loop doesn't cause a redraw per
// line. Text that comes in between is stored and shows with the next notice.
void RunQueue::applyEvent(const std::shared_ptr<ActiveRun>& run, const ComputeEvent& event)
{
    const std::shared_ptr<CodeBlockTextAttachment> cell = run->holding;
    if (cell == nullptr || event.kind == ComputeEvent::Kind::done)
        return;
    storeRunOutput(*cell, cellEvent(event));
    // Progress comes seldom and is worth nothing late.
    if (event.kind == ComputeEvent::Kind::progress
        || run->sinceNotification.elapsed() >= outputNotificationIntervalMs) {
        run->sinceNotification.restart();
        outputChanged(cell);
    }
}

// Ends the run's events exactly once, however it came to its end: final event, cancel, refusal,
// failed preparation or a deleted cell. A cancel may come between the final event and the delayed
// call from startStream(); the second call then returns here.
void RunQueue::endRun(const std::shared_ptr<ActiveRun>& run)
{
    if (run->ended)
        return;
    run->ended = true;
    // The listener goes first, so that the stream can't write into a cell that is already
    // finished.
    if (run->stream)
        run->stream->setListener({});
    run->holding.reset();
    const std::shared_ptr<CodeBlockTextAttachment> cell = run->cell.lock();
    const bool succeeded = cell != nullptr && run->completed && !run->cancelled;
    if (cell != nullptr) {
        finishRun(cell, succeeded, m_coordinator);
        storeCellOutputs(*cell);
    }
    QPointer<RunQueue> self(this);
    // `succeeded` implies that the cell exists. Even so the cell may hold an error, in which case
    // its values aren't captured. Until both follow-up steps have called back, the run stays in
    // m_running, so no other cell changes the variables they read.
    if (succeeded && !cell->errorText.has_value() && m_coordinator != nullptr) {
        captureValues(cell, [self, run] {
            if (self == nullptr)
                return;
            self->refreshBoundElements(run->language, [self, run] {
                if (self != nullptr)
                    self->releaseLanguage(run, true);
            });
        });
        return;
    }
    // Nothing is captured here, but the code may have changed variables before it stopped, so the
    // pills are still refreshed.
    m_pills.refresh(run->language);
    releaseLanguage(run, false);
}

void RunQueue::storeCellOutputs(const CodeBlockTextAttachment& cell)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    const Binding<ComputeCache>& binding = m_coordinator->compute().computeCacheBinding();
    // Changed on a copy and written back only when cacheCellOutputs() reports a change, so an
    // unchanged result doesn't touch the paper's cache.
    ComputeCache cache = binding.get();
    if (cacheCellOutputs(cache, m_coordinator->core().document(), cell))
        binding.set(cache);
}

// Asks the kernel for the values of the names the cell assigns, along with the expressions of the
// pills in the same language, and stores them in the paper's cache. `then` is called on each path,
// also when nothing is captured, because the language is freed only by what follows it.
void RunQueue::captureValues(const std::shared_ptr<CodeBlockTextAttachment>& cell, std::function<void()> then)
{
    const ComputeLanguage language = cell->language;
    const QStringList names = capturedAssignedNames(cell->source, language);
    if (names.isEmpty() || m_coordinator == nullptr || m_coordinator->textView() == nullptr) {
        m_pills.refresh(language);
        then();
        return;
    }
    QStringList pills;
    for (const CodeRunIndex::Pill& pill : CodeRunIndex::of(m_coordinator->core().document()).current()->pills) {
        if (pill.language == language)
            pills.append(pill.expression);
    }
    // The same list builds the program and later labels its output in storeCapturedValues(), so it
    // is captured by value for the callback.
    const QStringList expressions = valueCaptureList(names, pills, language);
    QPointer<RunQueue> self(this);
    runCapture(valueCaptureSnippet(expressions, language), language,
        [self, language, expressions, then](const CodeCaptureResult& result) {
            if (self == nullptr || self->m_coordinator == nullptr) {
                then();
                return;
            }
            MarkdownTextViewCoordinator& coordinator = *self->m_coordinator;
            if (!result.errorMessage.has_value() && coordinator.textView() != nullptr) {
                const Binding<ComputeCache>& binding = coordinator.compute().computeCacheBinding();
                // The cache is read only now, after the capture, so changes made while it ran
                // aren't overwritten.
                ComputeCache cache = binding.get();
                const CodeSourceIndex index(
                    collectValueCodeCells(coordinator.core().document()), dataSourceListing(self->m_dataSources.get()));
                storeCapturedValues(cache, language, expressions, parseCapturedValues(result.standardOutput), index);
                binding.set(cache);
            }
            self->m_pills.refresh(language);
            then();
        });
}

// Refreshes the tables first and then the figures, and calls `then` last. Without a table provider
// it goes straight to the figures, and without a figure provider straight to `then`, so the chain
// doesn't stall.
void RunQueue::refreshBoundElements(ComputeLanguage language, std::function<void()> then)
{
    if (m_coordinator == nullptr) {
        then();
        return;
    }
    QPointer<MarkdownTextViewCoordinator> coordinator = m_coordinator;
    auto figures = [coordinator, language, then] {
        if (coordinator != nullptr) {
            if (BoundFigureRefresh* refresh = coordinator->provider<BoundFigureRefresh>())
                refresh->refreshFiguresFromCodeOutputs(language);
        }
        then();
    };
    if (BoundElementRefresh* tables = m_coordinator->provider<BoundElementRefresh>())
        tables->refreshTablesFromCodeOutputs(language, figures);
    else
        figures();
}

void RunQueue::releaseLanguage(const std::shared_ptr<ActiveRun>& run, bool succeeded)
{
    // Removes the entry only if it is still this run, so a newer run of the language keeps its
    // place.
    if (m_running.value(run->language) == run)
        m_running.remove(run->language);
    const std::shared_ptr<CodeBlockTextAttachment> cell = run->cell.lock();
    // The cell joins the end of the queue: if A is re-run while B and C wait, the order becomes B,
    // C, A. The run was removed from m_running above, so the first of them can start from inside
    // enqueueRun().
    if (cell != nullptr && m_rerunAfterEnd.remove(cell.get()) && !cell->isQueued)
        enqueueRun(cell);
    m_exportRun.step();
    Q_EMIT runEnded(cell, succeeded);
    // Captures come before the next cell here as well. When enqueueRun() has already started a
    // run, both calls find the language taken and return.
    pumpCaptures(run->language);
    startNextRun(run->language);
}

void RunQueue::runCapture(
    const QString& program, ComputeLanguage language, std::function<void(const CodeCaptureResult&)> finished)
{
    m_captures[language].append(Capture{program, std::move(finished)});
    pumpCaptures(language);
}

// Starts at most one capture per language and leaves the rest waiting; each capture that ends
// calls this again.
void RunQueue::pumpCaptures(ComputeLanguage language)
{
    if (m_capturing.contains(language) || m_held.contains(language))
        return;
    // A cell's run goes first; its own follow-up captures run while it
    // still holds the language, once its events have all come.
    if (const auto running = m_running.value(language); running != nullptr && !running->ended)
        return;
    auto captures = m_captures.find(language);
    if (captures == m_captures.end() || captures->isEmpty())
        return;
    const Capture capture = captures->takeFirst();
    m_capturing.insert(language);
    QPointer<RunQueue> self(this);
    m_compute.runtime().run(capture.program, language, [self, language, capture](const ComputeResult& result) {
        CodeCaptureResult folded{result.stdoutText, result.stderrText, std::nullopt};
        if (result.error.has_value())
            folded.errorMessage = result.error->message();
        // Freed before finished() is called, so that a further capture requested there can start
        // at once.
        if (self != nullptr)
            self->m_capturing.remove(language);
        // Called even when the queue is gone, so the callback has to check for that itself, as the
        // one in captureValues() does.
        capture.finished(folded);
        if (self != nullptr) {
            self->pumpCaptures(language);
            self->startNextRun(language);
        }
    });
}

// Renders the cell at once, without queue or kernel. The old output is cleared first, so an empty
// source leaves an empty cell rather than the former picture.
void RunQueue::renderLaTeXCell(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    cell->outputText.clear();
    cell->errorText.reset();
    cell->outputImageData.clear();
    cell->outputHostFigures.clear();
    const QString latex = cell->source.trimmed();
    if (!latex.isEmpty()) {
        const std::optional<QImage> image = renderMathImage(latex, true, 48);
        QByteArray png;
        if (image.has_value() && !image->isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image->save(&buffer, "PNG");
        }
        // An empty buffer covers both a failed rendering and a failed PNG encoding. The figure
        // list gets one empty entry to match the one image.
        if (!png.isEmpty()) {
            cell->outputImageData = {png};
            cell->outputHostFigures = {std::nullopt};
            storeCellOutputs(*cell);
        } else {
            cell->errorText = u"Couldn't render the LaTeX."_s;
        }
    }
    cell->isRunning = false;
    outputChanged(cell);
}

} // namespace lumivarka
