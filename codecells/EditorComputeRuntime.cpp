/*
 * Makes an editor's runtime on first use, answers what that runtime asks of the editor, and writes
 * a figure context for papers whose cells use the figure library. runtime() gives the new object a
 * weak pointer to a Host, through which it can ask for the environment, for leave to run code and
 * for the context path, which the Host passes on to hostContextPath(). After resetAll() the next
 * call of runtime() makes a fresh one. The destructor shuts the runtime down while the gate and
 * the host still exist.
 */
#include "codecells/EditorComputeRuntime.h"

#include "codecells/EditorComputeEngines.h"
#include "compute/ComputeLog.h"
#include "compute/figures/HostFigureContext.h"
#include "compute/figures/HostFigureWorkspace.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperCompute.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

// What the runtime asks of the editor. It outlives neither: a late question
// after the editor went gets the neutral answer.
class EditorComputeRuntime::Host final : public ComputeRuntimeHost {
public:
    Host(Binding<ComputeEnvironment> environment, CodeTrustGate& trust, EditorComputeRuntime& owner)
        : m_environment(std::move(environment))
        , m_trust(&trust)
        , m_owner(&owner)
    {
    }

    ComputeEnvironment environment() const override
    {
        // The binding is read only while it and the gate are both alive; otherwise a default
        // environment is the answer.
        return m_trust != nullptr && m_environment.alive() ? m_environment.get() : ComputeEnvironment{};
    }
    bool mayRunCode() const override { return m_trust != nullptr && m_trust->isCodeTrusted(); }
    std::optional<QString> hostContextPath(ComputeLanguage language) override
    {
        // The gate goes with the owner: a late question finds neither.
        return m_trust != nullptr ? m_owner->hostContextPath(language) : std::nullopt;
    }

private:
    Binding<ComputeEnvironment> m_environment;
    QPointer<CodeTrustGate> m_trust;
    EditorComputeRuntime* m_owner;
};

bool usesFigureLibrary(const QTextDocument& text, ComputeLanguage language)
{
    if (language == ComputeLanguage::latex)
        return false;
    bool uses = false;
    forEachAttachment(text,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& attachment) {
            const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
            // A plain text search, so the word counts in a comment or inside a longer word too.
            // Once a cell has matched, the rest are still walked but no longer searched.
            if (!uses && cell != nullptr && cell->language == language && cell->source.contains(u"fennik"_s))
                uses = true;
        });
    return uses;
}

// The host is given a reference to the gate, so m_trust must be declared before m_host in the
// class: members are made in that order, whatever the order of this list.
EditorComputeRuntime::EditorComputeRuntime(MarkdownTextViewCoordinator& coordinator,
    Binding<ComputeEnvironment> environment, Binding<HostFigureDocumentStyle> figureStyle,
    std::shared_ptr<ComputeEngineFactory> engines, PreferencesStore& defaults, QString figureRoot,
    Binding<std::optional<DocumentBrandSource>> brand)
    : m_coordinator(&coordinator)
    , m_figureStyle(std::move(figureStyle))
    , m_brand(std::move(brand))
    , m_engines(std::move(engines))
    , m_defaults(defaults)
    , m_figureRoot(std::move(figureRoot))
    , m_trust(std::make_unique<CodeTrustGate>(coordinator, defaults))
    , m_host(std::make_shared<Host>(std::move(environment), *m_trust, *this))
{
}

std::optional<QString> EditorComputeRuntime::hostContextPath(ComputeLanguage language)
{
    if (m_coordinator == nullptr || !usesFigureLibrary(m_coordinator->core().document(), language))
        return std::nullopt;
    const HostFigureTarget target{HostFigureOutput::screen, false};
    const HostFigureWorkspace workspace(m_figureRoot);
    const QUuid& documentID = m_coordinator->documentID();
    const QString folder = workspace.languageDirectory(documentID, language);
    // Kept in a local because brandFiles() below gets a pointer to its content, or null when there
    // is no brand.
    const std::optional<DocumentBrandSource> source = m_brand.get();
    const std::expected<QStringList, HostFigureFileError> brand
        = workspace.brandFiles(documentID, source ? &*source : nullptr, m_trust->packagePath());
    // A failure here or in writing the context ends in a warning and no path, the same answer as
    // for a paper that does not use the library.
    if (!brand) {
        qCWarning(lcCompute).noquote() << u"Couldn't lay out the brand for the %1 figure context in %2: %3"_s.arg(
            target.name(), folder, brand.error().description());
        return std::nullopt;
    }
    const HostFigureContext context = HostFigureContext::make(target, m_figureStyle.get(), folder, *brand);
    const std::expected<QString, HostFigureFileError> written = HostFigureWorkspace::writeContext(context);
    if (!written) {
        qCWarning(lcCompute).noquote() << u"Couldn't write the %1 figure context in %2: %3"_s.arg(
            rawValue(target.output), folder, written.error().description());
        return std::nullopt;
    }
    return *written;
}

EditorComputeRuntime::~EditorComputeRuntime()
{
    if (m_runtime != nullptr)
        m_runtime->shutdown();
}

ComputeRuntime& EditorComputeRuntime::runtime()
{
    if (m_runtime == nullptr) {
        std::optional<QUuid> documentID;
        if (m_coordinator != nullptr)
            documentID = m_coordinator->documentID();
        // The host is passed weakly, so the runtime does not keep it alive beyond this object.
        m_runtime = std::make_unique<ComputeRuntime>(
            editorComputeConfiguration(), m_engines, documentID, std::weak_ptr<ComputeRuntimeHost>(m_host), m_defaults);
    }
    return *m_runtime;
}

void EditorComputeRuntime::resetLanguage(ComputeLanguage language)
{
    // Without a runtime there is nothing to reset, and none is made for it.
    if (m_runtime != nullptr)
        m_runtime->resetLanguage(language);
}

void EditorComputeRuntime::resetAll()
{
    if (m_runtime == nullptr)
        return;
    // Shut down at once but deleted only from the event loop. release() empties the member
    // straight away, so a call of runtime() in between makes a new object; references handed out
    // earlier must not be kept past that point.
    m_runtime->shutdown();
    // The runtime's own callbacks may still be on the stack.
    m_runtime.release()->deleteLater();
}

EditorComputeRuntime* EditorComputeRuntime::of(MarkdownTextViewCoordinator& coordinator)
{
    // Null when the coordinator's compute state is of another type or not set.
    return dynamic_cast<EditorComputeRuntime*>(coordinator.compute().computeState());
}

} // namespace lumivarka
