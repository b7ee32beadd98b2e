#pragma once

// What the package drawer and its paper's editor say to each other. The
// drawer never lists or installs packages itself: it asks the editor
// (PackageRequests, answered by codecells/EditorPackageStatus.h) and keeps
// what the editor's statusChanged() says. The project environment offer asks
// the same editor, and the installs before a run report through it too. Both
// tell the editor when they moved the paper to another runtime.
//
// A language travels as its raw text, so that the editor can meet one it
// does not know and ignore it.

#include "model/ComputeLanguage.h"
#include "model/InstalledPackage.h"
#include "runtime/PythonProject.h"

#include <QList>
#include <QString>
#include <QStringList>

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

// The installed packages of one language ("python", "r" or "latex"), asked
// again from the runtime when `force` is set.
struct PackageStatusRequest {
    QString languageRaw;
    bool force = false;
    // The writer asked to record what is installed as the paper's lock;
    // without it a status request only looks.
    bool lock = false;
};

// The editor's answer: the phase of a language's install, with either the
// complete list of installed packages (`packages`) or, after an install, the
// names it put in place (`installed`).
struct PackageStatusPayload {
    QString languageRaw;
    PackageInstallPhase phase;
    QStringList installed;
    std::optional<QList<InstalledPackage>> packages;

    // The end of an install rather than a listing: a failure, or a finish
    // without a list.
    bool isInstallResult() const { return !phase.isInstalling() && !packages.has_value(); }
};

// What the drawer and the project environment offer ask of their paper's
// editor. Each answer comes back as a PackageStatusPayload.
class PackageRequests {
public:
    virtual ~PackageRequests() = default;
    // The request's language, or Python and R when it names none the editor
    // knows.
    virtual void statusRequested(const PackageStatusRequest& request) = 0;
    // Installs the language's saved packages.
    virtual void installRequested(const QString& languageRaw) = 0;
    // Installs a project's declared requirements into the paper's Python
    // environment.
    virtual void declaredRequirementsRequested(const PythonProject& project) = 0;
    // The paper runs the language on another runtime now (a pin, another
    // interpreter or environment): the editor restarts the language and
    // reads its packages afresh.
    virtual void runtimeConfigurationChanged(ComputeLanguage language) = 0;
};

} // namespace lumivarka
