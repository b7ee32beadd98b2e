#include "exportsheet/preview/PreviewPageSchemeHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace lumivarka {

void PreviewPageSchemeHandler::setPage(const QUrl& url, const QByteArray& html)
{
    m_url = url;
    m_html = html;
}

void PreviewPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestUrl() != m_url || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the buffer and reads from it after this returns.
    auto* body = new QBuffer(job);
    body->setData(m_html);
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
}

} // namespace lumivarka
