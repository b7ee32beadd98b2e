#include "computeweb/ComputeWebHost.h"

#include "compute/ComputeLog.h"
#include "computeweb/ComputeChannelEndpoint.h"
#include "computeweb/ComputeLoopbackServer.h"
#include "computeweb/ComputeSchemeHandler.h"
#include "computeweb/ComputeWebPage.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QByteArray computeScheme = "lumivarka-compute";

// What Chromium must know before the application object exists: web pages
// share OpenGL contexts, the sandbox cannot run as root (as CI does) and is
// switched off for that case alone, and the page's own scheme. Run when the
// program loads this library, before main().
void prepareComputeWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (QWebEngineUrlScheme::schemeByName(computeScheme).name().isEmpty()) {
        QWebEngineUrlScheme scheme(computeScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}
Q_CONSTRUCTOR_FUNCTION(prepareComputeWebEngine)

// Packages beyond Pyodide's core come from the public base of its release,
// and R packages from webR's public repository, unless the configuration
// names others.
ComputeConfiguration withPackageBase(ComputeConfiguration configuration)
{
    if (configuration.pyodideBaseURL.isEmpty())
        configuration.pyodideBaseURL = u"https://cdn.jsdelivr.net/pyodide/v0.27.2/full/"_s;
    if (configuration.rPackageRepositoryURL.isEmpty())
        configuration.rPackageRepositoryURL = u"https://repo.r-wasm.org/"_s;
    return configuration;
}

} // namespace

ComputeWebHost::ComputeWebHost(
    ComputeConfiguration configuration, std::chrono::milliseconds startTimeout, QString enginesDirectory)
    : m_configuration(std::move(configuration))
    , m_startTimeout(startTimeout)
    , m_assets(withPackageBase(m_configuration), std::move(enginesDirectory))
{
}

ComputeWebHost::~ComputeWebHost()
{
    if (webEngineGone()) {
        abandonPages();
        return;
    }
    // A profile must outlive its pages.
    delete m_page;
    for (const QPointer<QWebEnginePage>& page : std::as_const(m_retiredPages))
        delete page;
    delete m_profile;
}

bool ComputeWebHost::webEngineGone()
{
    // The web engine shuts down with the application object, before the
    // objects the application still owns are deleted (an editor closed as
    // the program quits hands its compute side to the application object).
    return QCoreApplication::instance() == nullptr || QCoreApplication::closingDown();
}

void ComputeWebHost::abandonPages()
{
    // Once the engine is gone, stopping or deleting a page or its profile
    // reaches into what the engine freed. They are left to the end of the
    // process, held where a leak check still finds them.
    static auto* const abandoned = new QList<QObject*>;
    for (QObject* object : {static_cast<QObject*>(m_page.data()), static_cast<QObject*>(m_profile)})
        abandoned->append(object);
    for (const QPointer<QWebEnginePage>& page : std::as_const(m_retiredPages))
        abandoned->append(page.data());
    abandoned->removeAll(nullptr);
    m_page = nullptr;
    m_retiredPages.clear();
    m_profile = nullptr;
}

void ComputeWebHost::start(StartCompletion done)
{
    if (m_ready) {
        done({});
        return;
    }
    m_startWaiters.append(std::move(done));
    if (m_page)
        return;
    load();
}

void ComputeWebHost::load()
{
    if (!m_profile) {
        // Off the record: the page's origin changes with every session's
        // port, so nothing it stored could be found again.
        m_profile = new QWebEngineProfile();
        QWebEngineSettings* settings = m_profile->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        m_schemeHandler = new ComputeSchemeHandler(
            m_assets, m_configuration.scheme + u"://"_s + m_configuration.host + u"/"_s, this);
        m_profile->installUrlSchemeHandler(m_configuration.scheme.toUtf8(), m_schemeHandler);
    }
    auto* server = new ComputeLoopbackServer(
        [assets = m_assets](const QString& path, const QString& pageBase) { return assets.respond(path, pageBase); },
        this);
    if (!server->listen()) {
        delete server;
        failWaiters(ComputeError::engineLoadFailed(u"Could not serve the runtime on this machine."_s));
        return;
    }
    m_server = server;
    auto* page = new ComputeWebPage(m_profile, server->pageBase(), m_configuration.scheme);
    m_page = page;
    auto* channel = new QWebChannel(page);
    auto* endpoint = new ComputeChannelEndpoint(channel);
    channel->registerObject(m_configuration.messageHandlerName, endpoint);
    page->setWebChannel(channel);
    m_channel = channel;
    connect(endpoint, &ComputeChannelEndpoint::posted, this, &ComputeWebHost::receiveText);
    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo& info) {
        if (page != m_page || info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        const QString reason = info.errorString();
        tearDown();
        failWaiters(ComputeError::engineLoadFailed(reason));
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] {
        if (page != m_page)
            return;
        const bool wasReady = m_ready;
        tearDown();
        failWaiters(
            ComputeError::engineLoadFailed(u"The runtime's web process stopped (check the network entitlement)."_s));
        if (wasReady && m_unexpectedEnd)
            m_unexpectedEnd();
    });
    QTimer::singleShot(m_startTimeout, this, [this, page = QPointer<QWebEnginePage>(page)] {
        if (m_ready || !page || page != m_page)
            return;
        tearDown();
        failWaiters(ComputeError::engineLoadFailed(u"Timed out starting the runtime."_s));
    });
    const QUrl url(server->pageBase() + u"host.html"_s);
    if (!url.isValid()) {
        tearDown();
        failWaiters(ComputeError::engineLoadFailed(u"Bad host URL."_s));
        return;
    }
    page->load(url);
}

void ComputeWebHost::receiveText(const QString& text)
{
    m_replies.append(text);
}

void ComputeWebHost::receive(const ComputeReplyDecoder::Reply& reply)
{
    const QString& text = reply.text;
    const std::optional<ComputeMessage>& message = reply.message;
    if (!message)
        return;
    if (message->classifiedKind() == ComputeMessage::Kind::log && message->text == u"bridge-ready"_s) {
        if (m_ready)
            return;
        m_ready = true;
        m_crossOriginIsolated
            = QJsonDocument::fromJson(text.toUtf8()).object().value(u"crossOriginIsolated"_s).toBool();
        if (!m_crossOriginIsolated)
            qCWarning(lcCompute) << "The compute page is not cross-origin isolated; Python runs cannot be stopped.";
        const auto waiters = std::exchange(m_startWaiters, {});
        for (const StartCompletion& done : waiters)
            done({});
        return;
    }
    if (m_messageHandler)
        m_messageHandler(*message);
}

void ComputeWebHost::send(const ComputeMessage& message)
{
    if (!m_page)
        return;
    // JSON text is a JavaScript expression, so the message goes in as it is;
    // calls reach the page in the order they were made.
    QPointer<QWebEnginePage> page = m_page;
    m_encoder.push<QString>(
        message,
        [](const ComputeMessage& encoded) {
            return u"window.lumivarkaComputeReceive("_s + QString::fromUtf8(encoded.toJsonText()) + u");"_s;
        },
        [this, page](const QString& script) {
            if (page != nullptr && page == m_page)
                m_page->runJavaScript(script);
        });
}

void ComputeWebHost::setMessageHandler(MessageHandler handler)
{
    m_messageHandler = std::move(handler);
}

void ComputeWebHost::setUnexpectedEndHandler(std::function<void()> handler)
{
    m_unexpectedEnd = std::move(handler);
}

ComputeFetchOffers* ComputeWebHost::fetchOffers()
{
    return m_server.data();
}

void ComputeWebHost::stop()
{
    tearDown();
    failWaiters(ComputeError::transport(u"Host stopped."_s));
}

void ComputeWebHost::tearDown()
{
    m_replies.clear();
    m_encoder.clear();
    m_ready = false;
    m_crossOriginIsolated = false;
    if (webEngineGone()) {
        abandonPages();
        return;
    }
    if (m_page) {
        QWebEnginePage* page = m_page;
        m_page = nullptr;
        page->disconnect(this);
        page->triggerAction(QWebEnginePage::Stop);
        page->deleteLater();
        m_retiredPages.removeAll(nullptr);
        m_retiredPages.append(page);
    }
    if (m_server) {
        m_server->deleteLater();
        m_server = nullptr;
    }
}

void ComputeWebHost::failWaiters(const ComputeError& error)
{
    const auto waiters = std::exchange(m_startWaiters, {});
    for (const StartCompletion& done : waiters)
        done(std::unexpected(error));
}

} // namespace lumivarka
