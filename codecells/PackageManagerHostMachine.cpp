/*
 * Answers which Pythons, R versions, projects and uv this computer has, working from one stored
 * runtime resolution. Interpreter probes, the scan of downloaded Pythons and uv runs go through
 * offThread, which runs them on the global thread pool and queues the answer back to the context
 * object. The remaining lookups run on the calling thread and return their result directly. Pool
 * jobs capture copies and not `this`, so a running job does not depend on this object staying
 * alive.
 */
#include "codecells/PackageManagerHostMachine.h"

#include "platform/Bookmark.h"
#include "runtime/PythonResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Runs `work` on the pool and hands its result to `done` on the main thread,
// unless `context` is gone by then.
template <typename Result>
void offThread(QObject* context, std::function<Result()> work, std::function<void(Result)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        // The work is not cancelled when the context goes away: it runs to its end and only its
        // result is dropped.
        Result result = work();
        if (guard == nullptr)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, result = std::move(result), done = std::move(done)]() mutable {
                if (guard != nullptr)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void PackageManagerHostMachine::probePython(
    const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done)
{
    // The interpreter path is captured by value because the caller's reference may be gone when a
    // worker picks up the job.
    offThread<std::optional<QString>>(
        context, [interpreter] { return runnablePythonVersion(interpreter); }, std::move(done));
}

std::optional<QString> PackageManagerHostMachine::interpreterIn(const QString& picked) const
{
    return pythonInterpreterIn(picked);
}

void PackageManagerHostMachine::managedPythonVersions(
    QObject* context, std::function<void(QList<PythonVersionChoice>)> done)
{
    const QString root = m_resolution.pythonVersionsRoot();
    offThread<QList<PythonVersionChoice>>(
        context,
        [root] {
            // uv keeps each download as cpython-<version>-<platform>.
            QList<PythonVersionChoice> versions;
            // Listing by name gives a fixed starting order, which the stable sort below keeps for
            // entries that compare equal.
            const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& entry : entries) {
                // A folder named cpython-3.12.4-linux-x86_64-gnu splits into "cpython", "3.12.4",
                // "linux" and so on, so piece 1 is the version.
                const QStringList pieces = entry.fileName().split(u'-', Qt::SkipEmptyParts);
                const QString python = entry.absoluteFilePath() + u"/bin/python3"_s;
                // Other implementations are left out, and so is a folder without an executable
                // bin/python3, such as an incomplete download.
                if (pieces.size() >= 2 && pieces.first() == u"cpython" && QFileInfo(python).isExecutable())
                    versions.append({pieces.at(1), python});
            }
            std::stable_sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
                return PythonProjectManifest::compareVersionParts(PythonProjectManifest::versionParts(a.version),
                           PythonProjectManifest::versionParts(b.version))
                    > 0;
            });
            return versions;
        },
        std::move(done));
}

void PackageManagerHostMachine::defaultPythonVersion(QObject* context, std::function<void(std::optional<QString>)> done)
{
    const RuntimeResolution resolution = m_resolution;
    offThread<std::optional<QString>>(
        context,
        [resolution]() -> std::optional<QString> {
            // No answer can mean either that the resolver found no Python or that the one it found
            // gave no version when probed.
            const std::optional<QString> python = PythonResolver(resolution).python();
            if (!python.has_value())
                return std::nullopt;
            return runnablePythonVersion(*python);
        },
        std::move(done));
}

QList<InstalledRVersion> PackageManagerHostMachine::installedRVersions() const
{
    return RResolver(m_resolution).installedVersions();
}

QList<PythonProject> PackageManagerHostMachine::discoverProjects(const QList<DataSourceRef>& scripts) const
{
    QList<PythonProject> projects;
    QSet<QString> roots;
    for (const DataSourceRef& script : scripts) {
        // Only "r" and "latex" are excluded, so a script with any other language value, even an
        // empty one, is searched as if it were Python.
        if (script.languageRaw == u"r" || script.languageRaw == u"latex" || script.bookmark.isEmpty())
            continue;
        const std::optional<QString> path = resolveBookmark(script.bookmark);
        if (!path.has_value())
            continue;
        std::optional<PythonProject> project
            = PythonProject::find(*path, m_resolution.homeFolder, m_resolution.environment);
        // Several scripts often share a project, which is listed once. Cleaned paths make
        // "/work/a/" and "/work/./a" the same root, but symbolic links are not resolved.
        if (!project.has_value() || roots.contains(QDir::cleanPath(project->root)))
            continue;
        roots.insert(QDir::cleanPath(project->root));
        projects.append(std::move(*project));
    }
    // Sorting ignores case, and projects with equal names keep the order of the scripts that led
    // to them.
    std::stable_sort(projects.begin(), projects.end(),
        [](const PythonProject& a, const PythonProject& b) { return a.name.toLower() < b.name.toLower(); });
    return projects;
}

std::optional<QString> PackageManagerHostMachine::uv() const
{
    return PythonResolver(m_resolution).uv();
}

void PackageManagerHostMachine::runUv(const QString& uv, const QStringList& arguments, std::chrono::seconds timeout,
    QObject* context, std::function<void(RuntimeToolOutput)> done)
{
    // The job holds one pool thread until uv ends or the timeout passes.
    offThread<RuntimeToolOutput>(
        context, [uv, arguments, timeout] { return runRuntimeTool(uv, arguments, std::nullopt, timeout); },
        std::move(done));
}

} // namespace lumivarka
