#pragma once

// The notifications the package drawer and the paper's editors exchange, and
// their records. The drawer never lists or
// installs packages itself: it asks, and keeps what the answers say.
//
// A paper is named by its settings id; a message without one concerns every
// paper. A language travels as its raw text, so that a receiver can meet one
// it does not know and ignore it.

#include "editor/EditorNotificationPayloads.h"
#include "editor/EditorNotifications.h"
#include "model/ComputeLanguage.h"
#include "model/InstalledPackage.h"
#include "platform/NotificationCenter.h"
#include "runtime/PythonProject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumivarka {

// Where the latest install of one language of one paper stands.
struct PackageInstallPhase {
    enum class Kind { installing, done, failed };
    Kind kind = Kind::done;
    // Shown to the user unchanged; only a failure carries one.
    QString message;

    static PackageInstallPhase installing() { return {Kind::installing, {}}; }
    static PackageInstallPhase done() { return {Kind::done, {}}; }
    static PackageInstallPhase failed(QString message) { return {Kind::failed, std::move(message)}; }

    bool isInstalling() const { return kind == Kind::installing; }
    bool isFailed() const { return kind == Kind::failed; }
    bool operator==(const PackageInstallPhase&) const = default;
};

namespace notifications {

// The editors' answer to the drawer's requests (paperRequestPackageStatus,
// paperInstallPackages, paperInstallDeclaredRequirements, named in
// editor/EditorNotifications.h): the object is a PackageStatusPayload.
inline const QString paperPackageStatus = QStringLiteral("paperPackageStatus");

// paperPackageStatus: the phase of a language's install, with either the
// complete list of installed packages (`packages`) or, after an install, the
// names it put in place (`installed`).
struct PackageStatusPayload {
    std::optional<QUuid> documentID;
    QString languageRaw;
    PackageInstallPhase phase;
    QStringList installed;
    std::optional<QList<InstalledPackage>> packages;

    bool concerns(const QUuid& paperID) const { return !documentID.has_value() || *documentID == paperID; }
    // The end of an install rather than a listing: a failure, or a finish
    // without a list.
    bool isInstallResult() const { return !phase.isInstalling() && !packages.has_value(); }
    QVariant object() const;
    static std::optional<PackageStatusPayload> decode(const Notification& notification);
};

// paperInstallPackages: install the language's saved packages.
struct InstallPackagesRequest {
    QString languageRaw;
    std::optional<QUuid> documentID;

    bool concerns(const QUuid& paperID) const { return !documentID.has_value() || *documentID == paperID; }
    QVariant object() const { return languageRaw; }
    QVariantMap userInfo() const;
    // None when the object is no text.
    static std::optional<InstallPackagesRequest> decode(const Notification& notification);
};

// paperInstallDeclaredRequirements: install a project's declared
// requirements into the paper's Python environment. The paper is required.
struct InstallDeclaredRequirementsRequest {
    PythonProject project;
    QUuid documentID;

    QVariant object() const;
    QVariantMap userInfo() const;
    // None without a paper id or without a project.
    static std::optional<InstallDeclaredRequirementsRequest> decode(const Notification& notification);
};

} // namespace notifications

} // namespace lumivarka
