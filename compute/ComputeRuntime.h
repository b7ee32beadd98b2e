#pragma once

// A paper's entry point to running code. For each language it chooses where
// the code runs (a native worker, or the one web transport the other
// languages share), makes one kernel over that transport, routes the
// engines' messages to the right kernel, refuses work when code is switched
// off or not allowed for this paper, screens package names and folds a run's
// events into one result. LaTeX is typeset by the editor and never reaches
// an engine. Main thread only.

#include "compute/ComputeConfiguration.h"
#include "compute/ComputeEngineFactory.h"
#include "compute/ComputeResult.h"
#include "compute/ComputeRuntimeHost.h"
#include "model/ComputeLanguage.h"
#include "model/PackageSpec.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class PreferencesStore;

class ComputeRuntime : public QObject {
public:
    // `documentID` is absent for a paper that was never saved: such a paper
    // has no native environment, so everything runs on the web transport.
    // With `injected` set every language uses the factory's web transport.
    ComputeRuntime(ComputeConfiguration configuration, std::shared_ptr<ComputeEngineFactory> factory,
        std::optional<QUuid> documentID, std::weak_ptr<ComputeRuntimeHost> host, PreferencesStore& defaults,
        bool injected = false);
    ~ComputeRuntime() override;

    // Why code may not run now (switched off, or not allowed on this
    // machine); nothing when it may.
    std::optional<ComputeError> refusal() const;
    // The same, and for LaTeX, which no engine runs.
    std::optional<ComputeError> refusal(ComputeLanguage language) const;

    // The language's kernel, made with its transport on first need; none for
    // LaTeX.
    ComputeKernel* kernel(ComputeLanguage language);

    // Loads the language's engine before its first run when that engine is
    // the web page's, whose first start takes seconds; its loading lines go
    // to the run that comes meanwhile. Nothing for a language that runs on a
    // native worker, nor while code may not run. Returns whether it started.
    bool warmUpWebEngine(ComputeLanguage language);
    // Runs code to its end; a refusal or a failure is the result's error.
    void run(const QString& code, ComputeLanguage language, std::function<void(ComputeResult)> done);
    // Screens every package first: only plain names and versions reach the
    // engine.
    void install(const QList<PackageSpec>& packages, ComputeLanguage language, const std::optional<QString>& repos,
        ComputeKernel::Completion done);
    // Installs what the Python project in `projectFolder` declares into this
    // paper's native environment; a paper never saved has none.
    void installProjectRequirements(const QString& projectFolder, ComputeKernel::Completion done);
    void writeFile(
        const QString& path, const QByteArray& data, ComputeLanguage language, ComputeKernel::Completion done);
    // The file at `localPath`, sent in pieces (ComputeKernel::writeFileFrom).
    void writeFileFrom(const QString& path, const QString& localPath, ComputeLanguage language,
        ComputeKernel::Completion done, ComputeKernel::Progress progress = {});
    // Does nothing for a language that has no kernel yet.
    void interrupt(ComputeLanguage language);
    // Drops the language's kernel and native transport; its next use chooses
    // afresh.
    void resetLanguage(ComputeLanguage language);
    // Ends every kernel and transport.
    void shutdown();

    // The launch variables of a native worker of `language`: `variables` with
    // FENNIK_HOST_CONTEXT set to the paper's figure context when there is one.
    QMap<QString, QString> nativeLaunchVariables(ComputeLanguage language, QMap<QString, QString> variables) const;
    // The paper's pinned environment for a native launch; empty without host.
    ComputeEnvironment nativeLaunchEnvironment() const;

    bool hasKernel(ComputeLanguage language) const { return m_kernels.contains(language); }
    bool usesNativeTransport(ComputeLanguage language) const { return m_nativeTransports.contains(language); }
    bool hasWebTransport() const { return m_webTransport != nullptr; }

private:
    std::shared_ptr<ComputeTransport> transportFor(ComputeLanguage language);
    std::shared_ptr<ComputeTransport> nativeTransportFor(ComputeLanguage language);
    void routeWebMessage(const ComputeMessage& message);
    void nativeTransportEnded(ComputeLanguage language);
    void webTransportEnded();

    ComputeConfiguration m_configuration;
    std::shared_ptr<ComputeEngineFactory> m_factory;
    std::optional<QUuid> m_documentID;
    std::weak_ptr<ComputeRuntimeHost> m_host;
    PreferencesStore& m_defaults;
    bool m_injected = false;
    std::shared_ptr<ComputeTransport> m_webTransport;
    QMap<ComputeLanguage, std::shared_ptr<ComputeTransport>> m_nativeTransports;
    QMap<ComputeLanguage, std::shared_ptr<ComputeKernel>> m_kernels;
    QList<std::shared_ptr<ComputeRunStream>> m_readingRuns;
};

// A package the runtime passes on: an ASCII name of letters, digits, ".",
// "_" and "-" that begins and ends with a letter or digit, and either no
// version or a version that begins with a letter or digit and holds only
// those and "+" and "!".
bool isInstallablePackage(const PackageSpec& spec);

} // namespace lumivarka
