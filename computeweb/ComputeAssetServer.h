#pragma once

// What the compute page's server answers for one request path, whether the
// request came on the app's own scheme or over the loopback connection: the
// page's own files first, then the shipped engine files under "runtime/"
// ("runtime/pyodide/…" and "runtime/webr/…"), else 404. A path with a ".."
// or "." piece is refused with 404 before anything is looked up, so nothing
// outside the engines' folder can be read. Every answer carries the headers
// that make the page cross-origin isolated where the transport can send them.

#include "compute/ComputeConfiguration.h"
#include "computeweb/ComputeAssetResponse.h"

#include <QString>

namespace lumivarka {

class ComputeAssetServer {
public:
    // `enginesDirectory` holds the installed npm packages (its "pyodide" and
    // "webr" folders).
    ComputeAssetServer(ComputeConfiguration configuration, QString enginesDirectory);

    // `path` is the request's decoded path below the page's folder, with or
    // without its leading "/"; `pageBase` the URL of that folder.
    ComputeAssetResponse respond(const QString& path, const QString& pageBase) const;

    const QString& enginesDirectory() const { return m_enginesDirectory; }

private:
    std::optional<QByteArray> engineFile(const QStringList& pieces) const;

    ComputeConfiguration m_configuration;
    QString m_enginesDirectory;
};

// Where the engines were installed by the set-up, unless
// LUMIVARKA_COMPUTE_ENGINES names another folder.
QString defaultComputeEnginesDirectory();

// Pyodide's lock file with every package's file name made absolute at
// `packageBase`, so that packages beyond the core come from there while the
// browser still checks each against the lock file's sha256. An empty base, or
// a text that is not a lock file, leaves it as it is.
QByteArray pyodideLockAt(const QByteArray& lockFile, const QString& packageBase);

} // namespace lumivarka
