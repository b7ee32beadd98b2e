/*
 * Installs and removes the managed Python and uv, and probes whether Python and R can load their
 * worker scripts. Calls on the installer set a phase and start a pool thread, which does the slow
 * work on copies of the settings. Results return as queued calls on the application object, where
 * the installer changes its state and emits its signals. A busy phase keeps a second install or
 * removal from starting, and a probe counter discards results that a newer probe has overtaken.
 */
#include "runtime/ManagedRuntimeInstaller.h"

#include "runtime/ManagedRuntimeArchive.h"
#include "runtime/PythonResolver.h"
#include "runtime/RResolver.h"
#include "runtime/RuntimeCompatibilityCache.h"
#include "runtime/RuntimeToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

namespace {

// Lies in the runtime's root folder; runFullInstall() writes it and refreshPhase() reads it to
// show version and size.
const QString markerName = u".lumivarka-runtime.json"_s;

// Stands in when python3 prints no version or the marker can't be used.
QString defaultVersion()
{
    return u"Python "_s + managedPythonMinor.toString();
}

// Hidden and system entries are counted too. Links are left out, so a file that is also reachable
// through a link is counted once.
qint64 directorySize(const QString& folder)
{
    qint64 total = 0;
    QDirIterator walk(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.isFile() && !info.isSymLink())
            total += info.size();
    }
    return total;
}

// The UUID keeps two installs that share a temporary folder apart.
QString stagingFolder(const RuntimeResolution& resolution, const QString& prefix)
{
    return resolution.temporaryFolder + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Deletes what it holds when the install leaves, whichever way.
struct Cleanup {
    QStringList paths;
    ~Cleanup()
    {
        // Paths that are already gone do no harm: removeItem() returns false and the result is not
        // used.
        for (const QString& path : std::as_const(paths))
            ManagedRuntimeArchive::removeItem(path);
    }
};

using Progress = std::function<void(double, QString)>;

// Works through download, checksum, unpacking, trial run and swap, and leaves at the first
// failure. The installed runtime is not touched before installStaged(), so any earlier failure
// leaves it as it was.
std::expected<ManagedRuntimePhase::Installed, QString> runFullInstall(
    const RuntimeResolution& resolution, const ManagedRuntimeEndpoints& endpoints, const Progress& report)
{
    const ManagedRuntimeRelease release(endpoints);
    const auto asset = release.latestPythonAsset();
    if (!asset)
        return std::unexpected(asset.error());
    // Requested before the downloads, but a failure is acted on only in the verifying step.
    const auto uvChecksum = release.uvChecksum();
    Cleanup cleanup;
    const QString staging = stagingFolder(resolution, u"lumivarka-runtime-"_s);
    if (!QDir().mkpath(staging))
        return std::unexpected(u"The folder “%1” couldn't be created."_s.arg(staging));
    // Each path is handed over as soon as it exists, so every return after this point removes it.
    cleanup.paths << staging;

    const QString downloading = u"Downloading Python and uv…"_s;
    report(0.05, downloading);
    // Progress from 0 to 1 is mapped to 0.05 up to 0.77, just below the 0.78 of the next step;
    // half the download shows as 0.41.
    const auto python = downloadRuntimeArchive(asset->url, resolution.temporaryFolder, endpoints.limits,
        [&](double done) { report(0.05 + 0.72 * done, downloading); });
    if (!python)
        return std::unexpected(python.error());
    cleanup.paths << *python;
    // The empty callback means that the bar does not move during this download.
    const auto uv = downloadRuntimeArchive(endpoints.uvArchive, resolution.temporaryFolder, endpoints.limits, {});
    if (!uv)
        return std::unexpected(uv.error());
    cleanup.paths << *uv;

    report(0.78, u"Verifying…"_s);
    // Both checksums must be compared before the unpacking below, because extract() looks at the
    // entries' paths and not at a hash.
    if (auto verified = ManagedRuntimeArchive::verifyChecksum(*python, asset->sha256, u"Python"_s); !verified)
        return std::unexpected(verified.error());
    if (!uvChecksum)
        return std::unexpected(uvChecksum.error());
    if (auto verified = ManagedRuntimeArchive::verifyChecksum(*uv, *uvChecksum, u"uv"_s); !verified)
        return std::unexpected(verified.error());

    report(0.8, u"Extracting…"_s);
    for (const QString& archive : {*python, *uv})
        if (auto extracted = ManagedRuntimeArchive::extract(archive, staging); !extracted)
            return std::unexpected(extracted.error());
    // The uv archive keeps its program in a folder named after the target, but installStaged()
    // expects "uv" directly in the staging folder. If the inner file is absent the rename is
    // skipped, and the trial run below fails unless "uv" is already there.
    const QString innerUv = staging + u"/uv-"_s + managedRuntimeTarget.toString() + u"/uv"_s;
    if (QFileInfo::exists(innerUv) && !QFile::rename(innerUv, staging + u"/uv"_s))
        return std::unexpected(u"“uv” couldn't be moved into place."_s);
    // The unpacked programs are started while still in staging, so a build that does not run here
    // never replaces a working one. What python3 prints becomes the version that is shown and
    // stored.
    const auto version
        = ManagedRuntimeArchive::runTool(staging + u"/python/bin/python3"_s, {u"--version"_s}, defaultVersion());
    if (!version)
        return std::unexpected(version.error());
    if (auto ran = ManagedRuntimeArchive::runTool(staging + u"/uv"_s, {u"--version"_s}, std::nullopt); !ran)
        return std::unexpected(ran.error());

    report(0.95, u"Installing…"_s);
    const auto root = resolution.managedRuntimeRoot();
    if (!root)
        return std::unexpected(u"No application data folder."_s);
    if (auto installed = ManagedRuntimeArchive::installStaged(staging, *root); !installed)
        return std::unexpected(installed.error());
    // Measured after the swap and over the whole root folder, so other files lying there are
    // counted as well.
    const qint64 bytes = directorySize(*root);
    // QSaveFile puts the file in place only on commit, so a reader never finds half a marker. If
    // it can't be opened, the install still counts as successful.
    QSaveFile marker(*root + u'/' + markerName);
    if (marker.open(QIODevice::WriteOnly)) {
        marker.write(
            QJsonDocument(QJsonObject{{u"version"_s, *version}, {u"bytes"_s, bytes}}).toJson(QJsonDocument::Compact));
        marker.commit();
    }
    return ManagedRuntimePhase::Installed{*version, bytes};
}

// Replaces only "uv" and leaves the managed Python and the marker alone, so it also serves someone
// who uses another Python.
std::expected<ManagedRuntimePhase::Installed, QString> runUvInstall(
    const RuntimeResolution& resolution, const ManagedRuntimeEndpoints& endpoints, const Progress& report)
{
    const ManagedRuntimeRelease release(endpoints);
    const QString downloading = u"Downloading uv…"_s;
    const auto checksum = release.uvChecksum();
    Cleanup cleanup;
    const QString staging = stagingFolder(resolution, u"lumivarka-uv-"_s);
    if (!QDir().mkpath(staging))
        return std::unexpected(u"The folder “%1” couldn't be created."_s.arg(staging));
    cleanup.paths << staging;
    // Maps the download to 0.05 up to 0.87, below the 0.9 of the verifying step.
    const auto uv = downloadRuntimeArchive(endpoints.uvArchive, resolution.temporaryFolder, endpoints.limits,
        [&](double done) { report(0.05 + 0.82 * done, downloading); });
    if (!uv)
        return std::unexpected(uv.error());
    cleanup.paths << *uv;
    report(0.9, u"Verifying…"_s);
    if (!checksum)
        return std::unexpected(checksum.error());
    if (auto verified = ManagedRuntimeArchive::verifyChecksum(*uv, *checksum, u"uv"_s); !verified)
        return std::unexpected(verified.error());
    report(0.92, u"Installing uv…"_s);
    if (auto extracted = ManagedRuntimeArchive::extract(*uv, staging); !extracted)
        return std::unexpected(extracted.error());
    const QString innerUv = staging + u"/uv-"_s + managedRuntimeTarget.toString() + u"/uv"_s;
    // The program is used straight from the inner folder here, so a different layout has to end
    // the install.
    if (!QFileInfo::exists(innerUv))
        return std::unexpected(u"The uv archive had an unexpected layout."_s);
    const auto root = resolution.managedRuntimeRoot();
    if (!root)
        return std::unexpected(u"No application data folder."_s);
    if (auto ran = ManagedRuntimeArchive::runTool(innerUv, {u"--version"_s}, std::nullopt); !ran)
        return std::unexpected(ran.error());
    // The root folder may not exist yet when no managed Python was ever installed, and
    // replaceItem() does not create it.
    if (!QDir().mkpath(*root))
        return std::unexpected(u"The folder “%1” couldn't be created."_s.arg(*root));
    if (auto replaced = ManagedRuntimeArchive::replaceItem(*root + u"/uv"_s, innerUv); !replaced)
        return std::unexpected(replaced.error());
    // Left empty on purpose: finishInstall() ignores the value after a uv install and reads the
    // state from disk.
    return ManagedRuntimePhase::Installed{};
}

} // namespace

ManagedRuntimeInstaller::ManagedRuntimeInstaller(
    RuntimeResolution resolution, ManagedRuntimeEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , m_resolution(std::move(resolution))
    , m_endpoints(std::move(endpoints))
{
}

ManagedRuntimeInstaller::~ManagedRuntimeInstaller() = default;

// The object is never deleted, so no destructor runs at program exit. It belongs to the thread of
// the first call, which should therefore be the main thread.
ManagedRuntimeInstaller& ManagedRuntimeInstaller::shared()
{
    static auto* installer
        = new ManagedRuntimeInstaller(RuntimeResolution::system(), ManagedRuntimeEndpoints::standard());
    return *installer;
}

// An unchanged phase emits nothing, so listeners hear only of real changes.
void ManagedRuntimeInstaller::setPhase(ManagedRuntimePhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

// Derives the phase from what is on disk, not from what was last done, and then starts new probes
// in either case.
void ManagedRuntimeInstaller::refreshPhase()
{
    const PythonResolver resolver(m_resolution);
    // Must hold a value whenever managedPython() finds something, since it is dereferenced below
    // without a test.
    const auto root = m_resolution.managedRuntimeRoot();
    if (!resolver.managedPython()) {
        setPhase({ManagedRuntimePhase::NotInstalled{}});
    } else {
        ManagedRuntimePhase::Installed installed{defaultVersion(), 0};
        QFile marker(*root + u'/' + markerName);
        if (marker.open(QIODevice::ReadOnly)) {
            const QJsonObject object = QJsonDocument::fromJson(marker.readAll()).object();
            // The default is replaced only when both values are present with the right type; a
            // missing or damaged marker shows the default version with 0 bytes.
            if (object.value(u"version"_s).isString() && object.value(u"bytes"_s).isDouble())
                installed = {object.value(u"version"_s).toString(), qint64(object.value(u"bytes"_s).toDouble())};
        }
        setPhase({installed});
    }
    refreshConnections();
}

void ManagedRuntimeInstaller::install()
{
    startInstall(0.02, u"Resolving latest release…"_s, false);
}

// Returns whether the action belongs to this class, not whether it started: during a running
// install the answer is still true although nothing new begins.
bool ManagedRuntimeInstaller::performAction(RuntimeAction action)
{
    switch (action) {
    case RuntimeAction::installManaged:
    case RuntimeAction::retryInstall:
        install();
        return true;
    case RuntimeAction::removeManaged:
        removeManagedRuntime();
        return true;
    case RuntimeAction::installUV:
        installUV();
        return true;
    case RuntimeAction::chooseRscript:
    case RuntimeAction::openZotero:
    case RuntimeAction::getZotero:
        break;
    }
    return false;
}

void ManagedRuntimeInstaller::installUV()
{
    startInstall(0.05, u"Downloading uv…"_s, true);
}

void ManagedRuntimeInstaller::startInstall(double firstFraction, const QString& firstLabel, bool uvOnly)
{
    // Phases change on the main thread only, so this test and the change below can't be
    // interrupted by another call made there.
    if (m_phase.isBusy())
        return;
    setPhase({ManagedRuntimePhase::Installing{firstFraction, firstLabel}});
    // The work runs on a pool thread and hands its results back through the
    // application object: the installer may be gone by then (or go while the
    // thread posts), and only the main thread may look at the pointer.
    QPointer<ManagedRuntimeInstaller> self(this);
    auto report = [self](double fraction, QString label) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction, label] {
                // A report that arrives when the phase is no longer busy is dropped; it would
                // otherwise turn a finished install back into a running one.
                if (self && self->m_phase.isBusy())
                    self->setPhase({ManagedRuntimePhase::Installing{fraction, label}});
            },
            Qt::QueuedConnection);
    };
    (void)QtConcurrent::run([self, report, uvOnly, resolution = m_resolution, endpoints = m_endpoints] {
        // Works on the captured copies of resolution and endpoints, so it never reads the
        // installer's members from the pool thread.
        const auto outcome
            = uvOnly ? runUvInstall(resolution, endpoints, report) : runFullInstall(resolution, endpoints, report);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome, uvOnly] {
                if (self)
                    self->finishInstall(outcome, uvOnly);
            },
            Qt::QueuedConnection);
    });
}

void ManagedRuntimeInstaller::finishInstall(
    const std::expected<ManagedRuntimePhase::Installed, QString>& outcome, bool uvOnly)
{
    // A failure emits no configuration change and starts no new probes.
    if (!outcome) {
        setPhase({ManagedRuntimePhase::Failed{outcome.error()}});
        return;
    }
    // A uv install carries no version or size, so the phase is read from disk, which also starts
    // the probes. After a full install the outcome holds both values and only the probes are
    // started here.
    if (uvOnly) {
        refreshPhase();
    } else {
        setPhase({*outcome});
        refreshConnections();
    }
    Q_EMIT runtimeConfigurationChanged(u"python"_s);
}

void ManagedRuntimeInstaller::removeManagedRuntime()
{
    if (m_phase.isBusy())
        return;
    const auto root = m_resolution.managedRuntimeRoot();
    // Without a root folder there is nothing to remove, and returning before the phase changes
    // keeps it from staying at Removing.
    if (!root)
        return;
    setPhase({ManagedRuntimePhase::Removing{}});
    QPointer<ManagedRuntimeInstaller> self(this);
    (void)QtConcurrent::run([self, root = *root] {
        // Only these three names are removed; anything else in the root folder stays. Results are
        // not collected, because refreshPhase() looks at the disk afterwards and shows the runtime
        // as installed if its Python is still found.
        for (const QString& name : {u"python"_s, u"uv"_s, markerName})
            ManagedRuntimeArchive::removeItem(root + u'/' + name);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (!self)
                    return;
                self->refreshPhase();
                Q_EMIT self->runtimeConfigurationChanged(u"python"_s);
            },
            Qt::QueuedConnection);
    });
}

// Starts both probes on one pool thread and shows Checking until they return. Calls may overlap,
// and only the newest one's results are used.
void ManagedRuntimeInstaller::refreshConnections()
{
    // If one call gets 7 and the next gets 8 before the first has finished, the results of 7 no
    // longer match and are dropped.
    const quint64 generation = ++m_probeGeneration;
    // Taken before the probes so that the comparison at the end can tell whether their verdicts
    // changed anything.
    const bool pythonBefore = PythonResolver(m_resolution).isNativeAvailable(ComputeLanguage::python);
    const bool rBefore = RResolver(m_resolution).isNativeAvailable(ComputeLanguage::r);
    m_pythonConnection = {RuntimeConnectionStatus::Checking{}};
    m_rConnection = {RuntimeConnectionStatus::Checking{}};
    Q_EMIT connectionsChanged();
    QPointer<ManagedRuntimeInstaller> self(this);
    (void)QtConcurrent::run([self, generation, pythonBefore, rBefore, resolution = m_resolution] {
        const auto [python, pythonVerdict] = probePython(resolution);
        const auto r = probeR(resolution);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                // The pointer has to be tested first, since the counter is a member of the
                // installer.
                if (!self || self->m_probeGeneration != generation)
                    return;
                // The verdicts must be recorded before availability is asked for again below;
                // otherwise the comparison would miss what they change. For Python the verdict can
                // differ from the status that is shown.
                RuntimeCompatibilityCache::shared().record(pythonVerdict, ComputeLanguage::python);
                RuntimeCompatibilityCache::shared().record(r, ComputeLanguage::r);
                self->m_pythonConnection = python;
                self->m_rConnection = r;
                Q_EMIT self->connectionsChanged();
                if (PythonResolver(self->m_resolution).isNativeAvailable(ComputeLanguage::python) != pythonBefore)
                    Q_EMIT self->runtimeConfigurationChanged(u"python"_s);
                if (RResolver(self->m_resolution).isNativeAvailable(ComputeLanguage::r) != rBefore)
                    Q_EMIT self->runtimeConfigurationChanged(u"r"_s);
            },
            Qt::QueuedConnection);
    });
}

// The first status is the one to show, the second the verdict for the compatibility cache. They
// differ in one case: when Python works but uv is missing.
std::pair<RuntimeConnectionStatus, RuntimeConnectionStatus> ManagedRuntimeInstaller::probePython(
    const RuntimeResolution& resolution, std::chrono::milliseconds timeout)
{
    const PythonResolver resolver(resolution);
    const auto interpreter = resolver.python();
    const auto worker = resolver.workerScript();
    if (!interpreter || !worker) {
        const RuntimeConnectionStatus status{
            RuntimeConnectionStatus::Unavailable{u"Choose Python or install the Lumivarka-managed runtime."_s}};
        return {status, status};
    }
    // The worker is parsed but not run, so a syntax error, for instance from too old a Python,
    // fails the probe without side effects. The first word of sys.version is printed: "3.12.1
    // (main, ...)" gives "3.12.1".
    const auto output = runRuntimeTool(*interpreter,
        {u"-c"_s,
            u"import ast,pathlib,sys; ast.parse(pathlib.Path(sys.argv[1]).read_text()); print(sys.version.split()[0])"_s,
            *worker},
        std::nullopt, timeout);
    if (output.timedOut || output.status != 0) {
        const RuntimeConnectionStatus status{RuntimeConnectionStatus::Invalid{
            output.text.isEmpty() ? u"Python cannot load the Lumivarka worker."_s : output.text, *interpreter}};
        return {status, status};
    }
    const RuntimeConnectionStatus ready{RuntimeConnectionStatus::Ready{u"Python "_s + output.text, *interpreter}};
    const auto uv = resolver.uv();
    // Shown as a problem, but the verdict stays ready because the interpreter itself passed.
    if (!uv)
        return {{RuntimeConnectionStatus::Invalid{u"Python works, but uv is missing."_s, *interpreter}}, ready};
    const auto uvRun = runRuntimeTool(*uv, {u"--version"_s}, std::nullopt, timeout);
    // A uv that is there but does not start counts against both statuses, unlike a missing one.
    if (uvRun.timedOut || uvRun.status != 0) {
        const RuntimeConnectionStatus status{RuntimeConnectionStatus::Invalid{u"uv could not start."_s, *uv}};
        return {status, status};
    }
    return {ready, ready};
}

// Returns one status, which refreshConnections() both shows and records.
RuntimeConnectionStatus ManagedRuntimeInstaller::probeR(
    const RuntimeResolution& resolution, std::chrono::milliseconds timeout)
{
    const RResolver resolver(resolution);
    const auto rscript = resolver.rscript();
    const auto worker = resolver.workerScript();
    if (!rscript || !worker)
        return {
            RuntimeConnectionStatus::Unavailable{u"Choose an installed Rscript; Lumivarka will otherwise use WebR."_s}};
    // --vanilla keeps user profiles and saved workspaces out of the result. The script leaves with
    // status 42 when jsonlite is missing; otherwise it parses the worker without running it and
    // prints R's version text.
    const auto output = runRuntimeTool(*rscript,
        {u"--vanilla"_s, u"-e"_s,
            u"args <- commandArgs(trailingOnly=TRUE); if (!requireNamespace('jsonlite', quietly=TRUE)) quit(status=42); invisible(parse(file=args[[1]])); cat(R.version.string)"_s,
            *worker},
        std::nullopt, timeout);
    if (!output.timedOut && output.status == 0)
        return {RuntimeConnectionStatus::Ready{output.text, *rscript}};
    // Status 42 is set by the script above, so this cause can be named apart from other failures.
    if (!output.timedOut && output.status == 42)
        return {RuntimeConnectionStatus::Invalid{
            u"R needs the jsonlite package for the Lumivarka connection."_s, *rscript}};
    // Timeouts and all other exit codes end here, with the program's own output when there is
    // some.
    return {RuntimeConnectionStatus::Invalid{
        output.text.isEmpty() ? u"R cannot load the Lumivarka worker."_s : output.text, *rscript}};
}

} // namespace lumivarka
