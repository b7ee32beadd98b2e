#include "runtime/NativeProcessTransport.h"

#include "runtime/NativeProcessTransportLog.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr qsizetype errorTailBytes = 4096;

QString launchFailure(const QString& executable, const QString& description)
{
    return u"Couldn't start the native runtime ("_s + QFileInfo(executable).fileName() + u"): "_s + description;
}

// The shell always starts, so a worker program that cannot run would only
// show as the shell's exit; it is checked before the launch instead.
std::optional<QString> unrunnableReason(const QString& executable)
{
    const QFileInfo info(executable);
    if (!info.exists())
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    if (info.isDir() || !info.isExecutable())
        return QString::fromLocal8Bit(std::strerror(EACCES));
    return std::nullopt;
}

} // namespace

NativeProcessTransport::NativeProcessTransport(std::shared_ptr<NativeWorkerPreparation> preparation,
    qsizetype maximumLineBytes, std::chrono::milliseconds stopGrace)
    : m_preparation(std::move(preparation))
    , m_maximumLineBytes(maximumLineBytes)
    , m_stopGrace(stopGrace)
    , m_framer(maximumLineBytes)
{
}

NativeProcessTransport::~NativeProcessTransport()
{
    if (m_process)
        m_process->disconnect(this);
}

qint64 NativeProcessTransport::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void NativeProcessTransport::start(StartCompletion done)
{
    if (m_process) {
        if (m_process->state() == QProcess::Running)
            done({});
        else
            m_startWaiters.append(std::move(done));
        return;
    }
    const int stopCount = m_stopCount;
    QPointer<NativeProcessTransport> self(this);
    m_preparation->prepare([self, stopCount, done](std::expected<PreparedNativeRuntime, ComputeError> prepared) {
        if (!self)
            return;
        if (!prepared) {
            done(std::unexpected(prepared.error()));
            return;
        }
        if (self->m_stopCount != stopCount) {
            done(std::unexpected(ComputeError::transport(u"The runtime was stopped while it was starting."_s)));
            return;
        }
        // Another start got here first.
        if (self->m_process) {
            self->start(done);
            return;
        }
        self->launch(*prepared, done);
    });
}

void NativeProcessTransport::launch(const PreparedNativeRuntime& prepared, StartCompletion done)
{
    if (const auto reason = unrunnableReason(prepared.executable)) {
        done(std::unexpected(ComputeError::transport(launchFailure(prepared.executable, *reason))));
        return;
    }
    const NativeWorkerInvocation invocation = NativeWorkerInvocation::of(prepared);
    auto* process = new QProcess(this);
    process->setProgram(invocation.executable);
    process->setArguments(invocation.arguments);
    QProcessEnvironment environment;
    for (auto it = invocation.environment.begin(); it != invocation.environment.end(); ++it)
        environment.insert(it.key(), it.value());
    process->setProcessEnvironment(environment);
    if (prepared.currentDirectory)
        process->setWorkingDirectory(*prepared.currentDirectory);

    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { readProtocol(process); });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        m_errorTail.append(process->readAllStandardError());
        if (m_errorTail.size() > errorTailBytes)
            m_errorTail = m_errorTail.right(errorTailBytes);
    });
    connect(process, &QProcess::started, this, [this] { finishStarting({}); });
    connect(process, &QProcess::bytesWritten, this, [this, process] {
        if (process == m_process && m_pendingInterrupts > 0 && process->bytesToWrite() == 0)
            signalInterrupt();
    });
    connect(process, &QProcess::errorOccurred, this,
        [this, process, executable = prepared.executable](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || process != m_process)
                return;
            m_process = nullptr;
            process->deleteLater();
            finishStarting(std::unexpected(ComputeError::transport(launchFailure(executable, process->errorString()))));
        });
    connect(process, &QProcess::finished, this, [this, process] { workerEnded(process); });

    m_framer = NativeMessageFramer(m_maximumLineBytes);
    m_encoder.clear();
    m_errorTail.clear();
    m_runInFlight.reset();
    m_pendingInterrupts = 0;
    m_launchNotice = prepared.notice;
    m_process = process;
    m_startWaiters.append(std::move(done));
    process->start();
}

void NativeProcessTransport::finishStarting(const std::expected<void, ComputeError>& outcome)
{
    const auto waiters = std::exchange(m_startWaiters, {});
    for (const StartCompletion& done : waiters)
        done(outcome);
}

void NativeProcessTransport::send(const ComputeMessage& message)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    if (message.classifiedKind() == ComputeMessage::Kind::interrupt) {
        // Only the run in flight can be stopped; an interrupt for a run that
        // has ended, or with none running, would hit whatever the worker
        // does next.
        if (!m_runInFlight || (message.id && message.id != m_runInFlight))
            return;
        // The signal carries no run: the line names it, and the worker reads
        // the line when the signal comes, or when the run starts if the
        // signal came before.
        const ComputeMessage named{.kind = message.kind, .id = m_runInFlight, .language = message.language};
        writeLine(named, true);
        return;
    }
    writeLine(message, false);
    if (message.classifiedKind() != ComputeMessage::Kind::run)
        return;
    m_runInFlight = message.id;
    // Shown ahead of anything the worker answers for the run.
    if (const auto notice = std::exchange(m_launchNotice, std::nullopt))
        if (const MessageHandler handler = m_handler)
            handler({.kind = ComputeMessage::kindText(ComputeMessage::Kind::stderrText),
                .id = message.id,
                .text = *notice + u'\n'});
}

void NativeProcessTransport::writeLine(const ComputeMessage& message, bool interrupt)
{
    QPointer<QProcess> process = m_process;
    m_encoder.push<QByteArray>(
        message, [](const ComputeMessage& encoded) { return encoded.toJsonText() + '\n'; },
        [this, process, interrupt](const QByteArray& line) {
            if (process == nullptr || process != m_process)
                return;
            // QProcess buffers the line and writes it from the event loop as
            // the pipe takes it, so a large request never blocks the main
            // thread.
            m_process->write(line);
            if (!interrupt)
                return;
            // Signalled once the line has reached the worker.
            ++m_pendingInterrupts;
            if (m_process->bytesToWrite() == 0)
                signalInterrupt();
        });
}

void NativeProcessTransport::signalInterrupt()
{
    m_pendingInterrupts = 0;
    if (const qint64 pid = processId(); pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGINT);
}

void NativeProcessTransport::readProtocol(QProcess* process)
{
    const QByteArray chunk = process->readAllStandardOutput();
    if (process != m_process)
        return;
    for (NativeMessageFramer::Item& item : m_framer.append(chunk)) {
        ComputeMessage message;
        if (auto* lost = std::get_if<NativeMessageFramer::LostLine>(&item)) {
            if (!m_runInFlight)
                continue;
            message = ComputeMessage{.kind = ComputeMessage::kindText(ComputeMessage::Kind::failed),
                .id = m_runInFlight,
                .errorMessage = lost->reason,
                .errorKind = u"execution"_s};
        } else {
            message = std::get<ComputeMessage>(std::move(item));
        }
        const ComputeMessage::Kind kind = message.classifiedKind();
        if ((kind == ComputeMessage::Kind::result || kind == ComputeMessage::Kind::failed) && message.id
            && message.id == m_runInFlight)
            m_runInFlight.reset();
        // Read afresh for each message: a handler may stop this transport.
        if (const MessageHandler handler = m_handler)
            handler(message);
        if (process != m_process)
            return;
    }
}

void NativeProcessTransport::workerEnded(QProcess* process)
{
    if (process != m_process)
        return;
    // Replies still in the pipe come before the news of the end.
    readProtocol(process);
    if (process != m_process)
        return;
    qCWarning(lcNativeProcess).noquote() << u"[Lumivarka native] the worker ended on its own (%1 %2)%3"_s.arg(
        process->exitStatus() == QProcess::CrashExit ? u"signal"_s : u"status"_s, QString::number(process->exitCode()),
        m_errorTail.isEmpty() ? QString() : u": "_s + QString::fromUtf8(m_errorTail).trimmed().right(1000));
    m_process = nullptr;
    m_framer = NativeMessageFramer(m_maximumLineBytes);
    m_encoder.clear();
    m_runInFlight.reset();
    m_pendingInterrupts = 0;
    process->deleteLater();
    finishStarting(std::unexpected(ComputeError::transport(u"The native runtime ended while it was starting."_s)));
    if (const auto handler = m_unexpectedEnd)
        handler();
}

void NativeProcessTransport::stop()
{
    ++m_stopCount;
    QProcess* process = std::exchange(m_process, nullptr);
    m_runInFlight.reset();
    m_pendingInterrupts = 0;
    m_framer = NativeMessageFramer(m_maximumLineBytes);
    m_encoder.clear();
    if (!process)
        return;
    finishStarting(std::unexpected(ComputeError::transport(u"The runtime was stopped while it was starting."_s)));
    retire(process);
}

void NativeProcessTransport::retire(QProcess* process)
{
    // Nothing the old worker still writes reaches this transport, so a new
    // worker started next never sees the old one's replies.
    process->disconnect(this);
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Drained so a worker that keeps printing until it ends cannot fill
    // the process object's buffers.
    QObject::connect(
        process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    QObject::connect(
        process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    process->terminate();
    // A worker that handles SIGTERM and carries on would stay behind.
    QTimer::singleShot(m_stopGrace, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void NativeProcessTransport::setMessageHandler(MessageHandler handler)
{
    m_handler = std::move(handler);
}

void NativeProcessTransport::setUnexpectedEndHandler(std::function<void()> handler)
{
    m_unexpectedEnd = std::move(handler);
}

} // namespace lumivarka
