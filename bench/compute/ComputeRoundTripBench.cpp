// The round trip of a run, from the request to its end coming back, per
// language: a trivial run (`1+1`) and one whose output is a 10,000-row table
// read back through the table capture, in the native workers (Debian's
// python3 and Rscript) and, where the engine page starts, in the web
// engines. Each figure is the median of several runs after one unmeasured.
//
//   compute_round_trip_bench [--native-only]

#include "ComputeBenchClock.h"
#include "compute/ComputeResult.h"
#include "compute/WorkerKernel.h"
#include "computeweb/ComputeWebHost.h"
#include "elements/TableCapture.h"
#include "runtime/NativeProcessTransport.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUuid>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::bench::median;
using lumivarka::bench::milliseconds;
using lumivarka::bench::waitUntil;

// The limit for each single wait, be it a worker's start, a warm-up or one run, not for the whole
// benchmark.
constexpr std::chrono::minutes patience{5};

namespace {

// With an even count, median takes the upper of the two middle values: index 15 of the 30 sorted
// times.
constexpr int trivialRuns = 30;
constexpr int tableRuns = 5;

// The interpreter and its arguments serve the native worker alone; `table` and `language` are used
// for both kinds of engine.
struct Language {
    ComputeLanguage language;
    const char* name;
    QString interpreter;
    QStringList arguments;
    // Makes the 10,000-row table `t`.
    QString table;
};

// Both languages build the same three columns: n from 0 to 9999, half from 0 to 4999.5 and word
// from w0 to w9999, so the captured tables are comparable. LUMIVARKA_WORKER_SCRIPTS must be a
// quoted string, as it is joined to the file name at compile time.
const Language languages[] = {
    {ComputeLanguage::python, "Python", u"/usr/bin/python3"_s,
        {QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")},
        u"t = {'n': list(range(10000)), 'half': [i / 2 for i in range(10000)], 'word': ['w%d' % i for i in range(10000)]}"_s},
    {ComputeLanguage::r, "R", u"/usr/bin/Rscript"_s,
        {u"--vanilla"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")},
        u"t <- data.frame(n = 0:9999, half = (0:9999) / 2, word = paste0('w', 0:9999))"_s},
};

// One launch of Debian's interpreter on the source tree's worker.
class FixedLaunch : public NativeWorkerPreparation {
public:
    explicit FixedLaunch(PreparedNativeRuntime launch)
        : m_launch(std::move(launch))
    {
    }
    // Calls `done` before returning, so preparing the runtime adds no wait of its own to the
    // worker's start.
    void prepare(Done done) override { done(m_launch); }

private:
    PreparedNativeRuntime m_launch;
};

// Runs code on one engine and gives its printed output, or nothing when it
// failed.
class Engine {
public:
    virtual ~Engine() = default;
    // An empty string means the code ran and printed nothing; only std::nullopt means failure.
    virtual std::optional<QString> run(const QString& code) = 0;
};

// Keeps one worker process from construction to destruction, so what a run defines is there for
// the next one. measure relies on this: it makes `t` once and then reads it repeatedly.
class NativeEngine : public Engine {
public:
    // Blocks until the worker has reported its start or `patience` has run out. The outcome is
    // kept for started(), which the caller must check before the first run.
    explicit NativeEngine(const Language& language)
    {
        QMap<QString, QString> inherited;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& name : system.keys())
            inherited.insert(name, system.value(name));
        m_transport = std::make_unique<NativeProcessTransport>(
            std::make_shared<FixedLaunch>(PreparedNativeRuntime{.executable = language.interpreter,
                .arguments = language.arguments,
                .environment = nativeWorkerInheritedEnvironment(inherited)}));
        // Only messages with the current run's id are kept, so something late from an earlier run
        // cannot end or pollute this one. The handler holds `this`, so the object must stay where
        // it was built.
        m_transport->setMessageHandler([this](const ComputeMessage& message) {
            if (message.id == m_id)
                m_messages.append(message);
        });
        std::optional<std::expected<void, ComputeError>> started;
        m_transport->start([&started](auto outcome) { started = outcome; });
        // The && also guards the dereference: after a timeout `started` is still empty and is not
        // read.
        m_started = waitUntil([&] { return started.has_value(); }, patience) && *started;
    }
    ~NativeEngine() override { m_transport->stop(); }

    bool started() const { return m_started; }

    std::optional<QString> run(const QString& code) override
    {
        // The new id and the empty list must be in place before the send, because the handler
        // compares against the one and appends to the other.
        m_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_messages.clear();
        m_transport->send({.kind = u"run"_s, .id = m_id, .code = code});
        // Looks at the last message alone, which requires that the worker sends nothing more under
        // this id after "result" or "failed".
        const bool ended = waitUntil(
            [&] {
                return !m_messages.isEmpty()
                    && (m_messages.constLast().kind == u"result"_s || m_messages.constLast().kind == u"failed"_s);
            },
            patience);
        // `ended` is tested first because after a timeout the list may be empty, and constLast
        // needs an element.
        if (!ended || m_messages.constLast().kind != u"result"_s)
            return std::nullopt;
        // Output may come in several pieces, joined here in order of arrival. Other kinds of
        // message are left out.
        QString printed;
        for (const ComputeMessage& message : std::as_const(m_messages))
            if (message.kind == u"stdout"_s)
                printed += message.text.value_or(QString());
        return printed;
    }

private:
    std::unique_ptr<NativeProcessTransport> m_transport;
    QString m_id;
    QList<ComputeMessage> m_messages;
    bool m_started = false;
};

// Borrows the kernel. The map in main owns it and must keep it for as long as this object is used.
class WebEngine : public Engine {
public:
    explicit WebEngine(WorkerKernel& kernel)
        : m_kernel(kernel)
    {
    }

    std::optional<QString> run(const QString& code) override
    {
        const std::shared_ptr<ComputeRunStream> stream = m_kernel.run(code, std::nullopt);
        if (!waitUntil([&] { return stream->isFinished(); }, patience))
            return std::nullopt;
        // Folding happens inside run, so roundTrip times it too, just as it times the joining of
        // output in NativeEngine.
        ComputeResult result;
        for (const ComputeEvent& event : stream->events())
            result.fold(event);
        if (result.error)
            return std::nullopt;
        return result.stdoutText;
    }

private:
    WorkerKernel& m_kernel;
};

// Median milliseconds of `runs` runs of `code`, each with what the app does
// with its output; -1 when a run failed.
double roundTrip(Engine& engine, const QString& code, int runs, bool readsTable)
{
    QList<double> times;
    // Runs one time more than asked: with `runs` at 5 the index goes from 0 to 5, and round 0 is
    // checked like the others but not timed into the median.
    for (int index = 0; index <= runs; ++index) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> printed = engine.run(code);
        if (!printed)
            return -1;
        // Parsing lies inside the timed span, as the app has to do it before it can use the table.
        // The expected 10,001 rows are the header and 10,000 rows of data.
        if (readsTable) {
            const std::optional<PaperTable> table = parseCapturedTable(*printed);
            if (!table || table->rows.size() != 10'001)
                return -1;
        }
        if (index > 0)
            times.append(milliseconds(timer));
    }
    return median(times);
}

// The table is made first and outside the timing; the capture snippet then finds `t` in the same
// session.
void measure(Engine& engine, const Language& language, const char* where)
{
    if (!engine.run(language.table)) {
        std::printf("  %-8s %-6s the table could not be made\n", language.name, where);
        return;
    }
    const double trivial = roundTrip(engine, u"1+1"_s, trivialRuns, false);
    // The optional is dereferenced directly, so a language added to `languages` must have a
    // capture snippet. A failed series shows as -1.0 ms.
    const double table = roundTrip(engine, *tableCaptureSnippet(u"t", language.language), tableRuns, true);
    std::printf("  %-8s %-6s %12.1f ms %16.1f ms\n", language.name, where, trivial, table);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const bool nativeOnly = app.arguments().contains(u"--native-only"_s);
    std::printf("  %-8s %-6s %15s %19s\n", "", "", "1+1", "10,000-row table");
    for (const Language& language : languages) {
        // A missing interpreter is found here without launching anything. It skips only the native
        // part; the web loop below goes through the languages again.
        if (!QFileInfo(language.interpreter).isExecutable()) {
            std::printf("  %-8s native: %s is missing\n", language.name, qPrintable(language.interpreter));
            continue;
        }
        // Lives for one pass of the loop, so its worker is stopped before the next language, and
        // before the web engines, are measured.
        NativeEngine native(language);
        if (!native.started()) {
            std::printf("  %-8s native: the worker did not start\n", language.name);
            continue;
        }
        measure(native, language, "native");
    }
    if (nativeOnly)
        return 0;

    // Packages beyond the engine's core cannot be fetched here, so the table
    // capture's pandas import fails at once and it reads the plain table.
    auto host = std::make_shared<ComputeWebHost>(ComputeConfiguration{.pyodideBaseURL = u"http://127.0.0.1:9/"_s});
    std::map<ComputeLanguage, std::unique_ptr<WorkerKernel>> kernels;
    host->setMessageHandler([&kernels](const ComputeMessage& message) {
        const auto language = message.language == u"r"_s ? ComputeLanguage::r : ComputeLanguage::python;
        if (kernels.contains(language))
            kernels[language]->receive(message);
    });
    for (const Language& language : languages) {
        auto& kernel = kernels[language.language] = std::make_unique<WorkerKernel>(language.language, host);
        std::optional<std::expected<void, ComputeError>> warmed;
        kernel->warmUp([&warmed](auto outcome) { warmed = outcome; });
        // The host is not started explicitly here, so a page that cannot start shows up at this
        // point, as a failed warm-up or an expired wait, and the next language is tried.
        if (!waitUntil([&] { return warmed.has_value(); }, patience) || !*warmed) {
            std::printf("  %-8s web: the engine did not start\n", language.name);
            continue;
        }
        WebEngine web(*kernel);
        measure(web, language, "web");
    }
    // Kernels are released before the host stops, while the map that the handler refers to still
    // exists.
    kernels.clear();
    host->stop();
    return 0;
}
