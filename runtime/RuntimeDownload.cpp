/*
 * Turns Qt's asynchronous network replies into blocking calls by running a local event loop until
 * the reply finishes. Small documents are collected in memory, while archives are written to disk
 * as chunks arrive. Both paths then separate a failed transfer from an HTTP answer with a bad
 * status, because Qt reports either one as a reply error. The archive path also tells its own
 * aborts apart from network failures.
 */
#include "runtime/RuntimeDownload.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Without any HTTP answer the attribute is invalid, so a connection that never got through does
// not count as success.
bool isSuccess(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

// What went wrong in the writer's words: a missing connection is said as
// such, with the host that could not be reached.
QString failureText(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return u"No network connection: %1 can’t be reached."_s.arg(reply.url().host());
    // Aborting a reply reports it as canceled, and a transfer timeout can arrive that way too, so
    // both codes get the timeout text.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return u"%1 didn’t answer in time."_s.arg(reply.url().host());
    default:
        return reply.errorString();
    }
}

} // namespace

QByteArray runtimeUserAgent()
{
    return "Lumivarka (+https://lumivarka.org)";
}

std::expected<QByteArray, QString> fetchRuntimeDocument(const QUrl& url,
    const QList<QPair<QByteArray, QByteArray>>& headers, const RuntimeDownloadLimits& limits,
    const QString& badStatusText)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", runtimeUserAgent());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(limits.requestTimeout.count()));
    // Declared after the manager so that it is destroyed first; the manager is the reply's parent
    // and would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Qt also sets an error for a status such as 404. That case has an answer outside 2xx and
    // falls through to the caller's text, while a missing answer or a 200 that breaks off midway
    // is told as a network failure.
    if (reply->error() != QNetworkReply::NoError && (!answered || isSuccess(reply.get())))
        return std::unexpected(failureText(*reply));
    if (!isSuccess(reply.get()))
        return std::unexpected(badStatusText);
    return reply->readAll();
}

std::expected<QString, QString> downloadRuntimeArchive(const QUrl& url, const QString& folder,
    const RuntimeDownloadLimits& limits, const std::function<void(double)>& progress)
{
    const QString path = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".tar.gz"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(limits.idleTimeout.count()));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QString writeError;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // The body of an error answer must not end up in the archive file.
        if (!isSuccess(reply.get()))
            return;
        const QByteArray chunk = reply->readAll();
        // A short write counts as failure. Only the first error is kept, and the abort makes the
        // reply finish, which ends the loop below.
        if (file.write(chunk) != chunk.size() && writeError.isEmpty()) {
            writeError = file.errorString();
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64 total) {
        // The total is -1 while the size is unknown, and the test also rules out dividing by zero.
        // With 25 of 100 bytes received, progress gets 0.25.
        if (total >= 1 && progress)
            progress(double(received) / double(total));
    });
    bool overran = false;
    // The transfer timeout starts anew whenever data moves, so a slow trickle would never trip it;
    // this timer bounds the whole download.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply.get(), [&] {
        overran = true;
        reply->abort();
    });
    overall.start(limits.totalTimeout);
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // wait forever.
    if (!reply->isFinished())
        loop.exec();
    overall.stop();

    // Closes the file before removing it, so no failure after this point leaves a partial archive
    // behind.
    auto fail = [&](const QString& text) -> std::expected<QString, QString> {
        file.close();
        QFile::remove(path);
        return std::unexpected(text);
    };
    // The two causes of our own aborts come first; otherwise the canceled reply would be reported
    // as a server that did not answer.
    if (!writeError.isEmpty())
        return fail(writeError);
    if (overran)
        return fail(u"The download timed out."_s);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered && !isSuccess(reply.get()))
        return fail(u"The runtime download server returned an invalid response."_s);
    if (reply->error() != QNetworkReply::NoError)
        return fail(failureText(*reply));
    // Picks up bytes still buffered in the reply that no readyRead call has taken.
    const QByteArray rest = reply->readAll();
    file.write(rest);
    // A connection that closes early can look like a finished transfer; the
    // length the server announced settles it.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // If the server announced no length, this check is skipped. An announced 1000 bytes with 900
    // in the file is a failure.
    if (announced.isValid() && file.size() != announced.toLongLong())
        return fail(u"The download ended early."_s);
    if (!file.flush())
        return fail(file.errorString());
    file.close();
    return path;
}

} // namespace lumivarka
