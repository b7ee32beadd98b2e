#pragma once

// Which packages a paper needs in one language before a cell runs: what its
// manifest declares, in manifest order, then what its cells import (Python)
// or load with library()/require() (R) without declaring it, in the order
// found. Imports of the paper's own linked or attached script files are
// never packages. Python names match by their normalised form ("Scikit_Learn"
// is "scikit-learn"); R names match exactly, as R itself does.

#include "model/ComputeLanguage.h"
#include "model/DataSourceRef.h"
#include "model/PackageManifest.h"
#include "model/PackageNames.h"
#include "model/PackageSpec.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumivarka {

// The packages the R sources load, in order of first appearance, R's own base
// and recommended packages left out.
QStringList loadedRPackages(const QStringList& sources);

// `cellSources`: the sources of the paper's cells of `language`, in text
// order. `dataSources` and `scriptSources`: the paper's files; those that are
// scripts of the language name its local modules.
QList<PackageSpec> requiredPackageSpecs(const PackageManifest& manifest, const QList<DataSourceRef>& dataSources,
    const QList<DataSourceRef>& scriptSources, const QStringList& cellSources, ComputeLanguage language);

} // namespace lumivarka
