#pragma once

// The repository R packages come from when the paper's R environment is
// locked: the dated CRAN snapshot of the day (in UTC) the lock was written,
// so that a later install gets the versions the lock was made with. Unlocked
// papers and every other language install from the default repositories.

#include "model/ComputeEnvironment.h"
#include "model/ComputeLanguage.h"

#include <QString>

#include <optional>

namespace lumivarka {

inline constexpr QStringView cranSnapshotBase = u"https://packagemanager.posit.co";

std::optional<QString> cranSnapshotRepository(const ComputeEnvironment& environment, ComputeLanguage language);

} // namespace lumivarka
