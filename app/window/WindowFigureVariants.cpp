/*
 * Stands between the export flow and HostFigureVariants. Calls from the export side are passed to
 * m_variants, which in turn asks this object, as its host, for the attachments, the queue's state,
 * the code trust, the brand files and the actual runs. The editor, code runs, paper and export
 * flow are held by QPointer and may vanish at different times, so the host answers test for them
 * on each call.
 */
#include "app/window/WindowFigureVariants.h"

#include "app/EditorView.h"
#include "app/ExportFlow.h"
#include "app/window/WindowCodeRuns.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/EditorComputeRuntime.h"
#include "codecells/RunQueue.h"
#include "compute/ComputeRuntime.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "richtext/AttachmentWalk.h"

namespace lumivarka {

WindowFigureVariants::WindowFigureVariants(EditorView& view)
    : QObject(&view)
    , m_editor(view.editor())
    , m_codeRuns(view.codeRuns())
    , m_paper(view.document())
    , m_filePath(view.filePath())
    , m_exportFlow(view.exportFlow())
    , m_documentID(view.editor()->coordinator()->documentID())
    , m_workspace(HostFigureWorkspace::standardRoot())
{
    // Made in the body, once the document ID and the workspace it is given exist. This object is
    // passed twice: as the host that answers its questions and as its QObject parent.
    m_variants = new HostFigureVariants(m_documentID, m_workspace, *this, this);
    if (m_exportFlow != nullptr)
        m_exportFlow->setFigureRenderer(this);
}

WindowFigureVariants::~WindowFigureVariants()
{
    // Unregisters first, so that the export flow cannot reach a renderer that is being torn down.
    if (m_exportFlow != nullptr)
        m_exportFlow->setFigureRenderer(nullptr);
    // Left to QObject's child cleanup, it would be deleted only after m_workspace and the host
    // part of this object were gone. Deleting it here keeps both alive until it has finished.
    delete m_variants;
}

EditorComputeRuntime* WindowFigureVariants::compute() const
{
    if (m_editor == nullptr || m_editor->coordinator() == nullptr)
        return nullptr;
    return EditorComputeRuntime::of(*m_editor->coordinator());
}

bool WindowFigureVariants::hasFigures() const
{
    return m_variants->hasFigures();
}

void WindowFigureVariants::render(const exportFormats::FigureTarget& target, const exportFormats::FigureStyle& style,
    std::function<void(int done, int total)> progress, std::function<void(const FigureVariantMap&)> completion)
{
    // Filled by position, so the order must match the fields of HostFigureDocumentStyle: paper
    // size, PDF style, HTML theme, typeface, scheme.
    const HostFigureDocumentStyle drawn{
        style.paperSize, style.pdfStyle, style.htmlTheme, style.typeface, style.htmlScheme};
    m_variants->render(HostFigureTarget{target.output, target.interactive}, drawn, std::move(progress),
        [completion = std::move(completion)](const HostFigureVariantAnswer& answer) { completion(answer); });
}

void WindowFigureVariants::cancel()
{
    m_variants->cancel();
}

RunQueue* WindowFigureVariants::runs() const
{
    return m_codeRuns != nullptr ? &m_codeRuns->runs() : nullptr;
}

QList<std::shared_ptr<TextAttachment>> WindowFigureVariants::attachments() const
{
    QList<std::shared_ptr<TextAttachment>> found;
    if (m_editor == nullptr || m_editor->textView() == nullptr)
        return found;
    // Collects attachments of every type, not only code cells, in the order the walk visits them.
    // A closed editor gives an empty list.
    forEachAttachment(*m_editor->textView()->document(),
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
            found.append(item);
        });
    return found;
}

bool WindowFigureVariants::isIdle() const
{
    const RunQueue* queue = runs();
    // A missing queue counts as not idle, so a closed editor never looks ready for figure runs.
    return queue != nullptr && !queue->isBusy();
}

bool WindowFigureVariants::isCodeTrusted() const
{
    EditorComputeRuntime* runtime = compute();
    // Without a compute runtime there is no trust to read, and the answer is no.
    return runtime != nullptr && runtime->trust().isCodeTrusted();
}

void WindowFigureVariants::holdRuns(const QSet<ComputeLanguage>& languages)
{
    // Holds are placed per language, so runs in other languages are not held. releaseRuns must get
    // the same set to undo them; both do nothing once the queue is gone.
    if (RunQueue* queue = runs()) {
        for (ComputeLanguage language : languages)
            queue->hold(language);
    }
}

void WindowFigureVariants::releaseRuns(const QSet<ComputeLanguage>& languages)
{
    if (RunQueue* queue = runs()) {
        for (ComputeLanguage language : languages)
            queue->release(language);
    }
}

std::expected<QStringList, HostFigureFileError> WindowFigureVariants::brandFiles() const
{
    const std::optional<DocumentBrandSource> source = paperBrandSource(m_paper);
    // Where the paper is now: saved since the window opened, or moved.
    std::optional<QString> packagePath = m_filePath;
    if (m_editor != nullptr && m_editor->coordinator() != nullptr) {
        const EditorController* controller = m_editor->coordinator()->controller();
        // While a controller exists its answer replaces the stored path even when it has none: a
        // paper opened from a file but now without a local URL gives nullopt, not the old path.
        // m_filePath counts only when the editor, coordinator or controller is gone.
        if (controller != nullptr)
            packagePath = controller->fileURL && controller->fileURL->isLocalFile()
                ? std::optional<QString>(controller->fileURL->toLocalFile())
                : std::nullopt;
    }
    return m_workspace.brandFiles(m_documentID, source ? &*source : nullptr, packagePath);
}

std::shared_ptr<ComputeRunStream> WindowFigureVariants::run(
    const QString& code, ComputeLanguage language, const QString& hostContext)
{
    EditorComputeRuntime* owner = compute();
    // A refusal is returned as a stream that has already finished with a failure, so the caller
    // handles it like a run that failed and never gets null from these paths.
    const auto refused = [](const ComputeError& error) {
        auto stream = std::make_shared<ComputeRunStream>();
        stream->finish(ComputeEvent::failed(error));
        return stream;
    };
    if (owner == nullptr)
        return refused(ComputeError::engineLoadFailed(QStringLiteral("The editor has closed.")));
    ComputeRuntime& runtime = owner->runtime();
    // Asked before the kernel is fetched, so a refused language reports the runtime's own reason
    // and its kernel is not requested.
    if (const std::optional<ComputeError> refusal = runtime.refusal(language))
        return refused(*refusal);
    ComputeKernel* kernel = runtime.kernel(language);
    if (kernel == nullptr)
        return refused(ComputeError::unsupported(QStringLiteral("No engine runs this language.")));
    return kernel->run(code, hostContext);
}

} // namespace lumivarka
