// Capturing a data frame of about 10 MB as a table, against the language
// writing the same frame as CSV, in the native workers (Debian's python3 with
// pandas, and Rscript). The capture's figure runs from the request to the
// rows read back by the app; the CSV figure is a run that writes the frame to
// a file. Each figure is the median of several runs after one unmeasured.
//
//   table_capture_bench [--rows N]

#include "ComputeBenchClock.h"
#include "bench/compute/DataFrames.h"
#include "elements/TableCapture.h"
#include "runtime/NativeProcessTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::bench::median;
using lumivarka::bench::milliseconds;
using lumivarka::bench::waitUntil;

namespace {

constexpr std::chrono::minutes patience{5};
constexpr int runs = 3;

struct Language {
    ComputeLanguage language;
    const char* name;
    QString interpreter;
    QStringList arguments;
    // Makes the frame `t` of `%1` rows: numbers, text, a category and
    // logicals with gaps, about 60 bytes a row as CSV.
    QString frame;
    // Writes `t` as CSV to the file `%1`.
    QString csv;
    // Prints `%1` characters.
    QString print;
};

const Language languages[] = {
    {ComputeLanguage::python, "pandas", u"/usr/bin/python3"_s,
        {QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")}, bench::pandasFrameSource(),
        bench::pandasFrameToCsv(), u"print('x' * %1)"_s},
    {ComputeLanguage::r, "R", u"/usr/bin/Rscript"_s,
        {u"--vanilla"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")}, bench::rFrameSource(),
        bench::rFrameToCsv(), u"cat(strrep('x', %1))"_s},
};

class FixedLaunch : public NativeWorkerPreparation {
public:
    explicit FixedLaunch(PreparedNativeRuntime launch)
        : m_launch(std::move(launch))
    {
    }
    void prepare(Done done) override { done(m_launch); }

private:
    PreparedNativeRuntime m_launch;
};

// One worker; run() gives what a run printed, or nothing when it failed.
class NativeEngine {
public:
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
        m_transport->setMessageHandler([this](const ComputeMessage& message) {
            if (message.id == m_id)
                m_messages.append(message);
        });
        std::optional<std::expected<void, ComputeError>> started;
        m_transport->start([&started](auto outcome) { started = outcome; });
        m_started = waitUntil([&] { return started.has_value(); }, patience) && *started;
    }
    ~NativeEngine() { m_transport->stop(); }

    bool started() const { return m_started; }

    std::optional<QString> run(const QString& code)
    {
        m_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_messages.clear();
        m_transport->send({.kind = u"run"_s, .id = m_id, .code = code});
        const bool ended = waitUntil(
            [&] {
                return !m_messages.isEmpty()
                    && (m_messages.constLast().kind == u"result"_s || m_messages.constLast().kind == u"failed"_s);
            },
            patience);
        if (!ended || m_messages.constLast().kind != u"result"_s) {
            for (const ComputeMessage& message : std::as_const(m_messages))
                if (message.kind == u"failed"_s || message.kind == u"stderr"_s)
                    std::fprintf(stderr, "%s\n", qPrintable(message.text.value_or(message.kind)));
            return std::nullopt;
        }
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

// Median milliseconds of the runs of `code`; `check` judges what one printed.
double timed(NativeEngine& engine, const QString& code, const std::function<bool(const QString&)>& check)
{
    QList<double> times;
    for (int index = 0; index <= runs; ++index) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> printed = engine.run(code);
        if (!printed || !check(*printed))
            return -1;
        if (index > 0)
            times.append(milliseconds(timer));
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype rowsAt = arguments.indexOf(u"--rows"_s);
    const int rows = rowsAt >= 0 && rowsAt + 1 < arguments.size() ? arguments[rowsAt + 1].toInt() : 150'000;
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(u"t.csv"_s);
    std::printf("  %-8s %10s %12s %12s %8s %16s %12s\n", "", "CSV size", "as CSV", "captured", "ratio",
        "printing as much", "reading it");
    for (const Language& language : languages) {
        if (!QFileInfo(language.interpreter).isExecutable()) {
            std::printf("  %-8s %s is missing\n", language.name, qPrintable(language.interpreter));
            continue;
        }
        NativeEngine engine(language);
        if (!engine.started() || !engine.run(language.frame.arg(rows))) {
            std::printf("  %-8s the frame could not be made\n", language.name);
            continue;
        }
        const double csv = timed(engine, language.csv.arg(csvPath), [](const QString&) { return true; });
        const qint64 csvBytes = QFileInfo(csvPath).size();
        const double captured = timed(engine, *tableCaptureSnippet(u"t", language.language), [&](const QString& out) {
            const std::optional<PaperTable> table = parseCapturedTable(out);
            return table.has_value() && table->rows.size() == rows + 1;
        });
        // Where the capture's time goes: the worker printing as much text,
        // and the app reading the rows out of it.
        const std::optional<QString> output = engine.run(*tableCaptureSnippet(u"t", language.language));
        const qsizetype length = output.has_value() ? output->size() : 0;
        const double printing = timed(engine, language.print.arg(length), [](const QString&) { return true; });
        QElapsedTimer reading;
        reading.start();
        const bool read = output.has_value() && parseCapturedTable(*output).has_value();
        const double readMs = read ? milliseconds(reading) : -1;
        std::printf("  %-8s %7.1f MB %9.0f ms %9.0f ms %7.2fx %13.0f ms %9.0f ms\n", language.name,
            double(csvBytes) / 1e6, csv, captured, captured / csv, printing, readMs);
    }
    return 0;
}
