#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr int probeTimeoutMs = 5000;
constexpr qint64 retryIntervalMs = 100;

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

SingleInstance::Handover SingleInstance::forwardToRunningInstance(
    const QStringList& paths, std::chrono::milliseconds patience)
{
    QJsonArray list;
    for (const QString& path : paths)
        list.append(absoluteArgument(path));
    QByteArray request = QJsonDocument(QJsonObject{{u"paths"_s, list}}).toJson(QJsonDocument::Compact);
    request.append('\n');

    const QDeadlineTimer deadline(patience);
    const auto remainingMs = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(remainingMs())) {
            // A socket that exists but takes no connection in time belongs to
            // a program too busy to accept one; any other failure means
            // nobody listens.
            const bool busy
                = socket.state() == QLocalSocket::ConnectingState || socket.error() == QLocalSocket::SocketTimeoutError;
            return busy ? Handover::stillBusy : Handover::noneRunning;
        }
        socket.write(request);
        socket.waitForBytesWritten(remainingMs());
        // A program writing its papers on the way out reads nothing until it
        // is gone: the wait ends with the connection.
        while (!socket.canReadLine() && socket.waitForReadyRead(remainingMs())) { }
        const QByteArray answer = socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
        if (answer == "ok")
            return Handover::taken;
        if (deadline.hasExpired())
            return Handover::stillBusy;
        // "quitting", or gone without an answer: ask again shortly, until
        // nobody listens any more or the program took the papers after all
        // (its quit was cancelled).
        QThread::msleep(std::min<qint64>(retryIntervalMs, remainingMs()));
    }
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
    const QString path = socketPath();
    // Asked first: with access options, Qt makes its socket elsewhere and
    // renames it over the path, which would take the place of a program that
    // still listens (one busy writing its papers on the way out, say).
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(probeTimeoutMs) || probe.state() == QLocalSocket::ConnectingState)
            return false;
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // A socket file with nobody behind it is left over from a program
        // that ended abruptly: take its place.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::setQuitting(bool quitting)
{
    m_quitting = quitting;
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
            if (!socket->canReadLine())
                return;
            const QJsonDocument request = QJsonDocument::fromJson(socket->readLine(maximumRequestBytes));
            QStringList paths;
            for (const QJsonValue& path : request.object().value(u"paths"_s).toArray()) {
                if (path.isString())
                    paths.append(path.toString());
            }
            // A program on its way out opens nothing more: the window would
            // close with it, or hold its exit up.
            const bool quitting = m_quitting;
            socket->write(quitting ? "quitting\n" : "ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (request.isObject() && !quitting)
                Q_EMIT openRequested(paths);
        });
    }
}

} // namespace lumivarka
