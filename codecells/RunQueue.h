#pragma once

// RunQueue — one editor's code runs. A run request on an idle cell asks for
// the paper's code trust and queues the cell behind the others of its
// language; a request on a waiting cell withdraws it; on a running cell it
// interrupts the language's kernel (or, as a re-run, interrupts and queues
// the cell again). At most one cell of a language runs at a time; languages
// run side by side. LaTeX cells are typeset at once, without trust or queue.
//
// Before its code goes to the runtime, a run waits for the editor's run
// preparation when there is one (RunPreparation.h: packages, data files, the
// linked script); an error from it ends the run unrun.
//
// A run streams its events onto the cell (its view hears of them at most
// every 80 ms), then keeps the plots in the compute cache, and after a run
// without error captures the values of the names the cell assigned and of
// the pills that use them, refills the tables and figures bound to the
// language, and only then lets the next cell of the language start. A failed
// or cancelled run redraws the language's pills from the cache as they are.
//
// Captures of the editor's own programs (a table filled from a variable) run
// in the same kernel, one at a time, between cell runs.
//
// The code run before an export goes through the same queues: every runnable
// cell runs again when any lacks a clean run of its source, and each ended
// run advances the export run (ExportRun.h).
//
// One per editor view; everything it started ends with it. Main thread.

#include "codecells/ExportRun.h"
#include "codecells/ExportRunQueue.h"
#include "editor/Binding.h"
#include "editor/CodeCaptureProvider.h"
#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace lumivarka {

class CodeBlockTextAttachment;
class ComputeRunStream;
class EditorComputeRuntime;
class MarkdownTextViewCoordinator;
class RunPreparation;
class ValuePillRefresh;
struct ComputeEvent;

class RunQueue final : public QObject, public ExportRunQueue {
    Q_OBJECT
public:
    // During a run the editor hears of the cell's output at most this often.
    static constexpr qint64 outputNotificationIntervalMs = 80;

    // `dataSources` are the paper's data files, part of what a captured value
    // depends on; `pills` redraws the value pills after a run; `preparation`
    // runs before each cell's code, none to run cells as they are. The
    // runtime, the pills and the preparation outlive the queue.
    RunQueue(MarkdownTextViewCoordinator& coordinator, EditorComputeRuntime& compute,
        Binding<QList<DataSourceRef>> dataSources, ValuePillRefresh& pills, RunPreparation* preparation,
        QObject* parent = nullptr);
    ~RunQueue() override;

    void handleRunRequest(const std::shared_ptr<CodeBlockTextAttachment>& cell, bool rerun);
    // Queues a cell whose trust is settled and starts its language when idle.
    void enqueueRun(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    void dequeueRun(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    void startNextRun(ComputeLanguage language);
    // A cell that left the text: withdrawn when waiting, stopped when running.
    void cancel(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    // Stops every run and empties every queue.
    void cancelAll() override;

    // Runs the paper's code before an export when a cell lacks a clean run
    // of its source and nothing runs yet: `finished` hears the failures
    // once every run ended, or an empty list at once when nothing had to
    // run or the paper's code may not run. Ignored while an export run is
    // under way.
    void runCodeForExport(ExportRun::Progress progress, ExportRun::Finished finished);
    // Stops the export run and every run; its `finished` is never called.
    void cancelExportRun() { m_exportRun.cancel(); }
    const ExportRun& exportRun() const { return m_exportRun; }

    // Runs a program of the editor's own in the language's kernel, after
    // the language's current cell and before its next one.
    void runCapture(
        const QString& program, ComputeLanguage language, std::function<void(const CodeCaptureResult&)> finished);

    bool isBusy() const override;
    // Queues a cell unless it runs or waits already.
    void enqueue(const std::shared_ptr<CodeBlockTextAttachment>& cell) override;
    // Ordinary runs of the language wait while it is held (the editor runs
    // cells of its own in its kernel); releasing it starts the next one.
    void hold(ComputeLanguage language) { m_held.insert(language); }
    void release(ComputeLanguage language);
    bool isRunning(ComputeLanguage language) const { return m_running.contains(language); }
    qsizetype waitingCount(ComputeLanguage language) const { return m_queues.value(language).size(); }

    // Every Python and R cell of the text, in text order.
    QList<std::shared_ptr<CodeBlockTextAttachment>> runnableCells() const;

Q_SIGNALS:
    // A cell's run (not a LaTeX typesetting) ended and its follow-up work is
    // done; the language is idle again unless another cell waits.
    void runEnded(const std::shared_ptr<CodeBlockTextAttachment>& cell, bool succeeded);

private:
    struct ActiveRun;
    // The editor tells the cell's view (CodeCellChanges.h).
    void outputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    struct Capture {
        QString program;
        std::function<void(const CodeCaptureResult&)> finished;
    };

    void renderLaTeXCell(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    void beginRun(const std::shared_ptr<ActiveRun>& run);
    void startStream(const std::shared_ptr<ActiveRun>& run);
    void applyEvent(const std::shared_ptr<ActiveRun>& run, const ComputeEvent& event);
    void endRun(const std::shared_ptr<ActiveRun>& run);
    void captureValues(const std::shared_ptr<CodeBlockTextAttachment>& cell, std::function<void()> then);
    void refreshBoundElements(ComputeLanguage language, std::function<void()> then);
    void releaseLanguage(const std::shared_ptr<ActiveRun>& run, bool succeeded);
    void pumpCaptures(ComputeLanguage language);
    void storeCellOutputs(const CodeBlockTextAttachment& cell);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    EditorComputeRuntime& m_compute;
    ValuePillRefresh& m_pills;
    Binding<QList<DataSourceRef>> m_dataSources;
    QMap<ComputeLanguage, QList<std::shared_ptr<CodeBlockTextAttachment>>> m_queues;
    QMap<ComputeLanguage, std::shared_ptr<ActiveRun>> m_running;
    QSet<const CodeBlockTextAttachment*> m_rerunAfterEnd;
    QMap<ComputeLanguage, QList<Capture>> m_captures;
    QSet<ComputeLanguage> m_capturing;
    RunPreparation* m_preparation;
    ExportRun m_exportRun{*this};
    QSet<ComputeLanguage> m_held;
};

} // namespace lumivarka
