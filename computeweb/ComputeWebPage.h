#pragma once

// The compute page's web page: it goes nowhere but the page's own origin and
// the app's scheme, and its console lines go to the compute log.

#include <QString>
#include <QWebEnginePage>

namespace lumivarka {

class ComputeWebPage : public QWebEnginePage {
public:
    ComputeWebPage(QWebEngineProfile* profile, QString pageBase, QString scheme, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber, const QString& sourceID) override;

private:
    QString m_pageBase;
    QString m_scheme;
};

} // namespace lumivarka
