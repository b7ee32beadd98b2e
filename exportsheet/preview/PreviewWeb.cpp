#include "exportsheet/preview/PreviewWeb.h"

#include "exportsheet/preview/PreviewPageSchemeHandler.h"
#include "exportsheet/preview/PreviewPolicy.h"
#include "exportsheet/preview/PreviewWebPage.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <unistd.h>

namespace lumivarka {

namespace {

bool isUserGesture(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    default:
        return false;
    }
}

// What Chromium must know before the application object and the first web
// view exist: web views share OpenGL contexts with the window, its sandbox
// cannot run as root (as CI does), and the preview's own scheme. Run when the
// program loads this library, before main().
void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme scheme(previewPageScheme.toUtf8());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}
Q_CONSTRUCTOR_FUNCTION(prepareWebEngine)

} // namespace

PreviewWeb::PreviewWeb(QWidget* parent)
    : QWidget(parent)
{
    // Off the record: the preview keeps nothing on disk, and its scheme
    // handler serves this view alone.
    m_profile = new QWebEngineProfile(this);
    m_handler = new PreviewPageSchemeHandler(this);
    m_profile->installUrlSchemeHandler(previewPageScheme.toUtf8(), m_handler);
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);

    m_view = new QWebEngineView(this);
    m_page = new PreviewWebPage(m_profile, m_view);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // The view's input goes to a child that the engine makes when it needs
    // one; the user's clicks and keys there are what lets a link open.
    m_view->installEventFilter(this);
    for (QObject* child : m_view->children())
        child->installEventFilter(this);
    connect(m_page, &QWebEnginePage::loadFinished, this, &PreviewWeb::loadFinished);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // A preview takes all the room the sheet gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PreviewWeb::~PreviewWeb()
{
    // The page must go before the profile it was made with.
    delete m_view;
    m_view = nullptr;
}

void PreviewWeb::setHtml(const QString& html)
{
    if (m_shown && *m_shown == html)
        return;
    m_shown = html;
    // A new address for every page, so that the engine never takes it for a
    // reload of the last one.
    const QUrl url(QStringLiteral("%1:page-%2.html").arg(previewPageScheme).arg(++m_serial));
    m_handler->setPage(url, injectPreviewPolicy(html).toUtf8());
    m_page->load(url);
    Q_EMIT reloaded();
}

bool PreviewWeb::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    else if (isUserGesture(event))
        m_page->noteUserInput();
    return QWidget::eventFilter(watched, event);
}

} // namespace lumivarka
