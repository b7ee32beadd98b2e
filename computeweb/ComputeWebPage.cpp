/*
 * Judges main-frame and subframe navigations by their URL alone, and logs console lines of every
 * level as debug output.
 */
#include "computeweb/ComputeWebPage.h"

#include "compute/ComputeLog.h"

namespace lumivarka {

ComputeWebPage::ComputeWebPage(QWebEngineProfile* profile, QString pageBase, QString scheme, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_pageBase(std::move(pageBase))
    , m_scheme(std::move(scheme))
{
}

bool ComputeWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    (void)type;
    (void)isMainFrame;
    if (!url.isValid())
        return false;
    if (url.scheme().compare(m_scheme, Qt::CaseInsensitive) == 0)
        return true;
    // The base ends in a slash after the session's port and token, so a prefix match also refuses
    // another port or token.
    return url.toString().startsWith(m_pageBase);
}

void ComputeWebPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber, const QString& sourceID)
{
    (void)level;
    qCDebug(lcCompute).noquote() << "page:" << sourceID << lineNumber << message;
}

} // namespace lumivarka
