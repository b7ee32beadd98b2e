/*
 * Runs one child process to its end and folds each outcome into a single result. A failed start, a
 * crash and a time-out all leave the status at -1; only the time-out sets its flag as well, so the
 * flag tells them apart.
 */
#include "runtime/RuntimeToolRun.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace lumivarka {

RuntimeToolOutput runRuntimeTool(const QString& executable, const QStringList& arguments,
    const std::optional<QProcessEnvironment>& environment, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that asks a question reads end of file here instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    if (environment)
        process.setProcessEnvironment(*environment);
    process.start(executable, arguments);
    RuntimeToolOutput output;
    if (!process.waitForStarted(-1)) {
        output.text = process.errorString();
        return output;
    }
    if (!process.waitForFinished(int(timeout.count()))) {
        // The exit code is not read on this path, so even a program that answers SIGTERM by
        // exiting with 0 keeps status -1.
        output.timedOut = true;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(-1);
        }
        output.text = QString::fromUtf8(process.readAll()).trimmed();
        if (output.text.isEmpty())
            output.text = u"%1 timed out after %2 seconds."_s.arg(executable).arg(timeout.count() / 1000.0);
        return output;
    }
    output.text = QString::fromUtf8(process.readAll()).trimmed();
    output.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return output;
}

} // namespace lumivarka
