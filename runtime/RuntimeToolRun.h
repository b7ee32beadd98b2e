#pragma once

// One short run of a helper program (an interpreter's version probe, uv, tar)
// that blocks its thread until the program ends or its time runs out. Never
// fails: a program that cannot start, crashes or overruns is an outcome the
// caller reads. Run it off the main thread.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace lumivarka {

struct RuntimeToolOutput {
    // The exit status; -1 when the program could not start or was stopped.
    int status = -1;
    // Standard output and standard error together, trimmed.
    QString text;
    bool timedOut = false;
};

// `environment` replaces the app's own when given. A program still running
// at the time-out gets SIGTERM, and SIGKILL three seconds later.
RuntimeToolOutput runRuntimeTool(const QString& executable, const QStringList& arguments,
    const std::optional<QProcessEnvironment>& environment, std::chrono::milliseconds timeout);

} // namespace lumivarka
