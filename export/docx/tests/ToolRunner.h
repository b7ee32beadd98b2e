#pragma once

// Runs the outside tools that judge what the Word export writes.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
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

namespace testtools {

// Unpacks an archive and runs xmllint on every XML part; returns the names of
// parts xmllint refused, with its complaint.
inline QStringList malformedParts(const QString& archivePath)
{
    QTemporaryDir out;
    const auto unzip
        = run(QStringLiteral("unzip"), {QStringLiteral("-q"), archivePath, QStringLiteral("-d"), out.path()});
    if (unzip.exitCode != 0)
        return {QStringLiteral("unzip: ") + QString::fromUtf8(unzip.output)};
    QStringList bad;
    QDirIterator it(
        out.path(), {QStringLiteral("*.xml"), QStringLiteral("*.rels")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++checked;
        const auto lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        if (lint.exitCode != 0)
            bad << path.mid(out.path().size() + 1) + QStringLiteral(": ") + QString::fromUtf8(lint.output);
    }
    if (checked == 0)
        bad << QStringLiteral("no XML parts found");
    return bad;
}

// Runs a python3 script with the arguments; the script reads sys.argv.
inline ToolResult python(const QString& script, const QStringList& args)
{
    return run(python3(), QStringList{QStringLiteral("-c"), script} + args);
}

} // namespace testtools

namespace testtools {

// A python3 that can import python-docx: the configured interpreter, or the
// system's, where the Debian package installs it. Empty when neither can.
inline QString pythonWithDocx()
{
    static const QString found = [] {
        for (const QString& candidate : {python3(), QStringLiteral("/usr/bin/python3")}) {
            if (run(candidate, {QStringLiteral("-c"), QStringLiteral("import docx")}).exitCode == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

} // namespace testtools

namespace testtools {

// Every entry of an archive by name, unpacked with unzip.
inline QMap<QString, QByteArray> unpack(const QByteArray& archive)
{
    TempFile file(archive, QStringLiteral("a.zip"));
    QTemporaryDir out;
    run(QStringLiteral("unzip"), {QStringLiteral("-q"), file.path(), QStringLiteral("-d"), out.path()});
    QMap<QString, QByteArray> entries;
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            entries.insert(path.mid(out.path().size() + 1), f.readAll());
    }
    return entries;
}

} // namespace testtools
