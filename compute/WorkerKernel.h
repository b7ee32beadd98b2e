#pragma once

// WorkerKernel — the one kernel: it drives a code worker, native or web,
// over any transport (the web page's engines, a native worker, the scripted
// test transport) with the message record. The runtime
// hands it the transport's messages through receive() and a lost transport
// through transportLost(); the kernel itself does not listen to the
// transport. Main thread only.

#include "compute/ComputeKernel.h"
#include "compute/ComputeTransport.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <memory>
#include <utility>

namespace lumivarka {

class WorkerKernel : public QObject, public ComputeKernel {
public:
    static constexpr std::chrono::milliseconds defaultWarmUpTimeout{180'000};

    WorkerKernel(ComputeLanguage language, std::shared_ptr<ComputeTransport> transport);
    ~WorkerKernel() override;

    ComputeLanguage language() const override { return m_language; }
    ComputeKernelState state() const override { return m_state; }
    const std::shared_ptr<ComputeTransport>& transport() const { return m_transport; }

    // How long the engine may take to load after the warm-up request went out.
    void setWarmUpTimeout(std::chrono::milliseconds timeout) { m_warmUpTimeout = timeout; }

    QUuid warmUp(Completion done) override;
    QUuid install(const QList<PackageSpec>& packages, const std::optional<QString>& repos, Completion done) override;
    void cancelWait(const QUuid& ticket) override;
    std::shared_ptr<ComputeRunStream> run(const QString& code, const std::optional<QString>& hostContext) override;
    void interrupt() override;
    void writeFile(const QString& path, const QByteArray& data, Completion done) override;
    void writeFileFrom(const QString& path, const QString& localPath, Completion done, Progress progress) override;

    // The most a file write sends at a time: in one message, before its
    // Base64, or in one fetch.
    static constexpr qint64 defaultFilePieceBytes = 1024 * 1024;
    void setFilePieceBytes(qint64 bytes) { m_filePieceBytes = bytes; }
    void receive(const ComputeMessage& message) override;
    void transportLost(const QString& reason) override;

private:
    struct ActiveRun {
        QUuid id;
        std::weak_ptr<ComputeRunStream> stream;
    };

    ComputeMessage outgoing(ComputeMessage::Kind kind) const;
    void appendWarmUpWaiter(const QUuid& id, Completion done);
    void startWarmUp();
    void armTimeout();
    void endWarmUp(const std::expected<void, ComputeError>& outcome);
    void finishRun(std::optional<ComputeEvent> last);
    void abandonRun(const QUuid& id);
    void receiveFailure(const ComputeMessage& message);
    struct FileWrite;
    void startFileWrite(std::shared_ptr<FileWrite> write);
    void sendFilePiece(std::shared_ptr<FileWrite> write);
    void withdrawOffer(const QString& address);
    bool endFileWait(const std::optional<QString>& id, const std::expected<void, ComputeError>& outcome);
    void sendInstall(
        const QUuid& id, const QList<PackageSpec>& packages, const std::optional<QString>& repos, Completion done);

    ComputeLanguage m_language;
    ComputeKernelState m_state = ComputeKernelState::idle;
    std::shared_ptr<ComputeTransport> m_transport;
    std::chrono::milliseconds m_warmUpTimeout = defaultWarmUpTimeout;
    qint64 m_filePieceBytes = defaultFilePieceBytes;
    std::optional<QUuid> m_warmUpAttempt;
    QList<std::pair<QUuid, Completion>> m_warmUpWaiters;
    std::optional<std::pair<QUuid, Completion>> m_installWaiter;
    QList<std::pair<QUuid, Completion>> m_fileWaiters;
    // Pieces offered for the engine to fetch whose write has not ended.
    QSet<QString> m_offered;
    std::optional<ActiveRun> m_activeRun;
    // What the engine last said of its loading while the warm-up goes on:
    // a run that comes meanwhile shows it instead of a bare wait.
    QString m_loadingLine;
};

// Errors from elsewhere become a transport error that says the runtime
// stopped answering; compute errors pass through.
ComputeError wrappedComputeError(const ComputeError& error);
ComputeError wrappedComputeError(const QString& foreignDescription);

} // namespace lumivarka
