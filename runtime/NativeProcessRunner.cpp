/*
 * Runs an outside program to its end under a time limit and returns its exit code and output as
 * one value. run() blocks the calling thread; capture() does the same work on a pool thread and
 * hands the result back through the application object's event loop.
 */
#include "runtime/NativeProcessRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

NativeProcessRunner::Output NativeProcessRunner::run(const QString& executable, const QStringList& arguments,
    const std::optional<QMap<QString, QString>>& environment, double timeoutSeconds)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // A program that reads its input sees end of file at once instead of waiting for someone to
    // type.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With no map the child inherits this process's environment; with one it gets those entries
    // alone, so PATH must be in the map if the program needs it.
    if (environment) {
        QProcessEnvironment complete;
        // An empty map still means an empty environment, not an inherited one.
        complete.insert(u"LUMIVARKA_RUNNER_PLACEHOLDER"_s, QString());
        complete.remove(u"LUMIVARKA_RUNNER_PLACEHOLDER"_s);
        for (auto it = environment->begin(); it != environment->end(); ++it)
            complete.insert(it.key(), it.value());
        process.setProcessEnvironment(complete);
    }
    process.start();
    if (!process.waitForStarted(-1))
        return Output{.status = -1, .text = process.errorString(), .timedOut = false};

    QByteArray collected;
    bool timedOut = false;
    // The clock starts only once the program is running, so a slow start does not count against
    // the limit.
    const QDeadlineTimer deadline(std::chrono::milliseconds(static_cast<qint64>(timeoutSeconds * 1000.0)));
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            process.terminate();
            // Asks politely first, then kills; the last wait has no limit, so the process is gone
            // before `process` is destroyed.
            if (!process.waitForFinished(static_cast<int>(killGraceSeconds * 1000.0))) {
                process.kill();
                process.waitForFinished(-1);
            }
            break;
        }
        // Waits in slices of at most a second: a 2.5 s limit gives about 1000, 1000 and 500 ms.
        // The lower bound of 1 covers a deadline that passes just after the check above.
        const qint64 left = std::max<qint64>(1, deadline.remainingTime());
        process.waitForFinished(static_cast<int>(std::min<qint64>(left, 1000)));
        collected.append(process.readAll());
    }
    // A program that ended before the loop began has its output read only here.
    collected.append(process.readAll());

    QString text = QString::fromUtf8(collected).trimmed();
    // The message replaces whatever was printed, and the seconds are cut to a whole number: 2.9
    // reads as 2.
    if (timedOut)
        text = QFileInfo(executable).fileName() + u" did not respond within "_s
            + QString::number(static_cast<qint64>(std::trunc(timeoutSeconds))) + u" seconds."_s;
    return Output{.status = process.exitCode(), .text = text, .timedOut = timedOut};
}

void NativeProcessRunner::capture(const QString& executable, const QStringList& arguments,
    const std::optional<QMap<QString, QString>>& environment, double timeoutSeconds, QObject* context,
    std::function<void(Output)> done)
{
    // `done` runs at most once, and not at all when `context` is null or destroyed first.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([=] {
        Output output = run(executable, arguments, environment, timeoutSeconds);
        // The context may be gone by now: the answer goes through the
        // application object and looks at the guard on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, output = std::move(output)] {
                if (guard)
                    done(output);
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivarka
