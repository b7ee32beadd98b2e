/*
 * Drives one engine over a transport: it starts the engine on demand and turns its messages back
 * into run events and completions. Work enters through run(), install() and the file writes, each
 * of which first passes the warm-up, and answers enter through receive(), which finds the waiting
 * party by message id. The state moves from idle through warming to ready, to running and back,
 * and to failed when the engine can't load or is lost, after which the next request warms it up
 * anew. Waiters are registered before sending, because an answer may arrive inside send().
 */
#include "compute/WorkerKernel.h"

#include "platform/DisposableWork.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

ComputeError wrappedComputeError(const ComputeError& error)
{
    return error;
}

ComputeError wrappedComputeError(const QString& foreignDescription)
{
    return ComputeError::transport(u"The runtime stopped responding. "_s + foreignDescription);
}

WorkerKernel::WorkerKernel(ComputeLanguage language, std::shared_ptr<ComputeTransport> transport)
    : m_language(language)
    , m_transport(std::move(transport))
{
}

// Only releases what it holds, the pieces it still offers among it: the
// runtime fails every waiter with transportLost() before it drops a kernel.
WorkerKernel::~WorkerKernel()
{
    // Loops over a detached set, because withdrawOffer() removes from m_offered.
    for (const QString& address : std::exchange(m_offered, {}))
        withdrawOffer(address);
}

void WorkerKernel::withdrawOffer(const QString& address)
{
    m_offered.remove(address);
    if (ComputeFetchOffers* offers = m_transport->fetchOffers())
        offers->withdraw(address);
}

ComputeMessage WorkerKernel::outgoing(ComputeMessage::Kind kind) const
{
    return ComputeMessage{.kind = ComputeMessage::kindText(kind), .language = rawValue(m_language)};
}

// With the engine up, `done` runs before the return and the ticket is null, which cancelWait()
// ignores. Otherwise the ticket names the waiter until the warm-up ends.
QUuid WorkerKernel::warmUp(Completion done)
{
    if (m_state == ComputeKernelState::ready || m_state == ComputeKernelState::running) {
        done({});
        return {};
    }
    const QUuid id = QUuid::createUuid();
    appendWarmUpWaiter(id, std::move(done));
    return id;
}

// The waiter joins the list before the transport is started, since start() may report its outcome
// before it returns. A warm-up already under way is shared: later waiters only join it.
void WorkerKernel::appendWarmUpWaiter(const QUuid& id, Completion done)
{
    if (m_state == ComputeKernelState::failed)
        m_state = ComputeKernelState::idle;
    m_warmUpWaiters.append({id, std::move(done)});
    if (m_state == ComputeKernelState::warming)
        return;
    m_state = ComputeKernelState::warming;
    startWarmUp();
}

void WorkerKernel::startWarmUp()
{
    QPointer<WorkerKernel> self(this);
    m_transport->start([self](std::expected<void, ComputeError> started) {
        if (!self)
            return;
        if (!started) {
            self->endWarmUp(std::unexpected(wrappedComputeError(started.error())));
            return;
        }
        // The engine may answer inside send(); the timeout armed after it
        // then finds the warm-up over and does nothing.
        self->m_transport->send(self->outgoing(ComputeMessage::Kind::warmUp));
        if (self)
            self->armTimeout();
    });
}

void WorkerKernel::armTimeout()
{
    // Each arming has its own token. A timer acts only if its token is still the current one and
    // the kernel is still warming; endWarmUp() clears the token, and the next arming replaces it.
    const QUuid token = QUuid::createUuid();
    m_warmUpAttempt = token;
    QPointer<WorkerKernel> self(this);
    QTimer::singleShot(m_warmUpTimeout, this, [self, token] {
        if (!self || self->m_warmUpAttempt != token || self->m_state != ComputeKernelState::warming)
            return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(self->m_warmUpTimeout).count();
        self->endWarmUp(std::unexpected(ComputeError::engineLoadFailed(u"The "_s + languageDisplayName(self->m_language)
            + u" engine didn't finish loading within "_s + QString::number(seconds) + u" seconds."_s)));
    });
}

// Sets the state before calling anyone, so that a waiting run or install finds the kernel ready
// and can send at once. The list is emptied first, as a waiter may ask for another warm-up and so
// add to it.
void WorkerKernel::endWarmUp(const std::expected<void, ComputeError>& outcome)
{
    m_warmUpAttempt.reset();
    m_loadingLine.clear();
    m_state = outcome ? ComputeKernelState::ready : ComputeKernelState::failed;
    const auto waiters = std::exchange(m_warmUpWaiters, {});
    for (const auto& [id, done] : waiters)
        done(outcome);
}

// Ends the wait on this side only: the engine is not told, and a warm-up goes on. An install keeps
// one id throughout, so its ticket is found in the warm-up list or, once sent, in m_installWaiter.
void WorkerKernel::cancelWait(const QUuid& ticket)
{
    if (ticket.isNull())
        return;
    for (qsizetype index = 0; index < m_warmUpWaiters.size(); ++index) {
        if (m_warmUpWaiters[index].first == ticket) {
            const Completion done = m_warmUpWaiters.takeAt(index).second;
            done(std::unexpected(ComputeError::cancelled()));
            return;
        }
    }
    if (m_installWaiter && m_installWaiter->first == ticket) {
        const Completion done = std::exchange(m_installWaiter, std::nullopt)->second;
        done(std::unexpected(ComputeError::cancelled()));
    }
}

// A second run is refused, not queued: its stream comes back already finished with an error, and
// the active run is untouched.
std::shared_ptr<ComputeRunStream> WorkerKernel::run(const QString& code, const std::optional<QString>& hostContext)
{
    const QUuid id = QUuid::createUuid();
    if (m_activeRun) {
        auto refused = std::make_shared<ComputeRunStream>();
        refused->finish(ComputeEvent::failed(
            ComputeError::transport(u"Another run is still in progress — wait for it to finish or stop it."_s)));
        return refused;
    }
    QPointer<WorkerKernel> self(this);
    auto stream = std::make_shared<ComputeRunStream>([self, id] {
        // The reader may drop the stream anywhere; the kernel hears of it
        // from the event loop, not from inside the reader's code.
        if (!self)
            return;
        QTimer::singleShot(0, self.data(), [self, id] {
            if (self)
                self->abandonRun(id);
        });
    });
    // Set before warmUp(), which calls back at once when the engine is up. The kernel holds the
    // stream weakly, so the reader dropping it can end the run.
    m_activeRun = ActiveRun{id, stream};
    if (m_state == ComputeKernelState::warming && !m_loadingLine.isEmpty())
        stream->yield(ComputeEvent::progress(m_loadingLine));
    warmUp([self, id, code, hostContext](std::expected<void, ComputeError> warmed) {
        if (!self)
            return;
        if (!warmed) {
            self->finishRun(ComputeEvent::failed(wrappedComputeError(warmed.error())));
            return;
        }
        // Interrupted or abandoned while the engine was loading.
        if (!self->m_activeRun || self->m_activeRun->id != id)
            return;
        // Set before sending: if the answer comes inside send(), finishRun() has to find `running`
        // in order to return to `ready`.
        self->m_state = ComputeKernelState::running;
        ComputeMessage message = self->outgoing(ComputeMessage::Kind::run);
        message.id = computeIdText(id);
        message.code = code;
        message.hostContext = hostContext;
        self->m_transport->send(message);
    });
    return stream;
}

// If the reader has dropped the stream, `last` goes nowhere, but a running kernel still becomes
// ready again.
void WorkerKernel::finishRun(std::optional<ComputeEvent> last)
{
    if (!m_activeRun)
        return;
    // Cleared before the stream ends, so nothing of this run is found again.
    const ActiveRun run = *std::exchange(m_activeRun, std::nullopt);
    if (const auto stream = run.stream.lock())
        stream->finish(std::move(last));
    if (m_state == ComputeKernelState::running)
        m_state = ComputeKernelState::ready;
}

// A running engine is only asked to stop: the run stays active until the engine's own last message
// ends it. While the engine is still loading, the code hasn't been sent, so the run ends here as
// cancelled, and its warm-up waiter later finds no run with its id.
void WorkerKernel::interrupt()
{
    if (!m_activeRun)
        return;
    if (m_state == ComputeKernelState::running) {
        ComputeMessage message = outgoing(ComputeMessage::Kind::interrupt);
        message.id = computeIdText(m_activeRun->id);
        m_transport->send(message);
        return;
    }
    finishRun(ComputeEvent::failed(ComputeError::cancelled()));
}

// Called from the event loop, by when the run may have ended or another begun; the id tells.
// Nobody is left to read the result, so unlike interrupt() this gives up the run without waiting
// for the engine's answer.
void WorkerKernel::abandonRun(const QUuid& id)
{
    if (!m_activeRun || m_activeRun->id != id)
        return;
    m_activeRun.reset();
    if (m_state == ComputeKernelState::running)
        m_state = ComputeKernelState::ready;
    ComputeMessage message = outgoing(ComputeMessage::Kind::interrupt);
    message.id = computeIdText(id);
    m_transport->send(message);
}

// The id made here is both the ticket and the message id, so cancelWait() works before and after
// the install is sent. With the engine up, `done` may run before the return.
QUuid WorkerKernel::install(const QList<PackageSpec>& packages, const std::optional<QString>& repos, Completion done)
{
    const QUuid id = QUuid::createUuid();
    QPointer<WorkerKernel> self(this);
    auto proceed = [self, id, packages, repos, done](std::expected<void, ComputeError> warmed) {
        if (!self)
            return;
        if (!warmed) {
            done(warmed);
            return;
        }
        self->sendInstall(id, packages, repos, done);
    };
    if (m_state == ComputeKernelState::ready || m_state == ComputeKernelState::running)
        proceed({});
    else
        appendWarmUpWaiter(id, std::move(proceed));
    return id;
}

// One install at a time: of several that waited for the same warm-up, the first is sent and the
// next is refused as long as the first is unanswered.
void WorkerKernel::sendInstall(
    const QUuid& id, const QList<PackageSpec>& packages, const std::optional<QString>& repos, Completion done)
{
    if (m_installWaiter) {
        done(std::unexpected(ComputeError::transport(u"An install is already in progress."_s)));
        return;
    }
    m_installWaiter = std::pair{id, std::move(done)};
    ComputeMessage message = outgoing(ComputeMessage::Kind::install);
    message.id = computeIdText(id);
    message.packages = packages;
    message.repos = repos;
    m_transport->send(message);
}

// One write, shared by its steps on the main thread and the pool. The pool reads only the path and
// the bytes, which stay fixed once the write has started.
struct WorkerKernel::FileWrite {
    QString path;
    // The file the pieces are read from; without it, `bytes`.
    std::optional<QString> localPath;
    QByteArray bytes;
    qint64 total = 0;
    // Bytes the engine has confirmed, and so also the offset of the next piece.
    qint64 written = 0;
    Completion done;
    Progress progress;
};

namespace {

struct FilePiece {
    // The piece as Base64 for a message, or as it is for an engine that
    // fetches it.
    QString base64;
    QByteArray bytes;
    qint64 length = 0;
    // Nothing of the file follows this piece.
    bool last = false;
    std::optional<QString> failure;
};

FilePiece readFilePiece(const QString& localPath, qint64 offset, qint64 maximum, bool encoded)
{
    FilePiece piece;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        piece.failure = file.errorString();
        return piece;
    }
    // read() returns an empty array both at the end and on failure; error() tells them apart.
    const QByteArray bytes = file.read(maximum);
    if (file.error() != QFileDevice::NoError) {
        piece.failure = file.errorString();
        return piece;
    }
    piece.length = bytes.size();
    // With pieces of 4 bytes, a 10-byte file ends with a short third piece of 2; an 8-byte file
    // ends with a full second piece, which only atEnd() shows to be the last.
    piece.last = bytes.size() < maximum || file.atEnd();
    if (encoded)
        piece.base64 = QString::fromLatin1(bytes.toBase64());
    else
        piece.bytes = bytes;
    return piece;
}

} // namespace

void WorkerKernel::writeFile(const QString& path, const QByteArray& data, Completion done)
{
    auto write = std::make_shared<FileWrite>();
    write->path = path;
    write->bytes = data;
    write->total = data.size();
    write->done = std::move(done);
    startFileWrite(std::move(write));
}

void WorkerKernel::writeFileFrom(const QString& path, const QString& localPath, Completion done, Progress progress)
{
    auto write = std::make_shared<FileWrite>();
    write->path = path;
    write->localPath = localPath;
    write->total = QFileInfo(localPath).size();
    write->done = std::move(done);
    write->progress = std::move(progress);
    startFileWrite(std::move(write));
}

void WorkerKernel::startFileWrite(std::shared_ptr<FileWrite> write)
{
    QPointer<WorkerKernel> self(this);
    warmUp([self, write](std::expected<void, ComputeError> warmed) {
        if (!self)
            return;
        if (!warmed) {
            write->done(warmed);
            return;
        }
        self->sendFilePiece(write);
    });
}

// Sends the piece at `written`, and is called again from the engine's answer until the last one. A
// 10-byte write in pieces of 4 goes out with offsets 0, 4 and 8, each with size 10, and the last
// two marked as appended.
void WorkerKernel::sendFilePiece(std::shared_ptr<FileWrite> write)
{
    QPointer<WorkerKernel> self(this);
    const qint64 offset = write->written;
    // At least one byte: a piece size of zero would read nothing, never reach the end and repeat
    // the same offset.
    const qint64 maximum = std::max<qint64>(1, m_filePieceBytes);
    const bool encoded = m_transport->fetchOffers() == nullptr;
    // Reading a piece (and making its Base64) is done off the main thread.
    disposableWork::pool()->start([self, write, offset, maximum, encoded] {
        FilePiece piece;
        if (write->localPath) {
            piece = readFilePiece(*write->localPath, offset, maximum, encoded);
        } else {
            const QByteArray bytes = write->bytes.mid(offset, maximum);
            piece.length = bytes.size();
            // True at once for empty data, so an empty write still sends one message, with size 0.
            piece.last = offset + bytes.size() >= write->bytes.size();
            if (encoded)
                piece.base64 = QString::fromLatin1(bytes.toBase64());
            else
                piece.bytes = bytes;
        }
        // Goes back to the main thread by way of the application object, not the kernel, which may
        // have been destroyed during the read; `self` is tested only after the switch.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, write, offset, encoded, piece = std::move(piece)] {
                if (!self)
                    return;
                if (piece.failure) {
                    write->done(std::unexpected(ComputeError::execution(
                        u"Couldn't read "_s + QFileInfo(*write->localPath).fileName() + u": "_s + *piece.failure,
                        std::nullopt)));
                    return;
                }
                // The file ended right after the piece before.
                if (piece.length == 0 && offset > 0) {
                    write->done({});
                    return;
                }
                // The engine went away between two pieces.
                if (self->m_state != ComputeKernelState::ready && self->m_state != ComputeKernelState::running) {
                    // While a piece is being read the write has no entry in m_fileWaiters, so
                    // transportLost() can't reach it and it learns of the loss here.
                    write->done(std::unexpected(ComputeError::transport(u"The runtime stopped responding."_s)));
                    return;
                }
                // An engine that fetches gets the piece's address instead,
                // served until the engine answers for the piece.
                std::optional<QString> address;
                if (!encoded) {
                    ComputeFetchOffers* offers = self->m_transport->fetchOffers();
                    address = offers ? offers->offer(piece.bytes) : std::nullopt;
                    if (!address) {
                        write->done(std::unexpected(ComputeError::transport(u"The runtime stopped responding."_s)));
                        return;
                    }
                    self->m_offered.insert(*address);
                }
                // Only the engine's answer says the piece is there: a write
                // can fail inside the engine.
                const QUuid id = QUuid::createUuid();
                self->m_fileWaiters.append({id,
                    [self, write, length = piece.length, last = piece.last, address](
                        std::expected<void, ComputeError> written) {
                        if (self && address)
                            self->withdrawOffer(*address);
                        if (!written) {
                            write->done(written);
                            return;
                        }
                        write->written += length;
                        // The total is raised if the file grew: with 10 expected, 12 found and
                        // pieces of 4, the reports are 4 of 10, 8 of 10 and 12 of 12.
                        if (write->progress)
                            write->progress(write->written, std::max(write->total, write->written));
                        if (last)
                            write->done(written);
                        else if (self)
                            self->sendFilePiece(write);
                    }});
                ComputeMessage message = self->outgoing(ComputeMessage::Kind::writeFile);
                message.id = computeIdText(id);
                message.path = write->path;
                if (address)
                    message.url = address;
                else
                    message.data = piece.base64;
                if (offset > 0)
                    message.append = true;
                message.offset = offset;
                // The last piece gives the true end, even if the file shrank: with 10 expected and
                // 6 found, pieces of 4 announce size 10, then 6.
                message.size = piece.last ? offset + piece.length : std::max(write->total, offset + piece.length);
                self->m_transport->send(message);
            },
            Qt::QueuedConnection);
    });
}

// Fails the waiters first, then the run. A run that was waiting for the warm-up has by then been
// ended by its own waiter, and finishRun() does nothing. An idle kernel stays idle; any other
// becomes failed.
void WorkerKernel::transportLost(const QString& reason)
{
    const ComputeError error = ComputeError::transport(reason);
    m_loadingLine.clear();
    const auto waiters = std::exchange(m_warmUpWaiters, {});
    for (const auto& [id, done] : waiters)
        done(std::unexpected(error));
    if (m_installWaiter) {
        const Completion done = std::exchange(m_installWaiter, std::nullopt)->second;
        done(std::unexpected(error));
    }
    const auto fileWaiters = std::exchange(m_fileWaiters, {});
    for (const auto& [id, done] : fileWaiters)
        done(std::unexpected(error));
    finishRun(ComputeEvent::failed(error));
    if (m_state != ComputeKernelState::idle)
        m_state = ComputeKernelState::failed;
}

void WorkerKernel::receive(const ComputeMessage& message)
{
    switch (message.classifiedKind()) {
    case ComputeMessage::Kind::ready:
        endWarmUp({});
        return;
    case ComputeMessage::Kind::progress:
        // The engine's loading, begun by a warm-up before any run: the run
        // waiting for it (if any) shows it, and so does one that comes later.
        if (!message.id && m_state == ComputeKernelState::warming) {
            m_loadingLine = message.text.value_or(QString());
            const auto stream = m_activeRun ? m_activeRun->stream.lock() : nullptr;
            if (stream)
                stream->yield(ComputeEvent::progress(m_loadingLine));
            return;
        }
        [[fallthrough]];
    case ComputeMessage::Kind::stdoutText:
    case ComputeMessage::Kind::stderrText:
    case ComputeMessage::Kind::value:
    case ComputeMessage::Kind::plot:
    case ComputeMessage::Kind::result: {
        if (!m_activeRun)
            return;
        const std::optional<ComputeEvent> event = message.event(m_activeRun->id);
        if (!event)
            return;
        if (event->isFinal()) {
            finishRun(*event);
            return;
        }
        if (const auto stream = m_activeRun->stream.lock())
            stream->yield(*event);
        return;
    }
    case ComputeMessage::Kind::failed:
        receiveFailure(message);
        return;
    case ComputeMessage::Kind::installed:
        // A message without an id matches no waiter, and an answer to a cancelled install is
        // passed over.
        if (m_installWaiter && message.id == computeIdText(m_installWaiter->first)) {
            const Completion done = std::exchange(m_installWaiter, std::nullopt)->second;
            done({});
        }
        return;
    case ComputeMessage::Kind::written:
        endFileWait(message.id, {});
        return;
    default:
        return;
    }
}

// Returns whether a write was waiting under this id, so receiveFailure() can go on looking. The
// entry is taken out before `done` runs, so the callback finds the list already up to date.
bool WorkerKernel::endFileWait(const std::optional<QString>& id, const std::expected<void, ComputeError>& outcome)
{
    for (qsizetype i = 0; i < m_fileWaiters.size(); ++i) {
        if (id == computeIdText(m_fileWaiters[i].first)) {
            const Completion done = m_fileWaiters.takeAt(i).second;
            done(outcome);
            return true;
        }
    }
    return false;
}

// Offers the failure by id to the run, then the install, then the file writes. One that matches
// none ends a warm-up under way, and is dropped in any other state.
void WorkerKernel::receiveFailure(const ComputeMessage& message)
{
    const ComputeError error = message.computeError();
    if (m_activeRun && message.id == computeIdText(m_activeRun->id)) {
        finishRun(ComputeEvent::failed(error));
        return;
    }
    if (m_installWaiter && message.id == computeIdText(m_installWaiter->first)) {
        const Completion done = std::exchange(m_installWaiter, std::nullopt)->second;
        done(std::unexpected(error));
        return;
    }
    if (endFileWait(message.id, std::unexpected(error)))
        return;
    // An engine that could not load says so without an id.
    if (m_state == ComputeKernelState::warming)
        endWarmUp(std::unexpected(error));
}

} // namespace lumivarka
