#include "platform/TerminationSignals.h"

#include "platform/PreferencesStore.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcApp, "lumivarka.app")

// [0] is written by the handler, [1] read by the event loop.
int signalSockets[2] = {-1, -1};
// The same for the watcher thread; a zero byte asks it to stop.
int watchSockets[2] = {-1, -1};

// Counted by the handler and by the event loop's answer: lock-free atomics,
// which a signal handler may touch.
std::atomic<unsigned> signalsReceived{0};
std::atomic<unsigned> signalsAnswered{0};
std::atomic<int> quietWork{0};
std::atomic<int> loudWork{0};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

std::mutex leftoverMutex;
std::string leftoverPath;

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(handledSignals)];

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    signalsReceived.fetch_add(1);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    if (watchSockets[0] >= 0) {
        [[maybe_unused]] const ssize_t watched = ::write(watchSockets[0], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qCWarning(lcApp) << "No socket pair for termination signals; they end the process at once.";
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, watchSockets) == 0)
        m_watcher = std::thread([this] { watch(); });
    else
        watchSockets[0] = watchSockets[1] = -1;
    m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
        struct sigaction action = {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (signalSockets[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    m_notifier.reset();
    if (m_watcher.joinable()) {
        const unsigned char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(watchSockets[0], &stop, 1);
        m_watcher.join();
        ::close(watchSockets[0]);
        ::close(watchSockets[1]);
        watchSockets[0] = watchSockets[1] = -1;
    }
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(signalSockets[1], &byte, 1) == 1) {
        signalsAnswered.fetch_add(1);
        Q_EMIT received(int(byte));
    }
}

void TerminationSignals::watch()
{
    using namespace std::chrono;
    for (;;) {
        pollfd wait = {watchSockets[1], POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!readWatchBytes())
            return;
        // The signal is watched until the event loop answers it: a moment
        // past the grace, quiet work (now, or once it starts after work that
        // was not quiet) ends the process.
        const auto deadline = steady_clock::now() + milliseconds(graceMilliseconds);
        while (signalsAnswered.load() < signalsReceived.load()) {
            if (steady_clock::now() >= deadline && quietWork.load() > 0 && loudWork.load() == 0) {
                static constexpr char message[]
                    = "Lumivarka: asked to end while busy with work that holds nothing unsaved; ending now.\n";
                [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
                endNow(0);
            }
            pollfd more = {watchSockets[1], POLLIN, 0};
            if (::poll(&more, 1, 20) > 0 && !readWatchBytes())
                return;
        }
    }
}

bool TerminationSignals::readWatchBytes()
{
    unsigned char byte = 0;
    while (::read(watchSockets[1], &byte, 1) == 1) {
        if (byte == 0)
            return false;
    }
    return true;
}

void TerminationSignals::endNow(int exitCode)
{
    // The preferences reach their file only on a sync or when the store is
    // destroyed, which this end skips.
    PreferencesStore::standard().sync();
    {
        const std::scoped_lock lock(leftoverMutex);
        if (!leftoverPath.empty())
            ::unlink(leftoverPath.c_str());
    }
    ::_exit(exitCode);
}

void TerminationSignals::removeOnQuickEnd(const QString& path)
{
    const std::scoped_lock lock(leftoverMutex);
    leftoverPath = QFile::encodeName(path).toStdString();
}

TerminationSignals::QuietWork::QuietWork(bool nothingToPreserve)
    : m_quiet(nothingToPreserve)
{
    (m_quiet ? quietWork : loudWork).fetch_add(1);
}

TerminationSignals::QuietWork::~QuietWork()
{
    const int left = (m_quiet ? quietWork : loudWork).fetch_sub(1) - 1;
    // A signal that came during such work is answered as the work ends: what
    // the event loop does next (a new window's first snapshot and layout) can
    // keep it longer than the sender of the signal waits.
    if (m_quiet && left == 0 && loudWork.load() == 0 && signalsAnswered.load() < signalsReceived.load()) {
        static constexpr char message[]
            = "Lumivarka: asked to end during work that holds nothing unsaved; ending as it ends.\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        endNow(0);
    }
}

} // namespace lumivarka
