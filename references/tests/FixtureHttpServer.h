/*
 * Plays the part of a web service in tests, so client code can run without an outside network. A
 * test registers answers by target, points the client at url() and afterwards reads requests() or
 * requestCount(). For each connection, serve() gathers bytes until the request head is complete,
 * records it, looks up the answer and passes it to respond() after the chosen delay. All this is
 * driven by Qt signals, so an event loop has to be running.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace lumivarka::testing {

// A small HTTP/1.1 server on 127.0.0.1 that answers each path (with its query)
// from a table and records what it was asked.
class FixtureHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        // Close the connection without any answer.
        bool hangUp = false;
        // Further header lines, "Name: value".
        QList<QByteArray> headers;
    };
    // Header names are stored in lower case, so look up "accept", not "Accept".
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers;
    };

    FixtureHttpServer()
    {
        // No port is given, so the system picks a free one, which url() then reads back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url(const QString& path) const
    {
        // The path is filled in last, so an escape such as %20 in it is not taken for a place
        // marker. It has to begin with a slash.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void answer(const QByteArray& target, Answer answer) { m_answers.insert(target, std::move(answer)); }
    const QList<Request>& requests() const { return m_requests; }
    // How often the path (with its query) was asked for.
    qsizetype requestCount(const QByteArray& target) const
    {
        return std::count_if(
            m_requests.begin(), m_requests.end(), [&](const Request& request) { return request.target == target; });
    }

private:
    void serve(QTcpSocket* socket)
    {
        // A request head may arrive in several pieces after serve() has returned, so the lambda
        // shares ownership of the buffer.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            Request request;
            request.method = lines.value(0).split(' ').value(0);
            request.target = lines.value(0).split(' ').value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Only the first colon splits the line; trimmed() also removes the "\r" left over
                // from splitting at "\n".
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
            }
            m_requests.append(request);
            // A copy, so a later answer() call cannot change a reply that is still waiting.
            const Answer answer = m_answers.value(request.target, Answer{.status = 404, .body = "no route"});
            // With the socket as context, the timer does nothing if the socket is deleted during
            // the delay.
            QTimer::singleShot(answer.delayMs, socket, [socket, answer] { respond(socket, answer); });
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void respond(QTcpSocket* socket, const Answer& answer)
    {
        if (answer.hangUp) {
            socket->abort();
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fixture\r\n";
        for (const QByteArray& header : answer.headers)
            response += header + "\r\n";
        response += "Content-Type: " + answer.contentType + "\r\n";
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        response += "Connection: close\r\n\r\n" + answer.body;
        socket->write(response);
        // Waits until the written bytes are sent; the disconnected signal then deletes the socket.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};

} // namespace lumivarka::testing
