#include "codecells/EditorComputeEngines.h"

#include "compute/ComputeLog.h"
#include "computeweb/ComputeWebHost.h"
#include "runtime/NativeProcessTransportFactory.h"
#include "runtime/PythonResolver.h"
#include "runtime/RResolver.h"
#include "runtime/RWorkerPreparation.h"
#include "runtime/UvWorkerPreparation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

PreparedNativeRuntime preparedRuntime(const RuntimeWorkerLaunch& launch)
{
    PreparedNativeRuntime prepared{launch.executable, launch.arguments, {}, launch.workingDirectory};
    for (const QString& name : launch.environment.keys())
        prepared.environment.insert(name, launch.environment.value(name));
    return prepared;
}

class WebEngineFactory final : public ComputeEngineFactory {
public:
    std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration& configuration) override
    {
        return std::make_shared<ComputeWebHost>(configuration);
    }
    bool isNativeAvailable(ComputeLanguage) const override { return false; }
    std::shared_ptr<ComputeTransport> makeNativeTransport(
        ComputeLanguage, const QUuid&, std::weak_ptr<ComputeRuntimeHost>) override
    {
        return nullptr;
    }
    void installProjectRequirements(
        const QString&, const QUuid&, const ComputeEnvironment&, ComputeKernel::Completion done) override
    {
        done(std::unexpected(ComputeError::unsupported(u"Project requirements install only into a native runtime."_s)));
    }
};

} // namespace

ComputeConfiguration editorComputeConfiguration()
{
    return ComputeConfiguration{
        .pyodideBaseURL = u"https://cdn.jsdelivr.net/pyodide/v0.27.2/full/"_s,
        .webRBaseURL = u"https://webr.r-wasm.org/v0.4.2/"_s,
    };
}

EditorComputeLaunchers::EditorComputeLaunchers(std::optional<RuntimeResolution> resolution)
    : m_resolution(std::move(resolution))
{
}

RuntimeResolution EditorComputeLaunchers::resolution() const
{
    return m_resolution.value_or(RuntimeResolution::system());
}

bool EditorComputeLaunchers::isAvailable(ComputeLanguage language) const
{
    switch (language) {
    case ComputeLanguage::python:
        return PythonResolver(resolution()).isNativeAvailable(language);
    case ComputeLanguage::r:
        return RResolver(resolution()).isNativeAvailable(language);
    case ComputeLanguage::latex:
        return false;
    }
    return false;
}

void EditorComputeLaunchers::prepareWorker(ComputeLanguage language, const QUuid& documentID,
    const ComputeEnvironment& environment, NativeWorkerPreparation::Done done)
{
    if (language == ComputeLanguage::latex) {
        done(std::unexpected(ComputeError::unsupported(u"LaTeX has no native runtime."_s)));
        return;
    }
    QPointer<EditorComputeLaunchers> self(this);
    const QString paper = documentID.toString(QUuid::WithoutBraces);
    QThreadPool::globalInstance()->start([self, resolution = resolution(), language, paper, environment, done] {
        const std::expected<RuntimeWorkerLaunch, ComputeError> launch = language == ComputeLanguage::python
            ? UvWorkerPreparation(resolution).prepare(paper, environment)
            : RWorkerPreparation(resolution).prepare(paper, environment);
        std::expected<PreparedNativeRuntime, ComputeError> prepared = launch.has_value()
            ? std::expected<PreparedNativeRuntime, ComputeError>(preparedRuntime(*launch))
            : std::unexpected(launch.error());
        if (launch.has_value() && launch->notice.has_value())
            qCWarning(lcCompute).noquote() << "[Lumivarka native]" << *launch->notice;
        // The answer goes back to the main thread; a program already tearing
        // its launchers down drops it.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [done, prepared = std::move(prepared)] { done(prepared); }, Qt::QueuedConnection);
    });
}

void EditorComputeLaunchers::installProjectRequirements(
    const QString&, const QUuid&, const ComputeEnvironment&, ComputeKernel::Completion done)
{
    done(std::unexpected(ComputeError::unsupported(
        u"Installing a project's declared requirements isn't available on this computer."_s)));
}

std::shared_ptr<ComputeEngineFactory> editorComputeEngineFactory()
{
    static const std::shared_ptr<ComputeEngineFactory> factory = std::make_shared<NativeProcessTransportFactory>(
        std::make_shared<WebEngineFactory>(),
        std::shared_ptr<EditorComputeLaunchers>(new EditorComputeLaunchers(), [](EditorComputeLaunchers* launchers) {
            if (QCoreApplication::instance() != nullptr)
                launchers->deleteLater();
            else
                delete launchers;
        }));
    return factory;
}

} // namespace lumivarka
