// The open paper's Quick Look preview: the delayed render after changes, the
// staleness rules, and the signature with the media digest cache.

#include "document/PaperDocument.h"

#include "document/QuickLookPreviewRenderer.h"
#include "platform/DisposableWork.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace lumivarka {

void PaperDocument::scheduleQuickLookPreview()
{
    if (!m_quickLookPreviewTask) {
        m_quickLookPreviewTask = std::make_unique<DelayedTask>(m_saveDelays.quickLookPreview, [this] {
            if (m_quickLookInputGeneration == m_quickLookScheduledGeneration)
                startQuickLookPreviewRender(m_quickLookScheduledGeneration);
        });
    }
    m_quickLookScheduledGeneration = m_quickLookInputGeneration;
    m_quickLookPreviewTask->schedule();
}

bool PaperDocument::isQuickLookPreviewPending() const
{
    return m_quickLookPreviewTask && m_quickLookPreviewTask->isPending();
}

std::optional<QString> PaperDocument::signatureToRender(quint64 generation)
{
    if (generation != m_quickLookInputGeneration)
        return std::nullopt;
    std::optional<QString> signature = quickLookSignature(manuscript(), settings(), media());
    if (signature && m_cachedQuickLookPreview && m_cachedQuickLookPreview->signature == *signature) {
        // Nothing the preview shows has changed.
        m_cachedQuickLookGeneration = generation;
        return std::nullopt;
    }
    return signature;
}

void PaperDocument::regenerateQuickLookPreview(quint64 generation)
{
    const std::optional<QString> signature = signatureToRender(generation);
    if (!signature)
        return;
    const QuickLookPreviewRenderer& render = quickLookPreviewRenderer();
    if (!render)
        return;
    adoptQuickLookPreview(*signature, generation, render(manuscript(), media(), settings(), supplementFiles()));
}

void PaperDocument::startQuickLookPreviewRender(quint64 generation)
{
    if (generation != m_quickLookInputGeneration)
        return;
    if (m_quickLookRenderInFlight) {
        // One render at a time: the latest change is drawn when this one ends.
        m_quickLookRenderAgain = true;
        return;
    }
    const std::optional<QString> signature = signatureToRender(generation);
    if (!signature)
        return;
    QuickLookPreviewRenderer render = quickLookPreviewRenderer();
    if (!render)
        return;
    m_quickLookRenderInFlight = true;
    // The worker owns copies of everything it reads; the paper may change or
    // close while it draws. Its result comes back through the application
    // object, which outlives every paper, and is dropped when the paper is gone.
    // The program may end without waiting for it: the preview is only kept
    // once it is adopted.
    QPointer<PaperDocument> paper(this);
    disposableWork::pool()->start(
        [paper, render = std::move(render), signature = *signature, generation, text = manuscript(), media = media(),
            settings = settings(), supplements = supplementFiles()]() mutable {
            QByteArray pdf = render(text, media, settings, supplements);
            QObject* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [paper, signature = std::move(signature), generation, pdf = std::move(pdf)]() mutable {
                    if (!paper)
                        return;
                    paper->m_quickLookRenderInFlight = false;
                    paper->adoptQuickLookPreview(signature, generation, std::move(pdf));
                    if (std::exchange(paper->m_quickLookRenderAgain, false) && !paper->isQuickLookPreviewPending())
                        paper->startQuickLookPreviewRender(paper->m_quickLookInputGeneration);
                },
                Qt::QueuedConnection);
        });
}

void PaperDocument::adoptQuickLookPreview(const QString& signature, quint64 generation, QByteArray pdf)
{
    if (generation != m_quickLookInputGeneration || pdf.isEmpty())
        return;
    // A render done at once (a save while closing) may have got here first.
    if (m_cachedQuickLookPreview && m_cachedQuickLookPreview->signature == signature)
        return;
    m_cachedQuickLookPreview = QuickLookPreviewArtifact{signature, std::move(pdf)};
    m_cachedQuickLookGeneration = generation;
    setQuickLookPreviewRevision(m_quickLookPreviewRevision + 1);
    // The save thread writes the mirror: give it the new preview soon.
    scheduleSnapshotMirror();
}

bool PaperDocument::regenerateQuickLookPreviewIfStale()
{
    const quint64 generation = m_quickLookInputGeneration;
    if (generation == 0)
        return false;
    if (m_cachedQuickLookGeneration == generation)
        return false;
    // A paper that closes would never take a preview drawn off the main
    // thread, and a long one drawn here would keep the window (and the end of
    // the program) for seconds: it keeps the delayed render, for when the
    // close does not happen.
    if (manuscript().size() >= previewDrawnAtOnceLimit)
        return false;
    if (m_quickLookPreviewTask)
        m_quickLookPreviewTask->cancel();
    regenerateQuickLookPreview(generation);
    return true;
}

bool PaperDocument::regenerateQuickLookPreviewSoon(quint64 generation)
{
    if (manuscript().size() < previewDrawnAtOnceLimit) {
        regenerateQuickLookPreview(generation);
        return true;
    }
    // Adopted when it ends, if no change came meanwhile; a render already
    // drawing an older change draws this one next.
    startQuickLookPreviewRender(generation);
    return false;
}

std::optional<QString> PaperDocument::quickLookSignature(
    const QString& manuscript, const PaperSettings& settings, const FileMap& media) const
{
    return lumivarka::quickLookSignature(manuscript, settings, media, m_mediaDigests.get());
}

QByteArray PaperDocument::mediaDigest(const QString& name, const QByteArray& data) const
{
    return m_mediaDigests->digest(name, data);
}

} // namespace lumivarka
