#pragma once

// HostFigureVariants — the code figures an export uses in place of the
// screen images: every code cell whose plot a figure element of the paper
// shows is run again with the figure context of the export's output (its
// width, resolution, typeface, scheme and brand), and the files the figure
// library writes answer, per media file name and output, what the exporter
// embeds. A cell's variants are kept with it and on disk, keyed by the
// context, its source and its screen images; a cell runs again only when
// one of them changed. Cells run only while no ordinary run goes or waits
// and the paper's code is trusted; otherwise the answer holds what the
// cells and the disk already have. Of requests that overlap, only the
// newest is served.
//
// Only cells of a language whose code uses the figure library (its name
// appears in a cell) get a context at all.
//
// One per editor. Main thread.

#include "compute/ComputeRunStream.h"
#include "compute/figures/HostFigureContext.h"
#include "compute/figures/HostFigureDocumentStyle.h"
#include "compute/figures/HostFigureFile.h"
#include "compute/figures/HostFigureOutput.h"
#include "compute/figures/HostFigureVariantSet.h"
#include "compute/figures/HostFigureWorkspace.h"
#include "model/ComputeLanguage.h"
#include "model/HostFigure.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class CodeBlockTextAttachment;
class TextAttachment;

// A cell whose plots figure elements show: the media file name of each
// shown plot, by the plot's index among the cell's images.
struct HostFigureVariantJob {
    std::shared_ptr<CodeBlockTextAttachment> cell;
    QMap<int, QString> mediaFiles;
};

// Media file name to the figure file of each output.
using HostFigureVariantAnswer = QMap<QString, QMap<HostFigureOutput, HostFigureFile>>;

// What the variants need of the editor.
class HostFigureVariantsHost {
public:
    virtual ~HostFigureVariantsHost() = default;
    // The attachments of the text, in text order.
    virtual QList<std::shared_ptr<TextAttachment>> attachments() const = 0;
    // No cell runs or waits to run.
    virtual bool isIdle() const = 0;
    virtual bool isCodeTrusted() const = 0;
    // Ordinary runs of these languages wait until they are released.
    virtual void holdRuns(const QSet<ComputeLanguage>& languages) = 0;
    virtual void releaseRuns(const QSet<ComputeLanguage>& languages) = 0;
    // The brand files a context names; empty for no brand.
    virtual std::expected<QStringList, HostFigureFileError> brandFiles() const = 0;
    // Runs `code` with the context file at `hostContext`; a refusal of the
    // runtime is a stream with one failure.
    virtual std::shared_ptr<ComputeRunStream> run(
        const QString& code, ComputeLanguage language, const QString& hostContext)
        = 0;
};

class HostFigureVariants final : public QObject {
    Q_OBJECT
public:
    static constexpr int dpi = 144;

    HostFigureVariants(
        QUuid documentID, HostFigureWorkspace workspace, HostFigureVariantsHost& host, QObject* parent = nullptr);
    ~HostFigureVariants() override;

    bool usesFigureLibrary(ComputeLanguage language) const;
    // None for a language that does not use the figure library, or whose
    // brand cannot be laid out.
    std::optional<HostFigureContext> context(
        ComputeLanguage language, const HostFigureTarget& target, const HostFigureDocumentStyle& style) const;
    QList<HostFigureVariantJob> jobs() const;
    bool hasFigures() const { return !jobs().isEmpty(); }

    // Cancels a render still going and starts once its cell run under way
    // has ended; `completion` gets every variant the cells have for the
    // target once the pending ones ran (at once when nothing has to run). A
    // request overtaken by a newer one, or cancelled, calls neither callback.
    void render(const HostFigureTarget& target, const HostFigureDocumentStyle& style,
        std::function<void(int done, int total)> progress,
        std::function<void(const HostFigureVariantAnswer&)> completion);
    void cancel();
    bool isRendering() const { return m_task != nullptr; }

    // The variant a cell holds for a target.
    std::optional<HostFigureVariantSet> variant(
        const std::shared_ptr<CodeBlockTextAttachment>& cell, const HostFigureTarget& target) const;

    // The file a figure's library wrote for an output; only Word takes PNG.
    static std::optional<HostFigureFile> figureFile(
        const HostFigure& figure, HostFigureOutput output, const QString& figureFolder);

private:
    struct Task;
    struct Key {
        HostFigureContext context;
        QString text;
        QString folder;
    };
    struct HeldVariant {
        std::weak_ptr<CodeBlockTextAttachment> cell;
        HostFigureTarget target;
        HostFigureVariantSet set;
    };

    void start(quint64 request, const HostFigureTarget& target, const HostFigureDocumentStyle& style,
        std::function<void(int, int)> progress, std::function<void(const HostFigureVariantAnswer&)> completion);
    void runNext(const std::shared_ptr<Task>& task);
    // Marks the task cancelled: no further cell runs, nothing more is kept,
    // no completion; it ends now, or when the cell running now has ended.
    void stopTask(const std::shared_ptr<Task>& task);
    void endTask(std::shared_ptr<Task> task);
    std::optional<Key> key(const std::shared_ptr<CodeBlockTextAttachment>& cell, const HostFigureTarget& target,
        const HostFigureDocumentStyle& style) const;
    bool isCurrent(const std::shared_ptr<CodeBlockTextAttachment>& cell, const HostFigureTarget& target,
        const HostFigureDocumentStyle& style);
    void setVariant(const std::shared_ptr<CodeBlockTextAttachment>& cell, const HostFigureTarget& target,
        std::optional<HostFigureVariantSet> set);
    HostFigureVariantAnswer collected(const QList<HostFigureVariantJob>& jobs, const HostFigureTarget& target) const;
    QString figureFolder(ComputeLanguage language) const;

    QUuid m_documentID;
    HostFigureWorkspace m_workspace;
    HostFigureVariantsHost& m_host;
    QList<HeldVariant> m_variants;
    // Every render request and every cancel takes the next number.
    quint64 m_request = 0;
    std::shared_ptr<Task> m_task;
    // What starts once the running task ended.
    std::function<void()> m_afterTask;
};

} // namespace lumivarka
