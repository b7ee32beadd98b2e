// A table filled from a data frame of about 10 MB in a paper's real window,
// against the same worker writing the frame as CSV: the fill runs from the
// request through the worker's reply, the rows read, the table put into the
// text and its Markdown written, to the window painted. Native workers
// (Debian's python3 with pandas, and Rscript). Each figure is the median of
// several runs after one; that one, the paper's first fill after opening, is
// shown on its own.
//
// Run by hand under a private HOME: the paper is recorded as made here, and
// the native engine chosen, in the user's preferences.
//
//   table_fill_bench [--rows N] [--runs N] [--only pandas|R] [--refills N]
//
// `--runs 0` makes the first fill alone, for a profile of it. `--refills N`
// measures memory instead: the table is filled once, then refreshed N times
// as a run of its cell refreshes it, in one paper, with the heap in use and
// the resident memory after each.

#include "ComputeBenchClock.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "bench/BenchPapers.h"
#include "bench/compute/DataFrames.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/RunQueue.h"
#include "compute/CodeTrustOrigin.h"
#include "compute/ComputeRuntimePreference.h"
#include "document/PaperDocument.h"
#include "editor/CodeCaptureProvider.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "elements/TableHandlers.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/TableTextAttachment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::bench::median;
using lumivarka::bench::milliseconds;
using lumivarka::bench::waitUntil;

namespace {

constexpr std::chrono::minutes patience{5};
int runs = 3;

struct Language {
    ComputeLanguage language;
    const char* name;
    QString fence;
    // Makes the frame `t` of `%1` rows, as the capture bench does.
    QString frame;
    // Writes `t` as CSV to the file `%1`.
    QString csv;
};

const Language languages[] = {
    {ComputeLanguage::python, "pandas", u"python"_s, bench::pandasFrameSource(), bench::pandasFrameToCsv()},
    {ComputeLanguage::r, "R", u"r"_s, bench::rFrameSource(), bench::rFrameToCsv()},
};

std::shared_ptr<TableTextAttachment> tableOf(MarkdownTextView& editor)
{
    std::shared_ptr<TableTextAttachment> table;
    forEachAttachment(*editor.textView()->document(), [&](int, const auto&, const auto&, const auto& attachment) {
        if (auto found = std::dynamic_pointer_cast<TableTextAttachment>(attachment))
            table = found;
    });
    return table;
}

std::shared_ptr<CodeBlockTextAttachment> cellOf(MarkdownTextView& editor)
{
    std::shared_ptr<CodeBlockTextAttachment> cell;
    forEachAttachment(*editor.textView()->document(), [&](int, const auto&, const auto&, const auto& attachment) {
        if (auto found = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment))
            cell = found;
    });
    return cell;
}

struct Times {
    double first = -1;
    double median = -1;
};

// The milliseconds of the first run of `once`, which reports whether its run
// worked, and the median of the runs after it.
Times timed(const std::function<bool()>& once)
{
    Times result;
    QList<double> times;
    for (int index = 0; index <= runs; ++index) {
        QElapsedTimer timer;
        timer.start();
        if (!once())
            return {};
        if (index > 0)
            times.append(milliseconds(timer));
        else
            result.first = milliseconds(timer);
    }
    result.median = median(times);
    return result;
}

// A paper of one cell making the frame `t` and one table, open in its
// window, the cell run once.
struct FillPaper {
    QTemporaryDir folder;
    std::optional<bench::BenchController> controller;
    DocumentWindow* window = nullptr;
    MarkdownTextView* editor = nullptr;
    CodeBlockHandlers* handlers = nullptr;
    TableHandlers* tables = nullptr;

    FillPaper() = default;
    FillPaper(const FillPaper&) = delete;
    FillPaper& operator=(const FillPaper&) = delete;
    ~FillPaper()
    {
        delete window;
        QCoreApplication::processEvents();
    }

    bool open(const Language& language, int rows)
    {
        const QString path = folder.filePath(u"Fill.lumivarka"_s);
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        if (!bench::writePaper(path,
                u"```"_s + language.fence + u"\n"_s + language.frame.arg(rows) + u"\n```\n\n| a |\n| --- |\n| 1 |\n"_s,
                settings, bench::CodeTrust::madeHere)) {
            std::printf("  %-8s the paper could not be written\n", language.name);
            return false;
        }
        controller.emplace(folder);
        const QList<DocumentWindow*> windows = (*controller)->open({path});
        if (windows.size() != 1) {
            std::printf("  %-8s the paper did not open\n", language.name);
            return false;
        }
        window = windows[0];
        window->show();
        editor = window->editorView()->editor();
        handlers = editor->findChild<CodeBlockHandlers*>();
        tables = editor->findChild<TableHandlers*>();
        const std::shared_ptr<CodeBlockTextAttachment> cell = cellOf(*editor);
        if (handlers == nullptr || tables == nullptr || cell == nullptr || tableOf(*editor) == nullptr) {
            std::printf("  %-8s no cell or no table\n", language.name);
            return false;
        }
        bool ended = false;
        QObject::connect(&handlers->runs(), &RunQueue::runEnded, [&] { ended = true; });
        handlers->runCell(cell, CellRunRequest::toggle);
        if (!waitUntil([&] { return ended; }, patience) || cell->errorText) {
            std::printf("  %-8s the frame could not be made: %s\n", language.name,
                qPrintable(cell->errorText.value_or(QString())));
            return false;
        }
        QObject::disconnect(&handlers->runs(), &RunQueue::runEnded, nullptr, nullptr);
        return true;
    }
};

void measure(const Language& language, int rows)
{
    FillPaper paper;
    if (!paper.open(language, rows))
        return;
    MarkdownTextView* editor = paper.editor;
    CodeBlockHandlers* handlers = paper.handlers;
    TableHandlers* tables = paper.tables;
    const QString csvPath = paper.folder.filePath(u"t.csv"_s);
    const Times csv = timed([&] {
        std::optional<CodeCaptureResult> result;
        handlers->runCapture(
            language.csv.arg(csvPath), language.language, [&](const CodeCaptureResult& done) { result = done; });
        return waitUntil([&] { return result.has_value(); }, patience) && !result->errorMessage;
    });
    const Times filled = timed([&] {
        const std::shared_ptr<TableTextAttachment> before = tableOf(*editor);
        tables->fillTable(before, u"t"_s, language.language);
        const bool replaced = waitUntil(
            [&] {
                const std::shared_ptr<TableTextAttachment> now = tableOf(*editor);
                return now != nullptr && now != before;
            },
            patience);
        editor->textView()->viewport()->repaint();
        return replaced && tableOf(*editor)->table.rows.size() == rows + 1;
    });
    std::printf("  %-8s %7.1f MB %9.0f ms %9.0f ms %7.2fx %9.0f ms %7.2fx\n", language.name,
        double(QFileInfo(csvPath).size()) / 1e6, csv.median, filled.median, filled.median / csv.median, filled.first,
        filled.first / csv.median);
}

// The heap in use (malloc's count) and the resident memory, in MB.
std::pair<double, double> memoryInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return {double(heap.uordblks + heap.hblkhd) / 1e6, double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6};
}

// The table filled once from `t`, then refreshed `refills` times from it as
// a run of its cell refreshes its bound tables: no undo step each time.
void measureRefills(const Language& language, int rows, int refills)
{
    FillPaper paper;
    if (!paper.open(language, rows))
        return;
    MarkdownTextView* editor = paper.editor;
    // Lets the layout, the views and the writes of the paper settle, as
    // they do while the writer reads the table.
    const auto settle = [] {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    const auto print = [&](const char* step, int index, double ms) {
        const auto [heap, resident] = memoryInUse();
        std::printf("  %-8s %-8s %3d %9.0f ms %9.1f MB %9.1f MB\n", language.name, step, index, ms, heap, resident);
        std::fflush(stdout);
    };
    settle();
    print("opened", 0, 0);
    const std::shared_ptr<TableTextAttachment> first = tableOf(*editor);
    QElapsedTimer timer;
    timer.start();
    paper.tables->fillTable(first, u"t"_s, language.language);
    if (!waitUntil([&] { return tableOf(*editor) != first; }, patience)) {
        std::printf("  %-8s the table was not filled\n", language.name);
        return;
    }
    const double fillMs = milliseconds(timer);
    settle();
    print("filled", 1, fillMs);
    for (int refill = 1; refill <= refills; ++refill) {
        const std::shared_ptr<TableTextAttachment> before = tableOf(*editor);
        bool finished = false;
        timer.restart();
        paper.tables->refreshTablesFromCodeOutputs(language.language, [&finished] { finished = true; });
        const bool replaced = waitUntil([&] { return finished; }, patience) && tableOf(*editor) != before;
        const double ms = milliseconds(timer);
        if (!replaced) {
            std::printf("  %-8s the table was not refreshed\n", language.name);
            return;
        }
        settle();
        print("refilled", refill, ms);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype rowsAt = arguments.indexOf(u"--rows"_s);
    const int rows = rowsAt >= 0 && rowsAt + 1 < arguments.size() ? arguments[rowsAt + 1].toInt() : 150'000;
    const qsizetype runsAt = arguments.indexOf(u"--runs"_s);
    if (runsAt >= 0 && runsAt + 1 < arguments.size())
        runs = std::max(0, arguments[runsAt + 1].toInt());
    const qsizetype onlyAt = arguments.indexOf(u"--only"_s);
    const QString only = onlyAt >= 0 && onlyAt + 1 < arguments.size() ? arguments[onlyAt + 1] : QString();
    const qsizetype refillsAt = arguments.indexOf(u"--refills"_s);
    const int refills = refillsAt >= 0 && refillsAt + 1 < arguments.size() ? arguments[refillsAt + 1].toInt() : 0;
    PreferencesStore& standard = PreferencesStore::standard();
    standard.setString(computeRuntimePreferenceKey, rawValue(ComputeRuntimePreference::native));
    if (refills > 0) {
        std::printf("  %-8s %-8s %3s %12s %12s %12s\n", "", "", "", "time", "heap", "resident");
        for (const Language& language : languages) {
            if (only.isEmpty() || only == QLatin1StringView(language.name))
                measureRefills(language, rows, refills);
        }
        return 0;
    }
    std::printf(
        "  %-8s %10s %12s %12s %8s %12s %8s\n", "", "CSV size", "as CSV", "filled", "ratio", "first fill", "ratio");
    for (const Language& language : languages) {
        if (only.isEmpty() || only == QLatin1StringView(language.name))
            measure(language, rows);
    }
    return 0;
}
