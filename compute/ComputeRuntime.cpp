/*
 * Connects a paper's requests to the engines that run its code. A request first passes refusal();
 * kernel() then finds or makes the language's kernel, and transportFor() gives it a native
 * transport or the shared web one. Replies come back through the transports' handlers, which look
 * the kernel up by language in m_kernels. That map and m_nativeTransports together decide who
 * hears a message, so resetting a language has to clear its entry in both.
 */
#include "compute/ComputeRuntime.h"

#include "compute/ComputeRuntimePreference.h"
#include "model/ComputeEnvironment.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString hostContextVariable = u"FENNIK_HOST_CONTEXT"_s;

} // namespace

// Gives the ranges in ASCII, as a general letter test would also admit other scripts. A missing
// version passes, an empty one does not; "2.1" passes, while "-2.1" fails on its first character.
bool isInstallablePackage(const PackageSpec& spec)
{
    if (!PackageSpec::isValidName(spec.name))
        return false;
    if (!spec.version)
        return true;
    const QString& version = *spec.version;
    const bool beginsPlainly = !version.isEmpty()
        && ((version.front() >= u'0' && version.front() <= u'9') || (version.front() >= u'a' && version.front() <= u'z')
            || (version.front() >= u'A' && version.front() <= u'Z'));
    return beginsPlainly && !containsNonVersionCharacter(version);
}

ComputeRuntime::ComputeRuntime(ComputeConfiguration configuration, std::shared_ptr<ComputeEngineFactory> factory,
    std::optional<QUuid> documentID, std::weak_ptr<ComputeRuntimeHost> host, PreferencesStore& defaults, bool injected)
    : m_configuration(std::move(configuration))
    , m_factory(std::move(factory))
    , m_documentID(documentID)
    , m_host(std::move(host))
    , m_defaults(defaults)
    , m_injected(injected)
{
}

ComputeRuntime::~ComputeRuntime() = default;

// Asked anew for each request, so a changed setting or permission counts from the next one. When
// both reasons apply, the setting is the one reported.
std::optional<ComputeError> ComputeRuntime::refusal() const
{
    if (currentComputeRuntimePreference(m_defaults) == ComputeRuntimePreference::off)
        return ComputeError::unsupported(u"Code execution is turned off — enable it in Settings → Compute."_s);
    if (const auto host = m_host.lock(); host && !host->mayRunCode())
        return ComputeError::unsupported(u"This document's code hasn't been allowed to run on this computer."_s);
    return std::nullopt;
}

std::optional<ComputeError> ComputeRuntime::refusal(ComputeLanguage language) const
{
    if (auto refused = refusal())
        return refused;
    // No engine runs LaTeX: the web page hosts only the Python and R engines,
    // so a LaTeX run there would wait for a reply that never comes.
    if (language == ComputeLanguage::latex)
        return ComputeError::unsupported(u"LaTeX cells are typeset in the editor; they don't run in a code engine."_s);
    return std::nullopt;
}

ComputeKernel* ComputeRuntime::kernel(ComputeLanguage language)
{
    if (language == ComputeLanguage::latex)
        return nullptr;
    if (const auto found = m_kernels.find(language); found != m_kernels.end())
        return found->get();
    // The transport is chosen here once. A later change of preference does not move an existing
    // kernel; resetLanguage() has to drop it first.
    std::shared_ptr<ComputeKernel> made = m_factory->makeKernel(language, transportFor(language));
    m_kernels.insert(language, made);
    return made.get();
}

bool ComputeRuntime::warmUpWebEngine(ComputeLanguage language)
{
    if (refusal(language))
        return false;
    // Works out the place without calling kernel(), which would already make the native transport.
    // With a kernel present, injected transports or no document id, this forecast is not needed.
    if (!m_kernels.contains(language) && !m_injected && m_documentID) {
        const ComputeRuntimePreference place = resolvedComputeRuntime(
            language, currentComputeRuntimePreference(m_defaults), m_factory->isNativeAvailable(language));
        // A native worker starts in a moment; it waits for its run.
        if (place == ComputeRuntimePreference::native)
            return false;
    }
    if (usesNativeTransport(language))
        return false;
    ComputeKernel* engine = kernel(language);
    // Only an idle engine is warmed up; in any other state the call changes nothing and returns
    // false.
    if (engine == nullptr || engine->state() != ComputeKernelState::idle)
        return false;
    engine->warmUp([](const std::expected<void, ComputeError>&) {
        // A failed start is tried again, and said, by the first run.
    });
    return true;
}

std::shared_ptr<ComputeTransport> ComputeRuntime::transportFor(ComputeLanguage language)
{
    if (!m_injected) {
        // A null native transport is no error: the language falls through to the web transport,
        // for instance when the factory could not make one.
        if (auto native = nativeTransportFor(language))
            return native;
    }
    if (m_webTransport)
        return m_webTransport;
    m_webTransport = m_factory->makeWebTransport(m_configuration);
    // The handlers hold a guarded pointer, because the transport is shared and may outlive this
    // runtime; a late message then finds null and is dropped.
    QPointer<ComputeRuntime> self(this);
    m_webTransport->setMessageHandler([self](const ComputeMessage& message) {
        if (self)
            self->routeWebMessage(message);
    });
    m_webTransport->setUnexpectedEndHandler([self] {
        if (self)
            self->webTransportEnded();
    });
    return m_webTransport;
}

std::shared_ptr<ComputeTransport> ComputeRuntime::nativeTransportFor(ComputeLanguage language)
{
    // An existing transport wins over the current preference, so a running worker is kept until
    // resetLanguage() or shutdown().
    if (const auto found = m_nativeTransports.find(language); found != m_nativeTransports.end())
        return *found;
    if (!m_documentID || language == ComputeLanguage::latex)
        return nullptr;
    const ComputeRuntimePreference place = resolvedComputeRuntime(
        language, currentComputeRuntimePreference(m_defaults), m_factory->isNativeAvailable(language));
    if (place != ComputeRuntimePreference::native)
        return nullptr;
    std::shared_ptr<ComputeTransport> transport = m_factory->makeNativeTransport(language, *m_documentID, m_host);
    if (!transport)
        return nullptr;
    QPointer<ComputeRuntime> self(this);
    // A worker speaks for its own language only, whatever its replies say.
    transport->setMessageHandler([self, language](const ComputeMessage& message) {
        if (!self)
            return;
        if (const auto kernel = self->m_kernels.value(language))
            kernel->receive(message);
    });
    transport->setUnexpectedEndHandler([self, language] {
        if (self)
            self->nativeTransportEnded(language);
    });
    m_nativeTransports.insert(language, transport);
    return transport;
}

void ComputeRuntime::routeWebMessage(const ComputeMessage& message)
{
    if (!message.language)
        return;
    // Web replies share one channel, so the language named in the message picks the kernel. A
    // missing or unknown name leaves no one to give it to, and the message is dropped.
    const std::optional<ComputeLanguage> language = enumFromRawValue<ComputeLanguage>(*message.language);
    if (!language)
        return;
    // The web transport's replies reach only the kernels that use it.
    if (m_nativeTransports.contains(*language))
        return;
    if (const auto kernel = m_kernels.value(*language))
        kernel->receive(message);
}

void ComputeRuntime::nativeTransportEnded(ComputeLanguage language)
{
    if (const auto kernel = m_kernels.value(language))
        kernel->transportLost(u"The native "_s + languageDisplayName(language)
            + u" runtime stopped unexpectedly — run again to restart it."_s);
}

void ComputeRuntime::webTransportEnded()
{
    // Iterates over a copy, so the loop and its kernels stay valid if handling a loss changes
    // m_kernels. Kernels on native workers are passed over, as their transports are still running.
    const auto kernels = m_kernels;
    for (auto it = kernels.begin(); it != kernels.end(); ++it)
        if (!m_nativeTransports.contains(it.key()))
            (*it)->transportLost(u"The code runtime stopped unexpectedly — run again to restart it."_s);
}

void ComputeRuntime::run(const QString& code, ComputeLanguage language, std::function<void(ComputeResult)> done)
{
    if (const auto refused = refusal(language)) {
        done(ComputeResult{.error = refused});
        return;
    }
    // The refusal above has already excluded LaTeX, the case in which kernel() returns null.
    std::shared_ptr<ComputeRunStream> stream = kernel(language)->run(code, std::nullopt);
    auto result = std::make_shared<ComputeResult>();
    QPointer<ComputeRuntime> self(this);
    // A raw pointer, used only to compare addresses. The stream owns its listener, so a shared
    // pointer captured there would keep both alive forever.
    ComputeRunStream* reading = stream.get();
    // Held before the listener is set: dropping the last reference would end the stream and report
    // the run abandoned. The listener may also get buffered events at once, so `done` can be
    // called before run() returns.
    m_readingRuns.append(stream);
    stream->setListener([self, result, done, reading](const ComputeEvent& event) {
        result->fold(event);
        if (!event.isFinal())
            return;
        // The stream is still delivering; it is let go from the event loop.
        if (self)
            QTimer::singleShot(0, self.data(), [self, reading] {
                if (self)
                    self->m_readingRuns.removeIf([reading](const auto& held) { return held.get() == reading; });
            });
        // Comes last, after the last use of `self`, because the caller may destroy the runtime in
        // it.
        done(*result);
    });
}

void ComputeRuntime::install(const QList<PackageSpec>& packages, ComputeLanguage language,
    const std::optional<QString>& repos, ComputeKernel::Completion done)
{
    if (const auto refused = refusal(language)) {
        done(std::unexpected(*refused));
        return;
    }
    // The whole list is checked before anything is sent. With a valid first package and an invalid
    // second, neither is installed, and the error names the second.
    for (const PackageSpec& spec : packages) {
        if (!isInstallablePackage(spec)) {
            done(std::unexpected(
                ComputeError::packageInstall(spec.name, u"Only plain package names and versions can be installed."_s)));
            return;
        }
    }
    kernel(language)->install(packages, repos, std::move(done));
}

void ComputeRuntime::installProjectRequirements(const QString& projectFolder, ComputeKernel::Completion done)
{
    // No language is passed here, so only the general refusal applies. The work goes straight to
    // the factory, without a kernel or its transport.
    if (const auto refused = refusal()) {
        done(std::unexpected(*refused));
        return;
    }
    if (!m_documentID) {
        done(std::unexpected(ComputeError::unsupported(u"Only a saved paper has an environment to install into."_s)));
        return;
    }
    m_factory->installProjectRequirements(projectFolder, *m_documentID, nativeLaunchEnvironment(), std::move(done));
}

void ComputeRuntime::writeFile(
    const QString& path, const QByteArray& data, ComputeLanguage language, ComputeKernel::Completion done)
{
    // A refusal reaches the caller through `done`, before this method returns.
    if (const auto refused = refusal(language)) {
        done(std::unexpected(*refused));
        return;
    }
    kernel(language)->writeFile(path, data, std::move(done));
}

void ComputeRuntime::writeFileFrom(const QString& path, const QString& localPath, ComputeLanguage language,
    ComputeKernel::Completion done, ComputeKernel::Progress progress)
{
    if (const auto refused = refusal(language)) {
        done(std::unexpected(*refused));
        return;
    }
    kernel(language)->writeFileFrom(path, localPath, std::move(done), std::move(progress));
}

void ComputeRuntime::interrupt(ComputeLanguage language)
{
    // Looks in the map instead of calling kernel(), which would make an engine just to interrupt
    // it.
    if (const auto kernel = m_kernels.value(language))
        kernel->interrupt();
}

void ComputeRuntime::resetLanguage(ComputeLanguage language)
{
    // The kernel hears of the loss before it leaves the map, and the transport stops last;
    // anything the transport still reports then finds no kernel. The web transport is left
    // running, since other languages may be using it.
    if (const auto kernel = m_kernels.value(language))
        kernel->transportLost(u"Runtime configuration changed."_s);
    m_kernels.remove(language);
    if (const auto transport = m_nativeTransports.take(language))
        transport->stop();
}

void ComputeRuntime::shutdown()
{
    const auto kernels = m_kernels;
    for (const auto& kernel : kernels)
        kernel->transportLost(u"Runtime shut down."_s);
    // Each member is emptied before its transport is stopped, so a call back into shutdown()
    // meanwhile finds nothing to stop twice.
    if (const auto web = std::exchange(m_webTransport, nullptr))
        web->stop();
    const auto natives = std::exchange(m_nativeTransports, {});
    for (const auto& transport : natives)
        transport->stop();
    m_kernels.clear();
}

QMap<QString, QString> ComputeRuntime::nativeLaunchVariables(
    ComputeLanguage language, QMap<QString, QString> variables) const
{
    // The qualifier is needed: inside the class the bare name finds this member, not the free
    // function.
    return lumivarka::nativeLaunchVariables(m_host, language, std::move(variables));
}

ComputeEnvironment ComputeRuntime::nativeLaunchEnvironment() const
{
    return lumivarka::nativeLaunchEnvironment(m_host);
}

QMap<QString, QString> nativeLaunchVariables(
    const std::weak_ptr<ComputeRuntimeHost>& host, ComputeLanguage language, QMap<QString, QString> variables)
{
    if (const auto held = host.lock()) {
        // Replaces a value the caller already set under the same name; without a host or a path,
        // the variables go back as they came.
        if (const std::optional<QString> path = held->hostContextPath(language))
            variables.insert(hostContextVariable, *path);
    }
    return variables;
}

ComputeEnvironment nativeLaunchEnvironment(const std::weak_ptr<ComputeRuntimeHost>& host)
{
    if (const auto held = host.lock())
        return held->environment();
    return {};
}

} // namespace lumivarka
