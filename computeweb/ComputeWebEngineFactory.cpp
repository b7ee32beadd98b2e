/*
 * Makes web transports that share one engines directory, and declines everything native: no
 * language is available, no transport is made and installing requirements fails.
 */
#include "computeweb/ComputeWebEngineFactory.h"

#include "computeweb/ComputeWebHost.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

ComputeWebEngineFactory::ComputeWebEngineFactory(QString enginesDirectory)
    : m_enginesDirectory(std::move(enginesDirectory))
{
}

std::shared_ptr<ComputeTransport> ComputeWebEngineFactory::makeWebTransport(const ComputeConfiguration& configuration)
{
    return std::make_shared<ComputeWebHost>(configuration, ComputeWebHost::defaultStartTimeout, m_enginesDirectory);
}

bool ComputeWebEngineFactory::isNativeAvailable(ComputeLanguage) const
{
    // This agrees with makeNativeTransport(), which returns null for every language; the two have
    // to change together.
    return false;
}

std::shared_ptr<ComputeTransport> ComputeWebEngineFactory::makeNativeTransport(
    ComputeLanguage, const QUuid&, std::weak_ptr<ComputeRuntimeHost>)
{
    return nullptr;
}

// The completion runs before this method returns, so a caller must be ready for the error during
// the call itself.
void ComputeWebEngineFactory::installProjectRequirements(
    const QString&, const QUuid&, const ComputeEnvironment&, ComputeKernel::Completion done)
{
    // A project's requirements go into a native environment, and the web
    // engines have none.
    done(std::unexpected(ComputeError::unsupported(u"The native Python runtime isn't available."_s)));
}

} // namespace lumivarka
