// EditorComments, its second file: the comment badge beside the caret and the
// comments started inside an abstract (CommentBadge.h, AbstractCommentHost.h).

#include "editor/EditorComments.h"

#include "editor/AbstractCommentHost.h"
#include "editor/AbstractStyleSource.h"
#include "editor/CommentBadge.h"
#include "editor/CommentHighlights.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "platform/Unicode.h"
#include "richtext/MarkdownRichText.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace lumivarka {

CommentBadge* EditorComments::commentBadge() const
{
    return m_commentBadge;
}

// Works everything out afresh from the painted comments and the caret, so it needs no earlier
// state and can run again on each scroll step. The badge is created only once a comment is
// actually found in a visible view.
void EditorComments::updateCommentBadge()
{
    if (m_coordinator.textView() == nullptr)
        return;
    PaperColumnTextView& view = *m_coordinator.textView();
    const int caret = view.selection().location;
    QSet<QString> ids;
    for (const PaintedComment& painted : std::as_const(m_paintedComments)) {
        // Both ends count: a comment over 10 to 15 shows the badge with the caret at 10 and at 15.
        // Overlapping comments are gathered together, and an id painted in several ranges counts
        // once.
        if (painted.range.location <= caret && caret <= painted.range.end())
            ids.insert(painted.id);
    }
    if (ids.isEmpty() || !view.isVisible()) {
        if (m_commentBadge != nullptr)
            m_commentBadge->hide();
        return;
    }
    CommentBadge* badge = m_commentBadge != nullptr ? m_commentBadge.data() : makeCommentBadge(&view);
    badge->setCommentIDs(ids);
    // The size has to be settled first, because the position below depends on the width and
    // height, and a count beside the icon widens the badge.
    badge->adjustSize();

    // The badge sits 8 points into the right margin of the column, but never
    // closer than 4 points to the text view's right edge. The side margins
    // lie outside the viewport, so the badge lives on the text view itself
    // and follows the scrolling by hand.
    QTextCursor cursor(&m_coordinator.core().document());
    cursor.setPosition(std::clamp(caret, 0, textLength(m_coordinator.core().document())));
    // cursorRect answers in viewport coordinates, but the badge is a child of the text view, so
    // the viewport's offset is added.
    const QRect line = view.cursorRect(cursor).translated(view.viewport()->pos());
    const QRect viewport = view.viewport()->geometry();
    const int sideInset = int(std::round(view.textInset().x()));
    const int textViewRight = viewport.x() + viewport.width() + sideInset;
    // With a viewport at x 60, 600 wide, and an inset of 60, the right edge is 720. A badge 24
    // wide goes to min(692, 668) = 668; one 52 wide goes to min(664, 668) = 664, held back by the
    // edge.
    const int x = std::min(textViewRight - badge->width() - 4, viewport.x() + viewport.width() + 8);
    const int middle = line.y() + line.height() / 2;
    badge->move(x, middle - badge->height() / 2);
    // Off the visible part of the text the badge would float over the frame.
    badge->setVisible(middle >= viewport.top() && middle <= viewport.bottom());
    badge->raise();
}

CommentBadge* EditorComments::makeCommentBadge(PaperColumnTextView* textView)
{
    auto* badge = new CommentBadge(textView);
    m_commentBadge = badge;
    QPointer<EditorComments> self(this);
    connect(badge, &QToolButton::clicked, this, [self, badge] {
        if (self != nullptr)
            self->openCommentThread(badge);
    });
    // As a child of the text view the badge does not move with the viewport's content, so each
    // change of the scroll value places it again.
    connect(textView->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (self != nullptr)
            self->updateCommentBadge();
    });
    return badge;
}

void EditorComments::openCommentThread(const CommentBadge* sender)
{
    if (sender == nullptr || sender->identifier().isEmpty() || m_coordinator.controller() == nullptr)
        return;
    const QSet<QString> ids = sender->commentIDs();
    if (ids.isEmpty())
        return;
    // The new UUID makes each click a distinct request, even when the ids are the same as last
    // time.
    m_coordinator.controller()->setCommentReveal(CommentReveal{ids, QUuid::createUuid()});
}

// Turns a selection inside an abstract into a range of the whole paper's Markdown, by finding
// where that abstract's body starts in the written text and adding the selection's offsets.
// Without a text view, a selection or a matching body it beeps and leaves the pending comment as
// it was.
void EditorComments::addCommentInAbstract(AbstractStyleSource& abstract)
{
    if (m_coordinator.textView() == nullptr) {
        QApplication::beep();
        return;
    }
    const auto* host = dynamic_cast<const AbstractCommentHost*>(&abstract);
    const std::optional<AbstractCommentAnchor> selection
        = host != nullptr ? host->selectionCommentAnchor() : std::nullopt;
    if (!selection.has_value()) {
        QApplication::beep();
        return;
    }
    // Both calls come before the Markdown is written out below, since the offsets taken from it
    // hold only for the text as it stands then.
    m_coordinator.mirroring().refresh();
    m_coordinator.syncMarkdownNow();

    const MarkdownRichText::MarkdownWithOffsetMap written
        = MarkdownRichText::markdownWithOffsetMap(m_coordinator.core().document());
    const QList<AbstractBodySpan> spans
        = abstractBodySpans(m_coordinator.core().document(), unicode::scalars(written.markdown), written.offsetMap);
    const auto* container = dynamic_cast<const QWidget*>(&abstract);
    // Comparing widgets rather than text tells apart two abstracts with the same wording. The null
    // test stops an abstract that is no widget from matching a location that has no container.
    const auto span = std::ranges::find_if(spans, [&](const AbstractBodySpan& candidate) {
        return container != nullptr && m_coordinator.elementContainerAt(candidate.location) == container;
    });
    if (span == spans.cend()) {
        QApplication::beep();
        return;
    }
    // For a body starting at 200, a selection from 5 to 12 becomes 205 to 212. Should the upper
    // end lie below the lower one, the range collapses to an empty one at the lower end.
    const qint64 lower = span->start + selection->lower;
    const qint64 upper = span->start + std::max(selection->upper, selection->lower);
    if (m_coordinator.controller() == nullptr)
        return;
    m_coordinator.controller()->setPendingCommentQuote(selection->text);
    m_coordinator.controller()->setPendingCommentAnchor(MarkdownRange{lower, upper});
}

} // namespace lumivarka
