#pragma once

// Runs a short-lived tool to its end (a version probe, a package listing, an
// install) and hands back what it printed. No shell is involved, standard
// input is empty, standard output and standard error arrive together in the
// order written. Never fails: a failure to start and a time-out are outcomes
// the caller inspects.

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumivarka {

class NativeProcessRunner {
public:
    struct Output {
        // The exit code, the signal number for a child ended by a signal, -1
        // when the program did not start.
        int status = 0;
        // Decoded as UTF-8 with replacement, trimmed at both ends; the
        // platform's description when the program did not start, and the
        // time-out text after a time-out.
        QString text;
        bool timedOut = false;

        bool operator==(const Output&) const = default;
    };

    // Seconds a child that ignores SIGTERM after a time-out has before SIGKILL.
    static constexpr double killGraceSeconds = 3.0;

    // Blocks the calling thread until the child has ended. `environment`, when
    // given, is the child's complete environment; otherwise it inherits the
    // application's. `timeoutSeconds` is finite and positive.
    static Output run(const QString& executable, const QStringList& arguments,
        const std::optional<QMap<QString, QString>>& environment, double timeoutSeconds);

    // The same on a background thread; `done` runs on the main thread, and not
    // at all when `context` is gone by then.
    static void capture(const QString& executable, const QStringList& arguments,
        const std::optional<QMap<QString, QString>>& environment, double timeoutSeconds, QObject* context,
        std::function<void(Output)> done);
};

} // namespace lumivarka
