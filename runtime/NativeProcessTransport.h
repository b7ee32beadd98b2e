#pragma once

// The transport to a native Python or R worker process. Requests go to the
// worker's standard input as one JSON line each; replies come back as JSON
// lines on descriptor 3, which the shell wrapper sets up; what the worker
// (or the user's code) prints itself goes to standard error and is drained
// and dropped. An interrupt is SIGINT. A stop asks the worker to end, and
// kills it when it has not ended within a grace period. Main thread only.

#include "compute/ComputeMessageEncoder.h"
#include "compute/ComputeTransport.h"
#include "runtime/NativeMessageFramer.h"
#include "runtime/NativeProcessTransportLaunch.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QProcess;

namespace lumivarka {

class NativeProcessTransport : public QObject, public ComputeTransport {
public:
    static constexpr std::chrono::milliseconds defaultStopGrace{3000};

    explicit NativeProcessTransport(std::shared_ptr<NativeWorkerPreparation> preparation,
        qsizetype maximumLineBytes = NativeMessageFramer::defaultMaximumLineBytes,
        std::chrono::milliseconds stopGrace = defaultStopGrace);
    // Releases what it holds; a worker still running is killed with its
    // process object. Owners call stop() first.
    ~NativeProcessTransport() override;

    void start(StartCompletion done) override;
    void send(const ComputeMessage& message) override;
    void setMessageHandler(MessageHandler handler) override;
    void stop() override;
    void setUnexpectedEndHandler(std::function<void()> handler) override;

    bool isRunning() const { return m_process != nullptr; }
    // The running worker's process id, 0 without one.
    qint64 processId() const;

private:
    void launch(const PreparedNativeRuntime& prepared, StartCompletion done);
    void finishStarting(const std::expected<void, ComputeError>& outcome);
    void readProtocol(QProcess* process);
    void workerEnded(QProcess* process);
    void signalInterrupt();
    // Encodes the line off the main thread and writes it to the worker
    // running now, behind the lines sent before it.
    void writeLine(const ComputeMessage& message, bool interrupt);
    void retire(QProcess* process);

    std::shared_ptr<NativeWorkerPreparation> m_preparation;
    qsizetype m_maximumLineBytes;
    std::chrono::milliseconds m_stopGrace;
    MessageHandler m_handler;
    std::function<void()> m_unexpectedEnd;
    QProcess* m_process = nullptr;
    QList<StartCompletion> m_startWaiters;
    NativeMessageFramer m_framer;
    ComputeMessageEncoder m_encoder;
    int m_stopCount = 0;
    // Interrupts that wait until the requests sent before them are written.
    int m_pendingInterrupts = 0;
    // The run whose end has not come back yet; a reply line lost on the way
    // fails it, since that line may have been its end.
    std::optional<QString> m_runInFlight;
    // What the preparation of the running worker had to say, shown once on
    // the output of its first run.
    std::optional<QString> m_launchNotice;
    // The last of what the worker wrote on standard error, for the log when
    // it ends on its own.
    QByteArray m_errorTail;
};

} // namespace lumivarka
