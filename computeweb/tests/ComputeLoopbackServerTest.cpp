/*
 * Runs a real ComputeLoopbackServer and talks to it over raw TCP sockets living in the same
 * thread. Client and server therefore share one event loop, and each wait goes through spinUntil,
 * because a blocking wait on a client would also stop the server. The server closes a connection
 * after its answer, so the helpers read until the socket is unconnected and take that as the end.
 * The fixture's responder records the paths it is asked for, which shows whether a request got
 * past the server's own checks.
 */
#include "computeweb/ComputeLoopbackServer.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

// Sends one raw request and gives everything the server answered.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    QByteArray answer;
    // The result is not checked here: if the connection never closes, the caller gets what has
    // arrived so far and its own expectations fail on that.
    spinUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

// The same where the server may close the connection before the request is
// written: whatever came back until it closed.
QByteArray askOnce(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    // The condition below runs again and again while waiting, so this flag keeps the request from
    // being written more than once.
    bool written = false;
    QByteArray answer;
    EXPECT_TRUE(spinUntil([&] {
        if (!written && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(request);
            written = true;
        }
        answer += socket.readAll();
        // Unconnected is also a new socket's state, but connectToHost() has already left it, so
        // seeing it here means the connection ended or failed.
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    return answer + socket.readAll();
}

struct ServerFixture {
    // Declared before the server because the responder appends to it: members are destroyed in
    // reverse order, so the server goes first.
    QList<QString> asked;
    ComputeLoopbackServer server{[this](const QString& path, const QString& pageBase) {
        asked.append(path);
        // The body echoes both arguments, letting a test read from the answer alone which path and
        // page base the responder was given.
        const QByteArray body = (path + u" at "_s + pageBase).toUtf8();
        return ComputeAssetResponse{.data = body,
            .mimeType = u"text/plain"_s,
            .headers = {{"Content-Type", "text/plain"}, {"Content-Length", QByteArray::number(body.size())},
                {"Cross-Origin-Embedder-Policy", "require-corp"}},
            .status = 200};
    }};

    ServerFixture() { EXPECT_TRUE(server.listen()); }

    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server.port()); }
    // This is the token with a slash on each side, so index 0 is a slash and the token's own
    // characters start at index 1.
    QByteArray tokenPath() const { return QUrl(server.pageBase()).path().toUtf8(); }
};

} // namespace

TEST(ComputeLoopbackServerTest, AnswersPathsBelowItsTokenWithTheResponsesHeaders)
{
    ServerFixture f;
    const QString base = f.server.pageBase();
    ASSERT_TRUE(base.startsWith(u"http://127.0.0.1:"_s + QString::number(f.server.port()) + u'/'));
    // The token is long enough not to be guessed.
    EXPECT_GE(f.tokenPath().size(), 2 + 32);

    // The responder should see neither the token nor the query, and the path decoded:
    // "runtime/a%20b.js?v=1" arrives as "runtime/a b.js".
    const QByteArray answer = exchange(
        f.server.port(), "GET " + f.tokenPath() + "runtime/a%20b.js?v=1 HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("\r\nCross-Origin-Embedder-Policy: require-corp\r\n"));
    EXPECT_TRUE(answer.endsWith("\r\n\r\nruntime/a b.js at " + base.toUtf8()));
    EXPECT_EQ(f.asked, QList<QString>{u"runtime/a b.js"_s});

    // A head arriving in pieces is still one request.
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, f.server.port());
    ASSERT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("GET " + f.tokenPath() + "host.html HTTP/1.1\r\n");
    socket.flush();
    // The condition is never true, so this simply runs the event loop for 50 ms. That gives the
    // server time to read the first piece alone before the rest is sent.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    socket.write("Host: " + f.host() + "\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(socket.readAll().endsWith("host.html at " + base.toUtf8()));
}

TEST(ComputeLoopbackServerTest, RefusesRequestsWithoutTheTokenOrForAnotherHost)
{
    ServerFixture f;
    const QByteArray token = f.tokenPath();
    // Swaps the token's second character for a different letter. The length stays the same, so
    // only a comparison of the content can refuse it.
    const QByteArray wrongToken = QByteArray(token).replace(2, 1, token[2] == 'A' ? "B" : "A");
    const struct {
        const char* what;
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"no token", "GET /host.html HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n", "404"},
        {"a wrong token", "GET " + wrongToken + "host.html HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n", "404"},
        {"the token without its slash", "GET " + token.chopped(1) + " HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n",
            "404"},
        {"a rebound name",
            "GET " + token + "host.html HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(f.server.port())
                + "\r\n\r\n",
            "404"},
        {"no host", "GET " + token + "host.html HTTP/1.1\r\n\r\n", "404"},
        {"a write", "POST " + token + "host.html HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n", "405"},
        {"no request line", "nonsense\r\n\r\n", "400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = exchange(f.server.port(), c.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status + ' ')) << answer.toStdString();
    }
    // None of the refusals may consult the responder: the server decides them before any path is
    // looked up.
    EXPECT_TRUE(f.asked.isEmpty());
}

TEST(ComputeLoopbackServerTest, IdleConnectionsAreClosedAndTheirNumberIsCapped)
{
    // A long timeout first, so that only the cap closes connections.
    ComputeLoopbackServer server(
        [](const QString&, const QString&) { return ComputeAssetResponse{.data = "ok", .status = 200}; },
        ComputeLoopbackServer::Limits{.requestTimeout = std::chrono::minutes(10), .maximumConnections = 4});
    ASSERT_TRUE(server.listen());
    const QByteArray request = "GET " + QUrl(server.pageBase()).path().toUtf8()
        + "x HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n\r\n";

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(u"127.0.0.1"_s, server.port());
    }
    const auto closedCount = [&] {
        return std::ranges::count_if(
            idle, [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    };
    // Ten connections against a cap of four leave six closed. Both sides are awaited because the
    // clients and the server learn of a closing through separate events.
    ASSERT_TRUE(spinUntil([&] { return closedCount() == 6 && server.openConnections() == 4; }));
    // Full: a request on a new connection is closed unanswered.
    EXPECT_EQ(askOnce(server.port(), request), QByteArray());
    EXPECT_EQ(server.openConnections(), 4);

    // One goes; the next request is answered.
    for (auto& socket : idle) {
        // Exactly one of the four open connections is dropped, hence the break; the ones the
        // server already closed are skipped, as aborting them would free no place.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->abort();
            break;
        }
    }
    ASSERT_TRUE(spinUntil([&] { return server.openConnections() == 3; }));
    EXPECT_TRUE(askOnce(server.port(), request).startsWith("HTTP/1.1 200 OK\r\n"));
    // The answered request took the fourth place for a moment; the count returning to three shows
    // that its place was given back.
    ASSERT_TRUE(spinUntil([&] { return server.openConnections() == 3; }));
}

TEST(ComputeLoopbackServerTest, AConnectionWithoutAWholeRequestInTimeIsClosed)
{
    // The fixture passes no Limits, so the server's default request timeout applies, and the wait
    // below must outlast it.
    ServerFixture f;
    // Silent ones, and one that sends its head a byte at a time and never
    // ends it.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(u"127.0.0.1"_s, f.server.port());
    }
    QTcpSocket& dribbling = *clients.front();
    // The head stops inside a header value, without the blank line that would complete it.
    const QByteArray head = "GET " + f.tokenPath() + "host.html HTTP/1.1\r\nHost: " + f.host() + "\r\nX-Long: ";
    qsizetype sent = 0;
    ASSERT_TRUE(spinUntil([&] {
        if (dribbling.state() == QAbstractSocket::ConnectedState) {
            // The index wraps round, so there is always another byte to send. Repeating the head
            // still never produces a blank line, since its line breaks only come singly.
            dribbling.write(head.mid(sent % head.size(), 1));
            ++sent;
        }
        // The dribbling client must be closed as well, so the time limit has to cover the whole
        // request; one that started afresh with each byte would never run out.
        return std::ranges::all_of(
            clients, [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    }));
    // Makes sure the dribbling client really connected and sent something, instead of passing as
    // one more silent connection.
    EXPECT_GT(sent, 0);
    EXPECT_TRUE(f.asked.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return f.server.openConnections() == 0; }));
    // The server still answers.
    const QByteArray answer
        = exchange(f.server.port(), "GET " + f.tokenPath() + "host.html HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
}

// Offered bytes go to the first GET of their own address with the token and
// to nothing else; no request below "once/" reaches the responder.
TEST(ComputeLoopbackServerTest, OfferedBytesAreServedOnceAndOnlyUntilWithdrawn)
{
    ServerFixture f;
    const auto ask = [&](const QByteArray& method, const QByteArray& path) {
        return exchange(f.server.port(), method + ' ' + path + " HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n");
    };
    // Changes one character and keeps the length, so the result is certain to differ from the
    // address that was offered.
    const auto changed = [](QByteArray text, qsizetype at) {
        text[at] = text[at] == 'A' ? 'B' : 'A';
        return text;
    };
    // More than a socket's buffer holds, so the body goes in several writes.
    QByteArray bytes(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // The pattern repeats every 253 bytes (0, 31, 62 and so on, with the tenth byte 279 - 253 =
    // 26). That does not line up with power-of-two block sizes, so a lost or repeated block would
    // show in the comparison.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 253);
    const std::optional<QString> address = f.server.offer(bytes);
    ASSERT_TRUE(address);
    ASSERT_TRUE(address->startsWith(f.server.pageBase() + u"once/"_s));
    const QByteArray path = QUrl(*address).path().toUtf8();
    const QByteArray token = f.tokenPath();
    // The 5 is the length of "once/"; what follows is the offer's own name, at least 32 characters
    // long.
    ASSERT_GE(path.size(), token.size() + 5 + 32);

    // HEAD on the exact address is refused with 404 too, and like the others it must not use up
    // the offer.
    const struct {
        const char* what;
        QByteArray method;
        QByteArray path;
    } refused[] = {
        {"a wrong token", "GET", changed(path, 2)},
        {"a wrong name", "GET", changed(path, path.size() - 3)},
        {"the name cut short", "GET", path.chopped(1)},
        {"the name with more", "GET", path + "A"},
        {"no name", "GET", token + "once/"},
        {"the head alone", "HEAD", path},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ask(c.method, c.path).startsWith("HTTP/1.1 404 ")) << c.path.toStdString();
    }
    // After all six refusals the offer still stands, ready for the one proper GET.
    EXPECT_EQ(f.server.openOffers(), 1);

    const QByteArray answer = ask("GET", path);
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains("\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n"));
    EXPECT_TRUE(answer.contains("\r\nContent-Type: application/octet-stream\r\n"));
    // Compares the complete body right after the blank line, so a partial write that was dropped
    // or sent twice would fail here.
    EXPECT_TRUE(answer.endsWith("\r\n\r\n" + bytes));
    EXPECT_EQ(f.server.openOffers(), 0);
    EXPECT_TRUE(ask("GET", path).startsWith("HTTP/1.1 404 ")) << "a second fetch";

    // Withdrawn before it was fetched; an address the server never gave
    // withdraws nothing.
    const std::optional<QString> withdrawn = f.server.offer("withdrawn");
    const std::optional<QString> kept = f.server.offer("kept");
    ASSERT_TRUE(withdrawn && kept);
    f.server.withdraw(*withdrawn);
    f.server.withdraw(QString::fromUtf8(changed(kept->toUtf8(), kept->size() - 1)));
    // The name is right but the page base is missing. Only the full address, as offer() returned
    // it, withdraws an offer.
    f.server.withdraw(u"once/"_s + kept->section(u'/', -1));
    EXPECT_TRUE(ask("GET", QUrl(*withdrawn).path().toUtf8()).startsWith("HTTP/1.1 404 "));
    // That kept is still served proves that neither of the two odd withdrawals above touched it.
    EXPECT_TRUE(ask("GET", QUrl(*kept).path().toUtf8()).endsWith("\r\n\r\nkept"));
    EXPECT_TRUE(f.asked.isEmpty());
}
