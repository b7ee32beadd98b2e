#pragma once

// Serves the compute page over HTTP on 127.0.0.1 with the headers that make
// it cross-origin isolated, which replies on the app's own scheme cannot
// carry; the page needs that isolation for the shared byte that interrupts
// Python. The port is chosen by the system and every path must begin with a
// random per-session token, so that other local users and other pages, which
// can reach the port but not learn the token, get nothing but 404; a Host
// header other than this address and port is refused too, against names
// rebound to the loopback address.
//
// Any local process can connect, so no connection may hold the server's
// descriptors: one that has not sent a whole request head within
// `requestTimeout` is closed, and beyond `maximumConnections` open at once a
// new connection is closed as soon as it is accepted. (The page opens a few
// at a time, each answered at once.) Main thread only.
//
// Bytes offered (ComputeFetchOffers) are served at "<pageBase>once/<name>",
// the name random as the token: to the first GET only, and not once
// withdrawn. Anything else below "once/" is 404 and never reaches the
// responder.

#include "compute/ComputeFetchOffers.h"
#include "computeweb/ComputeAssetResponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace lumivarka {

class ComputeLoopbackServer : public QObject, public ComputeFetchOffers {
public:
    // `respond` answers a path below the token (decoded, without its leading
    // "/") given the page's base URL.
    using Responder = std::function<ComputeAssetResponse(const QString& path, const QString& pageBase)>;

    struct Limits {
        std::chrono::milliseconds requestTimeout{2000};
        int maximumConnections = 32;
    };

    explicit ComputeLoopbackServer(Responder respond, QObject* parent = nullptr);
    ComputeLoopbackServer(Responder respond, Limits limits, QObject* parent = nullptr);
    ~ComputeLoopbackServer() override;

    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>/<token>/".
    QString pageBase() const;
    // Connections accepted and not yet closed.
    int openConnections() const;

    // Nothing while the server does not listen.
    std::optional<QString> offer(QByteArray bytes) override;
    void withdraw(const QString& address) override;
    // Offers neither fetched nor withdrawn.
    qsizetype openOffers() const { return m_offers.size(); }

private:
    void accept();
    void readRequest(QTcpSocket* socket);
    void reply(QTcpSocket* socket, const QByteArray& method, const QByteArray& target, const QByteArray& host);
    static void write(QTcpSocket* socket, const ComputeAssetResponse& response, bool withBody);
    // The offer named `name`, taken away; nothing when there is none.
    std::optional<QByteArray> takeOffer(const QByteArray& name);

    struct Offer {
        QByteArray name;
        QByteArray bytes;
    };

    Responder m_respond;
    Limits m_limits;
    int m_openConnections = 0;
    QTcpServer* m_server = nullptr;
    QByteArray m_token;
    QList<Offer> m_offers;
};

} // namespace lumivarka
