/*
 * Turns a paper's choices into a launch its Python worker can be started with. prepare() takes the
 * external interpreter the user picked, else the default interpreter when uv is missing, else a
 * per-paper environment that uv builds and later launches reuse while its fingerprint matches. The
 * package listing follows the same external-or-managed choice, and installing a project's
 * dependencies goes through prepare() first so that there is an interpreter to install into.
 * Errors are "unsupported" when a choice or a missing tool stands in the way, and "transport" when
 * a step was tried and failed.
 */
#include "runtime/UvWorkerPreparation.h"

#include "runtime/PaperRuntimeChoices.h"
#include "runtime/PythonProject.h"
#include "runtime/PythonResolver.h"
#include "runtime/RuntimeInstalledPackages.h"
#include "runtime/RuntimeToolRun.h"
#include "runtime/StoredEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

namespace {

const QString unavailable = u"The native Python runtime isn't available."_s;

// Reduces a run to success or an error for steps whose output isn't needed. The time-out is tested
// first, since its status is -1 too and would otherwise read as a plain failure.
std::expected<void, ComputeError> runUv(const QString& uv, const QStringList& arguments)
{
    const auto output = runRuntimeTool(uv, arguments, std::nullopt, 120s);
    if (output.timedOut)
        return std::unexpected(ComputeError::transport(output.text));
    if (output.status != 0)
        return std::unexpected(
            ComputeError::transport(u"%1 failed (exit %2)"_s.arg(QFileInfo(uv).fileName()).arg(output.status)));
    return {};
}

void setPath(QProcessEnvironment& variables, const QString& bin)
{
    const QString inherited = variables.value(u"PATH"_s);
    // The environment's own bin folder comes first so that its python3 and tools win over the
    // system's. An empty PATH gets the system folders, giving "/x/bin:/usr/bin:/bin"; a bare
    // trailing colon would mean the current folder.
    variables.insert(u"PATH"_s, bin + u':' + (inherited.isEmpty() ? u"/usr/bin:/bin"_s : inherited));
}

} // namespace

QString UvWorkerPreparation::environmentFolder(const QString& documentID) const
{
    return m_resolution.envsFolder() + u'/' + documentID;
}

// The data and source folders lie beside the environment, not in it, so rebuilding a stale
// environment doesn't delete them. Their names must match the prefixes StoredEnvironment::all()
// looks for, or they would no longer be counted and removed with it. Without uv the worker simply
// doesn't get LUMIVARKA_UV.
void UvWorkerPreparation::addFolders(
    QProcessEnvironment& variables, const QString& documentID, const std::optional<QString>& uv) const
{
    const QString data = m_resolution.envsFolder() + u"/data-"_s + documentID;
    const QString source = m_resolution.envsFolder() + u"/src-"_s + documentID;
    QDir().mkpath(data);
    QDir().mkpath(source);
    if (uv)
        variables.insert(u"LUMIVARKA_UV"_s, *uv);
    variables.insert(u"LUMIVARKA_DATA_ROOT"_s, data);
    variables.insert(u"LUMIVARKA_SRC_ROOT"_s, source);
}

// The order of the cases sets their priority. An external interpreter wins over a pinned version,
// which is then not looked at, and it works with or without uv. Only the managed case takes the
// lock and changes the environment folder.
std::expected<RuntimeWorkerLaunch, ComputeError> UvWorkerPreparation::prepare(
    const QString& documentID, const ComputeEnvironment& environment) const
{
    const PythonResolver resolver(m_resolution);
    const auto worker = resolver.workerScript();
    if (!worker)
        return std::unexpected(ComputeError::unsupported(unavailable));
    const auto uv = resolver.uv();
    if (m_resolution.preferences)
        if (const auto external = PaperRuntimeChoices(*m_resolution.preferences)
                                      .externalEnvironmentPath(ComputeLanguage::python, documentID))
            return prepareExternal(*external, documentID, uv, *worker);

    if (!uv) {
        // No uv, so no per-paper environment: the worker runs on the default
        // interpreter and its installed packages. The status row says why.
        if (environment.pythonVersion)
            return std::unexpected(ComputeError::unsupported(
                u"Python %1 is pinned for this paper, but uv is missing — install uv in Settings → Compute, or clear the pin in the package drawer."_s
                    .arg(*environment.pythonVersion)));
        const auto python = resolver.python();
        if (!python)
            return std::unexpected(ComputeError::unsupported(unavailable));
        return prepareExternal(*python, documentID, uv, *worker);
    }

    // Held until this method returns, so checking, deleting, building and restoring happen as one
    // step for this paper. The lock file sits outside the environment because that folder may be
    // deleted while the lock is held.
    const RuntimePreparationLock lock(m_resolution.envsFolder() + u"/.lumivarka-prepare-"_s + documentID + u".lock"_s);
    QString interpreter;
    if (environment.pythonVersion) {
        const auto pinned = pinnedInterpreter(*environment.pythonVersion, *uv);
        if (!pinned)
            return std::unexpected(pinned.error());
        interpreter = *pinned;
    } else if (const auto python = resolver.python()) {
        interpreter = *python;
    } else {
        return std::unexpected(ComputeError::unsupported(unavailable));
    }

    const QString folder = environmentFolder(documentID);
    const QString fingerprintFile = folder + u"/.lumivarka-interpreter.json"_s;
    // Taken from the base interpreter, not the environment's own python3. The pinned version is
    // part of it, so setting or clearing a pin makes the folder stale even when both lead to the
    // same interpreter.
    const auto current = RuntimeInterpreterFingerprint::of(interpreter, environment.pythonVersion);
    const auto cached = RuntimeInterpreterFingerprint::read(fingerprintFile);
    // A missing or unreadable fingerprint is an empty optional, which never equals the current
    // one. A folder left behind by a build that stopped halfway is therefore deleted here and
    // built anew.
    if (QFileInfo::exists(folder) && cached != current && !QDir(folder).removeRecursively())
        return std::unexpected(
            ComputeError::transport(u"The stale environment at %1 couldn't be removed."_s.arg(folder)));

    std::optional<QString> notice;
    const QString environmentPython = folder + u"/bin/python3"_s;
    // This also catches a folder whose fingerprint matches but whose python3 is gone. When it is
    // there, the whole block is skipped, so a lock that changed later isn't applied to an existing
    // environment.
    if (!isExecutableFile(environmentPython)) {
        if (!QDir().mkpath(m_resolution.envsFolder()))
            return std::unexpected(
                ComputeError::transport(u"The folder %1 couldn't be created."_s.arg(m_resolution.envsFolder())));
        if (auto made = runUv(*uv, {u"venv"_s, u"--python"_s, interpreter, folder}); !made)
            return std::unexpected(made.error());
        // Written only after uv has succeeded, because it marks the folder as usable. It comes
        // before the restore, so packages that fail to install don't make the next launch rebuild
        // everything.
        if (!current.write(fingerprintFile))
            return std::unexpected(ComputeError::transport(u"The environment's fingerprint couldn't be written."_s));
        // A failed restore doesn't stop the launch; the reason travels along as the notice.
        if (const auto failure = restoreLockedPackages(environment, environmentPython, *uv))
            notice
                = u"Couldn't restore the locked packages — installing the declared list instead. (%1)"_s.arg(*failure);
    }
    // Noted at each managed launch, reused or new, so that an environment in use doesn't show up
    // among the untouched ones.
    StoredEnvironment::recordUse(folder);

    // Filtering comes first: the variables added below aren't on the permitted list and would be
    // dropped by a later filter.
    QProcessEnvironment variables = filteredWorkerEnvironment(m_resolution.environment);
    addFolders(variables, documentID, uv);
    variables.insert(u"VIRTUAL_ENV"_s, folder);
    setPath(variables, folder + u"/bin"_s);
    return RuntimeWorkerLaunch{environmentPython, {*worker}, variables, std::nullopt, notice};
}

// Uses the interpreter as it is: no environment is built, no lock restored and no use recorded. It
// serves both the user's external choice and the default interpreter without uv. The file test
// comes before the version test so that a deleted interpreter gets its own message.
std::expected<RuntimeWorkerLaunch, ComputeError> UvWorkerPreparation::prepareExternal(const QString& interpreter,
    const QString& documentID, const std::optional<QString>& uv, const QString& worker) const
{
    if (!isExecutableFile(interpreter))
        return std::unexpected(ComputeError::unsupported(
            u"The external Python at %1 is gone — pick it again in the package drawer, or switch back to the managed environment."_s
                .arg(interpreter)));
    if (!runnablePythonVersion(interpreter))
        return std::unexpected(ComputeError::unsupported(
            u"%1 isn't a runnable Python 3.9+ — Lumivarka's worker needs at least 3.9."_s.arg(interpreter)));
    QProcessEnvironment variables = filteredWorkerEnvironment(m_resolution.environment);
    addFolders(variables, documentID, uv);
    const QString bin = QFileInfo(interpreter).absolutePath();
    // For /work/.venv/bin/python3 the bin folder is /work/.venv/bin and the root /work/.venv. The
    // file pyvenv.cfg marks a virtual environment; without it, as for /usr/bin/python3,
    // VIRTUAL_ENV stays unset.
    const QString root = QFileInfo(bin).absolutePath();
    if (QFileInfo::exists(root + u"/pyvenv.cfg"_s))
        variables.insert(u"VIRTUAL_ENV"_s, root);
    setPath(variables, bin);
    std::optional<QString> workingDirectory;
    // An interpreter that belongs to a project makes the worker start in the project's root, so
    // relative paths resolve from there.
    if (const auto project = PythonProject::find(interpreter, m_resolution.homeFolder, m_resolution.environment)) {
        variables.insert(u"LUMIVARKA_PROJECT_ROOT"_s, project->root);
        workingDirectory = project->root;
    }
    return RuntimeWorkerLaunch{interpreter, {worker}, variables, workingDirectory, std::nullopt};
}

// Looks for the version among the installed ones, downloads it if it isn't there, then looks
// again. Only the first pin of a version needs the network.
std::expected<QString, ComputeError> UvWorkerPreparation::pinnedInterpreter(
    const QString& version, const QString& uv) const
{
    // Tested before the text becomes an argument of uv.
    if (!isDottedVersionNumber(version))
        return std::unexpected(
            ComputeError::unsupported(u"“%1” isn't a Python version — use a form like 3.12."_s.arg(version)));
    const QString root = m_resolution.pythonVersionsRoot();
    QDir().mkpath(root);
    // The environment passed to a tool replaces the app's own, so this starts from a full copy and
    // adds the install folder. Finding and installing must share it, or uv would search one folder
    // and fill another.
    QProcessEnvironment child = m_resolution.environment;
    child.insert(u"UV_PYTHON_INSTALL_DIR"_s, root);
    auto find = [&]() -> std::optional<QString> {
        // The two options keep this a pure lookup: system Pythons don't count, and uv doesn't
        // start a download of its own within the 60 seconds.
        const auto output = runRuntimeTool(
            uv, {u"python"_s, u"find"_s, version, u"--managed-python"_s, u"--no-python-downloads"_s}, child, 60s);
        if (output.timedOut || output.status != 0)
            return std::nullopt;
        // Standard error is mixed into the text, so warnings may stand before the path; the last
        // line is taken and must be an executable file.
        const QStringList lines = output.text.trimmed().split(u'\n', Qt::SkipEmptyParts);
        if (lines.isEmpty() || !isExecutableFile(lines.last()))
            return std::nullopt;
        return lines.last();
    };
    if (auto found = find())
        return *found;
    const auto install = runRuntimeTool(uv, {u"python"_s, u"install"_s, version}, child, 600s);
    if (install.timedOut || install.status != 0) {
        const QString reason = install.timedOut ? u"the download timed out"_s
            : install.text.trimmed().isEmpty()  ? u"uv python install failed"_s
                                                : install.text.trimmed();
        return std::unexpected(ComputeError::transport(u"Couldn't download Python %1 — %2"_s.arg(version, reason)));
    }
    if (auto found = find())
        return *found;
    return std::unexpected(ComputeError::transport(
        u"Python %1 was downloaded but couldn't be located afterwards — try again, or clear the pin in the package drawer."_s
            .arg(version)));
}

// Returns the reason of a failure. Nothing means either success or that there was no usable lock
// to restore, so neither case produces a notice.
std::optional<QString> UvWorkerPreparation::restoreLockedPackages(
    const ComputeEnvironment& environment, const QString& python, const QString& uv) const
{
    if (!environment.pythonLock)
        return std::nullopt;
    const auto lock = ComputeEnvironment::normalizedLock(*environment.pythonLock);
    if (!lock)
        return std::nullopt;
    // Two folders up from /envs/ID/bin/python3 is /envs/ID, so the lock file is deleted along with
    // the environment.
    const QString lockFile = QFileInfo(QFileInfo(python).absolutePath()).absolutePath() + u"/.lumivarka-lock.txt"_s;
    QSaveFile output(lockFile);
    if (!output.open(QIODevice::WriteOnly))
        return output.errorString();
    output.write(lock->toUtf8());
    if (!output.commit())
        return output.errorString();
    // The lock holds the packages the paper uses, not what they depend on:
    // an install, not a sync, so that their dependencies come along.
    const auto synced
        = runRuntimeTool(uv, {u"pip"_s, u"install"_s, u"-r"_s, lockFile, u"--python"_s, python}, std::nullopt, 600s);
    if (synced.timedOut)
        return u"timed out"_s;
    if (synced.status != 0)
        return synced.text.trimmed();
    return std::nullopt;
}

// Any failure gives an empty list, so callers can't tell it from having no versions installed.
QList<InstalledPythonVersion> UvWorkerPreparation::installedPythonVersions() const
{
    const auto uv = PythonResolver(m_resolution).uv();
    if (!uv)
        return {};
    QProcessEnvironment child = m_resolution.environment;
    child.insert(u"UV_PYTHON_INSTALL_DIR"_s, m_resolution.pythonVersionsRoot());
    const auto output = runRuntimeTool(
        *uv, {u"python"_s, u"list"_s, u"--only-installed"_s, u"--output-format"_s, u"json"_s}, child, 60s);
    if (output.timedOut || output.status != 0)
        return {};
    return parseInstalledVersions(output.text.toUtf8(), m_resolution.pythonVersionsRoot());
}

QList<InstalledPythonVersion> UvWorkerPreparation::parseInstalledVersions(const QByteArray& json, const QString& root)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return {};
    // The closing slash keeps neighbours out: with the root /a/python, a path in /a/python-old
    // doesn't match. Interpreters uv finds elsewhere on the system are skipped this way.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    QList<InstalledPythonVersion> versions;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject row = value.toObject();
        const QString version = row.value(u"version"_s).toString();
        const QString path = row.value(u"path"_s).toString();
        if (!row.value(u"version"_s).isString() || !row.value(u"path"_s).isString() || version.isEmpty()
            || !path.startsWith(prefix))
            continue;
        // When a version appears more than once, the first row in uv's order is kept.
        if (std::ranges::any_of(versions, [&](const InstalledPythonVersion& kept) { return kept.version == version; }))
            continue;
        versions << InstalledPythonVersion{version, path};
    }
    std::stable_sort(
        versions.begin(), versions.end(), [](const InstalledPythonVersion& a, const InstalledPythonVersion& b) {
            // Highest version first.
            return compareNumericText(a.version, b.version) > 0;
        });
    return versions;
}

QList<InstalledPackage> UvWorkerPreparation::installedPackages(const QString& documentID) const
{
    std::optional<QString> external;
    if (m_resolution.preferences)
        external = PaperRuntimeChoices(*m_resolution.preferences)
                       .externalEnvironmentPath(ComputeLanguage::python, documentID);
    // Before the first managed launch this file doesn't exist, and the result is an empty list.
    const QString python = external.value_or(environmentFolder(documentID) + u"/bin/python3"_s);
    const auto uv = PythonResolver(m_resolution).uv();
    if (!isExecutableFile(python) || !uv)
        return {};
    // The captured text of a listing that succeeded, else nothing.
    const auto capture = [uv = *uv](const QStringList& arguments) {
        const auto output = runRuntimeTool(uv, arguments, std::nullopt, 60s);
        return output.timedOut || output.status != 0 ? QString() : output.text;
    };
    // The two listings run side by side, since each may take up to 60 seconds. The task holds its
    // own copy of the lambda and of uv's path, and result() below waits for it. If the tree fails,
    // its text is empty and the full list is still used, without names of top-level packages.
    auto tree
        = QtConcurrent::run(capture, QStringList{u"pip"_s, u"tree"_s, u"--depth"_s, u"0"_s, u"--python"_s, python});
    const QString list = capture({u"pip"_s, u"list"_s, u"--quiet"_s, u"--format"_s, u"json"_s, u"--python"_s, python});
    return installedPackagesFromPipList(list.toUtf8(), topLevelPackageNames(tree.result()));
}

std::expected<void, ComputeError> UvWorkerPreparation::installProjectDependencies(
    const PythonProject& project, const QString& documentID, const ComputeEnvironment& environment) const
{
    const auto uv = PythonResolver(m_resolution).uv();
    if (!uv)
        return std::unexpected(ComputeError::unsupported(unavailable));
    const QString manifest = project.root + u"/pyproject.toml"_s;
    if (!QFileInfo::exists(manifest))
        return std::unexpected(
            ComputeError::unsupported(u"%1 has no pyproject.toml to install from."_s.arg(project.name)));
    // Builds the managed environment if needed and returns the interpreter to install into; with
    // an external choice, the packages go into that one.
    const auto prepared = prepare(documentID, environment);
    if (!prepared)
        return std::unexpected(prepared.error());
    // Given a pyproject.toml after -r, uv installs the dependencies it declares, not the project
    // itself.
    const auto output = runRuntimeTool(
        *uv, {u"pip"_s, u"install"_s, u"--python"_s, prepared->executable, u"-r"_s, manifest}, std::nullopt, 600s);
    if (!output.timedOut && output.status == 0)
        return {};
    const QString reason = output.timedOut ? u"timed out"_s : output.text.trimmed();
    return std::unexpected(
        ComputeError::transport(u"Couldn't install %1's dependencies: %2"_s.arg(project.name, reason)));
}

} // namespace lumivarka
