/*
 * A small HTTP server that answers one request per connection. accept() limits and counts the
 * sockets and starts their timeout, readRequest() gathers bytes until the head is whole, reply()
 * checks method, host and token and chooses the answer, and write() sends it and closes. A socket
 * carries its own state in two dynamic properties: "head", the bytes so far, and "answered", which
 * ends both reading and the timeout. offer() fills m_offers, and a GET or withdraw() empties it.
 * listen() has to succeed before pageBase() gives a usable address.
 */
#include "computeweb/ComputeLoopbackServer.h"

#include "platform/ConstantTime.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A request head larger than this is not one our page sends.
constexpr qsizetype maximumHeadSize = 16 * 1024;

QByteArray randomToken()
{
    // 24 bytes are 192 bits and encode to exactly 32 characters. The URL-safe alphabet lets the
    // token stand in a path without escaping.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Bad Request";
    }
}

ComputeAssetResponse plain(int status, const QByteArray& text)
{
    return {.data = text,
        .mimeType = u"text/plain; charset=utf-8"_s,
        .headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Length", QByteArray::number(text.size())}},
        .status = status};
}

const QByteArray offersFolder = "once/";

} // namespace

ComputeLoopbackServer::ComputeLoopbackServer(Responder respond, QObject* parent)
    : ComputeLoopbackServer(std::move(respond), Limits{}, parent)
{
}

ComputeLoopbackServer::ComputeLoopbackServer(Responder respond, Limits limits, QObject* parent)
    : QObject(parent)
    , m_respond(std::move(respond))
    , m_limits(limits)
    , m_server(new QTcpServer(this))
    , m_token(randomToken())
{
    connect(m_server, &QTcpServer::newConnection, this, &ComputeLoopbackServer::accept);
}

ComputeLoopbackServer::~ComputeLoopbackServer() = default;

bool ComputeLoopbackServer::listen()
{
    // Port 0 leaves the choice to the system. A second call while listening keeps the port, so
    // addresses already handed out stay valid.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 ComputeLoopbackServer::port() const
{
    return m_server->serverPort();
}

QString ComputeLoopbackServer::pageBase() const
{
    return u"http://127.0.0.1:%1/%2/"_s.arg(port()).arg(QString::fromLatin1(m_token));
}

int ComputeLoopbackServer::openConnections() const
{
    return m_openConnections;
}

std::optional<QString> ComputeLoopbackServer::offer(QByteArray bytes)
{
    // Without a listening socket the port is 0, and the address built below would lead nowhere.
    if (!m_server->isListening())
        return std::nullopt;
    QByteArray name = randomToken();
    // The address has to be built before the name is moved into the list.
    const QString address = pageBase() + QString::fromLatin1(offersFolder + name);
    m_offers.append({.name = std::move(name), .bytes = std::move(bytes)});
    return address;
}

void ComputeLoopbackServer::withdraw(const QString& address)
{
    const QString folder = pageBase() + QString::fromLatin1(offersFolder);
    // An address with another base is ignored, and a name that was already fetched matches nothing
    // below, so withdrawing late has no effect.
    if (!address.startsWith(folder))
        return;
    const QByteArray name = address.sliced(folder.size()).toLatin1();
    m_offers.removeIf([&name](const Offer& offer) { return offer.name == name; });
}

std::optional<QByteArray> ComputeLoopbackServer::takeOffer(const QByteArray& name)
{
    // Every name is compared whole, so the time taken says nothing of how
    // near a guess came.
    qsizetype found = -1;
    for (qsizetype i = 0; i < m_offers.size(); ++i) {
        if (equalInConstantTime(m_offers[i].name, name))
            found = i;
    }
    if (found < 0)
        return std::nullopt;
    // The offer leaves the list before its bytes are sent, so a second GET for the same name finds
    // nothing.
    return m_offers.takeAt(found).bytes;
}

void ComputeLoopbackServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // A socket refused here is never counted, and the handler that lowers the count is
        // connected only further down, so the two stay in balance.
        if (m_openConnections >= m_limits.maximumConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        // The count falls when the socket is destroyed, not when it disconnects, so each counted
        // socket is subtracted once whichever way it ends.
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Counted from the connection, not from its last byte: a head sent
        // a byte at a time is closed all the same.
        QTimer::singleShot(m_limits.requestTimeout, socket, [socket] {
            // Once a request is answered the timeout no longer applies, so a large body may take
            // longer than requestTimeout to send.
            if (!socket->property("answered").toBool()) {
                socket->abort();
                socket->deleteLater();
            }
        });
    }
}

void ComputeLoopbackServer::readRequest(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    // Earlier bytes are joined to the new ones before the search, so a blank line split between
    // two reads is still found.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // This bounds what is kept between reads: an unfinished head of up to 16384 bytes is
        // stored, and one byte more ends the request with 400.
        if (head.size() > maximumHeadSize) {
            socket->setProperty("answered", true);
            write(socket, plain(400, "Bad request"), true);
            return;
        }
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off
    // where the parts are used.
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray host;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // The cut is at the first colon only, so "Host: name:8080" keeps its port. If the field is
        // repeated the last one counts, and if it is missing the host stays empty and reply()
        // answers 404.
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "host")
            host = lines[i].mid(colon + 1).trimmed();
    }
    if (requestLine.size() != 3) {
        write(socket, plain(400, "Bad request"), true);
        return;
    }
    reply(socket, requestLine[0], requestLine[1], host);
}

void ComputeLoopbackServer::reply(
    QTcpSocket* socket, const QByteArray& method, const QByteArray& target, const QByteArray& host)
{
    const bool head = method == "HEAD";
    if (method != "GET" && !head) {
        write(socket, plain(405, "Method not allowed"), true);
        return;
    }
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(port());
    QByteArray path = target;
    // The query is dropped before matching, so "common.js?v=1" is looked up as "common.js".
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    const QByteArray prefix = '/' + m_token + '/';
    // A wrong host and a wrong token get the same 404. The token is compared as sent, before
    // percent-decoding, and the slash after it is part of the match.
    if (!equalInConstantTime(host, expectedHost) || !equalInConstantTime(path.left(prefix.size()), prefix)) {
        write(socket, plain(404, "Not found"), !head);
        return;
    }
    // Decoding comes before the responder is called, so "%2E%2E" reaches it as ".." and a check on
    // path pieces can see it.
    const QString below = QUrl::fromPercentEncoding(path.mid(prefix.size()));
    if (below.startsWith(QLatin1StringView(offersFolder))) {
        // Only a GET takes an offer: the page never asks for its head alone.
        const std::optional<QByteArray> bytes
            = head ? std::nullopt : takeOffer(below.sliced(offersFolder.size()).toUtf8());
        if (!bytes) {
            write(socket, plain(404, "Not found"), !head);
            return;
        }
        write(socket,
            {.data = *bytes,
                .mimeType = u"application/octet-stream"_s,
                .headers
                = {{"Content-Type", "application/octet-stream"}, {"Content-Length", QByteArray::number(bytes->size())},
                    {"Cross-Origin-Resource-Policy", "same-origin"}},
                .status = 200},
            true);
        return;
    }
    // The base is passed with each call because the port is known only after listen(). A HEAD gets
    // the same fields as a GET, Content-Length included, without the body.
    write(socket, m_respond(below, pageBase()), !head);
}

void ComputeLoopbackServer::write(QTcpSocket* socket, const ComputeAssetResponse& response, bool withBody)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head);
    if (withBody)
        socket->write(response.data);
    // This closes only after the queued bytes are written, where abort() would drop them. The
    // disconnected signal then has the socket deleted, as connected in accept().
    socket->disconnectFromHost();
}

} // namespace lumivarka
