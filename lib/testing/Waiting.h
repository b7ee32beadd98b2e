#pragma once

// Waiting in tests: a test waits for the event or the state it checks, never
// for a fixed time that assumes how much the program got done meanwhile.
// The bound of a wait only decides how long a failing test takes to fail, so
// it is long enough for a sanitizer build on two busy cores; a test that
// passes never comes near it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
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

// How many processes this one started are still there, ended but not yet
// reaped included (from each process's /proc/<pid>/stat: the field after the
// state is the parent's id).
inline int childProcessCount()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.isEmpty() || !entry.front().isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameEnd < 0)
            continue;
        const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
        if (fields.size() > 1 && fields.at(1) == self)
            ++count;
    }
    return count;
}

// Runs the event loop until every process this one started has ended and its
// process object has gone, or `timeout` has passed; whether they all ended.
// For tests whose closed windows or runtimes stop their workers with a grace
// period: a worker that ends when asked frees the test at once, one that
// does not is killed when the grace runs out, within `timeout`.
inline bool spinUntilChildProcessesEnd(std::chrono::milliseconds timeout)
{
    const bool ended = spinUntil([] { return childProcessCount() == 0; }, timeout);
    // The process objects delete themselves once they have reported the end.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}

} // namespace lumivarka::testing
