#pragma once

// One answer of the compute page's server, whichever way the page is served:
// the bytes, their MIME type, the status and the header fields.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace lumivarka {

struct ComputeAssetResponse {
    QByteArray data;
    QString mimeType;
    QList<std::pair<QByteArray, QByteArray>> headers;
    int status = 200;

    QByteArray header(const QByteArray& name) const;
};

// The MIME type served for a file name, by its lower-cased extension.
QString computeMimeType(const QString& name);

} // namespace lumivarka
