#pragma once

// Serves the compute page and the shipped engines on the app's own scheme
// (lumivarka-compute://runtime/…). Replies on a custom scheme cannot carry
// the cross-origin isolation headers, so the host loads the page over its
// loopback server instead; this handler answers the same paths the same way
// for everything else that names the scheme. A path that is not found, or is
// refused, fails the request as not found.

#include "computeweb/ComputeAssetServer.h"

#include <QWebEngineUrlSchemeHandler>

namespace lumivarka {

class ComputeSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    ComputeSchemeHandler(ComputeAssetServer assets, QString pageBase, QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    ComputeAssetServer m_assets;
    QString m_pageBase;
};

} // namespace lumivarka
