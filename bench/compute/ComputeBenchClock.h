#pragma once

// What the compute benchmarks share: elapsed milliseconds and the median of
// repeated timings.

#include <QElapsedTimer>
#include <QList>

#include <algorithm>

namespace lumivarka::bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

inline double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace lumivarka::bench
