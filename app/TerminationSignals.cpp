/*
 * Turns termination signals into a Qt signal by way of a socket pair. The handler writes the
 * signal's number as one byte, the notifier wakes the event loop, and readPending() emits it
 * there. The sockets and the previous actions are file-level because a signal handler is given no
 * object to find them through.
 */
#include "app/TerminationSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcApp, "lumivarka.app")

// [0] is written by the handler, [1] read by the event loop.
int signalSockets[2] = {-1, -1};

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(handledSignals)];

extern "C" void writeSignalNumber(int signalNumber)
{
    // The handler can interrupt code that is about to check errno, so write() must not leave its
    // own value there.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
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
    // Handlers go back first, so none can write to a closed socket; the notifier goes before the
    // descriptor it watches.
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    m_notifier.reset();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    // Several signals may share one wake-up, so read until empty; the socket is non-blocking, so
    // the last read fails instead of waiting.
    while (::read(signalSockets[1], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

} // namespace lumivarka
