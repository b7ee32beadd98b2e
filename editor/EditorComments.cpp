/*
 * Turns the window's comment highlights, given as Unicode-scalar ranges in the paper's Markdown,
 * into ranges painted over the editor's text. An incoming list is kept first and then painted at
 * once, repainted later or left alone, depending on how it and the buffer version compare with the
 * last painting. Painting writes the document out as Markdown with an offset map, lets the
 * abstracts take the highlights inside their bodies, and maps the remaining ones to text positions
 * for the overlay. A load has to go through the reload method, because the remembered state would
 * otherwise suppress the repaint.
 */
#include "editor/EditorComments.h"

#include "document/PaperComment.h"
#include "editor/AbstractCommentHost.h"
#include "editor/CommentHighlights.h"
#include "editor/CommentHighlightsOverlay.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "platform/Unicode.h"
#include "richtext/MarkdownRichText.h"

#include <QUuid>

#include <algorithm>

namespace lumivarka {

EditorComments::EditorComments(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

EditorComments::~EditorComments() = default;

void EditorComments::setCommentHighlights(const QList<PaperCommentHighlight>& highlights)
{
    // Kept before the checks below, so a list that arrives during a load or before there is text
    // is still there when reloadCommentHighlights asks for it.
    m_pendingHighlights = highlights;
    if (m_coordinator.inputs().isLoading() || m_coordinator.textView() == nullptr
        || textLength(m_coordinator.core().document()) == 0)
        return;
    if (appliedHighlightRanges().isEmpty() && highlights.isEmpty())
        return;
    // A different list is painted now, and the same list over a newer buffer version waits for the
    // delayed repaint. When both match the last painting, nothing happens.
    if (!m_lastHighlightApplyState.has_value() || m_lastHighlightApplyState->highlights != highlights)
        applyCommentHighlights();
    else if (m_lastHighlightApplyState->bufferVersion != m_coordinator.inputs().bufferVersion())
        scheduleHighlightRepaint();
}

void EditorComments::scheduleHighlightRepaint()
{
    // The task is made once and reused. Its callback may capture this because the task belongs to
    // this object.
    if (m_highlightRepaintTask == nullptr) {
        m_highlightRepaintTask = std::make_unique<DelayedTask>(std::chrono::milliseconds(300), [this] {
            // The list describes the paper's manuscript, which lags the text
            // while an edit waits to be written; mapped onto the newer text
            // it would shift every highlight after the edit. The painted
            // ranges follow the edit meanwhile, and the repaint waits for
            // the write.
            if (m_coordinator.sync().hasPending())
                m_highlightRepaintTask->schedule();
            else
                applyCommentHighlights();
        });
    }
    m_highlightRepaintTask->schedule();
}

CommentHighlightsOverlay* EditorComments::commentHighlightsOverlay() const
{
    return m_highlightOverlay;
}

QList<TextRange> EditorComments::appliedHighlightRanges() const
{
    // Before the first painting there is no overlay, which reads the same as an overlay without
    // ranges.
    return m_highlightOverlay != nullptr ? m_highlightOverlay->ranges() : QList<TextRange>();
}

void EditorComments::applyCommentHighlights()
{
    if (m_coordinator.inputs().isLoading() || m_coordinator.textView() == nullptr)
        return;
    const QTextDocument& document = m_coordinator.core().document();
    const int length = textLength(document);
    if (length == 0)
        return;
    const QList<PaperCommentHighlight> highlights = m_pendingHighlights;
    if (appliedHighlightRanges().isEmpty() && highlights.isEmpty())
        return;
    const HighlightApplyState state{highlights, m_coordinator.inputs().bufferVersion()};
    // Writing out the whole document is costly, so the same list at the same buffer version is not
    // painted twice.
    if (m_lastHighlightApplyState == state)
        return;
    m_lastHighlightApplyState = state;
    // This painting does the work of a repaint that is still waiting.
    if (m_highlightRepaintTask != nullptr)
        m_highlightRepaintTask->cancel();

    clearCommentHighlights();
    m_paintedComments.clear();

    // Highlight ranges count scalars of the Markdown while the overlay counts UTF-16 units of the
    // text. The two differ wherever markup is written out or a character needs a surrogate pair,
    // so each end goes through the refined map.
    const MarkdownRichText::MarkdownWithOffsetMap written = MarkdownRichText::markdownWithOffsetMap(document);
    const QList<char32_t> scalars = unicode::scalars(written.markdown);
    const PaperOffsetMap offsetMap = refinedOffsetMap(document, written.offsetMap, scalars);
    // Runs before the main loop, which needs the returned ids to leave those highlights out of the
    // main text.
    const QSet<QString> inAbstracts = paintAbstractCommentHighlights(highlights, scalars, offsetMap);

    if (m_highlightOverlay == nullptr)
        m_highlightOverlay = new CommentHighlightsOverlay(m_coordinator.textView(), commentHighlightColor());
    for (const PaperCommentHighlight& highlight : highlights) {
        if (inAbstracts.contains(highlight.id))
            continue;
        const qsizetype mappedLower = offsetMap.attributedUTF16Offset(highlight.range.lower);
        const qsizetype mappedUpper = offsetMap.attributedUTF16Offset(highlight.range.upper);
        const qsizetype start = std::min(mappedLower, mappedUpper);
        const qsizetype end = std::max(mappedLower, mappedUpper);
        // The mapped ends are put in order first. Ends mapped to 10 and 17 give start 10 and
        // length 7, while two ends on the same position leave nothing to paint, and a range
        // reaching past the text is dropped.
        if (end - start < 1 || start < 0 || end > length)
            continue;
        const TextRange range{int(start), int(end - start)};
        m_highlightOverlay->addRange(range);
        // The overlay is given bare ranges, so the comment id is kept beside its range here.
        m_paintedComments.append({highlight.id, range});
    }
    // Comes last, when the painted ranges and their ids have been rebuilt.
    updateCommentBadge();
}

// Leaves the remembered apply state alone, so handing in the same list at the same buffer version
// afterwards paints nothing. Use reloadCommentHighlights to force a painting.
void EditorComments::clearCommentHighlights()
{
    // The overlay only draws; dropping its ranges is all the removal there is.
    if (m_highlightOverlay != nullptr)
        m_highlightOverlay->clear();
}

void EditorComments::reloadCommentHighlights()
{
    // The old text is gone with its ranges; nothing painted counts any more.
    if (m_highlightOverlay != nullptr)
        m_highlightOverlay->clear();
    // Without a remembered state the call below takes the immediate path, even if the list and the
    // buffer version are unchanged.
    m_lastHighlightApplyState.reset();
    setCommentHighlights(m_pendingHighlights);
}

QSet<QString> EditorComments::paintAbstractCommentHighlights(const QList<PaperCommentHighlight>& highlights,
    const QList<char32_t>& markdownScalars, const PaperOffsetMap& offsetMap)
{
    QSet<QString> handedOver;
    if (m_coordinator.textView() == nullptr)
        return handedOver;
    const QTextDocument& document = m_coordinator.core().document();
    const QList<AbstractBodySpan> spans = abstractBodySpans(document, markdownScalars, offsetMap);
    if (spans.isEmpty())
        return handedOver;
    QPointer<EditorController> controller = m_coordinator.controller();
    // The host receives this callback and may call it later, so the controller is held weakly and
    // checked on each call. The new UUID tells apart two openings of the same ids.
    const auto onOpen = [controller](const QSet<QString>& ids) {
        if (controller != nullptr)
            controller->setCommentReveal(CommentReveal{ids, QUuid::createUuid()});
    };
    for (const AbstractBodySpan& span : spans) {
        QList<PaperCommentHighlight> inside;
        for (const PaperCommentHighlight& highlight : highlights) {
            // The whole highlight must lie in the body. With a body from 40 to 60, a highlight
            // from 45 to 60 is taken and becomes 5 to 20, while one from 55 to 65 stays with the
            // main text.
            if (highlight.range.lower >= span.start && highlight.range.lower < span.end
                && highlight.range.upper <= span.end) {
                inside.append({highlight.id,
                    MarkdownRange{highlight.range.lower - span.start, highlight.range.upper - span.start}});
                handedOver.insert(highlight.id);
            }
        }
        // Called with an empty list too, so an abstract whose last highlight went away hears of
        // it.
        if (auto* host = dynamic_cast<AbstractCommentHost*>(m_coordinator.elementContainerAt(span.location)))
            host->paintCommentHighlights(inside, onOpen);
    }
    return handedOver;
}

} // namespace lumivarka
