#pragma once

// ExportRun — running a paper's code cells before an export: which cells
// must run (any that never ran its current source or ended in an error makes
// every runnable cell run again, so that the export shows one consistent
// state), the progress after each finished run, and the list of failed cells
// once nothing runs or waits any more. LaTeX cells are typeset, never run,
// and are not counted.
//
// One per editor, kept by its run queue, which calls step() after every
// finished run. Main thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextDocument;

namespace lumivarka {

class CodeBlockTextAttachment;
class ExportRunQueue;

class ExportRun {
public:
    using Progress = std::function<void(int done, int total)>;
    using Finished = std::function<void(const QStringList& failures)>;

    explicit ExportRun(ExportRunQueue& queue);

    // The Python and R cells of the text, in text order.
    static QList<std::shared_ptr<CodeBlockTextAttachment>> runnableCells(const QTextDocument& document);
    // Whether any of `cells` lacks a clean run of its current source.
    static bool needsRun(const QList<std::shared_ptr<CodeBlockTextAttachment>>& cells);
    // "Cell 2 (Python): NameError: x": the cell's 1-based position among
    // the runnable cells and the first non-empty line of its error.
    static QString failureText(int position, const CodeBlockTextAttachment& cell);

    bool isActive() const { return m_active; }
    int done() const { return m_done; }
    int total() const { return m_total; }

    // Queues every cell; `progress` hears (0, total) at once. Ignored while
    // an export run is active.
    void begin(QList<std::shared_ptr<CodeBlockTextAttachment>> cells, Progress progress, Finished finished);
    // After every finished run of the editor (also runs started by hand
    // meanwhile: progress never passes the total). Once the queues are
    // idle, `finished` hears the failures; it may begin a new export run.
    void step();
    // Stops the runs; `finished` is never called.
    void cancel();

private:
    void reset();

    ExportRunQueue& m_queue;
    bool m_active = false;
    int m_total = 0;
    int m_done = 0;
    Progress m_progress;
    Finished m_finished;
    QList<std::shared_ptr<CodeBlockTextAttachment>> m_cells;
};

} // namespace lumivarka
