#include "references/ZoteroSourceOpener.h"

#include "FixtureHttpServer.h"
#include "ZoteroTesting.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::FakeZoteroDesktop;
using lumivarka::testing::FixtureHttpServer;
using lumivarka::testing::waitUntil;

namespace {

QUrl fixtureFile(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/zotero/") + name);
}

// The default library gives no kind or id and is treated as the user's own, which is addressed as
// "library" in selection links.
ReferenceSource linkTo(const QString& itemKey, ZoteroLibraryRef library = {.name = u"My Library"_s})
{
    return {.provider = u"zotero"_s, .library = std::move(library), .itemKey = itemKey};
}

// The href is fixed and not built from the fixture server's URL, yet the file request has to reach
// that server. So the opener may take just the key at its end, not follow the link.
QByteArray itemWithPdf(const QByteArray& attachmentKey)
{
    return R"({"key": "ART00001", "links": {"attachment": {"href": "http://127.0.0.1:23119/api/users/0/items/)"
        + attachmentKey + R"(", "attachmentType": "application/pdf"}}})";
}

class ZoteroSourceOpenerTest : public ::testing::Test {
protected:
    std::optional<QString> openLinked(const ReferenceSource& source, const QUrl& base)
    {
        const ZoteroSourceOpener opener(ZoteroClient(network, base), desktop);
        // The outer optional says whether the callback ran, the inner one whether it brought a
        // message. Success therefore fills the outer with an empty inner one, which a single
        // optional could not tell from no answer.
        std::optional<std::optional<QString>> answer;
        // Declared after answer and so destroyed before it: a callback bound to this object can't
        // write to answer once that is gone.
        QObject context;
        opener.openLinkedItem(source, &context, [&](std::optional<QString> message) { answer = message; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // After a timeout this text is returned, so that the comparison in the test fails
        // readably.
        return answer.value_or(u"<no answer>"_s);
    }
    std::optional<QString> openLinked(const ReferenceSource& source)
    {
        return openLinked(source, server.url(u"/api/"_s));
    }

    FixtureHttpServer server;
    QNetworkAccessManager network;
    FakeZoteroDesktop desktop;
};

// Listening without naming a port lets the system pick a free one; closing it again leaves a port
// where connections are refused. The number has to be read before close(), as a closed server
// reports 0.
QUrl closedOpenerPort()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QUrl url(u"http://127.0.0.1:%1/api/"_s.arg(closed.serverPort()));
    closed.close();
    return url;
}

const QUrl selectArticle(u"zotero://select/library/items/ART00001"_s);

} // namespace

TEST(ZoteroSourceOpenerLinks, SelectionLinksFromValidKeysOnly)
{
    EXPECT_EQ(ZoteroSourceOpener::selectURL(linkTo(u"ART00001"_s)), selectArticle);
    // The id 12345 does not appear in the link; for a group, as below, the id is part of the path.
    EXPECT_EQ(ZoteroSourceOpener::selectURL(linkTo(u"ART00001"_s, {.id = 12345})), selectArticle)
        << "a user library is always the local one";
    EXPECT_EQ(ZoteroSourceOpener::selectURL(
                  linkTo(u"BOOK0001"_s, {.kind = ZoteroLibraryRef::Kind::group, .id = 77, .name = u"Lab"_s})),
        QUrl(u"zotero://select/groups/77/items/BOOK0001"_s));
    // The first key is one character short. The next three have the right length of eight but hold
    // lower-case letters, a hyphen, or dots and slashes, so length alone is not enough. The last
    // is a valid key with a query added.
    for (const QString& bad : {u"ART0001"_s, u"art00001"_s, u"ART-0001"_s, u"../../x1"_s, u"ART00001?x"_s})
        EXPECT_EQ(ZoteroSourceOpener::selectURL(linkTo(bad)), std::nullopt) << bad.toStdString();
}

TEST(ZoteroSourceOpenerLinks, PdfTest)
{
    // Name and content both count: the extension may be in upper case, but page.pdf is refused
    // although its name fits. A remote URL is refused whatever its name.
    const struct {
        QUrl url;
        bool pdf;
    } cases[] = {
        {fixtureFile(u"paper.PDF"_s), true},
        {fixtureFile(u"page.pdf"_s), false},
        {fixtureFile(u"short.pdf"_s), false},
        {fixtureFile(u"paper.txt"_s), false},
        {fixtureFile(u"missing.pdf"_s), false},
        {QUrl(u"https://example.org/paper.pdf"_s), false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ZoteroSourceOpener::isPDFFile(test.url), test.pdf) << test.url.toString().toStdString();
}

TEST_F(ZoteroSourceOpenerTest, InvalidLinksRequestNothing)
{
    for (const QString& bad : {u"ART0001"_s, u"art00001"_s})
        EXPECT_EQ(openLinked(linkTo(bad)), u"This citation's Zotero link isn't valid."_s);
    // The key is checked before the network or the desktop is used.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(desktop.m_opened.isEmpty());
}

TEST_F(ZoteroSourceOpenerTest, OpensThePdfOrSelectsTheItem)
{
    // Zotero answers this request with the file's URL as plain text, not with the file.
    server.answer("/api/users/0/items/PDF00001/file/view/url", {.body = fixtureFile(u"paper.PDF"_s).toEncoded()});
    server.answer("/api/users/0/items/HTML0001/file/view/url", {.body = fixtureFile(u"page.pdf"_s).toEncoded()});
    server.answer("/api/users/0/items/WEB00001/file/view/url", {.body = "https://example.org/paper.pdf"});
    // Only the first case opens a file. NOFILE01 has no file answer registered, and "pdf-1" is not
    // a valid item key; like the others they end at the selection link, and the user sees no
    // message as long as that link opens.
    const struct {
        const char* name;
        QByteArray item;
        bool opens;
        QUrl opened;
        std::optional<QString> message;
    } cases[] = {
        {"downloaded PDF", itemWithPdf("PDF00001"), true, fixtureFile(u"paper.PDF"_s), std::nullopt},
        {"file not downloaded", itemWithPdf("NOFILE01"), true, selectArticle, std::nullopt},
        {"not really a PDF", itemWithPdf("HTML0001"), true, selectArticle, std::nullopt},
        {"remote file", itemWithPdf("WEB00001"), true, selectArticle, std::nullopt},
        {"attachment key no item key", itemWithPdf("pdf-1"), true, selectArticle, std::nullopt},
        {"no attachment", R"({"key": "ART00001", "links": {}})", true, selectArticle, std::nullopt},
        {"no attachment, Zotero won't open", R"({"key": "ART00001"})", false, selectArticle,
            u"Zotero couldn't be opened."_s},
    };
    for (const auto& test : cases) {
        server.answer("/api/users/0/items/ART00001", {.body = test.item});
        // The desktop is shared by the cases, so its record is emptied before each one.
        desktop.m_opened.clear();
        desktop.m_opens = test.opens;
        EXPECT_EQ(openLinked(linkTo(u"ART00001"_s)), test.message) << test.name;
        // Stops here if nothing was opened, since last() must not be called on an empty list.
        ASSERT_FALSE(desktop.m_opened.isEmpty()) << test.name;
        EXPECT_EQ(desktop.m_opened.last(), test.opened) << test.name;
        // The PDF and the selection link are never both opened. In the last case the one entry is
        // the refused attempt, which the fake records before it answers.
        EXPECT_EQ(desktop.m_opened.size(), 1) << test.name;
    }
}

TEST_F(ZoteroSourceOpenerTest, FailedRequests)
{
    // Zotero is not running: the link may still start it.
    EXPECT_EQ(openLinked(linkTo(u"ART00001"_s), closedOpenerPort()), std::nullopt);
    EXPECT_EQ(desktop.m_opened, QList<QUrl>{selectArticle});
    // Stays false for the next three calls, so the fallback link fails there and the message about
    // the request becomes visible.
    desktop.m_opens = false;
    EXPECT_EQ(openLinked(linkTo(u"ART00001"_s), closedOpenerPort()), u"Zotero isn't open."_s);

    server.answer("/api/users/0/items/ART00001", {.status = 403});
    EXPECT_EQ(openLinked(linkTo(u"ART00001"_s)), ZoteroError::disabled().description());

    // A failed file request falls back the same way.
    server.answer("/api/users/0/items/ART00001", {.body = itemWithPdf("PDF00001")});
    server.answer("/api/users/0/items/PDF00001/file/view/url", {.status = 500});
    // The error is that of the second request, for the file, although the item itself was found.
    EXPECT_EQ(openLinked(linkTo(u"ART00001"_s)),
        ZoteroError::http(500, u"users/0/items/PDF00001/file/view/url"_s).description());

    desktop.m_opened.clear();
    desktop.m_opens = true;
    // The desktop would open links again by now, so it is the missing item that stops the
    // fallback: there is nothing to select.
    EXPECT_EQ(openLinked(linkTo(u"GONE0001"_s)), u"This work isn't in the Zotero library on this computer."_s);
    EXPECT_TRUE(desktop.m_opened.isEmpty()) << "a deleted item opens nothing";

    const ZoteroLibraryRef group{.kind = ZoteroLibraryRef::Kind::group, .id = 77, .name = u"Lab Group"_s};
    server.answer("/api/groups/77/items/BOOK0001", {.body = R"({"key": "BOOK0001"})"});
    // The group's id is used both in the request's path and in the link.
    EXPECT_EQ(openLinked(linkTo(u"BOOK0001"_s, group)), std::nullopt);
    EXPECT_EQ(desktop.m_opened, QList<QUrl>{QUrl(u"zotero://select/groups/77/items/BOOK0001"_s)});
}
