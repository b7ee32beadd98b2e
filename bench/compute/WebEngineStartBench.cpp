// How long the first run of a paper's web Python (or R) cell waits for its
// engine, with the engine started as the paper opens and without. The paper
// opens at 0 and the writer runs a cell a moment later (--run-after-ms,
// 2,000 by default). Shown per round: when the engine was ready, counted
// from the opening, and the first run's time from the writer's run to its
// result. The modes alternate, each with a page of its own, so that a warmer
// browser cache favours neither.
//
//   web_engine_start_bench [--run-after-ms N] [--rounds N] [--with-r]

#include "ComputeBenchClock.h"
#include "compute/ComputeResult.h"
#include "compute/ComputeRuntime.h"
#include "compute/ComputeRuntimePreference.h"
#include "computeweb/ComputeWebEngineFactory.h"
#include "platform/PreferencesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::bench::median;
using lumivarka::bench::milliseconds;
using lumivarka::bench::waitUntil;

namespace {

constexpr std::chrono::minutes patience{5};

struct Timing {
    double ready = -1;
    double firstRun = -1;
    QString failure;
};

Timing measure(ComputeLanguage language, bool startAtOpening, std::chrono::milliseconds runAfter)
{
    Timing timing;
    QTemporaryDir folder;
    PreferencesStore defaults(folder.filePath(u"prefs.ini"_s));
    defaults.setString(computeRuntimePreferenceKey, u"web"_s);
    ComputeRuntime runtime(
        ComputeConfiguration{}, std::make_shared<ComputeWebEngineFactory>(), std::nullopt, {}, defaults);

    QElapsedTimer opened;
    opened.start();
    // What the editor does once the opened paper shows its cells.
    if (startAtOpening)
        runtime.warmUpWebEngine(language);
    const auto noteReady = [&] {
        if (timing.ready < 0 && runtime.hasKernel(language)
            && runtime.kernel(language)->state() == ComputeKernelState::ready)
            timing.ready = milliseconds(opened);
    };
    waitUntil(
        [&] {
            noteReady();
            return opened.elapsed() >= runAfter.count();
        },
        runAfter + std::chrono::seconds(1));

    QElapsedTimer run;
    run.start();
    std::optional<ComputeResult> result;
    runtime.run(u"print(1 + 1)"_s, language, [&result](ComputeResult done) { result = std::move(done); });
    const bool ended = waitUntil(
        [&] {
            noteReady();
            return result.has_value();
        },
        patience);
    timing.firstRun = milliseconds(run);
    if (!ended)
        timing.failure = u"no result in time"_s;
    else if (result->error)
        timing.failure = result->error->reason;
    runtime.shutdown();
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto number = [&](const QString& name, int fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
    };
    const std::chrono::milliseconds runAfter{number(u"--run-after-ms"_s, 2000)};
    const int rounds = std::max(1, number(u"--rounds"_s, 2));
    QList<std::pair<ComputeLanguage, const char*>> languages{{ComputeLanguage::python, "Python"}};
    if (arguments.contains(u"--with-r"_s))
        languages.append({ComputeLanguage::r, "R"});

    std::printf("The first run %lld ms after the paper opens; times in ms from the opening (ready) and from the run\n",
        static_cast<long long>(runAfter.count()));
    std::printf("  %-7s %-20s %10s %12s\n", "", "", "ready", "first run");
    for (const auto& [language, name] : languages) {
        QList<double> firstRuns[2];
        for (int round = 0; round < rounds; ++round) {
            for (const bool early : {false, true}) {
                const Timing timing = measure(language, early, runAfter);
                const char* mode = early ? "started at opening" : "started by the run";
                if (!timing.failure.isEmpty()) {
                    std::printf("  %-7s %-20s failed: %s\n", name, mode, qPrintable(timing.failure));
                    continue;
                }
                firstRuns[early ? 1 : 0].append(timing.firstRun);
                std::printf("  %-7s %-20s %10.0f %12.0f\n", name, mode, timing.ready, timing.firstRun);
            }
        }
        std::printf("  %-7s median first run: %.0f ms by the run, %.0f ms started at opening\n", name,
            median(firstRuns[0]), median(firstRuns[1]));
    }
    return 0;
}
