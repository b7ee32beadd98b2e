#pragma once

// The engine factory of the web engines: every language's code runs in one
// ComputeWebHost page. It makes no native transports; a factory that does
// (the native workers' one) wraps this one for the languages it leaves to
// the web.

#include "compute/ComputeEngineFactory.h"
#include "computeweb/ComputeAssetServer.h"

#include <QString>

namespace lumivarka {

class ComputeWebEngineFactory : public ComputeEngineFactory {
public:
    // `enginesDirectory` holds the shipped engines (see ComputeAssetServer).
    explicit ComputeWebEngineFactory(QString enginesDirectory = defaultComputeEnginesDirectory());

    std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration& configuration) override;
    bool isNativeAvailable(ComputeLanguage language) const override;
    std::shared_ptr<ComputeTransport> makeNativeTransport(
        ComputeLanguage language, const QUuid& documentID, std::weak_ptr<ComputeRuntimeHost> host) override;
    void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done) override;

private:
    QString m_enginesDirectory;
};

} // namespace lumivarka
