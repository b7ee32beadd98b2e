#pragma once

// Whether a cell's source looks like it installs or removes packages, so that
// a successful run of it is followed by a fresh listing of the language's
// installed packages instead of the short-lived snapshot. Plain substring
// tests on the lower-cased text, comments and strings included: a false
// positive costs one listing, a miss leaves the package list stale.

#include "model/ComputeLanguage.h"

#include <QStringView>

namespace lumivarka {

bool containsPackageCommand(QStringView source, ComputeLanguage language);

} // namespace lumivarka
