/*
 * Drives the Zotero client against a fixture server on the local machine and follows its results
 * into the document's references. The client answers through callbacks; await() turns each of them
 * into a plain return value by running an event loop. Tests register an answer for an exact
 * request target, and registering the same target again replaces the earlier answer, which lets
 * one test try many outcomes. Targets without an answer give a 404, and some tests rely on that.
 * The last test checks the helper functions for paths, keys and URIs without a server.
 */
#include "references/ZoteroClient.h"

#include "FixtureHttpServer.h"
#include "model/ReferenceSource.h"
#include "platform/Json.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::FixtureHttpServer;

namespace {

// An unreadable file gives an empty array, which then fails in the test as an answer that isn't
// JSON.
QByteArray zoteroFixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/zotero/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using FileResult = std::expected<std::optional<QUrl>, ZoteroError>;

// With kind user and id 0, requests for this library go to users/0.
const ZoteroLibraryRef myLibrary{.kind = ZoteroLibraryRef::Kind::user, .id = 0, .name = u"My Library"_s};

// Each test gets its own server and network manager, so the request log starts empty.
class ZoteroClientTest : public ::testing::Test {
protected:
    // Builds a new client on every call; all of them share the test's network manager. The base
    // ends in a slash because endpoints such as users/0/items are resolved below it. The
    // slow-server check passes a shorter timeout.
    ZoteroClient client(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
    {
        return ZoteroClient(network, server.url(u"/api/"_s), timeout);
    }

    // Runs the operation and waits for its one answer.
    template <typename T, typename Operation>
    T await(Operation operation)
    {
        std::optional<T> answer;
        QEventLoop loop;
        // Handed to the operation as the owner of its callback. Being declared last, it is
        // destroyed first, so a callback tied to it can't write into an answer or a loop that is
        // already gone.
        QObject context;
        operation(&context, [&](T value) {
            answer = std::move(value);
            loop.quit();
        });
        // A backstop well above the client's default of 2000 ms, so the client's own timeout is
        // normally the first to strike.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // An operation may call back before it returns, as a refused address can. Its quit() would
        // then come before exec() and have no effect, so the loop must not be started at all.
        if (!answer)
            loop.exec();
        // A default-made std::expected holds a value, so without this check a missing answer could
        // pass for a success. The check can't be an ASSERT, which works only in functions
        // returning void.
        EXPECT_TRUE(answer.has_value());
        return answer ? std::move(*answer) : T();
    }

    // The callback's type is a lambda local to await(), hence the auto parameter.
    ZoteroAvailability availability(const ZoteroClient& zotero)
    {
        return await<ZoteroAvailability>(
            [&](QObject* context, auto done) { zotero.availability(context, std::move(done)); });
    }

    using SearchResult = std::expected<QList<ZoteroLibraryItem>, ZoteroError>;
    // Always searches in myLibrary. The default limit appears in the request as limit=25, and
    // registered targets have to match it.
    SearchResult search(const ZoteroClient& zotero, const QString& query, int limit = 25)
    {
        return await<SearchResult>(
            [&](QObject* context, auto done) { zotero.search(query, myLibrary, limit, context, std::move(done)); });
    }

    FixtureHttpServer server;
    QNetworkAccessManager network;
};

// Gives an address where connections are refused: the system picks a free port, and closing the
// server leaves it without a listener. The port is read first, as a closed server reports 0.
QUrl closedClientPort()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QUrl url(u"http://127.0.0.1:%1/api/"_s.arg(closed.serverPort()));
    closed.close();
    return url;
}

} // namespace

// Sorts what the API root answers into three states. A success counts as available whatever its
// body, and a 403 means that Zotero runs with its API switched off. A refused connection, a
// timeout and a 500 all read as not running.
TEST_F(ZoteroClientTest, Availability)
{
    server.answer("/api/", {.body = "Nothing here.", .contentType = "text/plain"});
    EXPECT_EQ(availability(client()), ZoteroAvailability::available);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_EQ(server.requests().first().headers.value("zotero-api-version"), "3");

    server.answer("/api/", {.status = 403, .body = "Request not allowed"});
    EXPECT_EQ(availability(client()), ZoteroAvailability::disabled);

    EXPECT_EQ(availability(ZoteroClient(network, closedClientPort())), ZoteroAvailability::notRunning);

    server.answer("/api/", {.body = "slow", .delayMs = 3000});
    // The client gives up after 200 ms, long before the answer that is due after 3000 ms.
    EXPECT_EQ(availability(client(std::chrono::milliseconds(200))), ZoteroAvailability::notRunning);

    server.answer("/api/", {.status = 500, .body = "broken"});
    EXPECT_EQ(availability(client()), ZoteroAvailability::notRunning);
}

// Checks that the client talks to this machine only, through three gates: the base address, the
// address an endpoint resolves to, and redirects.
TEST_F(ZoteroClientTest, OnlyLoopbackAddresses)
{
    EXPECT_TRUE(ZoteroClient::isLoopback(ZoteroClient::defaultBase()));
    EXPECT_EQ(ZoteroClient::defaultBase(), QUrl(u"http://127.0.0.1:23119/api/"_s));
    // Only plain http with a literal loopback address passes. The whole 127 block counts, as does
    // the IPv6 loopback. The name localhost is refused, since a name is only as local as whatever
    // resolves it, and https is refused even for a loopback address.
    const struct {
        QString url;
        bool loopback;
    } cases[] = {
        {u"http://127.0.0.1:23119/api/"_s, true},
        {u"http://127.8.9.10:23119/api/"_s, true},
        {u"http://[::1]:23119/api/"_s, true},
        {u"http://192.0.2.7:23119/api/"_s, false},
        {u"http://localhost:23119/api/"_s, false},
        {u"http://zotero.example/api/"_s, false},
        {u"https://127.0.0.1:23119/api/"_s, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ZoteroClient::isLoopback(QUrl(test.url)), test.loopback) << test.url.toStdString();

    // Nothing is sent: neither for a remote base nor for an endpoint that
    // names another host.
    const ZoteroClient remote(network, QUrl(u"http://192.0.2.7:23119/api/"_s));
    // The availability states have no value for a foreign address, so it reads as not running; the
    // search below gives the precise error.
    EXPECT_EQ(availability(remote), ZoteroAvailability::notRunning);
    const SearchResult result = search(remote, u"alpha"_s);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ZoteroError::notLocal());
    // An endpoint starting with two slashes replaces the host when it is resolved against the
    // base, so checking the base alone would not be enough.
    const auto escaped = await<ZoteroClient::DataResult>(
        [&](QObject* context, auto done) { client().data(u"//192.0.2.7/api/"_s, context, std::move(done)); });
    EXPECT_EQ(escaped.error(), ZoteroError::notLocal());
    // Has to stand before the redirect step, which does reach the server.
    EXPECT_TRUE(server.requests().isEmpty());

    // A redirect elsewhere is not followed.
    server.answer("/api/", {.status = 302, .headers = {"Location: http://192.0.2.7/api/"}});
    const auto redirected = await<ZoteroClient::DataResult>(
        [&](QObject* context, auto done) { client().data(QString(), context, std::move(done)); });
    // The 302 itself is reported as the outcome. The endpoint in the error is empty because data()
    // was asked for the base itself.
    EXPECT_EQ(redirected.error(), ZoteroError::http(302, QString()));
}

// Follows one search from the encoded query to the decoded items: an article in the user's
// library, a book in a group and a web page.
TEST_F(ZoteroClientTest, SearchDecodesGoodItems)
{
    // The ampersand in the search text must be sent as %26; as a bare & it would end the q
    // parameter and the search would be for "alpha " alone.
    const QByteArray target = "/api/users/0/items/top?q=alpha%20%26%20beta&include=data,csljson&limit=25";
    server.answer(target,
        {.body = zoteroFixture(u"search.json"_s),
            .headers
            = {"Total-Results: 31", "Link: <http://127.0.0.1:23119/api/users/0/items/top?start=25>; rel=\"next\""}});
    const SearchResult result = search(client(), u"alpha & beta"_s);
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    // The answer announces 31 results and a next page, yet there is just one request: the client
    // doesn't follow pages.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, target);

    ASSERT_EQ(result->size(), 3);
    const ZoteroLibraryItem& article = result->at(0);
    EXPECT_EQ(article.item.key, u"ART00001"_s);
    EXPECT_EQ(article.item.version, 12);
    EXPECT_EQ(article.item.library, myLibrary);
    EXPECT_EQ(article.itemType, u"journalArticle"_s);
    EXPECT_EQ(article.pdfAttachmentKey, u"PDF00001"_s);
    EXPECT_EQ(article.item.citationKey, u"alpha2020"_s) << "the CSL key wins over extra";
    EXPECT_EQ(article.item.libraryURI, u"users/0"_s);

    const ZoteroLibraryItem& book = result->at(1);
    // The search asked for the user's library, but the item's own library is what gets recorded.
    EXPECT_EQ(
        book.item.library, (ZoteroLibraryRef{.kind = ZoteroLibraryRef::Kind::group, .id = 77, .name = u"Lab Group"_s}));
    EXPECT_EQ(book.pdfAttachmentKey, std::nullopt) << "not a PDF";
    EXPECT_EQ(book.item.citationKey, u"beta2001a"_s);
    EXPECT_EQ(book.item.libraryURI, u"groups/77"_s);
    // The CSL data is kept as JSON bytes, so it is parsed again here to look inside.
    EXPECT_EQ(QJsonDocument::fromJson(book.item.csl).object().value(u"title"_s).toString(), u"A Book of Beta"_s);

    const ZoteroLibraryItem& page = result->at(2);
    EXPECT_EQ(page.item.version, 0);
    EXPECT_EQ(page.item.library.name, u""_s);
    EXPECT_EQ(page.item.libraryURI, std::nullopt) << "the URI names another item";
}

// Each row registers its answer under the same target and compares the whole error, including the
// endpoint where the error carries one.
TEST_F(ZoteroClientTest, SearchFailures)
{
    const QByteArray target = "/api/users/0/items/top?q=x&include=data,csljson&limit=5";
    // Errors name the endpoint relative to the base, so this is the target without the leading
    // /api/.
    const QString endpoint = u"users/0/items/top?q=x&include=data,csljson&limit=5"_s;
    // A body of the wrong shape is unreadable, and a 204 is an error although it belongs to the
    // success codes. The refused and dropped rows give errors without an endpoint, since they
    // concern Zotero as a whole and not one request.
    const struct {
        const char* name;
        FixtureHttpServer::Answer answer;
        ZoteroError error;
    } cases[] = {
        {"object instead of array", {.body = R"({"key": "ART00001"})"}, ZoteroError::unreadable(endpoint)},
        {"malformed JSON", {.body = "[{\"key\": "}, ZoteroError::unreadable(endpoint)},
        {"array of texts", {.body = R"(["a"])"}, ZoteroError::unreadable(endpoint)},
        {"server error", {.status = 500, .body = "oops"}, ZoteroError::http(500, endpoint)},
        {"no content", {.status = 204}, ZoteroError::http(204, endpoint)},
        {"refused", {.status = 403}, ZoteroError::disabled()},
        {"dropped", {.hangUp = true}, ZoteroError::notRunning()},
    };
    for (const auto& test : cases) {
        server.answer(target, test.answer);
        const SearchResult result = search(client(), u"x"_s, 5);
        ASSERT_FALSE(result.has_value()) << test.name;
        EXPECT_EQ(result.error(), test.error) << test.name;
    }
    server.answer(target, {.body = "[]"});
    // An empty array is a good answer with no hits, unlike the empty 204 above.
    EXPECT_EQ(search(client(), u"x"_s, 5), SearchResult(QList<ZoteroLibraryItem>{}));

    EXPECT_EQ(ZoteroError::http(500, endpoint).description(), u"Zotero answered 500 for "_s + endpoint + u"."_s);
    EXPECT_EQ(ZoteroError::notRunning().description(), u"Zotero isn't open."_s);
    EXPECT_EQ(ZoteroError::unreadable(u"e"_s).description(), u"Zotero's answer for e couldn't be read."_s);
}

// Covers the two calls that take an item key. They differ on purpose: itemData() reports a bad key
// or a 404 as an error, while attachmentFileURL() treats both as an attachment without a file.
TEST_F(ZoteroClientTest, ItemDataAndAttachments)
{
    // The client is a temporary that is gone before the answer arrives, so a pending request must
    // not depend on its client staying alive.
    const auto itemData = [&](const QString& key) {
        return await<ZoteroClient::DataResult>(
            [&](QObject* context, auto done) { client().itemData(key, myLibrary, context, std::move(done)); });
    };
    const auto fileURL = [&](const QString& key) {
        return await<std::expected<std::optional<QUrl>, ZoteroError>>(
            [&](QObject* context, auto done) { client().attachmentFileURL(key, myLibrary, context, std::move(done)); });
    };

    // A key in lower case, one with seven characters and one with a hyphen. They are turned down
    // before any request, which keeps arbitrary text out of the path, and the error shows a
    // placeholder instead of the key.
    for (const QString& bad : {u"abcd1234"_s, u"ABCD123"_s, u"ABCD-123"_s}) {
        EXPECT_EQ(itemData(bad).error(), ZoteroError::unreadable(u"items/<invalid key>"_s));
        EXPECT_EQ(fileURL(bad), FileResult(std::optional<QUrl>()));
    }
    EXPECT_TRUE(server.requests().isEmpty());

    server.answer("/api/users/0/items/ART00001", {.body = R"({"key": "ART00001", "links": {}})"});
    EXPECT_EQ(itemData(u"ART00001"_s), QByteArray(R"({"key": "ART00001", "links": {}})"));
    // Nothing is registered for this key, so the server's own 404 comes back.
    const ZoteroClient::DataResult missing = itemData(u"GONE0001"_s);
    EXPECT_EQ(missing.error().description(), u"Zotero answered 404 for users/0/items/GONE0001."_s);

    server.answer("/api/users/0/items/PDF00001/file/view/url", {.body = " file:///home/me/Zotero/a%20b.pdf\n"});
    // The space and the line break around the URL are trimmed, while the %20 inside it stays
    // encoded.
    EXPECT_EQ(fileURL(u"PDF00001"_s), FileResult(QUrl(u"file:///home/me/Zotero/a%20b.pdf"_s)));
    server.answer("/api/users/0/items/WEB00001/file/view/url", {.body = "https://example.org/a.pdf"});
    // An attachment that exists only as a web link has no local file, so anything but a file URL
    // gives no result.
    EXPECT_EQ(fileURL(u"WEB00001"_s), FileResult(std::optional<QUrl>()));
    EXPECT_EQ(fileURL(u"NOFILE01"_s), FileResult(std::optional<QUrl>())) << "a 404 of a file is no error";

    // The key is the last part of the attachment's link; the item's own key plays no role.
    EXPECT_EQ(
        zotero::pdfAttachmentKeyInItemJson(
            R"({"links": {"attachment": {"href": "http://x/items/KEY12345", "attachmentType": "application/pdf"}}})"),
        u"KEY12345"_s);
    EXPECT_EQ(zotero::pdfAttachmentKeyInItemJson("not json"), std::nullopt);
    EXPECT_EQ(zotero::pdfAttachmentKeyInItemJson(R"({"key": "x"})"), std::nullopt);
}

// Takes search results through adoption, which returns the key to cite, the reference list and the
// links to Zotero. Each call is given the lists returned by the first one, so the steps build on
// each other.
TEST_F(ZoteroClientTest, ItemsBecomeLinkedReferences)
{
    server.answer(
        "/api/users/0/items/top?q=a&include=data,csljson&limit=25", {.body = zoteroFixture(u"search.json"_s)});
    const SearchResult result = search(client(), u"a"_s);
    ASSERT_TRUE(result.has_value());

    Reference existing;
    existing.key = u"alpha2020"_s;
    existing.title = u"Something else"_s;
    const ReferenceSource::Adoption first = ReferenceSource::adopt(result->at(0).item, {existing}, {});
    // The new key differs from the existing one only in its first letter, so keys are compared
    // with regard to case.
    EXPECT_EQ(first.key, u"Alpha2020"_s) << "the item's own key is already in use";
    ASSERT_EQ(first.references.size(), 2);
    const Reference& added = first.references.last();
    EXPECT_EQ(added.title, u"Graphs of Things"_s);
    EXPECT_EQ(added.fields.value(u"doi"_s), u"10.1000/graphs"_s);
    // Links are stored under the reference's id and not its citation key, so changing the key
    // doesn't lose the link.
    const ReferenceSource link = first.sources.value(json::uuidString(added.id));
    EXPECT_EQ(link.provider, u"zotero"_s);
    EXPECT_EQ(link.itemKey, u"ART00001"_s);
    EXPECT_EQ(link.library, myLibrary);
    EXPECT_EQ(link.libraryURI, u"users/0"_s);
    EXPECT_EQ(link.itemVersion, 12);

    // Picking the same item again cites the linked entry.
    const ReferenceSource::Adoption again = ReferenceSource::adopt(result->at(0).item, first.references, first.sources);
    // The item is recognised by its link: the key is the one handed out before, and the list keeps
    // its two entries.
    EXPECT_EQ(again.key, first.key);
    EXPECT_EQ(again.references.size(), 2);

    // An item of a group library keeps its group in the link.
    const ReferenceSource::Adoption fromGroup
        = ReferenceSource::adopt(result->at(1).item, first.references, first.sources);
    // Nothing else uses this key, so the item keeps its own.
    EXPECT_EQ(fromGroup.key, u"beta2001a"_s);
    ASSERT_EQ(fromGroup.references.size(), 3);
    const ReferenceSource groupLink = fromGroup.sources.value(json::uuidString(fromGroup.references.last().id));
    EXPECT_EQ(
        groupLink.library, (ZoteroLibraryRef{.kind = ZoteroLibraryRef::Kind::group, .id = 77, .name = u"Lab Group"_s}));
    EXPECT_EQ(groupLink.libraryURI, u"groups/77"_s);
    EXPECT_EQ(groupLink.itemKey, u"BOOK0001"_s);
    EXPECT_EQ(fromGroup.references.last().referenceType(), ReferenceType::book);
    // A link must survive being written to JSON and read back with no field lost.
    EXPECT_EQ(ReferenceSource::fromJson(groupLink.toJson()), groupLink);

    const Reference page = referenceFromZoteroItem(result->at(2).item, {});
    EXPECT_EQ(page.referenceType(), ReferenceType::webpage);
    EXPECT_EQ(page.fields.value(u"date"_s), u"2022-01-09"_s);
}

TEST(ZoteroRecordsTest, PureHelpers)
{
    EXPECT_EQ(zotero::apiPath({.kind = ZoteroLibraryRef::Kind::group, .id = 42}), u"groups/42"_s);
    EXPECT_EQ(zotero::apiPath({.kind = ZoteroLibraryRef::Kind::user, .id = 0}), u"users/0"_s);
    // A negative id is not written into the path; it gives the same users/0 as id 0.
    EXPECT_EQ(zotero::apiPath({.kind = ZoteroLibraryRef::Kind::user, .id = -5}), u"users/0"_s);
    EXPECT_TRUE(zotero::isItemKey(u"AB12CD34"));
    EXPECT_FALSE(zotero::isItemKey(u"ab12cd34"));

    // The label matches in any case and with spaces before the colon. A line with an empty value
    // is passed over in favour of a later one. The value runs from the first colon to the end of
    // the line, so a:b stays whole, and surrounding blanks are cut. The Unicode line separator
    // also starts a new line.
    const struct {
        std::optional<QString> extra;
        std::optional<QString> key;
    } extras[] = {
        {std::nullopt, std::nullopt},
        {u"Citation Key: alpha2020"_s, u"alpha2020"_s},
        {u"citation key :  alpha2020"_s, u"alpha2020"_s},
        {u"Language: en\nCitation Key:\nCITATION KEY: beta2001a"_s, u"beta2001a"_s},
        {u"Citation Key: a:b"_s, u"a:b"_s},
        {u"Note: x\r\n\u2028Citation Key:\tgamma\t"_s, u"gamma"_s},
        {u"Citation: key"_s, std::nullopt},
    };
    for (const auto& test : extras)
        EXPECT_EQ(zotero::citationKeyFromExtra(test.extra), test.key) << test.extra.value_or(u"<none>"_s).toStdString();

    // The path is taken only from a zotero.org address that ends in the item's own key. Another
    // key, another host or no URI at all gives no path, so an item is never tied to a library by a
    // foreign link.
    EXPECT_EQ(zotero::libraryPathFromURI(u"http://zotero.org/groups/77/items/ABCD1234"_s, u"ABCD1234"), u"groups/77"_s);
    EXPECT_EQ(zotero::libraryPathFromURI(u"http://zotero.org/groups/77/items/OTHER123"_s, u"ABCD1234"), std::nullopt);
    EXPECT_EQ(zotero::libraryPathFromURI(u"https://example.org/users/1/items/ABCD1234"_s, u"ABCD1234"), std::nullopt);
    EXPECT_EQ(zotero::libraryPathFromURI(std::nullopt, u"ABCD1234"), std::nullopt);
}
