#pragma once

// Runs a python3 script for a test: python3's json module judges or writes
// the JSON the compute records exchange with engines.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka::testing {

// The script's standard output, or nothing when it did not exit cleanly.
inline std::optional<QByteArray> runPython(const QString& script, const QByteArray& input = {})
{
    QProcess python;
    python.start(QStringLiteral(LUMIVARKA_PYTHON3), {QStringLiteral("-c"), script});
    if (!python.waitForStarted(60'000))
        return std::nullopt;
    python.write(input);
    python.closeWriteChannel();
    if (!python.waitForFinished(120'000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return std::nullopt;
    return python.readAllStandardOutput();
}

} // namespace lumivarka::testing
