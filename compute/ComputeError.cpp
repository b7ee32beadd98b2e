/*
 * Builds each kind of failure with just the fields that kind uses, and words it for the user.
 * message() puts a lead-in before the reason of a load or install failure, has fixed texts for a
 * cancelled or timed-out run, and returns the reason unchanged for the other kinds.
 */
#include "compute/ComputeError.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

ComputeError ComputeError::engineLoadFailed(const QString& reason)
{
    return {.kind = Kind::engineLoadFailed, .reason = reason};
}

ComputeError ComputeError::packageInstall(const QString& package, const QString& reason)
{
    return {.kind = Kind::packageInstall, .reason = reason, .package = package};
}

// The engine's message goes into `reason`, where message() finds it; the traceback stays out of
// that text.
ComputeError ComputeError::execution(const QString& message, const std::optional<QString>& traceback)
{
    return {.kind = Kind::execution, .reason = message, .traceback = traceback};
}

ComputeError ComputeError::transport(const QString& reason)
{
    return {.kind = Kind::transport, .reason = reason};
}

ComputeError ComputeError::unsupported(const QString& reason)
{
    return {.kind = Kind::unsupported, .reason = reason};
}

ComputeError ComputeError::cancelled()
{
    return {.kind = Kind::cancelled};
}

ComputeError ComputeError::timeout()
{
    return {.kind = Kind::timeout};
}

QString ComputeError::message() const
{
    switch (kind) {
    case Kind::engineLoadFailed:
        return u"Could not start the runtime. "_s + reason;
    case Kind::packageInstall:
        // Package "numpy" with the reason "No network." reads "Couldn't install numpy. No
        // network."
        return u"Couldn't install "_s + package + u". "_s + reason;
    case Kind::cancelled:
        return u"Run cancelled."_s;
    case Kind::timeout:
        return u"Run timed out."_s;
    case Kind::execution:
    case Kind::transport:
    case Kind::unsupported:
        break;
    }
    return reason;
}

} // namespace lumivarka
