#pragma once

// EditorComments — the window's comments as the editor shows them: the
// comment anchors painted over the text (CommentHighlights.h), the badge
// beside a caret standing in a highlighted range, which asks the review
// sidebar to show those comments (CommentBadge.h), and a comment started on a
// selection of an abstract's own editor (AbstractCommentHost.h).
//
// The highlights come as a list with every input update and after every
// load; they are painted at once when the list changed, else repainted 0.3 s
// after the text changed, once its Markdown is written. Highlights inside an
// abstract are handed to the abstract's editor.
//
// Owned by the editor's coordinator (MarkdownTextViewCoordinator.h), whose
// text, text view and controller it works on; the overlay and the badge are
// children of the text view. Main thread.

#include "editor/CommentHighlights.h"
#include "platform/DelayedTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace lumivarka {

class AbstractStyleSource;
class CommentBadge;
class CommentHighlightsOverlay;
class MarkdownTextViewCoordinator;
class PaperColumnTextView;

class EditorComments final : public QObject {
    Q_OBJECT
public:
    explicit EditorComments(MarkdownTextViewCoordinator& coordinator);
    ~EditorComments() override;

    // Highlights.
    void setCommentHighlights(const QList<PaperCommentHighlight>& highlights);
    void applyCommentHighlights();
    void scheduleHighlightRepaint();
    void clearCommentHighlights();
    // After a load: nothing painted on the old text counts any more.
    void reloadCommentHighlights();
    // Hands each abstract the highlights inside its body (offsets into its
    // own Markdown); returns the ids handed over.
    QSet<QString> paintAbstractCommentHighlights(const QList<PaperCommentHighlight>& highlights,
        const QList<char32_t>& markdownScalars, const PaperOffsetMap& offsetMap);
    const QList<PaperCommentHighlight>& pendingHighlights() const { return m_pendingHighlights; }
    // Where the main-text highlights stand now (they move with edits until
    // the next repaint).
    QList<TextRange> appliedHighlightRanges() const;
    const QList<PaintedComment>& paintedComments() const { return m_paintedComments; }
    const std::optional<HighlightApplyState>& lastHighlightApplyState() const { return m_lastHighlightApplyState; }
    CommentHighlightsOverlay* commentHighlightsOverlay() const;

    // The badge and comments in abstracts.
    void updateCommentBadge();
    CommentBadge* commentBadge() const;
    CommentBadge* makeCommentBadge(PaperColumnTextView* textView);
    void openCommentThread(const CommentBadge* sender);
    void addCommentInAbstract(AbstractStyleSource& abstract);

private:
    MarkdownTextViewCoordinator& m_coordinator;
    QList<PaperCommentHighlight> m_pendingHighlights;
    QList<PaintedComment> m_paintedComments;
    std::optional<HighlightApplyState> m_lastHighlightApplyState;
    std::unique_ptr<DelayedTask> m_highlightRepaintTask;
    QPointer<CommentHighlightsOverlay> m_highlightOverlay;
    QPointer<CommentBadge> m_commentBadge;
};

} // namespace lumivarka
