/*
 * Runs DOI, arXiv, PubMed and ISBN lookups against HTTP servers on the local machine and checks
 * the resulting record or failure as well as the requests that led to it. A test registers its
 * answers first, then starts a lookup whose endpoints point at paths of the fixture server, and an
 * event loop runs until the lookup finishes. The request log grows over a whole test, so later
 * steps count or skip what earlier steps sent. Where two sources could answer, their fixtures
 * carry different titles, and the title shows which one was used. A separate server with endless
 * bodies exercises the size limit, and the last test checks the error mapping without any network.
 */
#include "references/ReferenceLookupService.h"
#include "FixtureHttpServer.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::FixtureHttpServer;

namespace {

// Returns an empty array when the file can't be opened, so a missing fixture appears as a failed
// lookup in the test rather than as a file error. The fixtures macro has to be a string literal,
// because it is joined to the folder name at compile time.
QByteArray lookupFixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/lookup/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new object for each test, so registered answers and the request log don't
// carry over from one test to the next.
class ReferenceLookupTest : public ::testing::Test {
protected:
    // Returns a fresh value, so a test can change a timeout or redirect one service in its copy.
    // The resolver base ends in a slash and the DOI follows it directly; the works base has none,
    // because it serves both /works/<doi> and /works?filter=.
    LookupEndpoints endpoints() const
    {
        return LookupEndpoints{.doiResolver = server.url(u"/doi/"_s),
            .crossRefWorks = server.url(u"/works"_s),
            .eUtilitiesSummary = server.url(u"/esummary.fcgi"_s),
            .openLibraryBooks = server.url(u"/books"_s),
            .timeout = std::chrono::milliseconds(3000)};
    }

    // Takes ownership of the lookup and deletes it on return, so the caller must not use the
    // pointer afterwards. The result is copied out before that happens.
    LookupResult wait(ReferenceLookup* lookup)
    {
        std::unique_ptr<ReferenceLookup> owned(lookup);
        // A lookup that is already finished won't emit the signal again, and the loop would then
        // sit until the backstop timer fires.
        if (!lookup->isFinished()) {
            QEventLoop loop;
            QObject::connect(lookup, &ReferenceLookup::finished, &loop, &QEventLoop::quit);
            // A backstop for a lookup that never finishes. It is well above the usual 3 second
            // timeout, even for two sources asked in turn, and since the loop is its context it
            // can't fire after the loop is gone.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Reached when the backstop ended the loop. No test here expects this failure from a
        // lookup, so a hang shows up as a mismatch.
        if (!lookup->result())
            return std::unexpected(LookupFailure::unrecognized());
        return *lookup->result();
    }

    // The lookup has to be started on this thread's event loop, which wait() then runs; nothing is
    // received until that loop turns.
    LookupResult lookUp(const ReferenceIdentifier& identifier, const LookupEndpoints& where)
    {
        return wait(ReferenceLookup::start(identifier, network, where));
    }

    LookupResult lookUp(const ReferenceIdentifier& identifier) { return lookUp(identifier, endpoints()); }

    // Lists the request targets in order of arrival since the test began. Later steps therefore
    // cut off the earlier entries, for example with mid(1).
    QByteArrayList targets() const
    {
        QByteArrayList list;
        for (const FixtureHttpServer::Request& request : server.requests())
            list.append(request.target);
        return list;
    }

    // Declared before the network manager and so destroyed after it: the client side goes away
    // while the server still exists.
    FixtureHttpServer server;
    QNetworkAccessManager network;
};

// The capitals are deliberate input: the registered paths expect them unchanged in the request.
const ReferenceIdentifier knownDOI = ReferenceIdentifier::doi(u"10.1000/ABC.123"_s);

} // namespace

// The plain good case: one request to the resolver is enough, and the record comes back with an
// empty citation key, so choosing one is left to the caller.
TEST_F(ReferenceLookupTest, DOIByContentNegotiation)
{
    server.answer("/doi/10.1000/ABC.123", {.body = lookupFixture(u"doi-csl.json"_s)});
    const LookupResult result = lookUp(knownDOI);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, u"A Study of Things"_s);
    EXPECT_TRUE(result->key.isEmpty());
    // Stops the test here if the log is empty, since first() needs at least one entry.
    ASSERT_EQ(server.requests().size(), 1);
    const FixtureHttpServer::Request& request = server.requests().first();
    EXPECT_EQ(request.headers.value("accept"), "application/vnd.citationstyles.csl+json");
    // Only the start of the user agent is fixed; what stands inside the parentheses may change
    // without breaking the test.
    EXPECT_TRUE(request.headers.value("user-agent").startsWith("Lumivarka/1.0 ("));
}

// Walks through the ways a resolver's answer can end the lookup or pass it on to CrossRef. Each
// step uses its own DOI, so answers registered earlier can't satisfy a later one.
TEST_F(ReferenceLookupTest, DOIOutcomes)
{
    // A 404 of the resolver is final: CrossRef is not asked.
    server.answer("/doi/10.1000/gone", {.status = 404, .body = "missing"});
    LookupResult result = lookUp(ReferenceIdentifier::doi(u"10.1000/gone"_s));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), LookupFailure::notFound(ReferenceIdentifier::doi(u"10.1000/gone"_s)));
    EXPECT_EQ(result.error().message(), u"No record found for 10.1000/gone."_s);
    EXPECT_EQ(targets(), QByteArrayList{"/doi/10.1000/gone"});

    // HTML from the resolver leads to CrossRef; an answer without "message" is unreadable.
    server.answer("/doi/10.1000/html", {.body = "<html></html>", .contentType = "text/html"});
    server.answer("/works/10.1000/html", {.body = R"({"status": "ok"})"});
    result = lookUp(ReferenceIdentifier::doi(u"10.1000/html"_s));
    ASSERT_FALSE(result.has_value());
    // The failure comes from the CrossRef step but names the DOI that was asked, not the service.
    EXPECT_EQ(result.error().message(), u"10.1000/html answered with something Lumivarka couldn\u2019t read."_s);
    // mid(1) drops the request of the 404 step above, leaving the resolver and then CrossRef, in
    // that order.
    EXPECT_EQ(targets().mid(1), (QByteArrayList{"/doi/10.1000/html", "/works/10.1000/html"}));

    // CrossRef's work answers when the resolver's record does not map.
    server.answer("/doi/10.1000/CHAPTER", {.body = R"({"author": []})"});
    server.answer("/works/10.1000/CHAPTER", {.body = lookupFixture(u"crossref-work.json"_s)});
    // The resolver's body is valid JSON but has no title, so it is the missing content and not a
    // parse error that moves the lookup on.
    result = lookUp(ReferenceIdentifier::doi(u"10.1000/CHAPTER"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, u"Chapter of Examples"_s);
    EXPECT_FALSE(server.requests().last().headers.contains("accept")) << "CrossRef is asked without Accept";

    // Any other status is read like a success.
    server.answer("/doi/10.1000/err", {.status = 500, .body = R"({"title": "Still read", "DOI": "10.1000/err"})"});
    result = lookUp(ReferenceIdentifier::doi(u"10.1000/err"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, u"Still read"_s);
}

// The characters <, >, # and space must be percent-encoded, while the slash after the prefix
// stays. An unencoded # would start a fragment, which is never sent, and the server would see only
// 10.1000/a<b>. The record has no DOI of its own, so the field must be filled from the identifier
// in its readable form.
TEST_F(ReferenceLookupTest, DOIIsEncodedInThePath)
{
    server.answer("/doi/10.1000/a%3Cb%3E%23c%20d", {.body = R"({"title": "Encoded"})"});
    const LookupResult result = lookUp(ReferenceIdentifier::doi(u"10.1000/a<b>#c d"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fields.value(u"doi"_s), u"10.1000/a<b>#c d"_s);
}

TEST_F(ReferenceLookupTest, ArxivGoesThroughItsDOI)
{
    const LookupResult result = lookUp(ReferenceIdentifier::arxiv(u"2101.12345"_s));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), u"No record found for arXiv:2101.12345."_s);
    EXPECT_EQ(targets(), QByteArrayList{"/doi/10.48550/arXiv.2101.12345"});
}

// Separates two kinds of transport failure: a dropped connection ends the lookup as offline, while
// a refused one counts as an unusable source and lets the next source be asked.
TEST_F(ReferenceLookupTest, OfflineAndClosedPorts)
{
    // A connection that drops without an answer reads as a lost network.
    server.answer("/doi/10.1000/ABC.123", {.hangUp = true});
    LookupResult result = lookUp(knownDOI);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), LookupFailure::offline());
    EXPECT_EQ(result.error().message(), u"Couldn\u2019t reach the citation registry \u2014 check your connection."_s);
    // Qt retries a dropped connection once by itself; no other source is asked.
    for (const QByteArray& target : targets())
        EXPECT_EQ(target, "/doi/10.1000/ABC.123");

    // A refused connection is no answer at all: the DOI lookup tries CrossRef
    // and reports it unreadable.
    QTcpServer closed;
    // Listening without a port lets the system pick a free one. Once the server is closed nobody
    // listens there, which gives a refused connection. The port has to be read before close(), as
    // a closed server reports 0.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nowhere(u"http://127.0.0.1:%1/x"_s.arg(closed.serverPort()));
    closed.close();
    LookupEndpoints refused = endpoints();
    refused.doiResolver = nowhere;
    refused.crossRefWorks = nowhere;
    result = lookUp(knownDOI, refused);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), LookupFailure::unreadable(knownDOI));

    // With CrossRef unreachable an ISBN is still found at OpenLibrary.
    server.answer(
        "/books?bibkeys=ISBN:9780306406157&format=json&jscmd=data", {.body = lookupFixture(u"openlibrary.json"_s)});
    // Only CrossRef is moved to the dead port; the OpenLibrary endpoint still points at the
    // fixture server.
    LookupEndpoints noCrossRef = endpoints();
    noCrossRef.crossRefWorks = nowhere;
    result = lookUp(ReferenceIdentifier::isbn(u"9780306406157"_s), noCrossRef);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, u"Book of Examples: A Guide"_s);
}

// The servers hold their answers for 3000 ms against a timeout of 300 ms. The delayed bodies are
// the good fixtures used elsewhere, so only the delay can cause the failures.
TEST_F(ReferenceLookupTest, SlowServers)
{
    LookupEndpoints impatient = endpoints();
    impatient.timeout = std::chrono::milliseconds(300);

    server.answer("/esummary.fcgi?db=pubmed&retmode=json&id=31452104",
        {.body = lookupFixture(u"esummary.json"_s), .delayMs = 3000});
    LookupResult result = lookUp(ReferenceIdentifier::pubmed(u"31452104"_s), impatient);
    ASSERT_FALSE(result.has_value());
    // A timeout counts as an unreadable answer, not as offline, and PubMed has no second source to
    // turn to.
    EXPECT_EQ(result.error(), LookupFailure::unreadable(ReferenceIdentifier::pubmed(u"31452104"_s)));

    // A resolver that times out leads to CrossRef.
    server.answer("/doi/10.1000/CHAPTER", {.body = lookupFixture(u"doi-csl.json"_s), .delayMs = 3000});
    server.answer("/works/10.1000/CHAPTER", {.body = lookupFixture(u"crossref-work.json"_s)});
    // The timeout applies to each request and not to the lookup as a whole: CrossRef still gets
    // its turn after the resolver has used up its 300 ms.
    result = lookUp(ReferenceIdentifier::doi(u"10.1000/CHAPTER"_s), impatient);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, u"Chapter of Examples"_s);
}

// Three shapes of a summary answer: a record, a well-formed answer without records, and JSON of
// the wrong shape.
TEST_F(ReferenceLookupTest, PubMed)
{
    server.answer("/esummary.fcgi?db=pubmed&retmode=json&id=31452104", {.body = lookupFixture(u"esummary.json"_s)});
    LookupResult result = lookUp(ReferenceIdentifier::pubmed(u"31452104"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fields.value(u"pmid"_s), u"31452104"_s);

    // An empty uids list means the service understood the question and has no such record, so the
    // outcome is not found rather than unreadable.
    server.answer("/esummary.fcgi?db=pubmed&retmode=json&id=123", {.body = R"({"result": {"uids": []}})"});
    result = lookUp(ReferenceIdentifier::pubmed(u"123"_s));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), u"No record found for PMID 123."_s);

    // This parses as JSON, but the top level is an array where an object is needed, so it counts
    // as unreadable.
    server.answer("/esummary.fcgi?db=pubmed&retmode=json&id=124", {.body = "[1, 2]"});
    result = lookUp(ReferenceIdentifier::pubmed(u"124"_s));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), LookupFailure::unreadable(ReferenceIdentifier::pubmed(u"124"_s)));
}

// CrossRef is asked first with a filter for books and a single row; OpenLibrary follows only when
// that gives no record.
TEST_F(ReferenceLookupTest, ISBN)
{
    server.answer(
        "/works?filter=isbn:9780306406157,type:book&rows=1", {.body = lookupFixture(u"crossref-isbn.json"_s)});
    LookupResult result = lookUp(ReferenceIdentifier::isbn(u"9780306406157"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, u"A Book of Examples"_s);
    EXPECT_EQ(result->fields.value(u"isbn"_s), u"9780306406157"_s);
    // One request in the log proves that OpenLibrary was not asked after CrossRef's hit.
    EXPECT_EQ(server.requests().size(), 1);

    // The asked ISBN replaces whatever the record lists first.
    server.answer("/works?filter=isbn:0306406152,type:book&rows=1", {.body = lookupFixture(u"crossref-isbn.json"_s)});
    // This is the ten-digit form of the same book number. It goes into the query and the record as
    // given, without conversion to thirteen digits, although the answer is the same file as above.
    result = lookUp(ReferenceIdentifier::isbn(u"0306406152"_s));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fields.value(u"isbn"_s), u"0306406152"_s);

    // Neither service holds it: OpenLibrary's empty answer is final.
    server.answer("/works?filter=isbn:9783161484100,type:book&rows=1", {.body = R"({"message": {"items": []}})"});
    server.answer("/books?bibkeys=ISBN:9783161484100&format=json&jscmd=data", {.body = "{}"});
    result = lookUp(ReferenceIdentifier::isbn(u"9783161484100"_s));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), u"No record found for ISBN 9783161484100."_s);
}

// Cancels while the server still holds back its answer: at 100 ms of a 2000 ms delay. The lookup
// must finish with the cancelled failure and not fall through to the next source as it does after
// a timeout.
TEST_F(ReferenceLookupTest, Cancelling)
{
    server.answer("/doi/10.1000/ABC.123", {.body = lookupFixture(u"doi-csl.json"_s), .delayMs = 2000});
    ReferenceLookup* lookup = ReferenceLookup::start(knownDOI, network, endpoints());
    // The lookup is the timer's context, so the call is dropped if wait() has already deleted the
    // lookup. The timer fires inside wait()'s loop.
    QTimer::singleShot(100, lookup, [lookup] { lookup->cancel(); });
    const LookupResult result = wait(lookup);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), LookupFailure::cancelled());
    EXPECT_EQ(server.requests().size(), 1) << "no further source after a cancellation";

    // An ISBN lookup cancelled during its CrossRef step asks nobody else.
    server.answer("/works?filter=isbn:9780306406157,type:book&rows=1", {.body = "{}", .delayMs = 2000});
    // The pointer is reused, because wait() has already deleted the first lookup.
    lookup = ReferenceLookup::start(ReferenceIdentifier::isbn(u"9780306406157"_s), network, endpoints());
    QTimer::singleShot(100, lookup, [lookup] { lookup->cancel(); });
    EXPECT_EQ(wait(lookup).error(), LookupFailure::cancelled());
    // One request from the DOI lookup above plus the CrossRef request of this one; a call to
    // OpenLibrary would make it three.
    EXPECT_EQ(server.requests().size(), 2);
}

namespace {

// Answers every request with a body that never ends (or one announced as
// `announced` bytes), written as fast as it is taken; it stops at
// `ceiling` bytes so that a client that never gives up still ends the test.
class EndlessServer : public QObject {
public:
    // The text goes into the Content-Length header as it stands. When it is empty, no length is
    // announced and the body lasts until the connection closes.
    explicit EndlessServer(QByteArray announced = {})
        : m_announced(std::move(announced))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is drained
            // completely.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answering").toBool())
                        return;
                    // Marks the socket so that further input can't send a second head into the
                    // body or connect feed() twice.
                    socket->setProperty("answering", true);
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                    head += m_announced.isEmpty() ? "Connection: close\r\n" : "Content-Length: " + m_announced + "\r\n";
                    // The blank line ends the headers and the bracket opens a JSON array, so the
                    // body stays a plausible but unfinished document.
                    socket->write(head + "\r\n[");
                    // Each time the socket hands bytes on, feed() tops it up again; the direct
                    // call below fills the buffer for the first time.
                    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
                    feed(socket);
                });
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }
    // Counts body bytes queued for writing, over all connections together. That can be more than
    // the client has read.
    qint64 sent() const { return m_sent; }

    static constexpr qint64 ceiling = qint64(512) * 1024 * 1024;

private:
    // Keeps the socket's buffer filled without letting it grow: a chunk is 65536 bytes, and
    // writing pauses once 262144 or more are waiting. When the client stops reading, the count
    // therefore soon stands still.
    void feed(QTcpSocket* socket)
    {
        static const QByteArray chunk = QByteArray("0,").repeated(32 * 1024);
        while (socket->bytesToWrite() < 4 * chunk.size() && m_sent < ceiling) {
            socket->write(chunk);
            m_sent += chunk.size();
        }
        // Closes only after the queued bytes have been written, so a client that reads everything
        // sees a normal end of the connection.
        if (m_sent >= ceiling)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_announced;
    // Never reset, so a retry on a new connection goes on counting towards the same ceiling.
    qint64 m_sent = 0;
};

} // namespace

// The limit must end the lookup, not the clock. The timeout is two minutes, and if wait()'s 20
// second backstop struck first the failure would be unrecognized instead of too large.
TEST_F(ReferenceLookupTest, AnswersWithoutEndAreCutAtTheLimit)
{
    const ReferenceIdentifier pmid = ReferenceIdentifier::pubmed(u"31452104"_s);
    // A smaller limit than the real one keeps the test quick under sanitizers;
    // the message names the real one.
    const qint64 limit = 512 * 1024;
    {
        EndlessServer endless;
        LookupEndpoints there = endpoints();
        there.eUtilitiesSummary = endless.url(u"/esummary.fcgi"_s);
        there.timeout = std::chrono::minutes(2);
        there.answerLimit = limit;
        const LookupResult result = lookUp(pmid, there);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), LookupFailure::tooLarge(pmid));
        EXPECT_EQ(result.error().message(),
            u"PMID 31452104 answered with more than 4 MB, more than any record needs; Lumivarka stopped reading it."_s);
        // The server counts in chunks of 65536 bytes and the limit is 524288, so the smallest
        // count that passes is 589824.
        EXPECT_GT(endless.sent(), limit);
        EXPECT_LT(endless.sent(), EndlessServer::ceiling) << "reading stopped before the server did";
    }
    {
        // Announced too long: nothing of the body needs to arrive.
        EndlessServer announced("10000000000");
        LookupEndpoints there = endpoints();
        there.eUtilitiesSummary = announced.url(u"/esummary.fcgi"_s);
        there.timeout = std::chrono::minutes(2);
        there.answerLimit = limit;
        const LookupResult result = lookUp(pmid, there);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), LookupFailure::tooLarge(pmid));
        // There is no lower bound here: the server may have queued some chunks before the client
        // hung up over the announced length.
        EXPECT_LT(announced.sent(), EndlessServer::ceiling);
    }
    {
        // A resolver without end leads to CrossRef, as other unusable answers do.
        EndlessServer endless;
        server.answer("/works/10.1000/CHAPTER", {.body = lookupFixture(u"crossref-work.json"_s)});
        LookupEndpoints there = endpoints();
        there.doiResolver = endless.url(u"/doi/"_s);
        there.timeout = std::chrono::minutes(2);
        there.answerLimit = limit;
        const LookupResult result = lookUp(ReferenceIdentifier::doi(u"10.1000/CHAPTER"_s), there);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->title, u"Chapter of Examples"_s);
    }
}

// Calls the mapping directly, which covers errors such as a failed TLS handshake that the plain
// HTTP servers here can't produce. Offline and cancelled carry no identifier, while unreadable
// names the one asked.
TEST(ReferenceLookupFailureTest, TransportErrors)
{
    const ReferenceIdentifier id = ReferenceIdentifier::pubmed(u"1"_s);
    EXPECT_EQ(failureForNetworkError(QNetworkReply::HostNotFoundError, id), LookupFailure::offline());
    EXPECT_EQ(failureForNetworkError(QNetworkReply::TemporaryNetworkFailureError, id), LookupFailure::offline());
    EXPECT_EQ(failureForNetworkError(QNetworkReply::RemoteHostClosedError, id), LookupFailure::offline());
    EXPECT_EQ(failureForNetworkError(QNetworkReply::ConnectionRefusedError, id), LookupFailure::unreadable(id));
    EXPECT_EQ(failureForNetworkError(QNetworkReply::SslHandshakeFailedError, id), LookupFailure::unreadable(id));
    EXPECT_EQ(failureForNetworkError(QNetworkReply::OperationCanceledError, id), LookupFailure::cancelled());
    EXPECT_EQ(LookupFailure::unrecognized().message(),
        u"That doesn\u2019t look like a DOI, a PubMed ID, or a link containing one."_s);
}
