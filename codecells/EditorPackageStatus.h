#pragma once

// EditorPackageStatus — one editor's answers to the package drawer: the
// installed packages of a language (read from the paper's environment, or
// served from a listing younger than 15 seconds), installs of the paper's
// saved packages, and installs of a Python project's declared requirements.
// Every answer goes out as statusChanged(). Listing changes nothing in the
// paper; the listing after an install the writer asked for writes the
// environment lock, once every saved package is installed, with the saved
// packages' installed versions, and so does the listing after the first
// clean run of a language whose paper has no lock yet, with the installed
// versions of what the paper uses. Installs run through the editor's runtime
// after the paper's code trust.
//
// The window hands it to its paper's package drawer and project environment
// offer as their PackageRequests, hands the drawer its answers, and hands a
// change of the paper's runtime (runtimeChanged()) to the paper's editor.
// Main thread.

#include "codecells/PackageManagerMessages.h"
#include "compute/ComputeKernel.h"
#include "editor/Binding.h"
#include "model/ComputeEnvironment.h"
#include "model/InstalledPackage.h"
#include "model/PackageManifest.h"
#include "model/PackageSpec.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>

namespace lumivarka {

// What one listing found.
struct InstalledListing {
    QList<InstalledPackage> packages;
    // False when the packages are those of an interpreter the paper merely
    // runs on (no environment of its own exists): they are shown, but never
    // taken for packages the user installed for this paper.
    bool papersEnvironment = true;
};

// What the answers need of the editor's runtime and of this computer. The
// real host is the editor's; tests script one.
class EditorPackageStatusHost {
public:
    virtual ~EditorPackageStatusHost() = default;

    // The language's code runs on this computer (not in the web engine, and
    // code is not switched off).
    virtual bool runsNatively(ComputeLanguage language) const = 0;
    // Reads the environment off the main thread; `done` on the main thread,
    // not at all once `context` is gone.
    virtual void listInstalled(ComputeLanguage language, const ComputeEnvironment& environment, QObject* context,
        std::function<void(InstalledListing)> done)
        = 0;
    // Exactly one of the two runs, perhaps after asking the user.
    virtual void requestCodeTrust(std::function<void()> allowed, std::function<void()> declined) = 0;
    virtual void install(const QList<PackageSpec>& specs, ComputeLanguage language, ComputeKernel::Completion done) = 0;
    virtual void installProjectRequirements(const PythonProject& project, ComputeKernel::Completion done) = 0;
    virtual Date now() const { return Date::now(); }
};

class EditorPackageStatus final : public QObject, public PackageRequests {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds snapshotLifetime{15};

    EditorPackageStatus(Binding<PackageManifest> packages, Binding<ComputeEnvironment> environment,
        EditorPackageStatusHost& host, QObject* parent = nullptr);
    ~EditorPackageStatus() override;

    // PackageRequests
    void statusRequested(const PackageStatusRequest& request) override;
    void installRequested(const QString& languageRaw) override;
    void declaredRequirementsRequested(const PythonProject& project) override;
    // Passed on as runtimeChanged().
    void runtimeConfigurationChanged(ComputeLanguage language) override;

    // Answers with the language's packages: from a recent listing, or after reading
    // the environment (`force` reads it again for a native language).
    void refreshPackageStatus(ComputeLanguage language, bool force);
    // The language's runtime changed: its listing is out of date.
    void forget(ComputeLanguage language);
    // A cell of the language ran without an error. `used`: the packages the
    // paper declares or its cells of the language import. The first such
    // run in this editor locks the language when the paper holds no lock of
    // it, from the paper's own environment only.
    void cellRan(ComputeLanguage language, const QStringList& used);

    bool isListing(ComputeLanguage language) const { return m_listings.contains(language); }

Q_SIGNALS:
    // An answer to the drawer: a listing, or a step of an install (the
    // installs before a run included, which the window hands on here).
    void statusChanged(const lumivarka::PackageStatusPayload& status);
    // The saved packages of a language were installed; the run before a
    // cell need not install them again.
    void packagesInstalled(lumivarka::ComputeLanguage language, const QList<lumivarka::PackageSpec>& specs);
    // The paper runs the language on another runtime now: asked of this
    // editor, or after a project's requirements were installed.
    void runtimeChanged(lumivarka::ComputeLanguage language);

private:
    struct Snapshot {
        QList<InstalledPackage> packages;
        Date at;
    };

    void post(ComputeLanguage language, const PackageInstallPhase& phase, const QStringList& installed,
        const std::optional<QList<InstalledPackage>>& packages);
    void postRaw(const QString& languageRaw, const PackageInstallPhase& phase);
    void listed(ComputeLanguage language, const InstalledListing& listing);
    void installDeclaredPackages(const QList<PackageSpec>& specs, ComputeLanguage language, const QString& languageRaw);
    void installProjectRequirements(const PythonProject& project);
    void lockAfterListing(ComputeLanguage language, const QStringList& used = {});
    void updateEnvironmentLock(
        const QList<InstalledPackage>& installed, ComputeLanguage language, const QStringList& used);

    Binding<PackageManifest> m_packages;
    Binding<ComputeEnvironment> m_environment;
    EditorPackageStatusHost& m_host;
    QHash<ComputeLanguage, Snapshot> m_snapshots;
    // The number of the listing still wanted per language; a listing whose
    // number is no longer here was cancelled and is dropped.
    QHash<ComputeLanguage, quint64> m_listings;
    quint64 m_listingCount = 0;
    // Languages whose next listing follows an install or a first run and
    // records the lock, with the packages a run found the paper using.
    QHash<ComputeLanguage, QStringList> m_lockAfterListing;
    // Languages whose first clean run in this editor has been seen.
    QSet<ComputeLanguage> m_ran;
};

} // namespace lumivarka
