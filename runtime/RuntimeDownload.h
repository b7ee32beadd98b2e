#pragma once

// Blocking HTTP for the managed runtime installer: small documents (release
// records, checksum files) and archives streamed to a file with progress.
// Each call runs its own event loop, so it may run on any thread that has
// none of its own running (the installer uses a pool thread).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>

namespace lumivarka {

struct RuntimeDownloadLimits {
    std::chrono::milliseconds requestTimeout{30'000};
    // An archive transfer fails after this long without data …
    std::chrono::milliseconds idleTimeout{60'000};
    // … or after this long in all.
    std::chrono::milliseconds totalTimeout{600'000};
};

// The body of a 2xx answer; otherwise the error's text, or `badStatusText`
// for an answer outside 200-299.
std::expected<QByteArray, QString> fetchRuntimeDocument(const QUrl& url,
    const QList<QPair<QByteArray, QByteArray>>& headers, const RuntimeDownloadLimits& limits,
    const QString& badStatusText);

// Streams the archive to a new file in `folder` (a UUID and ".tar.gz") and
// returns its path. `progress` gets the fraction done whenever the server
// told the total size. A partial file is removed on failure.
std::expected<QString, QString> downloadRuntimeArchive(const QUrl& url, const QString& folder,
    const RuntimeDownloadLimits& limits, const std::function<void(double)>& progress);

// The "User-Agent" of every release request.
QByteArray runtimeUserAgent();

} // namespace lumivarka
