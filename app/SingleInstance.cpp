/*
 * Hands the paths of a second program start to the one already running, over a local socket. The
 * sending side is static and blocks in timed waits, so it needs no instance and no event loop. The
 * receiving side, set up by listen(), runs on signals: each connection is read until its line is
 * complete, answered, closed and then reported through openRequested(). Both sides find each other
 * only through socketPath().
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Bounds each wait by itself, not the whole exchange: connecting, writing and every read may each
// take this long.
constexpr int answerTimeoutMs = 5000;

// A path as the running program must see it: absolute, since its current
// folder is not ours. URLs pass as they are.
QString absoluteArgument(const QString& argument)
{
    if (argument.contains(u"://"_s) || argument.startsWith(u"file:"_s, Qt::CaseInsensitive))
        return argument;
    return QFileInfo(argument).absoluteFilePath();
}

} // namespace

QString SingleInstance::socketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(u"lumivarka.instance"_s);
}

bool SingleInstance::forwardToRunningInstance(const QStringList& paths)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    QJsonArray list;
    for (const QString& path : paths)
        list.append(absoluteArgument(path));
    QByteArray request = QJsonDocument(QJsonObject{{u"paths"_s, list}}).toJson(QJsonDocument::Compact);
    request.append('\n');
    socket.write(request);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return false;
    // The answer may arrive in pieces, so wait until its newline is there.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    if (!m_server->listen(path)) {
        // A socket file with nobody behind it is left over from a program
        // that ended abruptly: take its place.
        QLocalSocket probe;
        // The probe sends no data, so a running program gets no readyRead from it and opens
        // nothing.
        probe.connectToServer(path);
        if (probe.waitForConnected(answerTimeoutMs))
            return false;
        QLocalServer::removeServer(path);
        if (!m_server->listen(path))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maximumRequestBytes) {
                socket->abort();
                return;
            }
            // An incomplete line stays buffered in the socket; the next readyRead tries again.
            if (!socket->canReadLine())
                return;
            const QJsonDocument request = QJsonDocument::fromJson(socket->readLine(maximumRequestBytes));
            QStringList paths;
            for (const QJsonValue& path : request.object().value(u"paths"_s).toArray()) {
                if (path.isString())
                    paths.append(path.toString());
            }
            // Answered before openRequested() is emitted, so that slow opening does not use up the
            // sender's wait.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (request.isObject())
                Q_EMIT openRequested(paths);
        });
    }
}

} // namespace lumivarka
