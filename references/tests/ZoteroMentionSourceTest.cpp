/*
 * Drives the mention panel's Zotero source against a local HTTP server that answers as each test
 * tells it. A probe of /api/ has to find Zotero available before a search is sent; the query then
 * settles for a moment, goes out as one request, and its answer is kept together with the query it
 * belongs to. The tests read the result from latest() and itemsFor(), count the updated signals,
 * and count requests at the server to show what was not sent.
 */
#include "references/ZoteroMentionSource.h"

#include "FixtureHttpServer.h"
#include "ZoteroTesting.h"

#include <QFile>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::spin;
using lumivarka::testing::waitUntil;

namespace {

// The query goes in as given, so it must already be percent-encoded. Parameters and their order
// are part of the target: an answer registered here is meant for exactly this request.
QByteArray searchTarget(const QByteArray& encodedQuery)
{
    return "/api/users/0/items/top?q=" + encodedQuery + "&include=data,csljson&limit=25";
}

// A file that can't be opened gives empty bytes, so a missing fixture shows up later as a wrong
// item count and not here.
QByteArray mentionZoteroFixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/zotero/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ZoteroMentionSourceTest : public ::testing::Test {
protected:
    // Zotero counts as available unless a test registers another answer for the same path.
    ZoteroMentionSourceTest()
        : source(ZoteroClient(network, server.url(u"/api/"_s)))
    {
        server.answer("/api/", {.body = "Nothing here.", .contentType = "text/plain"});
    }

    // The panel opens and the probe answers.
    void open()
    {
        // A failed ASSERT leaves just this helper, not the test that called it.
        source.refreshAvailability();
        ASSERT_TRUE(waitUntil([&] { return source.availability().has_value(); }));
    }

    qsizetype searchRequests() const
    {
        // Matches the path of a search with whatever query, and so leaves out the probes.
        return std::count_if(server.requests().begin(), server.requests().end(),
            [](const FixtureHttpServer::Request& request) { return request.target.contains("/items/top"); });
    }

    // Members are built in this order, and source needs the server's URL and the network when it
    // is built; it is also the first to be destroyed.
    FixtureHttpServer server;
    QNetworkAccessManager network;
    ZoteroMentionSource source;
};

} // namespace

TEST_F(ZoteroMentionSourceTest, SearchesOnlyOnceAvailableAndOncePerQuery)
{
    server.answer(searchTarget("gr"), {.body = mentionZoteroFixture(u"search.json"_s)});
    int updates = 0;
    QObject::connect(&source, &ZoteroMentionSource::updated, [&] { ++updates; });

    source.refreshAvailability();
    // This search is dropped and not queued, so the panel has to ask again once the probe has
    // answered.
    source.search(u"gr"_s);
    EXPECT_EQ(source.requestedQuery(), std::nullopt) << "nothing starts before the probe answers";
    ASSERT_TRUE(waitUntil([&] { return updates == 1; }));
    EXPECT_EQ(source.availability(), ZoteroAvailability::available);

    // The panel refreshes on the update and asks again with the same query.
    source.search(u"gr"_s);
    EXPECT_EQ(source.requestedQuery(), u"gr"_s);
    ASSERT_TRUE(waitUntil([&] { return source.latest().has_value(); }));
    // One update came from the probe and one from the search's answer.
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(source.latest()->query, u"gr"_s);
    ASSERT_EQ(source.latest()->items.size(), 3);
    EXPECT_EQ(source.latest()->items.first().item.key, u"ART00001"_s);
    EXPECT_EQ(source.itemsFor(u" gr\t"_s)->size(), 3);
    EXPECT_EQ(source.itemsFor(u"gra"_s), std::nullopt) << "an answer belongs to its own query";

    // Spaces around the same query, and queries too short, send nothing.
    for (const QString& query : {u"gr "_s, u"\u00A0gr"_s, u"g"_s, u"  g  "_s, u""_s})
        source.search(query);
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(searchRequests(), 1);
    // The queries that were too short did not replace the last one requested.
    EXPECT_EQ(source.requestedQuery(), u"gr"_s);
}

TEST_F(ZoteroMentionSourceTest, OnlyTheSettledQueryIsSent)
{
    open();
    server.answer(searchTarget("grap"), {.body = mentionZoteroFixture(u"search.json"_s)});
    source.search(u"gr"_s);
    source.search(u"gra"_s);
    source.search(u"grap"_s);
    ASSERT_TRUE(waitUntil([&] { return source.latest().has_value(); }));
    // The three calls follow each other without the event loop running, so "gr" and "gra" are
    // replaced before their pause is over.
    EXPECT_EQ(searchRequests(), 1);
    EXPECT_EQ(server.requests().last().target, searchTarget("grap"));
    EXPECT_EQ(source.latest()->query, u"grap"_s);

    // An older query's answer never replaces a newer one's.
    server.answer(searchTarget("slow"), {.body = mentionZoteroFixture(u"search.json"_s), .delayMs = 300});
    server.answer(searchTarget("fast"), {.body = "[]"});
    source.search(u"slow"_s);
    // The slow request has to be under way first; otherwise "fast" would just replace it while it
    // settles, as above.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(searchTarget("slow")) == 1; }));
    source.search(u"fast"_s);
    // Reading latest() without a check relies on the "grap" answer staying until the next one
    // arrives.
    ASSERT_TRUE(waitUntil([&] { return source.latest()->query == u"fast"; }));
    // Outlasts the 300 ms by which the slow answer is held back.
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(source.latest(), (ZoteroMentionSource::Answer{.query = u"fast"_s, .items = {}}));
}

TEST_F(ZoteroMentionSourceTest, ClosingThePanelDropsTheAnswer)
{
    open();
    server.answer(searchTarget("late"), {.body = mentionZoteroFixture(u"search.json"_s), .delayMs = 200});
    // Counting starts after open(), so the probe's own update is not included.
    int updates = 0;
    QObject::connect(&source, &ZoteroMentionSource::updated, [&] { ++updates; });
    source.search(u"late"_s);
    // Cancelling after the server has the request tests a late answer; the search for "never"
    // below tests cancelling before anything is sent.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(searchTarget("late")) == 1; }));
    source.cancel();
    spin(std::chrono::milliseconds(400));
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(source.latest(), std::nullopt);
    EXPECT_EQ(source.requestedQuery(), std::nullopt);
    EXPECT_EQ(source.availability(), ZoteroAvailability::available) << "closing keeps the availability";

    // A search cancelled while it settles sends nothing.
    source.search(u"never"_s);
    source.cancel();
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requestCount(searchTarget("never")), 0);

    // Reopening forgets the availability until the new probe answers.
    server.answer("/api/", {.status = 403});
    source.refreshAvailability();
    EXPECT_EQ(source.availability(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return source.availability().has_value(); }));
    EXPECT_EQ(source.availability(), ZoteroAvailability::disabled);
    source.search(u"late"_s);
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requestCount(searchTarget("late")), 1) << "nothing is searched while Zotero refuses";
}

TEST_F(ZoteroMentionSourceTest, AFailedSearchIsAnEmptyAnswer)
{
    open();
    int updates = 0;
    QObject::connect(&source, &ZoteroMentionSource::updated, [&] { ++updates; });
    const struct {
        QByteArray query;
        FixtureHttpServer::Answer answer;
    } failures[] = {
        {"quit", {.hangUp = true}},
        {"broken", {.status = 500, .body = "oops"}},
        {"garbled", {.body = "[{\"key\": "}},
    };
    for (const auto& failure : failures) {
        server.answer(searchTarget(failure.query), failure.answer);
        // The same text serves as the encoded and the plain query, which works because these words
        // are plain letters.
        const QString query = QString::fromLatin1(failure.query);
        source.search(query);
        ASSERT_TRUE(waitUntil([&] { return source.latest() && source.latest()->query == query; }))
            << query.toStdString();
        EXPECT_TRUE(source.latest()->items.isEmpty()) << query.toStdString();
    }
    // A failure is announced like any other answer, once for each of the three queries.
    EXPECT_EQ(updates, 3);

    // The same query is not tried again until the panel resets the source.
    source.search(u"garbled"_s);
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requestCount(searchTarget("garbled")), 1);
}
