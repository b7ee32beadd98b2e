/*
 * Runs a table of navigation requests through decidePreviewNavigation and checks both parts of the
 * answer: whether the preview may navigate, and which address goes to the browser. Each row
 * becomes a test of its own, named by the row. No row expects both at once: what loads in the
 * preview is not opened outside, and what is opened outside is refused in the preview.
 */
#include "exportsheet/preview/PreviewNavigation.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using Type = PreviewNavigationType;

struct NavigationCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and made of letters and digits.
    const char* name;
    const char* url;
    bool mainFrame;
    Type type;
    bool userInput;
    bool allow;
    bool opened;
};

class PreviewNavigationTest : public ::testing::TestWithParam<NavigationCase> { };

TEST_P(PreviewNavigationTest, Decides)
{
    const NavigationCase& c = GetParam();
    const QUrl url(QString::fromUtf8(c.url));
    const PreviewNavigationDecision decision
        = decidePreviewNavigation({.url = url, .mainFrame = c.mainFrame, .type = c.type, .userInput = c.userInput});
    EXPECT_EQ(decision.allow, c.allow);
    EXPECT_EQ(decision.openInBrowser, c.opened ? std::optional<QUrl>(url) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Requests, PreviewNavigationTest,
    ::testing::Values(
        // The page itself, and frames the page writes.
        NavigationCase{"pageLoad", "lumivarka-preview:page-1.html", true, Type::typed, false, true, false},
        NavigationCase{"aboutBlankFrame", "about:blank", false, Type::other, false, true, false},
        NavigationCase{"aboutSrcdocFrame", "about:srcdoc", false, Type::other, false, true, false},
        NavigationCase{"dataFrame", "data:text/html,<p>x</p>", false, Type::other, false, true, false},
        NavigationCase{"blobFrame", "blob:lumivarka-preview:1234", false, Type::other, false, true, false},
        // The user's clicks on web links go to the browser.
        NavigationCase{"clickedHttp", "http://example.org/a", true, Type::linkClicked, true, false, true},
        NavigationCase{"clickedHttps", "https://example.org/a?b#c", true, Type::linkClicked, true, false, true},
        NavigationCase{"clickedUpperCaseScheme", "HTTPS://example.org/", true, Type::linkClicked, true, false, true},
        // Script-started navigations look like link clicks without the user.
        NavigationCase{"scriptHttp", "http://example.invalid/", true, Type::linkClicked, false, false, false},
        NavigationCase{"scriptNewWindow", "https://example.invalid/", true, Type::other, false, false, false},
        NavigationCase{"redirectAfterClick", "https://example.org/", true, Type::redirect, true, false, false},
        NavigationCase{"formAfterClick", "https://example.org/post", true, Type::formSubmitted, true, false, false},
        NavigationCase{"clickInFrame", "https://example.org/", false, Type::linkClicked, true, false, false},
        NavigationCase{"webFrameByPage", "https://example.org/", false, Type::linkClicked, false, false, false},
        // Other schemes are refused without being opened.
        NavigationCase{"mailLink", "mailto:a@example.org", true, Type::linkClicked, true, false, false},
        NavigationCase{"fileLink", "file:///etc/passwd", true, Type::linkClicked, true, false, false},
        NavigationCase{"dataInMainFrame", "data:text/html,<p>x</p>", true, Type::linkClicked, true, false, false},
        NavigationCase{"javascriptLink", "javascript:alert(1)", true, Type::linkClicked, true, false, false},
        NavigationCase{"noAddress", "", true, Type::linkClicked, true, false, false},
        NavigationCase{"reload", "https://example.org/", true, Type::reload, true, false, false},
        NavigationCase{"backForward", "https://example.org/", true, Type::backForward, true, false, false}),
    [](const ::testing::TestParamInfo<NavigationCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace lumivarka
