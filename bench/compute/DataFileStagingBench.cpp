// The memory and time that sending a 200 MB data file to each runtime costs
// the application: the native Python and R workers (Debian's python3 and
// Rscript) and, where the engine page starts, the web engines. The figure is
// the peak of the process's resident memory while the file goes, above what
// it held before, and the time until the runtime said the file is written.
// With --whole the file goes as it went before it was sent in pieces: read
// whole and sent as one message.
//
//   data_file_staging_bench [--native-only | --web-only] [--whole] [--megabytes N]

#include "ComputeBenchClock.h"
#include "compute/WorkerKernel.h"
#include "computeweb/ComputeWebHost.h"
#include "runtime/NativeProcessTransport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <span>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::bench::milliseconds;
using lumivarka::bench::waitUntil;

namespace {

constexpr std::chrono::minutes patience{10};

struct Language {
    ComputeLanguage language;
    const char* name;
    QString interpreter;
    QStringList arguments;
};

const Language languages[] = {
    {ComputeLanguage::python, "Python", u"/usr/bin/python3"_s,
        {QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.py")}},
    {ComputeLanguage::r, "R", u"/usr/bin/Rscript"_s,
        {u"--vanilla"_s, QStringLiteral(LUMIVARKA_WORKER_SCRIPTS "/lumivarka_worker.R")}},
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

double statusField(const char* field, const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) * 1024;
    return 0;
}

// The processes this one started, and theirs: the web engine's page runs in
// processes of its own, whose memory the file costs as well.
QStringList descendants()
{
    QMultiMap<QString, QString> children;
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: the state, then the parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(QString::fromLatin1(fields[1]), pid);
    }
    QStringList found;
    QStringList next{QString::number(QCoreApplication::applicationPid())};
    while (!next.isEmpty()) {
        const QString parent = next.takeLast();
        for (const QString& child : children.values(parent)) {
            found.append(child);
            next.append(child);
        }
    }
    return found;
}

void restartPeak(const QStringList& others)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    for (const QString& pid : others)
        std::ofstream("/proc/" + pid.toStdString() + "/clear_refs") << "5";
}

// The resident memory of the processes summed: now, or at their peaks.
double summed(const QStringList& pids, const char* field)
{
    double total = 0;
    for (const QString& pid : pids)
        total += statusField(field, pid.toStdString());
    return total;
}

// Sends the file and prints the peak resident memory above the start and
// the time it took.
void measure(WorkerKernel& kernel, const QString& local, bool whole, const char* name, const char* where)
{
    // A native worker's memory is its interpreter's own; the web engine's
    // page processes are counted beside the application.
    const QStringList engine = std::string_view(where) == "web" ? descendants() : QStringList();
    restartPeak(engine);
    const double start = statusField("VmRSS:");
    const double engineStart = summed(engine, "VmRSS:");
    QElapsedTimer timer;
    timer.start();
    std::optional<std::expected<void, ComputeError>> written;
    const auto done = [&written](std::expected<void, ComputeError> outcome) { written = outcome; };
    if (whole) {
        QFile file(local);
        if (file.open(QIODevice::ReadOnly))
            kernel.setFilePieceBytes(file.size() + 1);
        kernel.writeFile(u"/data/big.bin"_s, file.readAll(), done);
    } else {
        kernel.writeFileFrom(u"/data/big.bin"_s, local, done, {});
    }
    const bool ended = waitUntil([&] { return written.has_value(); }, patience);
    const double seconds = milliseconds(timer) / 1000;
    const double peak = (statusField("VmHWM:") - start) / (1024 * 1024);
    const double enginePeak = (summed(engine, "VmHWM:") - engineStart) / (1024 * 1024);
    kernel.setFilePieceBytes(WorkerKernel::defaultFilePieceBytes);
    if (!ended || !*written) {
        std::printf("  %-8s %-6s failed: %s\n", name, where,
            ended ? qPrintable(written->error().message()) : "no answer in time");
        return;
    }
    if (engine.isEmpty())
        std::printf("  %-8s %-6s %10.0f MB %10.1f s\n", name, where, peak, seconds);
    else
        std::printf("  %-8s %-6s %10.0f MB %10.1f s   page processes +%.0f MB (%lld)\n", name, where, peak, seconds,
            enginePeak, static_cast<long long>(engine.size()));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool nativeOnly = arguments.contains(u"--native-only"_s);
    const bool webOnly = arguments.contains(u"--web-only"_s);
    const bool whole = arguments.contains(u"--whole"_s);
    qint64 megabytes = 200;
    if (const qsizetype at = arguments.indexOf(u"--megabytes"_s); at >= 0 && at + 1 < arguments.size())
        megabytes = arguments.at(at + 1).toLongLong();

    QTemporaryDir files;
    QTemporaryDir dataRoot;
    const QString local = files.filePath(u"big.bin"_s);
    {
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(megabytes * 1024 * 1024)) {
            std::printf("could not make the data file\n");
            return 1;
        }
        file.write("the first bytes");
    }
    std::printf("A %lld MB data file, %s\n", static_cast<long long>(megabytes),
        whole ? "read whole and sent as one message" : "sent in pieces");
    std::printf("  %-8s %-6s %13s %12s\n", "", "", "peak memory", "time");

    for (const Language& language : webOnly ? std::span<const Language>() : std::span(languages)) {
        if (!QFileInfo(language.interpreter).isExecutable()) {
            std::printf("  %-8s native: %s is missing\n", language.name, qPrintable(language.interpreter));
            continue;
        }
        QMap<QString, QString> inherited;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& name : system.keys())
            inherited.insert(name, system.value(name));
        QMap<QString, QString> environment = nativeWorkerInheritedEnvironment(inherited);
        environment.insert(u"LUMIVARKA_DATA_ROOT"_s, dataRoot.path());
        auto transport = std::make_shared<NativeProcessTransport>(std::make_shared<FixedLaunch>(PreparedNativeRuntime{
            .executable = language.interpreter, .arguments = language.arguments, .environment = environment}));
        WorkerKernel kernel(language.language, transport);
        transport->setMessageHandler([&kernel](const ComputeMessage& message) { kernel.receive(message); });
        std::optional<std::expected<void, ComputeError>> warmed;
        kernel.warmUp([&warmed](auto outcome) { warmed = outcome; });
        if (!waitUntil([&] { return warmed.has_value(); }, patience) || !*warmed) {
            std::printf("  %-8s native: the worker did not start\n", language.name);
            continue;
        }
        measure(kernel, local, whole, language.name, "native");
        transport->stop();
    }
    if (nativeOnly)
        return 0;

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
        if (!waitUntil([&] { return warmed.has_value(); }, patience) || !*warmed) {
            std::printf("  %-8s web: the engine did not start\n", language.name);
            continue;
        }
        measure(*kernel, local, whole, language.name, "web");
    }
    kernels.clear();
    host->stop();
    return 0;
}
