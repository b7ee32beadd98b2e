/*
 * Checks the run that brings a paper's cells up to date before an export. begin hands the cells to
 * a queue and step, called after each finished cell, reports progress and, once the queue is idle,
 * the list of failures. The queue here holds its cells until finishNext, so a test can look at the
 * state between two cells. It also keeps a pointer back to the run, which must be set before the
 * first finishNext.
 */
#include "codecells/ExportRun.h"
#include "codecells/ExportRunQueue.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

// Runs queued cells when the test says so, failing those it was told to.
class RecordingQueue : public ExportRunQueue {
public:
    QList<Cell> waiting;
    QList<Cell> enqueued;
    // Keyed by the cell's address, so an error belongs to one cell even when another has the same
    // source.
    QMap<const CodeBlockTextAttachment*, QString> errors;
    ExportRun* run = nullptr;
    int cancels = 0;

    bool isBusy() const override { return !waiting.isEmpty(); }
    void enqueue(const Cell& cell) override
    {
        cell->isQueued = true;
        waiting.append(cell);
        enqueued.append(cell);
    }
    void cancelAll() override
    {
        ++cancels;
        for (const Cell& cell : waiting)
            cell->isQueued = false;
        waiting.clear();
    }
    // Completes the oldest waiting cell. It leaves the queue and gets its outcome before step is
    // called, because step may find the queue idle and finish the export there and then. A failure
    // clears lastRunSource, so the cell no longer counts as cleanly run. The queue must not be
    // empty.
    void finishNext()
    {
        const Cell cell = waiting.takeFirst();
        cell->isQueued = false;
        if (errors.contains(cell.get())) {
            cell->errorText = errors.value(cell.get());
            cell->lastRunSource.reset();
        } else {
            cell->errorText.reset();
            cell->lastRunSource = cell->source;
        }
        run->step();
    }
};

// By default the cell looks cleanly run: lastRunSource equals source and there is no error. With
// ran false, lastRunSource stays unset.
Cell cell(const QString& source, ComputeLanguage language = ComputeLanguage::python, bool ran = true)
{
    auto made = std::make_shared<CodeBlockTextAttachment>();
    made->source = source;
    made->language = language;
    if (ran)
        made->lastRunSource = source;
    return made;
}

// Collects what the run reports. failures stays unset until the finished callback comes, so an
// empty list means finished without failures. The callbacks capture this, so the recorder must
// outlive their use.
struct Recorder {
    QList<QPair<int, int>> progress;
    std::optional<QStringList> failures;
    ExportRun::Progress onProgress()
    {
        return [this](int done, int total) { progress.append({done, total}); };
    }
    ExportRun::Finished onFinished()
    {
        return [this](const QStringList& list) { failures = list; };
    }
};

} // namespace

TEST(ExportRunTest, CellsRunAgainWhenAnyLacksACleanRunOfItsSource)
{
    const struct {
        const char* name;
        QList<Cell> cells;
        bool needed;
    } cases[] = {
        {"all clean", {cell(u"a = 1"_s), cell(u"b = 2"_s, ComputeLanguage::r)}, false},
        {"one never ran", {cell(u"a = 1"_s), cell(u"b = 2"_s, ComputeLanguage::python, false)}, true},
        {"one edited since", {[] {
             auto c = cell(u"a = 1"_s);
             c->source = u"a = 2"_s;
             return c;
         }()},
            true},
        {"one failed", {[] {
             auto c = cell(u"a = 1"_s);
             c->errorText = u"boom"_s;
             return c;
         }()},
            true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportRun::needsRun(c.cells), c.needed) << c.name;
}

TEST(ExportRunTest, ProgressAndFailuresReachTheExport)
{
    RecordingQueue queue;
    ExportRun run(queue);
    queue.run = &run;
    const QList<Cell> cells{cell(u"a = 1"_s), cell(u"print(x)"_s), cell(u"b <- 2"_s, ComputeLanguage::r)};
    queue.errors.insert(cells[1].get(), u"\nNameError: x\n  at line 1"_s);
    queue.errors.insert(cells[2].get(), u"object not found"_s);
    Recorder recorder;

    run.begin(cells, recorder.onProgress(), recorder.onFinished());
    EXPECT_EQ(queue.enqueued, cells);
    run.begin(cells, recorder.onProgress(), recorder.onFinished());
    EXPECT_EQ(queue.enqueued.size(), 3) << "a second export run waits for the first";

    queue.finishNext();
    queue.finishNext();
    EXPECT_FALSE(recorder.failures.has_value()) << "a cell still waits";
    // A run the writer starts meanwhile counts, but never past the total.
    queue.waiting.append(cell(u"extra = 1"_s));
    // The third cell ends here, but the extra one still waits, so the export is not finished. The
    // next call would count 4 of 3 and is held at 3, which gives the repeated last pair below.
    queue.finishNext();
    queue.finishNext();

    EXPECT_EQ(recorder.progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 3}}));
    ASSERT_TRUE(recorder.failures.has_value());
    // Cells are numbered from 1 by their place in the list, and of a longer error just the first
    // line with text is kept: the blank line and the line number are dropped.
    EXPECT_EQ(*recorder.failures, (QStringList{u"Cell 2 (Python): NameError: x"_s, u"Cell 3 (R): object not found"_s}));
    EXPECT_FALSE(run.isActive());
}

TEST(ExportRunTest, AFinishedCallbackMayBeginTheNextExportRun)
{
    RecordingQueue queue;
    ExportRun run(queue);
    queue.run = &run;
    Recorder second;
    bool restarted = false;
    // The progress callback may be left empty. The run has already reset itself when this is
    // called, otherwise the nested begin would be ignored as a second export.
    run.begin({cell(u"a = 1"_s)}, {}, [&](const QStringList&) {
        EXPECT_FALSE(run.isActive());
        EXPECT_EQ(run.total(), 0);
        run.begin({cell(u"b = 1"_s)}, second.onProgress(), second.onFinished());
        restarted = true;
    });
    queue.finishNext();
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(run.isActive());
    queue.finishNext();
    EXPECT_EQ(second.failures, QStringList{});
}

TEST(ExportRunTest, CancellingStopsTheRunsAndNeverFinishes)
{
    RecordingQueue queue;
    ExportRun run(queue);
    queue.run = &run;
    Recorder recorder;
    const QList<Cell> cells{cell(u"a = 1"_s), cell(u"b = 1"_s)};
    run.begin(cells, recorder.onProgress(), recorder.onFinished());
    run.cancel();
    EXPECT_EQ(queue.cancels, 1);
    EXPECT_FALSE(cells[1]->isQueued);
    EXPECT_FALSE(run.isActive());
    // A step that arrives after the cancel must report neither progress nor an end.
    run.step();
    run.cancel();
    EXPECT_EQ(queue.cancels, 1) << "nothing to cancel without an export run";
    EXPECT_FALSE(recorder.failures.has_value());
    // The one pair comes from begin, before any cell had finished.
    EXPECT_EQ(recorder.progress, (QList<QPair<int, int>>{{0, 2}}));
}
