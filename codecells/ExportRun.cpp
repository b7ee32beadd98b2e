/*
 * Runs a list of code cells through the queue and reports progress and, at the end, the failures.
 * begin() enqueues the cells, step() counts each ended run and finishes once the queue is idle,
 * and cancel() ends the run without calling the finished callback.
 */
#include "codecells/ExportRun.h"

#include "codecells/ExportRunQueue.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

ExportRun::ExportRun(ExportRunQueue& queue)
    : m_queue(queue)
{
}

// The order of the walk becomes both the order of running and the numbering in failure texts.
// LaTeX cells are skipped and take no number.
QList<std::shared_ptr<CodeBlockTextAttachment>> ExportRun::runnableCells(const QTextDocument& document)
{
    QList<std::shared_ptr<CodeBlockTextAttachment>> cells;
    forEachAttachment(document,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
            auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item);
            if (cell != nullptr && cell->language != ComputeLanguage::latex)
                cells.append(std::move(cell));
        });
    return cells;
}

// One cell edited since its last run, or one holding an error, is enough; an empty list needs no
// run.
bool ExportRun::needsRun(const QList<std::shared_ptr<CodeBlockTextAttachment>>& cells)
{
    return std::ranges::any_of(cells, [](const std::shared_ptr<CodeBlockTextAttachment>& cell) {
        return cell->lastRunSource != cell->source || cell->errorText.has_value();
    });
}

// Quotes the first non-empty line of the error: "\nfirst\nsecond" gives "first". An error with no
// such line is quoted whole.
QString ExportRun::failureText(int position, const CodeBlockTextAttachment& cell)
{
    const QString error = cell.errorText.value_or(QString());
    QString line = error;
    for (const QString& candidate : error.split(u'\n')) {
        if (!candidate.isEmpty()) {
            line = candidate;
            break;
        }
    }
    return u"Cell "_s + QString::number(position) + u" ("_s + languageDisplayName(cell.language) + u"): "_s + line;
}

// Ignored while a run is active, and the new callbacks are then dropped. `cells` needs at least
// one entry, as `finished` is reached through step().
void ExportRun::begin(QList<std::shared_ptr<CodeBlockTextAttachment>> cells, Progress progress, Finished finished)
{
    if (m_active)
        return;
    // All state is set before the first enqueue, because step() may be called from within it.
    m_active = true;
    m_total = int(cells.size());
    m_done = 0;
    m_progress = std::move(progress);
    m_finished = std::move(finished);
    m_cells = std::move(cells);
    if (m_progress)
        m_progress(0, m_total);
    // A copy: a queue that runs a cell at once may end the export run.
    const QList<std::shared_ptr<CodeBlockTextAttachment>> queued = m_cells;
    for (const std::shared_ptr<CodeBlockTextAttachment>& cell : queued)
        m_queue.enqueue(cell);
}

void ExportRun::step()
{
    if (!m_active)
        return;
    ++m_done;
    // Other runs in the queue can count too, so the figure is capped: a fourth step with three
    // cells still shows 3 of 3.
    if (m_progress)
        m_progress(std::min(m_done, m_total), m_total);
    // The end depends on the queue being idle, not on the count.
    if (m_queue.isBusy())
        return;
    QStringList failures;
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->errorText.has_value())
            failures.append(failureText(int(i + 1), *m_cells[i]));
    }
    // Copied because reset() clears the member. Calling it last, when the run is no longer active,
    // lets the callback begin another.
    const Finished finished = m_finished;
    reset();
    if (finished)
        finished(failures);
}

void ExportRun::cancel()
{
    if (!m_active)
        return;
    // Reset first: the runs the queue stops end through step(), which must
    // not finish the export run.
    reset();
    m_queue.cancelAll();
}

void ExportRun::reset()
{
    m_active = false;
    m_total = 0;
    m_done = 0;
    m_progress = {};
    m_finished = {};
    m_cells.clear();
}

} // namespace lumivarka
