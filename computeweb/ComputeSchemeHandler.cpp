/*
 * Passes requests on the app's scheme to the asset server and hands back the body and its type, or
 * fails the job.
 */
#include "computeweb/ComputeSchemeHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace lumivarka {

ComputeSchemeHandler::ComputeSchemeHandler(ComputeAssetServer assets, QString pageBase, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_assets(std::move(assets))
    , m_pageBase(std::move(pageBase))
{
}

void ComputeSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const ComputeAssetResponse response = m_assets.respond(job->requestUrl().path(), m_pageBase);
    if (response.status != 200) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the body after this method has returned, so the buffer holds the data itself
    // and belongs to the job, which deletes it.
    auto* body = new QBuffer(job);
    body->setData(response.data);
    job->reply(response.mimeType.toUtf8(), body);
}

} // namespace lumivarka
