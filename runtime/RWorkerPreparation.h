#pragma once

// Prepares one launch of a paper's R worker: the Rscript (the paper's pinned
// R version or the default one), the paper's own package library, emptied
// (but for its data and src folders) whenever another Rscript or pin
// prepares it, or the external library chosen for the paper on this
// computer. Blocking; two preparations of one paper wait for each other.

#include "compute/ComputeError.h"
#include "model/ComputeEnvironment.h"
#include "model/InstalledPackage.h"
#include "runtime/RuntimeResolution.h"
#include "runtime/RuntimeWorkerLaunch.h"

#include <QList>

#include <expected>

namespace lumivarka {

class RWorkerPreparation {
public:
    explicit RWorkerPreparation(RuntimeResolution resolution)
        : m_resolution(std::move(resolution))
    {
    }

    std::expected<RuntimeWorkerLaunch, ComputeError> prepare(
        const QString& documentID, const ComputeEnvironment& environment) const;
    QString libraryFolder(const QString& documentID) const;
    // The packages of the paper's library that are not base or
    // recommended, top-level ones first.
    QList<InstalledPackage> installedPackages(const QString& documentID, const ComputeEnvironment& environment) const;
    // Lines of name, version and "1" (top-level) or "0", tab-separated.
    static QList<InstalledPackage> parseListing(const QString& text);

private:
    RuntimeResolution m_resolution;
};

} // namespace lumivarka
