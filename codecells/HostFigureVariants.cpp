/*
 * Each render request becomes one Task. start() drops the cells whose variants are current and
 * queues the rest, and runNext() takes them one at a time. The listener of each run gathers the
 * figure files, keeps them in m_variants and in the disk cache, and posts the next runNext().
 * endTask() gives the held languages back, builds the answer and starts the request that waited,
 * if there is one. At most one task exists at a time, in m_task, and m_request tells an overtaken
 * request from the newest.
 */
#include "codecells/HostFigureVariants.h"

#include "compute/figures/HostFigureSelection.h"
#include "compute/figures/HostFigureVariantCache.h"
#include "export/html/InteractiveFigures.h"
#include "model/SourceHash.h"
#include "platform/Logging.h"
#include "platform/RawEnum.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

// Keeps the text order and lists a cell once. A cell listed twice would count as its own twin in
// cellLabels() and end up labelled "#1".
QList<Cell> cellsOf(const QList<std::shared_ptr<TextAttachment>>& attachments)
{
    QList<Cell> cells;
    for (const auto& attachment : attachments) {
        if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment); cell && !cells.contains(cell))
            cells.append(cell);
    }
    return cells;
}

// Each cell of the text is named by the hash of its source; the n-th
// further cell with the same source gets "#n" after it.
QHash<const CodeBlockTextAttachment*, QString> cellLabels(const QList<Cell>& cells)
{
    QHash<const CodeBlockTextAttachment*, QString> labels;
    QHash<QString, int> seen;
    for (const Cell& cell : cells) {
        const QString hash = normalizedSourceHash(cell->source);
        // 0 for a hash not met before. Three cells with the same source hash h become h, h#1 and
        // h#2 in text order, so each has a cache folder of its own.
        const int earlier = seen.value(hash);
        seen.insert(hash, earlier + 1);
        labels.insert(cell.get(), earlier == 0 ? hash : hash + u'#' + QString::number(earlier));
    }
    return labels;
}

} // namespace

// Shared by the queued runNext() calls and the stream's listener, which can outlast the moment
// m_task lets go of it. That is why they compare it with m_task or look at cancelled before they
// act.
struct HostFigureVariants::Task {
    quint64 request = 0;
    HostFigureTarget target;
    HostFigureDocumentStyle style;
    // All cells of the request, also those that were current from the start; endTask() collects
    // the answer from these, not from pending.
    QList<HostFigureVariantJob> jobs;
    QList<HostFigureVariantJob> pending;
    // The languages held at the host; the same set must be released once, by endTask() or the
    // destructor.
    QSet<ComputeLanguage> languages;
    int done = 0;
    bool cancelled = false;
    // The latest cell run. It stays set after the run has finished, until the next run or
    // endTask() replaces it, so a non-null stream alone does not mean that a cell is running.
    std::shared_ptr<ComputeRunStream> stream;
    std::function<void(int, int)> progress;
    std::function<void(const HostFigureVariantAnswer&)> completion;
};

HostFigureVariants::HostFigureVariants(
    QUuid documentID, HostFigureWorkspace workspace, HostFigureVariantsHost& host, QObject* parent)
    : QObject(parent)
    , m_documentID(documentID)
    , m_workspace(std::move(workspace))
    , m_host(host)
{
}

// Unlike stopTask(), this stops the cell under way, as nobody is left to wait for its end. The
// cancelled mark comes first, so that an event sent by cancel() is taken as one of a stopped task.
// endTask() does not run here, so the languages are released directly and no completion is called;
// the host must still exist.
HostFigureVariants::~HostFigureVariants()
{
    if (m_task != nullptr) {
        m_task->cancelled = true;
        if (m_task->stream != nullptr)
            m_task->stream->cancel();
        m_host.releaseRuns(m_task->languages);
    }
}

bool HostFigureVariants::usesFigureLibrary(ComputeLanguage language) const
{
    if (language == ComputeLanguage::latex)
        return false;
    // One cell that holds the name is enough for the whole language: its other cells then get a
    // context too. The test is a plain substring search, so a comment counts as well.
    for (const Cell& cell : cellsOf(m_host.attachments())) {
        if (cell->language == language && cell->source.contains(u"fennik"_s))
            return true;
    }
    return false;
}

QString HostFigureVariants::figureFolder(ComputeLanguage language) const
{
    return m_workspace.languageDirectory(m_documentID, language);
}

std::optional<HostFigureContext> HostFigureVariants::context(
    ComputeLanguage language, const HostFigureTarget& target, const HostFigureDocumentStyle& style) const
{
    if (!usesFigureLibrary(language))
        return std::nullopt;
    const QString folder = figureFolder(language);
    const std::expected<QStringList, HostFigureFileError> brand = m_host.brandFiles();
    if (!brand.has_value()) {
        qCCritical(lcFigures, "Couldn't lay out the brand for the %s figure context in %s: %s",
            qUtf8Printable(target.name()), qUtf8Printable(folder), qUtf8Printable(brand.error().description()));
        return std::nullopt;
    }
    return HostFigureContext::make(target, style, folder, *brand);
}

// Works in two passes, because a figure may stand before the cell it shows. The first numbers all
// plots of a language through the whole text, the second looks up each figure's outputIndex there.
// With Python cells A (2 images) and B (3 images), index 3 is B's image 1.
QList<HostFigureVariantJob> HostFigureVariants::jobs() const
{
    const QList<std::shared_ptr<TextAttachment>> attachments = m_host.attachments();
    QHash<ComputeLanguage, QList<std::pair<Cell, int>>> plots;
    QList<std::pair<QString, FigureSource>> figures;
    QSet<const TextAttachment*> seen;
    for (const auto& attachment : attachments) {
        // An attachment met twice would add its plots twice and shift the index of every later
        // plot of that language.
        if (attachment == nullptr || seen.contains(attachment.get()))
            continue;
        seen.insert(attachment.get());
        if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment)) {
            for (int i = 0; i < cell->outputImageData.size(); ++i)
                plots[cell->language].append({cell, i});
        } else if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment)) {
            if (figure->source.has_value())
                figures.append({QFileInfo(figure->figurePath).fileName(), *figure->source});
        }
    }
    QList<HostFigureVariantJob> found;
    for (const auto& [mediaFile, source] : figures) {
        // A language value that cannot be read counts as Python.
        const ComputeLanguage language
            = enumFromRawValue<ComputeLanguage>(source.languageRaw).value_or(ComputeLanguage::python);
        const QList<std::pair<Cell, int>> list = plots.value(language);
        if (source.outputIndex < 0 || source.outputIndex >= list.size())
            continue;
        const auto& [cell, index] = list.at(source.outputIndex);
        // The two lists run in parallel by plot index; the size test keeps at() in range. A plot
        // that carries no host figure is left as its screen image and causes no run.
        if (cell->outputHostFigures.size() != cell->outputImageData.size()
            || !cell->outputHostFigures.at(index).has_value())
            continue;
        const Cell shown = cell;
        // Figures that show different plots of one cell share a job, so the cell runs once for all
        // of them.
        auto job = std::find_if(found.begin(), found.end(), [&](const auto& j) { return j.cell == shown; });
        if (job == found.end()) {
            found.append(HostFigureVariantJob{shown, {}});
            // append() may move the elements, so the iterator is taken anew.
            job = found.end() - 1;
        }
        job->mediaFiles.insert(index, mediaFile);
    }
    return found;
}

// Joins what decides whether a variant is still valid (the context, the source and the screen
// images) into one text, and adds the cache folder. Without a context there is no key.
std::optional<HostFigureVariants::Key> HostFigureVariants::key(
    const Cell& cell, const HostFigureTarget& target, const HostFigureDocumentStyle& style) const
{
    std::optional<HostFigureContext> made = context(cell->language, target, style);
    if (!made.has_value())
        return std::nullopt;
    const QHash<const CodeBlockTextAttachment*, QString> labels = cellLabels(cellsOf(m_host.attachments()));
    const auto label = labels.constFind(cell.get());
    // The cell is no longer in the text, which can happen while it waits for its turn in a task.
    if (label == labels.cend())
        return std::nullopt;
    const std::expected<QString, QString> text
        = HostFigureVariantCache::key(*made, cell->source, cell->outputImageData);
    if (!text.has_value()) {
        qCCritical(lcFigures, "Couldn't key the %s figures of a %s cell: %s", qUtf8Printable(target.name()),
            qUtf8Printable(rawValue(cell->language)), qUtf8Printable(text.error()));
        return std::nullopt;
    }
    return Key{*made, *text, HostFigureVariantCache::directory(m_workspace, m_documentID, *label, target)};
}

std::optional<HostFigureVariantSet> HostFigureVariants::variant(const Cell& cell, const HostFigureTarget& target) const
{
    for (const HeldVariant& held : m_variants) {
        if (held.target == target && held.cell.lock() == cell)
            return held.set;
    }
    return std::nullopt;
}

void HostFigureVariants::setVariant(
    const Cell& cell, const HostFigureTarget& target, std::optional<HostFigureVariantSet> set)
{
    // Removing before adding keeps at most one entry per cell and target. Entries of cells that no
    // longer exist go in the same sweep; an empty set only removes.
    m_variants.removeIf([&](const HeldVariant& held) {
        return held.cell.expired() || (held.target == target && held.cell.lock() == cell);
    });
    if (set.has_value())
        m_variants.append(HeldVariant{cell, target, std::move(*set)});
}

// True means that a run is not needed, not that a variant is held. The order is memory first, then
// disk; a hit on disk is taken into m_variants.
bool HostFigureVariants::isCurrent(
    const Cell& cell, const HostFigureTarget& target, const HostFigureDocumentStyle& style)
{
    const std::optional<Key> made = key(cell, target, style);
    // Without a key a run could not be given a context, so the cell is reported as current and
    // simply adds nothing to the answer.
    if (!made.has_value()) {
        setVariant(cell, target, std::nullopt);
        return true;
    }
    if (const auto held = variant(cell, target); held.has_value() && held->contextKey == made->text)
        return true;
    // What is held belongs to another context, source or set of images. It goes now, so that the
    // answer does not show it if the cell cannot run or its run fails.
    setVariant(cell, target, std::nullopt);
    if (std::optional<HostFigureVariantSet> cached = HostFigureVariantCache::load(made->folder, made->text)) {
        setVariant(cell, target, std::move(cached));
        return true;
    }
    return false;
}

void HostFigureVariants::render(const HostFigureTarget& target, const HostFigureDocumentStyle& style,
    std::function<void(int, int)> progress, std::function<void(const HostFigureVariantAnswer&)> completion)
{
    start(++m_request, target, style, std::move(progress), std::move(completion));
}

void HostFigureVariants::cancel()
{
    // Taking a number makes a waiting request stale. m_afterTask is cleared before stopTask(),
    // which may end the task at once and would call it.
    ++m_request;
    m_afterTask = nullptr;
    if (m_task != nullptr)
        stopTask(m_task);
}

// With no stream, or a finished one, no further final event will come to end the task, so it ends
// here. Otherwise the listener sees the final event and its next() leads to endTask().
void HostFigureVariants::stopTask(const std::shared_ptr<Task>& task)
{
    task->cancelled = true;
    task->pending.clear();
    // The cell running now goes on to its end: stopping it would leave its
    // kernel busy for a while, and whatever runs next there would be
    // refused. The task ends with that run.
    if (task->stream == nullptr || task->stream->isFinished())
        endTask(task);
}

void HostFigureVariants::start(quint64 request, const HostFigureTarget& target, const HostFigureDocumentStyle& style,
    std::function<void(int, int)> progress, std::function<void(const HostFigureVariantAnswer&)> completion)
{
    if (m_task != nullptr) {
        // The newest request waits for the running task to end, unless an
        // even newer one or a cancel comes first.
        m_afterTask = [this, request, target, style, progress, completion] {
            if (m_request == request)
                start(request, target, style, progress, completion);
        };
        // Comes after m_afterTask is set, because the task may end within this call and then
        // starts the waiting request right away.
        stopTask(m_task);
        return;
    }
    const QList<HostFigureVariantJob> all = jobs();
    if (all.isEmpty()) {
        completion({});
        return;
    }
    const bool idle = m_host.isIdle();
    QList<HostFigureVariantJob> pending;
    // Goes through every job even when no cell may run: isCurrent() also loads variants from disk
    // and drops outdated ones, and the answer below relies on both.
    for (const HostFigureVariantJob& job : all) {
        if (!isCurrent(job.cell, target, style))
            pending.append(job);
    }
    if (pending.isEmpty() || !idle || !m_host.isCodeTrusted()) {
        completion(collected(all, target));
        return;
    }
    auto task = std::make_shared<Task>();
    task->request = request;
    task->target = target;
    task->style = style;
    task->jobs = all;
    task->pending = pending;
    // Only languages with a cell to run are held; if just Python cells are pending, R cells can
    // still run.
    for (const HostFigureVariantJob& job : pending)
        task->languages.insert(job.cell->language);
    task->progress = std::move(progress);
    task->completion = std::move(completion);
    // Set before the host and the progress callback are called, so that a cancel() or render()
    // made from inside them finds this task.
    m_task = task;
    m_host.holdRuns(task->languages);
    task->progress(0, int(pending.size()));
    runNext(task);
}

void HostFigureVariants::runNext(const std::shared_ptr<Task>& task)
{
    // The task may have ended since this call was queued, or a callback may have replaced it; a
    // late call must not touch its successor.
    if (task != m_task)
        return;
    if (task->cancelled || task->pending.isEmpty()) {
        endTask(task);
        return;
    }
    const HostFigureVariantJob job = task->pending.takeFirst();
    // Each path of a cell ends here once, also a skipped or failed one, or the task would stop
    // halfway. The total stays the same: of 3 pending cells, the first leaves 2 in the list, so
    // progress hears 1 of 1 + 2.
    const auto next = [this, task] {
        if (!task->cancelled) {
            ++task->done;
            task->progress(task->done, task->done + int(task->pending.size()));
        }
        // Later, so that a stream that ended at once is let go first.
        QPointer<HostFigureVariants> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, task] {
                if (self != nullptr)
                    self->runNext(task);
            },
            Qt::QueuedConnection);
    };
    // Made anew and not kept from start(), since the text may have changed while earlier cells
    // ran.
    const std::optional<Key> made = key(job.cell, task->target, task->style);
    if (!made.has_value()) {
        next();
        return;
    }
    const std::expected<QString, HostFigureFileError> contextFile = HostFigureWorkspace::writeContext(made->context);
    if (!contextFile.has_value()) {
        qCCritical(lcFigures, "Couldn't write the %s figure context in %s: %s",
            qUtf8Printable(rawValue(task->target.output)), qUtf8Printable(made->context.figureDirectory),
            qUtf8Printable(contextFile.error().description()));
        next();
        return;
    }
    // Dropped before the run, so that a failed run leaves the cell without a variant.
    setVariant(job.cell, task->target, std::nullopt);
    const Cell cell = job.cell;
    const Key variantKey = *made;
    const QString folder = QFileInfo(*contextFile).absolutePath();
    // The listener outlives this call, so the files and the plot counter live on the heap and are
    // shared with it.
    auto files = std::make_shared<QMap<int, HostFigureFile>>();
    auto plotIndex = std::make_shared<int>(0);
    task->stream = m_host.run(cell->source, cell->language, *contextFile);
    task->stream->setListener(
        [this, task, cell, variantKey, folder, files, plotIndex, next](const ComputeEvent& event) {
            if (task->cancelled) {
                // Nothing of a stopped task's run is kept; its end ends the task.
                if (event.isFinal())
                    next();
                return;
            }
            switch (event.kind) {
            case ComputeEvent::Kind::plot:
                if (event.plot.figure.has_value()) {
                    if (auto file = figureFile(*event.plot.figure, task->target.output, folder))
                        files->insert(*plotIndex, std::move(*file));
                }
                // Counts every plot, also one without a figure or with a refused file, because the
                // keys must match the cell's image indexes. A plain plot followed by a figure
                // gives an entry at 1 and none at 0.
                ++*plotIndex;
                return;
            case ComputeEvent::Kind::failed:
                // A failed run keeps none of its plots.
                next();
                return;
            case ComputeEvent::Kind::done:
                break;
            default:
                return;
            }
            const HostFigureVariantSet set{variantKey.text, *files};
            // Kept in memory first, so a failure to write the cache does not affect this export. A
            // set without files is kept too and saves another run under the same key.
            setVariant(cell, task->target, set);
            if (auto stored = HostFigureVariantCache::store(*files, variantKey.text, variantKey.folder);
                !stored.has_value())
                qCCritical(lcFigures, "Couldn't cache the %s figures in %s: %s", qUtf8Printable(task->target.name()),
                    qUtf8Printable(variantKey.folder), qUtf8Printable(stored.error().description()));
            next();
        });
}

// Takes the pointer by value: callers may pass a reference to m_task itself, which is cleared
// below while the task is still needed.
void HostFigureVariants::endTask(std::shared_ptr<Task> task)
{
    if (task != m_task)
        return;
    // Cleared before the callbacks, so that completion can ask for a new render and have it start
    // at once.
    m_task = nullptr;
    // The stream's listener holds the task and the task holds the stream; letting go here breaks
    // that circle.
    task->stream = nullptr;
    m_host.releaseRuns(task->languages);
    if (!task->cancelled)
        task->completion(collected(task->jobs, task->target));
    // Emptied before the call, since the request started by it may set m_afterTask again.
    if (std::function<void()> after = std::exchange(m_afterTask, nullptr))
        after();
}

// Matches files and figures by plot index. With files at 0 and 2 and a figure showing only plot 2,
// the answer gets the file at 2. Cells without a variant are passed over, so the answer may cover
// only some of the figures.
HostFigureVariantAnswer HostFigureVariants::collected(
    const QList<HostFigureVariantJob>& jobs, const HostFigureTarget& target) const
{
    HostFigureVariantAnswer answer;
    for (const HostFigureVariantJob& job : jobs) {
        const std::optional<HostFigureVariantSet> set = variant(job.cell, target);
        if (!set.has_value())
            continue;
        for (auto file = set->files.cbegin(); file != set->files.cend(); ++file) {
            if (const auto name = job.mediaFiles.constFind(file.key()); name != job.mediaFiles.cend())
                answer[*name][target.output] = file.value();
        }
    }
    return answer;
}

std::optional<HostFigureFile> HostFigureVariants::figureFile(
    const HostFigure& figure, HostFigureOutput output, const QString& figureFolder)
{
    const std::optional<std::pair<QString, QString>> chosen = hostFigureFile(figure, output);
    if (!chosen.has_value())
        return std::nullopt;
    const auto& [format, path] = *chosen;
    // For outputs other than Word a PNG is refused, and the plot then has no entry in the variant.
    if (format == u"png" && output != HostFigureOutput::docx)
        return std::nullopt;
    const std::expected<QByteArray, HostFigureFileError> data
        = HostFigureWorkspace::readContainedFile(path, figureFolder);
    if (!data.has_value()) {
        qCCritical(lcFigures, "Didn't embed the %s file of figure %s at %s (figure folder %s): %s",
            qUtf8Printable(format), qUtf8Printable(figure.id), qUtf8Printable(path), qUtf8Printable(figureFolder),
            qUtf8Printable(data.error().description()));
        return std::nullopt;
    }
    HostFigureFile file{format, *data, figure.widthMM, figure.heightMM, figure.alt, std::nullopt};
    if (output != HostFigureOutput::html)
        return file;
    // From here on the static file is already good: a missing, unreadable or empty interactive
    // page only leaves the fragment unset.
    const auto page = figure.files.constFind(u"html"_s);
    if (page == figure.files.cend())
        return file;
    const std::expected<QByteArray, HostFigureFileError> pageData
        = HostFigureWorkspace::readContainedFile(*page, figureFolder);
    if (!pageData.has_value()) {
        qCCritical(lcFigures, "Didn't read the interactive page of figure %s at %s (figure folder %s): %s",
            qUtf8Printable(figure.id), qUtf8Printable(*page), qUtf8Printable(figureFolder),
            qUtf8Printable(pageData.error().description()));
        return file;
    }
    file.interactiveFragment = HTMLExporter::interactiveFigureFragment(*pageData);
    if (!file.interactiveFragment.has_value())
        qCCritical(lcFigures,
            "The interactive page of figure %s at %s holds no fennik figure; the export keeps its static SVG",
            qUtf8Printable(figure.id), qUtf8Printable(*page));
    return file;
}

} // namespace lumivarka
