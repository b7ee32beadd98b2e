#pragma once

// The export sheet's preview of an HTML page, in a Qt WebEngine view. The
// page is served from memory under its own scheme (an address with the page
// in it would cap its size), with the preview's content-security policy put
// into its head, and the view stays on it: see PreviewNavigation.h. The same
// text again costs one comparison and keeps the page and its scroll position.
//
// A web link the user clicks goes to QDesktopServices::openUrl, so a test can
// watch it with QDesktopServices::setUrlHandler.

#include <QString>
#include <QWidget>

#include <optional>

class QWebEngineProfile;
class QWebEngineView;

namespace lumivarka {

class PreviewWebPage;
class PreviewPageSchemeHandler;

class PreviewWeb : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWeb(QWidget* parent = nullptr);
    ~PreviewWeb() override;

    void setHtml(const QString& html);

    QWebEngineView* view() const { return m_view; }

Q_SIGNALS:
    // A new page began to load (not emitted for the same text).
    void reloaded();
    // The page finished loading; `ok` is false when it could not be shown.
    void loadFinished(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> m_shown;
    QWebEngineProfile* m_profile = nullptr;
    PreviewPageSchemeHandler* m_handler = nullptr;
    PreviewWebPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    int m_serial = 0;
};

} // namespace lumivarka
