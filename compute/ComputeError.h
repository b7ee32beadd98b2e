#pragma once

// Why code did not run, or stopped, with the text the user reads.

#include <QString>

#include <optional>
#include <variant>

namespace lumivarka {

struct ComputeError {
    enum class Kind { engineLoadFailed, packageInstall, execution, transport, unsupported, cancelled, timeout };

    Kind kind = Kind::execution;
    // The reason (engine load, install, transport, unsupported) or the
    // engine's failure text (execution).
    QString reason;
    QString package; // packageInstall only
    std::optional<QString> traceback; // execution only

    bool operator==(const ComputeError&) const = default;

    static ComputeError engineLoadFailed(const QString& reason);
    static ComputeError packageInstall(const QString& package, const QString& reason);
    static ComputeError execution(const QString& message, const std::optional<QString>& traceback);
    static ComputeError transport(const QString& reason);
    static ComputeError unsupported(const QString& reason);
    static ComputeError cancelled();
    static ComputeError timeout();

    QString message() const;
};

} // namespace lumivarka
