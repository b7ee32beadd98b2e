/*
 * Prepares the launch of a paper's Python or R worker and installs a project's dependencies into
 * the environment that worker uses. The static functions do the blocking work and report failure
 * as the error of a std::expected. The member functions copy their inputs, run those static
 * functions on the thread pool through one shared helper and deliver the answer on the main
 * thread. An installation goes through the same preparation as a launch, because that is what
 * names the interpreter to install for.
 */
#include "runtime/NativeProcessRuntimeLaunchers.h"

#include "compute/ComputeMessage.h"
#include "runtime/NativeProcessTransportLog.h"
#include "runtime/PythonResolver.h"
#include "runtime/RResolver.h"
#include "runtime/RWorkerPreparation.h"
#include "runtime/RuntimeToolRun.h"
#include "runtime/UvWorkerPreparation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

namespace {

const QString pythonUnavailable = u"The native Python runtime isn't available."_s;

// Runs `work` on the thread pool and hands its answer to `done` on the main
// thread.
template <typename Answer>
void offMainThread(std::function<Answer()> work, std::function<void(Answer)> done)
{
    // The pool task owns both callables, so what they capture may be copied and destroyed on a
    // pool thread; only the call of `done` is tied to the main thread.
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
        Answer answer = work();
        // The application object lives on the main thread, so a queued call with it as context
        // runs from that thread's event loop and never inside the function that asked for the
        // work.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, answer = std::move(answer)] { done(answer); }, Qt::QueuedConnection);
    });
}

} // namespace

PreparedNativeRuntime preparedNativeRuntime(const RuntimeWorkerLaunch& launch)
{
    // The worker gets these variables as its environment instead of inheriting the application's,
    // so a name dropped in this copy would be missing in the worker.
    QMap<QString, QString> environment;
    for (const QString& name : launch.environment.keys())
        environment.insert(name, launch.environment.value(name));
    return PreparedNativeRuntime{.executable = launch.executable,
        .arguments = launch.arguments,
        .environment = std::move(environment),
        .currentDirectory = launch.workingDirectory,
        .notice = launch.notice};
}

NativeProcessRuntimeLaunchers::NativeProcessRuntimeLaunchers(RuntimeResolution resolution)
    : m_resolution(std::move(resolution))
{
}

bool NativeProcessRuntimeLaunchers::isAvailable(ComputeLanguage language) const
{
    switch (language) {
    case ComputeLanguage::python:
        return PythonResolver(m_resolution).isNativeAvailable(language);
    case ComputeLanguage::r:
        return RResolver(m_resolution).isNativeAvailable(language);
    default:
        return false;
    }
}

std::expected<RuntimeWorkerLaunch, ComputeError> NativeProcessRuntimeLaunchers::prepare(
    const RuntimeResolution& resolution, ComputeLanguage language, const QUuid& documentID,
    const ComputeEnvironment& environment)
{
    // The languages handled here have to match those in isAvailable(); a language without a case
    // ends in the unsupported error.
    switch (language) {
    case ComputeLanguage::python:
        return UvWorkerPreparation(resolution).prepare(computeIdText(documentID), environment);
    case ComputeLanguage::r:
        return RWorkerPreparation(resolution).prepare(computeIdText(documentID), environment);
    default:
        return std::unexpected(ComputeError::unsupported(u"This language has no native runtime."_s));
    }
}

void NativeProcessRuntimeLaunchers::prepareWorker(ComputeLanguage language, const QUuid& documentID,
    const ComputeEnvironment& environment, NativeWorkerPreparation::Done done)
{
    using Answer = std::expected<PreparedNativeRuntime, ComputeError>;
    // The task captures a copy of the resolution and not `this`, so it can outlive the launchers
    // object; prepare() is static for the same reason.
    offMainThread<Answer>(
        [resolution = m_resolution, language, documentID, environment]() -> Answer {
            const auto launch = prepare(resolution, language, documentID, environment);
            if (!launch)
                return std::unexpected(launch.error());
            // A failed restore of the locked packages does not stop the
            // worker; it runs with what the environment has, and its first
            // run says so.
            if (launch->notice)
                qCWarning(lcNativeProcess).noquote() << u"[Lumivarka native] "_s + *launch->notice;
            return preparedNativeRuntime(*launch);
        },
        std::move(done));
}

std::expected<void, ComputeError> NativeProcessRuntimeLaunchers::installProject(const RuntimeResolution& resolution,
    const QString& projectFolder, const QUuid& documentID, const ComputeEnvironment& environment)
{
    // uv and the manifest are checked before prepare(), so a folder without pyproject.toml fails
    // without a worker environment being prepared for it.
    const auto uv = PythonResolver(resolution).uv();
    if (!uv)
        return std::unexpected(ComputeError::unsupported(pythonUnavailable));
    // Used in messages only: /work/growth gives "growth", while a path that ends in a slash gives
    // an empty name.
    const QString name = QFileInfo(projectFolder).fileName();
    const QString manifest = QDir(projectFolder).filePath(u"pyproject.toml"_s);
    if (!QFileInfo::exists(manifest))
        return std::unexpected(ComputeError::unsupported(name + u" has no pyproject.toml to install from."_s));
    const auto launch = prepare(resolution, ComputeLanguage::python, documentID, environment);
    if (!launch)
        return std::unexpected(launch.error());
    // Passing the prepared interpreter to --python puts the packages where the paper's worker will
    // import them. With -r, uv installs the dependencies listed in pyproject.toml, not the project
    // itself. The limit is ten minutes, and the calling thread is held meanwhile.
    const RuntimeToolOutput output = runRuntimeTool(
        *uv, {u"pip"_s, u"install"_s, u"--python"_s, launch->executable, u"-r"_s, manifest}, std::nullopt, 600s);
    if (!output.timedOut && output.status == 0)
        return {};
    // The time-out is looked at first, so its fixed wording replaces whatever the tool printed.
    // Otherwise a status of 2 with the text "no solution" for the folder growth ends in "Couldn't
    // install growth's dependencies: no solution".
    const QString reason = output.timedOut ? u"timed out"_s : output.text.trimmed();
    return std::unexpected(ComputeError::transport(u"Couldn't install "_s + name + u"'s dependencies: "_s + reason));
}

void NativeProcessRuntimeLaunchers::installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
    const ComputeEnvironment& environment, ComputeKernel::Completion done)
{
    using Answer = std::expected<void, ComputeError>;
    offMainThread<Answer>(
        [resolution = m_resolution, projectFolder, documentID, environment] {
            return installProject(resolution, projectFolder, documentID, environment);
        },
        std::move(done));
}

} // namespace lumivarka
