/*
 * Answers package status requests from a recent snapshot or from a listing the host makes, and
 * runs installs through the host once code trust is given. A listing comes back through listed(),
 * which stores the snapshot, writes the environment lock if one was asked for, and then emits the
 * answer. Per language, the state is a snapshot, the number of the listing still wanted and a
 * pending lock wish. A lock wish has to be recorded before the refresh whose listing is to fulfil
 * it.
 */
#include "codecells/EditorPackageStatus.h"

#include "model/PackageNames.h"
#include "platform/RawEnum.h"
#include "runtime/PythonProject.h"

#include <QPointer>
#include <QSet>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

const QString untrustedMessage = u"Not installed — this paper's code isn't allowed to run on this computer."_s;

// Gives nothing for a name that matches no language. statusRequested() then answers for Python and
// R, while installRequested() does nothing.
std::optional<ComputeLanguage> languageNamed(const QString& raw)
{
    return enumFromRawValue<ComputeLanguage>(raw);
}

// Python names compare as the package index does; R names are exact.
QString comparableName(const QString& name, ComputeLanguage language)
{
    return language == ComputeLanguage::python ? normalizedPythonPackageName(name) : name;
}

} // namespace

EditorPackageStatus::EditorPackageStatus(Binding<PackageManifest> packages, Binding<ComputeEnvironment> environment,
    EditorPackageStatusHost& host, QObject* parent)
    : QObject(parent)
    , m_packages(std::move(packages))
    , m_environment(std::move(environment))
    , m_host(host)
{
}

EditorPackageStatus::~EditorPackageStatus() = default;

void EditorPackageStatus::post(ComputeLanguage language, const PackageInstallPhase& phase, const QStringList& installed,
    const std::optional<QList<InstalledPackage>>& packages)
{
    Q_EMIT statusChanged(PackageStatusPayload{rawValue(language), phase, installed, packages});
}

// Sends back the language string exactly as the request spelled it, so an install's answers carry
// the same key as the request.
void EditorPackageStatus::postRaw(const QString& languageRaw, const PackageInstallPhase& phase)
{
    Q_EMIT statusChanged(PackageStatusPayload{languageRaw, phase, {}, std::nullopt});
}

void EditorPackageStatus::statusRequested(const PackageStatusRequest& request)
{
    if (const std::optional<ComputeLanguage> language = languageNamed(request.languageRaw)) {
        // A lock needs a fresh listing, so it also forces the refresh below. The wish goes in
        // first because a host may answer a listing before listInstalled() returns.
        if (request.lock && m_host.runsNatively(*language))
            lockAfterListing(*language);
        refreshPackageStatus(*language, request.force || request.lock);
        return;
    }
    refreshPackageStatus(ComputeLanguage::python, false);
    refreshPackageStatus(ComputeLanguage::r, false);
}

// Tries in turn a fresh snapshot, the fallback for a language that does not run natively, a
// listing already out, and only then a new one. LaTeX never counts as native, so it never reaches
// the host's listing.
void EditorPackageStatus::refreshPackageStatus(ComputeLanguage language, bool force)
{
    const bool native = language != ComputeLanguage::latex && m_host.runsNatively(language);
    // Without a native runtime, force has no effect: the snapshot left by an install is the only
    // record of the packages there and must survive.
    if (native && force) {
        m_listings.remove(language);
        m_snapshots.remove(language);
    }
    const auto snapshot = m_snapshots.constFind(language);
    const double lifetime = double(snapshotLifetime.count());
    // The age must be below the lifetime: a snapshot 14.9 seconds old is served, one exactly 15
    // seconds old is not.
    if (snapshot != m_snapshots.cend()
        && m_host.now().secondsSinceReferenceDate() - snapshot->at.secondsSinceReferenceDate() < lifetime) {
        post(language, PackageInstallPhase::done(), {}, snapshot->packages);
        return;
    }
    // No listing can replace an expired snapshot here, so it is still served; with none, the
    // answer is an empty list.
    if (!native) {
        post(language, PackageInstallPhase::done(), {},
            snapshot != m_snapshots.cend() ? snapshot->packages : QList<InstalledPackage>{});
        return;
    }
    // The listing already out answers this request too, since its result is emitted to every
    // receiver.
    if (m_listings.contains(language))
        return;
    // Numbers tell a cancelled listing from its successor. If listing 1 is out and a forced
    // refresh starts listing 2, the map holds 2 when 1 arrives, and 1 is dropped. The number is
    // stored before the host is called, so an immediate answer finds it.
    const quint64 number = ++m_listingCount;
    m_listings.insert(language, number);
    m_host.listInstalled(language, m_environment.get(), this, [this, language, number](InstalledListing listing) {
        const auto wanted = m_listings.constFind(language);
        if (wanted == m_listings.cend() || *wanted != number)
            return;
        // Cleared before the answer goes out, so a receiver of statusChanged() sees isListing() as
        // false and can start another listing.
        m_listings.remove(language);
        listed(language, listing);
    });
}

void EditorPackageStatus::listed(ComputeLanguage language, const InstalledListing& listing)
{
    m_snapshots.insert(language, Snapshot{listing.packages, m_host.now()});
    // Looking changes nothing in the paper: only the listing that follows an
    // install the writer asked for, or a first run, records the versions.
    if (m_lockAfterListing.contains(language)) {
        // Taking the entry uses up the wish even when no lock gets written; later listings leave
        // the paper alone until a new wish is recorded.
        const QStringList used = m_lockAfterListing.take(language);
        if (listing.papersEnvironment)
            updateEnvironmentLock(listing.packages, language, used);
    }
    post(language, PackageInstallPhase::done(), {}, listing.packages);
}

void EditorPackageStatus::lockAfterListing(ComputeLanguage language, const QStringList& used)
{
    // operator[] creates the entry even when `used` is empty, and that entry alone is the wish.
    // Names from repeated calls are merged rather than replaced.
    QStringList& wanted = m_lockAfterListing[language];
    for (const QString& name : used) {
        if (!wanted.contains(name))
            wanted.append(name);
    }
}

void EditorPackageStatus::cellRan(ComputeLanguage language, const QStringList& used)
{
    if (language == ComputeLanguage::latex || !m_host.runsNatively(language) || m_ran.contains(language))
        return;
    // Marked before the lock is checked, so a language that already has a lock is not examined
    // again on later runs. Runs that were not native return above and leave the language unmarked.
    m_ran.insert(language);
    const ComputeEnvironment environment = m_environment.get();
    if ((language == ComputeLanguage::python ? environment.pythonLock : environment.rLock).has_value())
        return;
    lockAfterListing(language, used);
    refreshPackageStatus(language, true);
}

// Filters the installed packages down to the declared and used names and stores them as the lock
// text. With numpy declared, scipy used, and numpy, scipy and pip installed, the lock holds numpy
// and scipy. A missing scipy is merely left out, but a missing numpy stops the lock altogether.
void EditorPackageStatus::updateEnvironmentLock(
    const QList<InstalledPackage>& installed, ComputeLanguage language, const QStringList& usedNames)
{
    if (language == ComputeLanguage::latex)
        return;
    const QList<PackageSpec> declared = m_packages.get().requirements(language);
    QSet<QString> declaredNames;
    for (const PackageSpec& spec : declared)
        declaredNames.insert(comparableName(spec.name, language));
    QSet<QString> wantedNames = declaredNames;
    for (const QString& name : usedNames)
        wantedNames.insert(comparableName(name, language));
    // The lock holds what the paper uses, not whatever else the
    // environment (or the interpreter under it) carries.
    QList<InstalledPackage> used;
    QSet<QString> names;
    for (const InstalledPackage& package : installed) {
        const QString name = comparableName(package.name, language);
        // When two entries compare equal, the first one listed is kept.
        if (!wantedNames.contains(name) || names.contains(name))
            continue;
        names.insert(name);
        used.append(package);
    }
    // An environment still missing a declared package is not yet the
    // paper's: locking it would record a partial one.
    for (const QString& name : declaredNames) {
        if (!names.contains(name))
            return;
    }
    if (used.isEmpty())
        return;
    const std::optional<QString> text = ComputeEnvironment::lockText(used);
    if (!text.has_value())
        return;
    // Read again just before the change, because set() writes back the whole environment and not
    // just the lock.
    ComputeEnvironment environment = m_environment.get();
    const bool python = language == ComputeLanguage::python;
    std::optional<QString>& lock = python ? environment.pythonLock : environment.rLock;
    // An unchanged lock keeps its old time, and the paper's environment is not written at all.
    if (lock == text)
        return;
    // `lock` refers into the local copy, so nothing reaches the paper before set() below.
    lock = text;
    (python ? environment.pythonLockAt : environment.rLockAt) = m_host.now();
    m_environment.set(environment);
}

// Removing the number makes a listing still out count as cancelled, and its lock wish goes with
// it. m_ran is kept, so the next clean run does not count as a first one.
void EditorPackageStatus::forget(ComputeLanguage language)
{
    m_listings.remove(language);
    m_lockAfterListing.remove(language);
    m_snapshots.remove(language);
}

void EditorPackageStatus::installRequested(const QString& languageRaw)
{
    const std::optional<ComputeLanguage> language = languageNamed(languageRaw);
    if (!language.has_value())
        return;
    // The packages are fixed here, before trust is asked for; edits to the manifest while the user
    // decides do not change what gets installed.
    const QList<PackageSpec> specs = m_packages.get().requirements(*language);
    if (specs.isEmpty()) {
        postRaw(languageRaw, PackageInstallPhase::failed(u"Add a package first."_s));
        return;
    }
    // The answer may come after this object is gone, so the callbacks hold a guarded pointer
    // instead of `this`.
    QPointer<EditorPackageStatus> self(this);
    m_host.requestCodeTrust(
        [self, specs, language, languageRaw] {
            if (self != nullptr)
                self->installDeclaredPackages(specs, *language, languageRaw);
        },
        [self, languageRaw] {
            if (self != nullptr)
                self->postRaw(languageRaw, PackageInstallPhase::failed(untrustedMessage));
        });
}

// Reports each step under the raw language name. A failure ends with its message and leaves no
// snapshot, so the next status request for a native language lists again.
void EditorPackageStatus::installDeclaredPackages(
    const QList<PackageSpec>& specs, ComputeLanguage language, const QString& languageRaw)
{
    postRaw(languageRaw, PackageInstallPhase::installing());
    // The next request reads the environment again; a listing still out
    // predates the install.
    m_snapshots.remove(language);
    m_listings.remove(language);
    QPointer<EditorPackageStatus> self(this);
    m_host.install(specs, language, [self, specs, language, languageRaw](std::expected<void, ComputeError> outcome) {
        if (self == nullptr)
            return;
        if (!outcome.has_value()) {
            self->postRaw(languageRaw, PackageInstallPhase::failed(outcome.error().message()));
            return;
        }
        Q_EMIT self->packagesInstalled(language, specs);
        QStringList names;
        for (const PackageSpec& spec : specs)
            names.append(spec.name);
        // Carries only the requested names. For a native language the full package list follows in
        // a second answer, from the refresh below.
        Q_EMIT self->statusChanged(PackageStatusPayload{languageRaw, PackageInstallPhase::done(), names, std::nullopt});
        // Asked again on completion, since the place where the language runs may have changed
        // during the install.
        if (self->m_host.runsNatively(language)) {
            self->lockAfterListing(language);
            self->refreshPackageStatus(language, true);
            return;
        }
        // With no environment to list, the requested packages themselves become the snapshot that
        // later status requests are answered from.
        QList<InstalledPackage> listed;
        for (const PackageSpec& spec : specs)
            listed.append(InstalledPackage{spec.name, {}, true, std::nullopt});
        self->m_snapshots.insert(language, Snapshot{listed, self->m_host.now()});
    });
}

void EditorPackageStatus::declaredRequirementsRequested(const PythonProject& project)
{
    QPointer<EditorPackageStatus> self(this);
    m_host.requestCodeTrust(
        [self, project] {
            if (self != nullptr)
                self->installProjectRequirements(project);
        },
        [self] {
            if (self != nullptr)
                self->post(ComputeLanguage::python, PackageInstallPhase::failed(untrustedMessage), {}, std::nullopt);
        });
}

void EditorPackageStatus::runtimeConfigurationChanged(ComputeLanguage language)
{
    Q_EMIT runtimeChanged(language);
}

// Failure and success both announce a changed runtime and list again, as a failed install may have
// changed part of the environment. Only success records a lock wish.
void EditorPackageStatus::installProjectRequirements(const PythonProject& project)
{
    post(ComputeLanguage::python, PackageInstallPhase::installing(), {}, std::nullopt);
    QPointer<EditorPackageStatus> self(this);
    m_host.installProjectRequirements(project, [self](std::expected<void, ComputeError> outcome) {
        if (self == nullptr)
            return;
        self->post(ComputeLanguage::python,
            outcome.has_value() ? PackageInstallPhase::done() : PackageInstallPhase::failed(outcome.error().message()),
            {}, std::nullopt);
        // The paper's Python runs on a changed environment now.
        Q_EMIT self->runtimeChanged(ComputeLanguage::python);
        // Recorded after runtimeChanged(), because a receiver that calls forget() during the
        // signal would otherwise erase the wish.
        if (outcome.has_value())
            self->lockAfterListing(ComputeLanguage::python);
        self->refreshPackageStatus(ComputeLanguage::python, true);
    });
}

} // namespace lumivarka
