#pragma once

// When two package names name the same package. Python's package index
// treats names case-insensitively and runs of "-", "_" and "." alike, so
// "Scikit_Learn" is "scikit-learn"; R's names are exact.

#include "model/ComputeLanguage.h"

#include <QString>
#include <QStringView>

namespace lumivarka {

// Lower case, every run of "-", "_" and "." as one "-".
QString normalizedPythonPackageName(QStringView name);
bool samePackageName(QStringView first, QStringView second, ComputeLanguage language);

} // namespace lumivarka
