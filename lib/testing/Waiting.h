#pragma once

// Waiting in tests: a test waits for the event or the state it checks, never
// for a fixed time that assumes how much the program got done meanwhile.
// The bound of a wait only decides how long a failing test takes to fail, so
// it is long enough for a sanitizer build on two busy cores; a test that
// passes never comes near it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <functional>

namespace lumivarka::testing {

inline constexpr std::chrono::milliseconds patience{120'000};

// Runs the event loop, deferred deletions included, until `done` holds or
// `timeout` has passed; the answer of `done` at the end.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = patience)
{
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

} // namespace lumivarka::testing
