#include "exportsheet/preview/PreviewWebPage.h"

#include "platform/Logging.h"

#include <QDesktopServices>
#include <QWebEngineNewWindowRequest>

namespace lumivarka {

namespace {

// How long after the user's click or key press a navigation still counts as
// theirs: the span a browser gives a user's gesture.
constexpr qint64 userInputWindowMs = 5000;

PreviewNavigationType navigationType(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return PreviewNavigationType::linkClicked;
    case QWebEnginePage::NavigationTypeTyped:
        return PreviewNavigationType::typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return PreviewNavigationType::formSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return PreviewNavigationType::backForward;
    case QWebEnginePage::NavigationTypeReload:
        return PreviewNavigationType::reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return PreviewNavigationType::redirect;
    case QWebEnginePage::NavigationTypeOther:
        break;
    }
    return PreviewNavigationType::other;
}

} // namespace

PreviewWebPage::PreviewWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    // A link meant for a new window has no frame of its own: it is decided
    // like one in the main frame, and no window is ever made for it.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        follow({.url = request.requestedUrl(),
            .mainFrame = true,
            .type = request.isUserInitiated() ? PreviewNavigationType::linkClicked : PreviewNavigationType::other,
            .userInput = request.isUserInitiated() && recentUserInput()});
    });
}

void PreviewWebPage::noteUserInput()
{
    m_lastUserInput.start();
}

bool PreviewWebPage::recentUserInput() const
{
    return m_lastUserInput.isValid() && m_lastUserInput.elapsed() <= userInputWindowMs;
}

bool PreviewWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return follow({.url = url, .mainFrame = isMainFrame, .type = navigationType(type), .userInput = recentUserInput()});
}

void PreviewWebPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString& message, int lineNumber, const QString& sourceId)
{
    // What the page and the policy say is of use when looking into a preview,
    // not on the app's console.
    qCDebug(lcExport).noquote()
        << QStringLiteral("HTML preview console: %1 (%2:%3)").arg(message, sourceId).arg(lineNumber);
}

bool PreviewWebPage::follow(const PreviewNavigationRequest& request)
{
    const PreviewNavigationDecision decision = decidePreviewNavigation(request);
    if (decision.openInBrowser) {
        // One gesture opens one link.
        m_lastUserInput.invalidate();
        QDesktopServices::openUrl(*decision.openInBrowser);
    }
    Q_EMIT navigationDecided(request, decision);
    return decision.allow;
}

} // namespace lumivarka
