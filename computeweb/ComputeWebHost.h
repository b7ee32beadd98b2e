#pragma once

// The transport of every language whose code runs in the WebAssembly
// engines (Pyodide for Python, webR for R): one hidden web page, served by
// the app itself, that holds both engines. The page is loaded over a
// loopback server with a per-session token so that it is cross-origin
// isolated (see ComputeLoopbackServer); it posts its messages to a web
// channel object and is called through its function lumivarkaComputeReceive.
// The page counts as started once it reports "bridge-ready". Main thread
// only.

#include "compute/ComputeConfiguration.h"
#include "compute/ComputeMessageEncoder.h"
#include "compute/ComputeTransport.h"
#include "computeweb/ComputeAssetServer.h"
#include "computeweb/ComputeReplyDecoder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>

#include <chrono>
#include <optional>

class QWebChannel;
class QWebEngineProfile;

namespace lumivarka {

class ComputeLoopbackServer;
class ComputeSchemeHandler;

class ComputeWebHost : public QObject, public ComputeTransport {
public:
    static constexpr std::chrono::milliseconds defaultStartTimeout{60'000};

    explicit ComputeWebHost(ComputeConfiguration configuration,
        std::chrono::milliseconds startTimeout = defaultStartTimeout,
        QString enginesDirectory = defaultComputeEnginesDirectory());
    ~ComputeWebHost() override;

    void start(StartCompletion done) override;
    void send(const ComputeMessage& message) override;
    void setMessageHandler(MessageHandler handler) override;
    void stop() override;
    void setUnexpectedEndHandler(std::function<void()> handler) override;
    // The page's own loopback server, while the page is there: the page
    // fetches the bytes offered there.
    ComputeFetchOffers* fetchOffers() override;

    bool isReady() const { return m_ready; }
    // What the ready page said of itself: without isolation Python runs
    // cannot be interrupted.
    bool isCrossOriginIsolated() const { return m_crossOriginIsolated; }
    // The page while one is loaded or ready.
    QWebEnginePage* page() const { return m_page; }

private:
    void load();
    void receiveText(const QString& text);
    void receive(const ComputeReplyDecoder::Reply& reply);
    void tearDown();
    void failWaiters(const ComputeError& error);
    // Whether the web engine has shut down with the application object.
    static bool webEngineGone();
    // Lets go of the pages and the profile without touching them.
    void abandonPages();

    ComputeConfiguration m_configuration;
    std::chrono::milliseconds m_startTimeout;
    ComputeAssetServer m_assets;
    QWebEngineProfile* m_profile = nullptr;
    ComputeSchemeHandler* m_schemeHandler = nullptr;
    QPointer<QWebEnginePage> m_page;
    ComputeMessageEncoder m_encoder;
    // Pages torn down but not yet deleted; they must go before the profile.
    QList<QPointer<QWebEnginePage>> m_retiredPages;
    QPointer<QWebChannel> m_channel;
    QPointer<ComputeLoopbackServer> m_server;
    QList<StartCompletion> m_startWaiters;
    bool m_ready = false;
    bool m_crossOriginIsolated = false;
    MessageHandler m_messageHandler;
    std::function<void()> m_unexpectedEnd;
    ComputeReplyDecoder m_replies{this, [this](const ComputeReplyDecoder::Reply& reply) { receive(reply); }};
};

} // namespace lumivarka
