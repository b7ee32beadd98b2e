#pragma once

// What names the web engine page: where it loads its engines from, the name
// of its message handler and the scheme and host it is served on.

#include <QString>

namespace lumivarka {

struct ComputeConfiguration {
    QString pyodideBaseURL;
    QString webRBaseURL;
    // The webR binary package repository R packages are fetched from.
    QString rPackageRepositoryURL;
    QString messageHandlerName = QStringLiteral("compute");
    QString scheme = QStringLiteral("lumivarka-compute");
    QString host = QStringLiteral("runtime");

    bool operator==(const ComputeConfiguration&) const = default;
};

} // namespace lumivarka
