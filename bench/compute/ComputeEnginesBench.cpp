// Python and R in the web engines beside Debian's native python3 and
// Rscript running the same code: the engines' warm-up, the first run after
// it, and a 1,000-iteration loop timed inside the engine and around the
// run. The native warm-up is the interpreter's start with nothing to run.
// The loop and the native runs are repeated and their medians shown.
//
//   compute_engines_bench [--python-only]

#include "ComputeBenchClock.h"
#include "compute/ComputeResult.h"
#include "compute/WorkerKernel.h"
#include "computeweb/ComputeWebHost.h"
#include "testing/Waiting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::bench::median;
using lumivarka::bench::milliseconds;

namespace {

// One row of the comparison. The native side starts `native` with `nativeArguments` and the code
// as the last argument, so those arguments must end with the switch that takes code inline. The
// engine side needs only `language` and the code.
struct Language {
    ComputeLanguage language;
    const char* name;
    QString native;
    QStringList nativeArguments;
    QString nothing;
    QString firstRun;
    // Prints the loop's own time in milliseconds as its last line.
    QString loop;
};

// Python counts 0 to 999 and R 1 to 1000, so both make 1,000 passes although the sums differ. Each
// prints the sum first and its time after it, the order lastNumber depends on.
const Language languages[] = {
    {ComputeLanguage::python, "Python", u"/usr/bin/python3"_s, {u"-c"_s}, u"pass"_s, u"print(1 + 1)"_s,
        u"import time\nt = time.perf_counter()\ns = 0\nfor i in range(1000):\n    s += i * i\n"
        u"print(s)\nprint((time.perf_counter() - t) * 1000)"_s},
    {ComputeLanguage::r, "R", u"/usr/bin/Rscript"_s, {u"-e"_s}, u"invisible(0)"_s, u"print(1 + 1)"_s,
        u"t <- proc.time()[['elapsed']]\ns <- 0\nfor (i in 1:1000) s <- s + i * i\n"
        u"print(s)\ncat((proc.time()[['elapsed']] - t) * 1000, '\\n')"_s},
};

// Odd, so the median is a time really measured: index 5 / 2 = 2 of the sorted five.
constexpr int repetitions = 5;

// For "332833500\n0.05\n", trimming drops the final newline, the split gives two lines and the
// result is 0.05. Without the trim the last line would be empty.
double lastNumber(const QString& output)
{
    const QStringList lines = output.trimmed().split(u'\n');
    return lines.isEmpty() ? -1 : lines.constLast().trimmed().toDouble();
}

// The defaults stand for a failed run; report then shows -1.0 ms for the native side and a ratio
// of 0.0.
struct NativeRun {
    double wall = -1;
    QString output;
};

// Each call launches a new process, so the wall time includes the interpreter's start, while
// runInEngine reuses a kernel that is already warm.
NativeRun runNative(const Language& language, const QString& code)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(language.native, language.nativeArguments + QStringList{code});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        return {};
    // Members of a braced list are evaluated in order, so the clock is read before the output is
    // fetched and decoded.
    return {milliseconds(timer), QString::fromUtf8(process.readAllStandardOutput())};
}

// `wall` is written as soon as the stream has finished, before the events are folded, so a run
// that ends in an error still leaves its time there. If the wait gives up, `wall` keeps the
// caller's value.
std::optional<ComputeResult> runInEngine(WorkerKernel& kernel, const QString& code, double& wall)
{
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<ComputeRunStream> stream = kernel.run(code, std::nullopt);
    if (!testing::spinUntil([&] { return stream->isFinished(); }))
        return std::nullopt;
    wall = milliseconds(timer);
    ComputeResult result;
    for (const ComputeEvent& event : stream->events())
        result.fold(event);
    if (result.error)
        return std::nullopt;
    return result;
}

// The ratio is engine over native: 50 ms against 20 ms prints 2.5x. A native time of zero or below
// prints 0.0x and avoids a meaningless division.
void report(const char* what, double engine, double native)
{
    std::printf("  %-28s %10.1f ms %10.1f ms %8.1fx\n", what, engine, native, native > 0 ? engine / native : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const bool pythonOnly = app.arguments().contains(u"--python-only"_s);
    auto host = std::make_shared<ComputeWebHost>(ComputeConfiguration{});
    std::optional<std::expected<void, ComputeError>> started;
    host->start([&started](std::expected<void, ComputeError> outcome) { started = outcome; });
    // Two layers: the optional tells whether the callback has come, the expected inside it whether
    // the start succeeded.
    if (!testing::spinUntil([&] { return started.has_value(); }) || !*started) {
        std::fprintf(stderr, "The compute page did not start.\n");
        return 1;
    }
    std::map<ComputeLanguage, std::unique_ptr<WorkerKernel>> kernels;
    // One host serves both kernels, so messages are sorted by language here. Whatever is not "r"
    // counts as Python, and a message for a language without a kernel is dropped.
    host->setMessageHandler([&kernels](const ComputeMessage& message) {
        const auto language = message.language == u"r"_s ? ComputeLanguage::r : ComputeLanguage::python;
        if (kernels.contains(language))
            kernels[language]->receive(message);
    });

    std::printf("%-30s %13s %13s %9s\n", "", "web engine", "native", "ratio");
    for (const Language& language : languages) {
        if (pythonOnly && language.language != ComputeLanguage::python)
            continue;
        // The kernel enters the map before warmUp is called, so the handler can already find it
        // when replies arrive. The reference stays valid when the other language is added, as
        // std::map does not move its elements.
        auto& kernel = kernels[language.language] = std::make_unique<WorkerKernel>(language.language, host);
        std::printf("%s\n", language.name);

        QElapsedTimer timer;
        timer.start();
        std::optional<std::expected<void, ComputeError>> warmed;
        kernel->warmUp([&warmed](std::expected<void, ComputeError> outcome) { warmed = outcome; });
        if (!testing::spinUntil([&] { return warmed.has_value(); }) || !*warmed) {
            std::fprintf(stderr, "  %s did not warm up.\n", language.name);
            continue;
        }
        const double warmUp = milliseconds(timer);
        QList<double> nativeStarts;
        for (int i = 0; i < repetitions; ++i)
            nativeStarts.append(runNative(language, language.nothing).wall);
        report("warm-up", warmUp, median(nativeStarts));

        // Only the time is used here, and the native figure beside it is a single run, not a
        // median.
        double firstWall = 0;
        runInEngine(*kernel, language.firstRun, firstWall);
        report("first run (wall)", firstWall, runNative(language, language.firstRun).wall);

        // Engine and native runs alternate, so a passing load on the machine touches both. A
        // failed engine run ends the loop before anything is added for that round; with no rounds
        // at all, median gives -1.
        QList<double> inner, wall, nativeInner, nativeWall;
        for (int i = 0; i < repetitions; ++i) {
            double loopWall = 0;
            const std::optional<ComputeResult> loop = runInEngine(*kernel, language.loop, loopWall);
            const NativeRun nativeLoop = runNative(language, language.loop);
            if (!loop) {
                std::fprintf(stderr, "  The loop did not run.\n");
                break;
            }
            inner.append(lastNumber(loop->stdoutText));
            wall.append(loopWall);
            nativeInner.append(lastNumber(nativeLoop.output));
            nativeWall.append(nativeLoop.wall);
        }
        report("1,000-iteration loop (inner)", median(inner), median(nativeInner));
        report("1,000-iteration loop (wall)", median(wall), median(nativeWall));
    }
    // The handler refers to the map, which is still alive but empty while the host stops, so a
    // late message finds no kernel and is dropped.
    kernels.clear();
    host->stop();
    return 0;
}
