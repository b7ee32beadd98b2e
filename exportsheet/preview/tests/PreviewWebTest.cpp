/*
 * Loads pages into a real PreviewWeb and checks that the policy works in the web engine and that
 * navigation is refused or handed to the browser as decided. The fixture replaces the desktop's
 * URL handlers with a recorder and collects the page's navigation decisions and load results
 * through signals. Loading, scripts and decisions all finish asynchronously, so the helpers run
 * the event loop until the awaited entry has arrived. A test shows a page first and only then runs
 * scripts or clicks in it.
 */
#include "exportsheet/preview/PreviewWeb.h"
#include "exportsheet/preview/PreviewWebPage.h"
#include "testing/Waiting.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <vector>

namespace lumivarka {
namespace {

using lumivarka::testing::spinUntil;

// Stands in for the desktop's browser: what QDesktopServices::openUrl was given.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;

public Q_SLOTS:
    // The URL handler is registered by the name "open", so this must keep that name and stay a
    // slot.
    void open(const QUrl& url) { opened.push_back(url); }
};

class PreviewWebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")})
            QDesktopServices::setUrlHandler(scheme, &browser, "open");
        preview.resize(640, 480);
        preview.show();
        // The navigation decisions are a signal of PreviewWebPage, so the view must use that
        // class. If it does not, the assertion ends the set-up and the test body is not run.
        page = qobject_cast<PreviewWebPage*>(preview.view()->page());
        ASSERT_NE(page, nullptr);
        QObject::connect(page, &PreviewWebPage::navigationDecided,
            [this](const PreviewNavigationRequest& request, const PreviewNavigationDecision& decision) {
                decisions.emplace_back(request, decision);
            });
        QObject::connect(&preview, &PreviewWeb::loadFinished, [this](bool ok) { loads.push_back(ok); });
    }

    void TearDown() override
    {
        // The handlers apply to the whole process and point at this fixture's recorder, so they
        // are taken back before it is destroyed.
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Shows the page and waits until it has loaded.
    void show(const QString& html)
    {
        // The count is taken before the page is set, so that an earlier page's result is not
        // mistaken for this one's. Text equal to the last shown starts no load, and waiting for it
        // here would fail.
        const std::size_t before = loads.size();
        preview.setHtml(html);
        ASSERT_TRUE(spinUntil([&] { return loads.size() > before; }));
        ASSERT_TRUE(loads.back());
    }

    // The engine returns a script's value through a callback, so this waits for it and lets tests
    // use the value directly.
    QVariant evaluate(const QString& script)
    {
        std::optional<QVariant> result;
        page->runJavaScript(script, [&](const QVariant& value) { result = value; });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(QVariant());
    }

    // The decision on the first navigation to `url`, once there is one.
    std::optional<PreviewNavigationDecision> decisionFor(const QUrl& url)
    {
        std::optional<PreviewNavigationDecision> found;
        spinUntil([&] {
            for (const auto& [request, decision] : decisions) {
                if (request.url == url)
                    found = decision;
            }
            return found.has_value();
        });
        return found;
    }

    BrowserRecorder browser;
    PreviewWeb preview;
    PreviewWebPage* page = nullptr;
    // Grows through a whole test and is not cleared, so navigations that a test looks up one after
    // another need different addresses.
    std::vector<std::pair<PreviewNavigationRequest, PreviewNavigationDecision>> decisions;
    std::vector<bool> loads;
};

// A page that reports in its title whether the policy stopped it from
// fetching an image over the network.
QString pageWithRemoteImage(const char* prologue, const char* end)
{
    // The listener stands before the image, so it is in place when the parser reaches the image
    // and the policy blocks it. The inline script itself runs because the policy allows
    // 'unsafe-inline' for scripts.
    return QString::fromUtf8(prologue)
        + QStringLiteral("<body><script>document.addEventListener('securitypolicyviolation',"
                         " e => { document.title = 'blocked ' + e.violatedDirective; });</script>"
                         "<img src=\"http://127.0.0.1:9/picture.png\"><p>Text</p></body>")
        + QString::fromUtf8(end);
}

TEST_F(PreviewWebTest, PolicyIsInForceWhateverShapeThePageHas)
{
    const struct {
        const char* name;
        const char* prologue;
        const char* end;
        // The expected document.compatMode: "CSS1Compat" is standards mode, "BackCompat" is quirks
        // mode, which only the page without a doctype should get.
        const char* mode;
    } pages[] = {
        {"doctype and head", "<!DOCTYPE html><html><head><title>Paper</title></head>", "</html>", "CSS1Compat"},
        {"upper case", "<!DOCTYPE HTML><HTML><HEAD><TITLE>Paper</TITLE></HEAD>", "</HTML>", "CSS1Compat"},
        {"head with attributes", "<!DOCTYPE html><html><head lang=\"en\"><title>Paper</title></head>", "</html>",
            "CSS1Compat"},
        {"comment before html", "<!-- exported --><!DOCTYPE html><html><head></head>", "</html>", "CSS1Compat"},
        {"no head", "<!DOCTYPE html><html lang=\"en\">", "</html>", "CSS1Compat"},
        {"no doctype", "<html><head><title>Paper</title></head>", "</html>", "BackCompat"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        show(pageWithRemoteImage(p.prologue, p.end));
        // The title changes only when the violation event arrives, which can be after the load has
        // finished, hence the wait.
        EXPECT_TRUE(spinUntil([&] { return page->title() == u"blocked img-src"; })) << page->title().toStdString();
        // A doctype put behind the policy would have thrown the page into quirks mode.
        EXPECT_EQ(evaluate(QStringLiteral("document.compatMode")).toString(), QString::fromUtf8(p.mode));
        // Counts only inside the head: an element that the parser had moved into the body would
        // give 0, and one inserted twice would give 2.
        EXPECT_EQ(evaluate(QStringLiteral("document.head.querySelectorAll("
                                          "'meta[http-equiv=\"Content-Security-Policy\"]').length"))
                      .toInt(),
            1);
    }
    EXPECT_TRUE(browser.opened.empty());
}

TEST_F(PreviewWebTest, SameTextLoadsOnce)
{
    QSignalSpy reloads(&preview, &PreviewWeb::reloaded);
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><title>One</title></head><body>1</body></html>");
    show(html);
    // Calls setHtml directly, because show() would wait for a load that must not happen.
    preview.setHtml(QString(html));
    EXPECT_EQ(reloads.count(), 1);
    show(QStringLiteral("<!DOCTYPE html><html><head><title>Two</title></head><body>2</body></html>"));
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(page->title(), QStringLiteral("Two"));
    // A second load of the first page would not have finished by the earlier check. Counting again
    // after the next page has loaded catches it: two loads for three calls.
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(PreviewWebTest, ScriptStartedNavigationIsRefusedAndNotOpened)
{
    const struct {
        const char* name;
        const char* script;
    } scripts[] = {
        {"location", "location.href = 'http://example.invalid/1';"},
        {"assign", "location.assign('https://example.invalid/2');"},
        {"synthetic click",
            "const a = document.createElement('a'); a.href = 'http://example.invalid/3';"
            " document.body.append(a); a.click();"},
    };
    // In the order of the scripts above, as the loop pairs them by index.
    const QUrl urls[] = {QUrl(QStringLiteral("http://example.invalid/1")),
        QUrl(QStringLiteral("https://example.invalid/2")), QUrl(QStringLiteral("http://example.invalid/3"))};
    show(QStringLiteral("<!DOCTYPE html><html><head><title>Stay</title></head><body><p>Text</p></body></html>"));
    const QUrl pageUrl = page->url();
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
        SCOPED_TRACE(scripts[i].name);
        evaluate(QString::fromUtf8(scripts[i].script));
        // The script's result can arrive before the navigation it started has been decided, so the
        // decision is waited for separately.
        const auto decision = decisionFor(urls[i]);
        ASSERT_TRUE(decision.has_value());
        EXPECT_FALSE(decision->allow);
        EXPECT_FALSE(decision->openInBrowser.has_value());
    }
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(page->url(), pageUrl);
    // Reading the title from the live document shows that the old page is still there and running,
    // not merely that the address is unchanged.
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("Stay"));
}

TEST_F(PreviewWebTest, FramesThePageFillsLoad)
{
    show(QStringLiteral("<!DOCTYPE html><html><head></head><body>"
                        "<iframe id=\"f\" src=\"data:text/html,<p id=x>inner</p>\"></iframe></body></html>"));
    const auto decision = decisionFor(QUrl(QStringLiteral("data:text/html,<p id=x>inner</p>")));
    ASSERT_TRUE(decision.has_value());
    // Complements the policy, whose frame-src admits data addresses: the navigation decision has
    // to let them through too, or the frame would stay empty.
    EXPECT_TRUE(decision->allow);
}

TEST_F(PreviewWebTest, UserClickOnWebLinkOpensTheBrowserAndStaysOnThePage)
{
    // Links that fill the view, so that a click anywhere lands on one.
    const auto linkPage = [](const char* href, const char* target) {
        return QStringLiteral("<!DOCTYPE html><html><head><title>Links</title><style>html, body { margin: 0; }"
                              " a { display: block; width: 100vw; height: 100vh; }</style></head>"
                              "<body><a href=\"%1\" target=\"%2\">link</a></body></html>")
            .arg(QString::fromUtf8(href), QString::fromUtf8(target));
    };
    const struct {
        const char* name;
        const char* href;
        // "_blank" asks for a new window, and the click must still be refused in the preview and
        // reach the browser like a plain link.
        const char* target;
        bool opened;
    } links[] = {
        {"web link", "https://example.org/paper", "_self", true},
        {"new window", "https://example.org/other", "_blank", true},
        {"mail link", "mailto:author@example.org", "_self", false},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        // Emptied for each link, so that the comparison below sees only what this click opened.
        browser.opened.clear();
        show(linkPage(link.href, link.target));
        const QUrl pageUrl = page->url();
        // QWebEngineView takes mouse input in an inner widget, its focus proxy, so a click sent to
        // the view itself would not reach the page.
        QWidget* input = preview.view()->focusProxy();
        ASSERT_NE(input, nullptr);
        // A finished load does not mean that the page has been laid out. elementFromPoint gives
        // null while nothing lies at the point, so the click waits until there is something to
        // hit.
        ASSERT_TRUE(spinUntil(
            [&] { return evaluate(QStringLiteral("document.elementFromPoint(320, 240) !== null")).toBool(); }));
        // The middle of the 640 by 480 view set up by the fixture. A simulated mouse event counts
        // as user input, unlike the a.click() of the script test.
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(320, 240));
        const QUrl url(QString::fromUtf8(link.href));
        const auto decision = decisionFor(url);
        ASSERT_TRUE(decision.has_value());
        EXPECT_FALSE(decision->allow);
        // Compares the whole list, so a web link must be opened exactly once and the mail link not
        // at all, although the recorder handles mailto as well.
        EXPECT_EQ(browser.opened, link.opened ? std::vector<QUrl>{url} : std::vector<QUrl>{});
        EXPECT_EQ(page->url(), pageUrl);
    }
}

} // namespace
} // namespace lumivarka

#include "PreviewWebTest.moc"
