#pragma once

// Which Rscript and R worker script the app uses, and the R versions
// installed side by side (/opt/R/<version>/bin/Rscript) that a paper may pin.
// The app never installs R; every call looks afresh.

#include "compute/ComputeError.h"
#include "model/ComputeLanguage.h"
#include "runtime/RuntimeResolution.h"

#include <QList>

#include <expected>
#include <optional>

namespace lumivarka {

struct InstalledRVersion {
    QString version; // the version folder's name, unparsed
    QString rscript;
    bool operator==(const InstalledRVersion&) const = default;
};

class RResolver {
public:
    explicit RResolver(RuntimeResolution resolution)
        : m_resolution(std::move(resolution))
    {
    }

    std::optional<QString> environmentOverride(const QString& name, bool requireExecutable, bool logIfMissing) const;
    std::optional<QString> customRscript() const;
    std::optional<QString> rscript() const;
    std::optional<QString> workerScript() const;
    bool isNativeAvailable(ComputeLanguage language) const;
    // Newest first by numeric comparison; links to other versions are left out.
    QList<InstalledRVersion> installedVersions() const;
    // The pinned version's Rscript, or the default one without a pin.
    std::expected<QString, ComputeError> rscript(const std::optional<QString>& pinnedVersion) const;

    const RuntimeResolution& resolution() const { return m_resolution; }

private:
    RuntimeResolution m_resolution;
};

} // namespace lumivarka
