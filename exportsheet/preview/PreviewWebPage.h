#pragma once

// The web page inside a PreviewWeb: it answers every navigation with
// decidePreviewNavigation and hands the web links the user clicked to the
// desktop's browser.

#include "exportsheet/preview/PreviewNavigation.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

namespace lumivarka {

class PreviewWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    PreviewWebPage(QWebEngineProfile* profile, QObject* parent);

    // The user clicked or pressed a key in the view: a navigation that
    // follows soon after may be theirs.
    void noteUserInput();

Q_SIGNALS:
    // Every navigation the page answered, and how.
    void navigationDecided(
        const lumivarka::PreviewNavigationRequest& request, const lumivarka::PreviewNavigationDecision& decision);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber, const QString& sourceId) override;

private:
    bool follow(const PreviewNavigationRequest& request);
    bool recentUserInput() const;

    QElapsedTimer m_lastUserInput;
};

} // namespace lumivarka
