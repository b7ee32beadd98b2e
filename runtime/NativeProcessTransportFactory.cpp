/*
 * Pairs each native transport with a preparation bound to one language, document and host, and
 * leaves web transports and kernels to the wrapped factory. The transport calls its preparation at
 * every start; the preparation passes the current environment to the launchers and completes their
 * answer with the host's launch variables. Availability checks and project installs go to the same
 * launchers.
 */
#include "runtime/NativeProcessTransportFactory.h"

#include "runtime/NativeProcessTransport.h"

namespace lumivarka {

namespace {

// One paper's worker of one language. The environment and the figure
// context are read at every launch: either may have changed since the last.
class PaperWorkerPreparation : public NativeWorkerPreparation {
public:
    PaperWorkerPreparation(std::shared_ptr<NativeProcessTransportLaunchers> launchers, ComputeLanguage language,
        QUuid documentID, std::weak_ptr<ComputeRuntimeHost> host)
        : m_launchers(std::move(launchers))
        , m_language(language)
        , m_documentID(documentID)
        , m_host(std::move(host))
    {
    }

    void prepare(Done done) override
    {
        // The callback captures copies and not `this`, so the answer can still arrive after the
        // transport and its preparation are gone. The environment is read before the launchers
        // start, the launch variables only once they have answered.
        m_launchers->prepareWorker(m_language, m_documentID, nativeLaunchEnvironment(m_host),
            [host = m_host, language = m_language, done](std::expected<PreparedNativeRuntime, ComputeError> prepared) {
                // A failed preparation has no environment to extend, and its error reaches `done`
                // unchanged.
                if (prepared)
                    prepared->environment = nativeLaunchVariables(host, language, std::move(prepared->environment));
                done(std::move(prepared));
            });
    }

private:
    std::shared_ptr<NativeProcessTransportLaunchers> m_launchers;
    ComputeLanguage m_language;
    QUuid m_documentID;
    // Weak, so a transport that holds this preparation does not keep the host alive.
    std::weak_ptr<ComputeRuntimeHost> m_host;
};

} // namespace

NativeProcessTransportFactory::NativeProcessTransportFactory(
    std::shared_ptr<ComputeEngineFactory> web, std::shared_ptr<NativeProcessTransportLaunchers> launchers)
    : m_web(std::move(web))
    , m_launchers(std::move(launchers))
{
}

std::shared_ptr<ComputeTransport> NativeProcessTransportFactory::makeWebTransport(
    const ComputeConfiguration& configuration)
{
    return m_web->makeWebTransport(configuration);
}

bool NativeProcessTransportFactory::isNativeAvailable(ComputeLanguage language) const
{
    // LaTeX is ruled out before the launchers are asked, in step with makeNativeTransport(), which
    // returns null for it.
    return language != ComputeLanguage::latex && m_launchers->isAvailable(language);
}

std::shared_ptr<ComputeTransport> NativeProcessTransportFactory::makeNativeTransport(
    ComputeLanguage language, const QUuid& documentID, std::weak_ptr<ComputeRuntimeHost> host)
{
    if (language == ComputeLanguage::latex)
        return nullptr;
    // No process is started here; the preparation first runs when the transport's start() is
    // called.
    return std::make_shared<NativeProcessTransport>(
        std::make_shared<PaperWorkerPreparation>(m_launchers, language, documentID, std::move(host)));
}

void NativeProcessTransportFactory::installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
    const ComputeEnvironment& environment, ComputeKernel::Completion done)
{
    m_launchers->installProjectRequirements(projectFolder, documentID, environment, std::move(done));
}

std::unique_ptr<ComputeKernel> NativeProcessTransportFactory::makeKernel(
    ComputeLanguage language, std::shared_ptr<ComputeTransport> transport)
{
    return m_web->makeKernel(language, std::move(transport));
}

} // namespace lumivarka
