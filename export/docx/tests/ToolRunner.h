#pragma once

// Runs the outside tools that judge what the Word export writes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testtools {

struct ToolResult {
    int exitCode = -1;
    QByteArray output; // stdout and stderr together
};

inline ToolResult run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAll()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

inline QString python3()
{
    return QStringLiteral(LUMIVARKA_PYTHON3);
}

inline bool haveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Writes bytes to a file in a fresh temporary folder that lives as long as this object.
class TempFile {
public:
    TempFile(const QByteArray& bytes, const QString& fileName)
    {
        m_path = m_dir.filePath(fileName);
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace testtools
