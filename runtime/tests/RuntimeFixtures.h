#pragma once

// Shared fixtures of the runtime manager's tests: a small HTTP server on
// 127.0.0.1, tar.gz archives built by python3's tarfile (which also writes
// the hostile entries no ordinary tool makes), executable stand-in scripts,
// and a RuntimeResolution that sees only a temporary folder.

#include "runtime/RuntimeResolution.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace lumivarka::runtimetest {

struct FixtureRoute {
    int status = 200;
    QByteArray body;
    // A length above the body's announces bytes that never come.
    std::optional<qint64> announcedLength;
    // Never answers: the client's time-out has to end the wait.
    bool stall = false;
};

class FixtureHttpServer {
public:
    FixtureHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void route(const QString& path, FixtureRoute route) { m_routes.insert(path, std::move(route)); }
    QStringList requested() const { return m_requested; }

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
        m_requested << path;
        pending.clear();
        const FixtureRoute route = m_routes.value(path, FixtureRoute{404, "not here", {}, false});
        if (route.stall)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " Fixture\r\n";
        response += "Content-Length: " + QByteArray::number(route.announcedLength.value_or(route.body.size())) + "\r\n";
        response += "Connection: close\r\n\r\n" + route.body;
        socket->write(response);
        socket->flush();
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, FixtureRoute> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requested;
};

// Debian's python3 when there, which starts faster than a version manager's shim.
inline QString pythonForTests()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral(LUMIVARKA_PYTHON3);
}

// One archive entry: a file (with `text`), a folder, a symbolic link or a
// hard link (to `text`). `format` "gnu" or "pax" picks how long names are kept.
struct ArchiveEntry {
    QString name;
    QString type = QStringLiteral("file");
    QString text;
    int mode = 0644;
};

inline void makeArchive(
    const QString& path, const QList<ArchiveEntry>& entries, const QString& format = QStringLiteral("gnu"))
{
    QJsonArray list;
    for (const ArchiveEntry& entry : entries)
        list.append(QJsonObject{{QStringLiteral("name"), entry.name}, {QStringLiteral("type"), entry.type},
            {QStringLiteral("text"), entry.text}, {QStringLiteral("mode"), entry.mode}});
    const QString script = QStringLiteral(R"(
import io, json, sys, tarfile
out, fmt = sys.argv[1], sys.argv[2]
entries = json.load(sys.stdin)
with tarfile.open(out, "w:gz", format=tarfile.PAX_FORMAT if fmt == "pax" else tarfile.GNU_FORMAT) as tar:
    for e in entries:
        info = tarfile.TarInfo(e["name"])
        info.mode = e["mode"]
        data = None
        if e["type"] == "dir":
            info.type = tarfile.DIRTYPE
        elif e["type"] == "symlink":
            info.type = tarfile.SYMTYPE
            info.linkname = e["text"]
        elif e["type"] == "hardlink":
            info.type = tarfile.LNKTYPE
            info.linkname = e["text"]
        else:
            data = e["text"].encode()
            info.size = len(data)
        tar.addfile(info, io.BytesIO(data) if data is not None else None)
)");
    QProcess python;
    python.start(pythonForTests(), {QStringLiteral("-c"), script, path, format});
    python.write(QJsonDocument(list).toJson());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60'000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString sha256Of(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex());
}

inline void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// A stand-in program: a shell script that prints `output` and exits `status`.
inline void writeScript(const QString& path, const QString& output, int status = 0)
{
    writeFile(path, QStringLiteral("#!/bin/sh\nprintf '%s\\n' '%1'\nexit %2\n").arg(output).arg(status).toUtf8(), true);
}

// A machine that holds nothing but what the test puts in `root`.
inline RuntimeResolution isolatedResolution(const QString& root)
{
    RuntimeResolution resolution;
    resolution.dataFolder = root + QStringLiteral("/data/Lumivarka");
    resolution.homeFolder = root + QStringLiteral("/home");
    resolution.temporaryFolder = root + QStringLiteral("/tmp");
    resolution.rVersionsFolder = root + QStringLiteral("/opt/R");
    QDir().mkpath(resolution.temporaryFolder);
    return resolution;
}

} // namespace lumivarka::runtimetest
