#pragma once

// WindowFigureVariants — a window's editor drawing its code figures for an
// export (codecells/HostFigureVariants.h): the export sheet reaches it as
// its figure renderer; the cells run in the editor's own kernels, between
// the ordinary runs, after the paper's code trust.
//
// Made with each editor view, as its child. Main thread.

#include "codecells/HostFigureVariants.h"
#include "exportsheet/ExportFigureRenderer.h"

#include <QObject>
#include <QPointer>

namespace lumivarka {

class CodeBlockHandlers;
class EditorComputeRuntime;
class EditorView;
class ExportFlow;
class MarkdownTextView;
class PaperDocument;
class RunQueue;

class WindowFigureVariants final : public QObject, public ExportFigureRenderer, private HostFigureVariantsHost {
    Q_OBJECT
public:
    explicit WindowFigureVariants(EditorView& view);
    ~WindowFigureVariants() override;

    HostFigureVariants& variants() { return *m_variants; }

    // ExportFigureRenderer
    bool hasFigures() const override;
    void render(const exportFormats::FigureTarget& target, const exportFormats::FigureStyle& style,
        std::function<void(int done, int total)> progress,
        std::function<void(const FigureVariantMap&)> completion) override;
    void cancel() override;

private:
    // HostFigureVariantsHost
    QList<std::shared_ptr<TextAttachment>> attachments() const override;
    bool isIdle() const override;
    bool isCodeTrusted() const override;
    void holdRuns(const QSet<ComputeLanguage>& languages) override;
    void releaseRuns(const QSet<ComputeLanguage>& languages) override;
    std::expected<QStringList, HostFigureFileError> brandFiles() const override;
    std::shared_ptr<ComputeRunStream> run(
        const QString& code, ComputeLanguage language, const QString& hostContext) override;

    RunQueue* runs() const;
    EditorComputeRuntime* compute() const;

    // The view's parts, never the view: this goes while the view does.
    QPointer<MarkdownTextView> m_editor;
    QPointer<CodeBlockHandlers> m_codeRuns;
    QPointer<PaperDocument> m_paper;
    std::optional<QString> m_filePath;
    QPointer<ExportFlow> m_exportFlow;
    QUuid m_documentID;
    HostFigureWorkspace m_workspace;
    HostFigureVariants* m_variants = nullptr;
};

} // namespace lumivarka
