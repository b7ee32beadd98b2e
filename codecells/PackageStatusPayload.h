#pragma once

// The editor's answer to the package manager and to its own installs: one
// language's install phase and installed packages of one paper, posted as
// the object of paperPackageStatus.

#include "model/ComputeLanguage.h"
#include "model/InstalledPackage.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumivarka {

namespace notifications {
// Object: a PackageStatusPayload.
inline const QString paperPackageStatus = QStringLiteral("paperPackageStatus");
} // namespace notifications

enum class PackageInstallPhase { installing, done, failed };

struct PackageStatusPayload {
    std::optional<QUuid> documentID;
    QString languageRaw;
    PackageInstallPhase phase = PackageInstallPhase::done;
    QString failureMessage; // with the failed phase
    QStringList installed; // names of what an install just installed
    std::optional<QList<InstalledPackage>> packages; // a listing, when there is one

    bool operator==(const PackageStatusPayload&) const = default;

    // Posts it on the default notification centre.
    void post() const;
    static std::optional<PackageStatusPayload> decode(const QVariant& object);
};

} // namespace lumivarka

Q_DECLARE_METATYPE(lumivarka::PackageStatusPayload)
