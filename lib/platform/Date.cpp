#include "platform/Date.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumivarka {

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
    return fromUnixSeconds(static_cast<double>(sinceEpoch.count()) / 1e9);
}

QDateTime Date::toDateTime() const
{
    // A date read from a file may be any double. Converting one beyond the
    // 64-bit range to an integer is undefined, so far dates are pinned to the
    // ends of the range QDateTime handles well (about 270,000 years either way).
    constexpr double limit = 8.64e15; // milliseconds in 100,000,000 days
    const double milliseconds = unixMilliseconds();
    if (std::isnan(milliseconds))
        return {};
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::floor(std::clamp(milliseconds, -limit, limit))), Qt::UTC);
}

} // namespace lumivarka
