/*
 * Collects the sheet's state, renders it in the background and hands one finished payload to the
 * host. Renders, manuscript reading, linked data reading and figure rendering run side by side,
 * each kind with its own generation counter: a start raises it, close() raises it, and a result
 * carrying an older number is ignored. Setters change state and go through scheduleRender(), whose
 * timer leads to renderNow() and then to applyRendered(). An export asked for too early is kept in
 * m_exportWhenRendered and finished there. Views read the state again on changed().
 */
#include "exportsheet/ExportSheetModel.h"

#include "export/quarto/QuartoProject.h"
#include "exportsheet/ExportSheetTexts.h"
#include "manuscript/ManuscriptLength.h"
#include "platform/DisposableWork.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace lumivarka {

// Starts no work; that is left to start(), so the host can connect its slots first.
ExportSheetModel::ExportSheetModel(Inputs inputs, ExportFigureRenderer* figureRenderer, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_figureRenderer(figureRenderer)
{
    // Single shot, and restarted by each scheduleRender(): changes at 0, 100 and 150 ms give one
    // render, at 350 ms.
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(renderDelayMs);
    connect(&m_renderTimer, &QTimer::timeout, this, [this] { renderNow(); });
}

ExportSheetModel::~ExportSheetModel()
{
    // May still call cancel() on the figure renderer, which is why the renderer has to outlive the
    // model.
    close();
}

void ExportSheetModel::start()
{
    // A second call does nothing, so one model serves one showing.
    if (m_started)
        return;
    m_started = true;
    // A stored value that gives no format leaves the default, pdf.
    if (const std::optional<ExportFormat> stored = exportFormats::fromRawValue(m_inputs.storedFormat))
        m_format = *stored;
    // Has to come before startFigureRendering(), which reads this flag.
    m_hasLibraryFigures = m_figureRenderer != nullptr && m_figureRenderer->hasFigures();
    startFigureRendering();
    // The first render does not wait for the figures. It takes the variants held so far, and the
    // figures schedule another render when they are done.
    renderNow();
    startReadingManuscript();
    reloadLinkedData();
    Q_EMIT changed();
}

// Static and given its inputs, because it runs on a worker and must not touch the model's members.
ExportSheetModel::ManuscriptFacts ExportSheetModel::readManuscript(const Inputs& inputs)
{
    ManuscriptFacts facts;
    facts.warnings
        = exportSheetTexts::warnings(inputs.manuscript, inputs.media, inputs.settings, inputs.brandFontNotice);
    facts.bodyCount = ManuscriptLength::measure(inputs.manuscript, inputs.settings.language).body;
    facts.hasFiguresOrTables = exportSheetTexts::hasFiguresOrTables(inputs.manuscript);
    facts.abstractLanguages = exportSheetTexts::abstractLanguages(inputs.manuscript, inputs.settings.language);
    return facts;
}

void ExportSheetModel::startReadingManuscript()
{
    // A long paper takes seconds to read; the sheet shows and answers meanwhile.
    const quint64 generation = ++m_factsGeneration;
    // The watcher lives on the main thread, so its slot runs there and may change members without
    // a lock.
    auto* watcher = new QFutureWatcher<ManuscriptFacts>(this);
    connect(watcher, &QFutureWatcher<ManuscriptFacts>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (m_closed || generation != m_factsGeneration)
            return;
        m_facts = watcher->result();
        Q_EMIT changed();
    });
    // The future is set after connecting, so that finished() cannot be missed. The worker gets its
    // own copy of the inputs.
    watcher->setFuture(
        QtConcurrent::run(disposableWork::pool(), [inputs = m_inputs] { return readManuscript(inputs); }));
}

const QList<ExportWarning>& ExportSheetModel::warnings() const
{
    // The accessor returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const QList<ExportWarning> none;
    return m_facts ? m_facts->warnings : none;
}

// The default count given before the reading ends is not shown: statusText() leaves the count out
// until m_facts is set.
const LengthCount& ExportSheetModel::bodyCount() const
{
    static const LengthCount none;
    return m_facts ? m_facts->bodyCount : none;
}

const QList<DocumentLanguage>& ExportSheetModel::abstractLanguages() const
{
    static const QList<DocumentLanguage> none;
    return m_facts ? m_facts->abstractLanguages : none;
}

// Runs once, from the host, completeExport() or the destructor. It emits nothing itself, and the
// last render stays readable.
void ExportSheetModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_renderTimer.stop();
    // A render or read still running finds a newer generation and is dropped.
    ++m_renderGeneration;
    ++m_linkedGeneration;
    ++m_factsGeneration;
    ++m_figureGeneration;
    // The generation is already raised here, so a callback made from inside cancel() would be
    // ignored.
    if (m_isRenderingFigures && m_figureRenderer != nullptr)
        m_figureRenderer->cancel();
    m_isRenderingFigures = false;
    m_exportWhenRendered = false;
}

// For changes that come from the host. It does not emit settingsEdited(), which would send the
// host's own change back to it.
void ExportSheetModel::setSettings(const PaperSettings& settings)
{
    if (settings == m_inputs.settings)
        return;
    const PaperSettings before = std::exchange(m_inputs.settings, settings);
    settingsDidChange(before);
}

void ExportSheetModel::editSettings(const std::function<void(PaperSettings&)>& change)
{
    // The change is applied to a copy, so that an edit with no effect is noticed and emits
    // nothing.
    PaperSettings next = m_inputs.settings;
    change(next);
    if (next == m_inputs.settings)
        return;
    const PaperSettings before = std::exchange(m_inputs.settings, next);
    // The new value is already stored, so a host that answers with setSettings() and the same
    // value stops at the equality check there.
    Q_EMIT settingsEdited(m_inputs.settings);
    settingsDidChange(before);
}

void ExportSheetModel::settingsDidChange(const PaperSettings& before)
{
    if (m_closed)
        return;
    scheduleRender();
    // Figures depend only on target and style. Other changes keep the variants and need just the
    // render scheduled above.
    if (exportFormats::figureTarget(m_format, before) != exportFormats::figureTarget(m_format, m_inputs.settings)
        || exportFormats::figureStyle(before) != exportFormats::figureStyle(m_inputs.settings))
        startFigureRendering();
    Q_EMIT changed();
}

void ExportSheetModel::setFormat(ExportFormat format)
{
    if (format == m_format || m_closed)
        return;
    // Taken before m_format changes; afterwards the old target could no longer be compared.
    const std::optional<exportFormats::FigureTarget> target = exportFormats::figureTarget(m_format, settings());
    m_format = format;
    scheduleRender();
    Q_EMIT formatStored(exportFormats::rawValue(format));
    if (target != exportFormats::figureTarget(m_format, settings()))
        startFigureRendering();
    Q_EMIT changed();
}

void ExportSheetModel::setShowsMore(bool shows)
{
    if (shows == m_showsMore)
        return;
    m_showsMore = shows;
    Q_EMIT changed();
}

void ExportSheetModel::setIncludesLinkedData(bool includes)
{
    if (includes == m_includesLinkedData)
        return;
    m_includesLinkedData = includes;
    // No render is asked for here. It follows once the new files are read, and only for quarto.
    reloadLinkedData();
    Q_EMIT changed();
}

QString ExportSheetModel::statusText() const
{
    // Carries the format of the render on show, which differs from m_format between a format
    // change and its render.
    std::optional<std::pair<ExportFormat, std::optional<int>>> shown;
    if (m_rendered)
        shown = std::pair{m_rendered->format, m_rendered->pageCount};
    return exportSheetTexts::statusText(
        m_format, shown, m_inputs.showsLengthCounts && m_facts, bodyCount(), m_inputs.settings.manuscriptLengthLimit);
}

QString ExportSheetModel::figureProgressText() const
{
    return exportSheetTexts::figureProgressText(m_figureProgress);
}

QString ExportSheetModel::exportButtonTitle() const
{
    return exportSheetTexts::exportButtonTitle(m_format, m_exportWhenRendered);
}

// A failed render on show keeps the button disabled until a later result replaces it, even while
// that one is running.
bool ExportSheetModel::canPressExport() const
{
    if (m_exportWhenRendered || m_closed || m_handedOver)
        return false;
    return !(m_rendered && m_rendered->failure);
}

RenderRequest ExportSheetModel::renderRequest() const
{
    RenderRequest request;
    request.format = m_format;
    request.inputs.manuscript = m_inputs.manuscript;
    request.inputs.settings = m_inputs.settings;
    request.inputs.media = m_inputs.media;
    request.inputs.supplementFiles = m_inputs.supplementFiles;
    request.inputs.linkedFiles = m_linkedFiles;
    request.figureVariants = m_figureVariants;
    return request;
}

void ExportSheetModel::scheduleRender()
{
    if (m_closed)
        return;
    // Set during the delay already, so that exportNow() waits for the coming render instead of
    // handing over the outdated one.
    m_rendering = true;
    m_renderTimer.start();
    Q_EMIT changed();
}

void ExportSheetModel::renderNow()
{
    if (m_closed)
        return;
    // Makes a render still running outdated: if number 4 runs when 5 starts, the result of 4 fails
    // the check in applyRendered().
    const quint64 generation = ++m_renderGeneration;
    RenderRequest request = renderRequest();
    m_rendering = true;
    auto* watcher = new QFutureWatcher<Rendered>(this);
    connect(watcher, &QFutureWatcher<Rendered>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        applyRendered(generation, watcher->result());
    });
    // The render holds only copies; the program may end without waiting for it.
    watcher->setFuture(QtConcurrent::run(
        disposableWork::pool(), [request = std::move(request)] { return exportRendering::renderExport(request); }));
    Q_EMIT changed();
}

void ExportSheetModel::applyRendered(quint64 generation, Rendered rendered)
{
    if (m_closed || generation != m_renderGeneration)
        return;
    m_rendered = std::move(rendered);
    // A render requested after this one started is still waiting.
    m_rendering = m_renderTimer.isActive();
    // While figures are running the export keeps waiting, because their arrival schedules one more
    // render, which ends here again.
    if (m_exportWhenRendered && !m_rendering && !m_isRenderingFigures) {
        // The wait ends even if the render failed; then nothing is handed over and changed()
        // brings the button up to date.
        m_exportWhenRendered = false;
        if (!m_rendered->failure && m_rendered->format == m_format) {
            completeExport();
            return;
        }
    }
    Q_EMIT changed();
}

void ExportSheetModel::exportNow()
{
    if (m_closed || m_handedOver)
        return;
    // Nothing is pending, so the render on show is current. A failed one is not tried again.
    if (m_rendered && m_rendered->format == m_format && !m_rendering && !m_isRenderingFigures) {
        if (!m_rendered->failure)
            completeExport();
        return;
    }
    if (m_rendering || m_isRenderingFigures) {
        m_exportWhenRendered = true;
        Q_EMIT changed();
        return;
    }
    // Nothing is on show and nothing is running, as before start(). renderNow() emits changed()
    // for both changes.
    m_exportWhenRendered = true;
    renderNow();
}

// Needs a render in m_rendered. The flag is set before any signal, so a slot that calls
// exportNow() again gets nothing. The model is used after exported(), so a slot of that signal
// must not delete it directly.
void ExportSheetModel::completeExport()
{
    m_handedOver = true;
    const ExportPayload payload = m_rendered->payload;
    Q_EMIT changed();
    Q_EMIT exported(payload);
    close();
    Q_EMIT dismissRequested();
}

void ExportSheetModel::startFigureRendering()
{
    if (m_closed)
        return;
    const std::optional<exportFormats::FigureTarget> target = exportFormats::figureTarget(m_format, settings());
    if (m_figureRenderer != nullptr && m_hasLibraryFigures && target) {
        // Set before render() is called, so that a callback made during the call can clear it
        // again.
        m_isRenderingFigures = true;
        m_figureProgress.reset();
        const quint64 generation = ++m_figureGeneration;
        m_figureRenderer->render(
            *target, exportFormats::figureStyle(settings()),
            [this, generation](int done, int total) {
                if (generation != m_figureGeneration)
                    return;
                m_figureProgress = std::pair{done, total};
                Q_EMIT changed();
            },
            [this, generation, wanted = *target](const FigureVariantMap& variants) {
                if (generation != m_figureGeneration)
                    return;
                // A format change takes effect shortly before figure rendering restarts, while the
                // generation is still the old one. This drops variants made for the former target
                // in between.
                if (exportFormats::figureTarget(m_format, settings()) != wanted)
                    return;
                m_figureVariants = variants;
                m_isRenderingFigures = false;
                m_figureProgress.reset();
                scheduleRender();
            });
        Q_EMIT changed();
        return;
    }
    // Nothing to render for this format or paper: a run for the former target is cancelled, while
    // the variants already held are kept.
    if (m_figureRenderer != nullptr && m_isRenderingFigures)
        m_figureRenderer->cancel();
    ++m_figureGeneration;
    m_isRenderingFigures = false;
    Q_EMIT changed();
}

void ExportSheetModel::reloadLinkedData()
{
    if (m_closed || m_inputs.settings.dataSources.isEmpty())
        return;
    // Reads may overlap (the switch flipped twice); only the latest applies.
    const quint64 generation = ++m_linkedGeneration;
    auto* watcher = new QFutureWatcher<QuartoSource::LinkedFiles>(this);
    connect(watcher, &QFutureWatcher<QuartoSource::LinkedFiles>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (m_closed || generation != m_linkedGeneration)
            return;
        const QuartoSource::LinkedFiles read = watcher->result();
        m_linkedFiles = read.files;
        m_unresolvedLinkedFiles = read.unresolved;
        // Other formats are not rendered again for this; the files just go along in their next
        // request.
        if (m_format == ExportFormat::quarto)
            scheduleRender();
        Q_EMIT changed();
    });
    watcher->setFuture(QtConcurrent::run([settings = m_inputs.settings, includes = m_includesLinkedData] {
        return QuartoSource::linkedFiles(settings, includes);
    }));
}

} // namespace lumivarka
