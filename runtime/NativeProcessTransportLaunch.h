#pragma once

// What one native worker launch needs, and the command the transport really
// spawns for it: the worker runs under /bin/sh, whose wrapper moves the
// protocol onto descriptor 3 and the worker's own output onto standard
// error, then replaces itself by the worker so signals reach it.

#include "compute/ComputeError.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace lumivarka {

struct PreparedNativeRuntime {
    QString executable;
    QStringList arguments;
    // The worker's complete environment, apart from LUMIVARKA_PROTOCOL_FD.
    QMap<QString, QString> environment;
    // Absent: the application's working directory.
    std::optional<QString> currentDirectory;
    // A step of the preparation that failed without stopping the launch
    // (restoring the paper's locked packages); the first run of the worker
    // shows it.
    std::optional<QString> notice;

    bool operator==(const PreparedNativeRuntime&) const = default;
};

struct NativeWorkerInvocation {
    static constexpr QLatin1StringView shell{"/bin/sh"};
    static constexpr QLatin1StringView wrapper{R"(exec 3>&1 1>&2; exec "$0" "$@")"};

    QString executable;
    QStringList arguments;
    QMap<QString, QString> environment;

    bool operator==(const NativeWorkerInvocation&) const = default;

    static NativeWorkerInvocation of(const PreparedNativeRuntime& prepared);
};

// Builds a worker launch at every start of a transport: a paper's worker
// depends on its environment, which may have changed since the last start.
class NativeWorkerPreparation {
public:
    using Done = std::function<void(std::expected<PreparedNativeRuntime, ComputeError>)>;

    virtual ~NativeWorkerPreparation() = default;
    // Main thread; `done` runs there too, possibly before prepare() returns.
    virtual void prepare(Done done) = 0;
};

// The names a worker may inherit from the application's environment, besides
// those that begin with "LC_".
const QSet<QString>& nativeWorkerEnvironmentAllowList();
bool isInheritableByNativeWorker(const QString& name);
// `environment` reduced to the names a worker may inherit.
QMap<QString, QString> nativeWorkerInheritedEnvironment(const QMap<QString, QString>& environment);

} // namespace lumivarka
