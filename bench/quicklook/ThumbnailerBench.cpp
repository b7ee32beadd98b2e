// The thumbnailer, as a file manager runs it, on packages made to stall it:
// the wall-clock time of whole runs (start to exit), with the worst of the
// repetitions. Every run must end well within the tool's own limit
// (quicklook/RunLimits.h) with a thumbnail, or with "unreadable" where the
// manuscript is a pipe; the exit code is checked.

#include "quicklook/RunLimits.h"
#include "quicklook/tests/HostilePackages.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace lumivarka::quicklook;
namespace hostile = lumivarka::quicklook::hostile;

namespace {

// The folder is made on first use, because registerAll() already needs it while globals are still
// being initialised. It outlasts every run and is removed with its contents when the program
// exits.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The package `name`, made once.
QString fixture(const char* name, const std::function<bool(const QString&)>& make)
{
    const QString path = folder().filePath(QString::fromLatin1(name) + QStringLiteral(".lumivarka"));
    // A package folder that already exists is taken as it stands. A failed make gives an empty
    // path, which thumbnail() reports as an error of that one benchmark while the others still
    // run.
    if (!QDir(path).exists() && !make(path))
        return {};
    return path;
}

int runThumbnailer(const QString& package, const QString& output)
{
    const QByteArray tool = QByteArrayLiteral(LUMIVARKA_TOOLS_DIR "/lumivarka-thumbnailer");
    const QByteArray input = QFile::encodeName(package);
    const QByteArray out = QFile::encodeName(output);
    // These pointers borrow from the byte arrays above, which must therefore outlive the spawn.
    // posix_spawn does not search PATH, so the first entry has to be the tool's path.
    char* argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>("-s"), const_cast<char*>("256"),
        const_cast<char*>(input.constData()), const_cast<char*>(out.constData()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1, like a failed spawn, so it can
    // match neither 0 nor 4, the codes the cases expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void thumbnail(benchmark::State& state, const QString& package, int expectedExit)
{
    if (package.isEmpty()) {
        state.SkipWithError("the fixture could not be made");
        return;
    }
    const QString output = folder().filePath(QStringLiteral("out.png"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int code = runThumbnailer(package, output);
        // The clock is read after waitpid() has returned, so the time spans spawn, work and exit.
        // UseManualTime() relies on this value, in seconds, being set in each iteration.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (code != expectedExit) {
            state.SkipWithError("the thumbnailer ended with another exit code");
            return;
        }
    }
    state.counters["limit_s"] = double(runTimeLimit.count());
}

double worst(const std::vector<double>& values)
{
    // max_element() on an empty vector returns end(), which must not be dereferenced.
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Makes each package while registering its benchmark, which keeps that work out of the measured
// times. One iteration per repetition means that "max" is the slowest of three single runs, not of
// three averages.
void registerAll()
{
    const auto signedPaper = [](const QString& p) { return hostile::basicPaper(p) && hostile::signAsCurrent(p); };
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        // Cases that name no code expect 0.
        int exitCode = 0;
    } cases[] = {
        {"plain_current_preview",
            [=](const QString& p) {
                return signedPaper(p)
                    && hostile::put(p + QStringLiteral("/QuickLook/Preview.pdf"), hostile::plainPdf());
            }},
        {"fifo_manuscript_and_preview",
            [=](const QString& p) {
                // Opening a pipe to read normally blocks until something opens it to write, and
                // nothing here does. The ordinary manuscript is removed first to free its name for
                // the pipe.
                return hostile::basicPaper(p) && QFile::remove(p + QStringLiteral("/manuscript.md"))
                    && hostile::makeFifo(p + QStringLiteral("/manuscript.md"))
                    && hostile::makeFifo(p + QStringLiteral("/QuickLook/Preview.pdf"));
            },
            4},
        {"fifo_preview",
            [=](const QString& p) {
                return signedPaper(p) && hostile::makeFifo(p + QStringLiteral("/QuickLook/Preview.pdf"));
            }},
        {"nested_forms_22_levels",
            [=](const QString& p) {
                return signedPaper(p)
                    && hostile::put(p + QStringLiteral("/QuickLook/Preview.pdf"), hostile::nestedFormsPdf(22));
            }},
        {"sparse_media_64GB",
            [=](const QString& p) {
                // 64 << 30 is 68,719,476,736 bytes, too large for a 32-bit int, so the cast has to
                // come before the shift.
                return signedPaper(p) && hostile::put(p + QStringLiteral("/QuickLook/Preview.pdf"), hostile::plainPdf())
                    && hostile::makeSparse(p + QStringLiteral("/media/recording.wav"), qint64(64) << 30);
            }},
    };
    for (const auto& c : cases) {
        const QString package = fixture(c.name, c.make);
        // The path and code are captured by value because the benchmark runs after this function
        // has returned and `cases` is gone.
        benchmark::RegisterBenchmark(
            c.name, [package, code = c.exitCode](benchmark::State& state) { thumbnail(state, package, code); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ComputeStatistics("max", worst);
    }
}

// Before main(): benchmark_main lists what is registered.
const bool registered = (registerAll(), true);

} // namespace
