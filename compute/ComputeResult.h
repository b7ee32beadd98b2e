#pragma once

// What one run amounts to: the fold of its events that code cells store.

#include "compute/ComputeEvent.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

struct ComputeResult {
    QString stdoutText;
    QString stderrText;
    std::optional<QString> value; // the last value event
    QList<ComputePlot> plots;
    std::optional<ComputeError> error; // the last failed event

    bool operator==(const ComputeResult&) const = default;

    // Output appends, a value or a failure replaces the earlier one, done
    // adds nothing.
    void fold(const ComputeEvent& event);
};

} // namespace lumivarka
