// The open paper's Quick Look preview: the delayed render after changes, the
// staleness rules, and the signature with the media digest cache.

#include "document/PaperDocument.h"

#include "document/QuickLookPreviewRenderer.h"

namespace lumivarka {

void PaperDocument::scheduleQuickLookPreview()
{
    if (!m_quickLookPreviewTask) {
        m_quickLookPreviewTask = std::make_unique<DelayedTask>(m_saveDelays.quickLookPreview, [this] {
            if (m_quickLookInputGeneration == m_quickLookScheduledGeneration)
                regenerateQuickLookPreview(m_quickLookScheduledGeneration);
        });
    }
    m_quickLookScheduledGeneration = m_quickLookInputGeneration;
    m_quickLookPreviewTask->schedule();
}

bool PaperDocument::isQuickLookPreviewPending() const
{
    return m_quickLookPreviewTask && m_quickLookPreviewTask->isPending();
}

void PaperDocument::regenerateQuickLookPreview(quint64 generation)
{
    if (generation != m_quickLookInputGeneration)
        return;
    const std::optional<QString> signature = quickLookSignature(manuscript(), settings(), media());
    if (!signature)
        return;
    if (m_cachedQuickLookPreview && m_cachedQuickLookPreview->signature == *signature) {
        // Nothing the preview shows has changed.
        m_cachedQuickLookGeneration = generation;
        return;
    }
    const QuickLookPreviewRenderer& render = quickLookPreviewRenderer();
    if (!render)
        return;
    QByteArray pdf = render(manuscript(), media(), settings(), supplementFiles());
    if (generation != m_quickLookInputGeneration || pdf.isEmpty())
        return;
    m_cachedQuickLookPreview = QuickLookPreviewArtifact{*signature, std::move(pdf)};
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
    if (m_quickLookPreviewTask)
        m_quickLookPreviewTask->cancel();
    regenerateQuickLookPreview(generation);
    return true;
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
