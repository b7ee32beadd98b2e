/*
 * Rebuilds the review pieces of an editor view from one state, the revision held by
 * RevisionViewing. Opening, closing or switching a revision changes that state, and its signal
 * leads to showViewedRevision(), which drops the old banner and comparison and builds what the new
 * state calls for. Edits to the manuscript take the same path while a comparison is open. Requests
 * that concern comments go to revealReviewSection() instead, which works through the inspector
 * link and the panels. The banner, comparison and editor share the view's QVBoxLayout, so without
 * that layout the editor is simply shown.
 */
#include "app/window/WindowReview.h"

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/InspectorLink.h"
#include "app/window/WindowPanels.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "inspector/InspectorSidebar.h"
#include "review/ReviewSidebar.h"
#include "review/RevisionBanner.h"
#include "review/RevisionDiffView.h"
#include "review/RevisionViewing.h"

#include <QVBoxLayout>

namespace lumivarka {

namespace {

constexpr double comparisonColumnWidth = 760;
constexpr double comparisonPadding = 24;

} // namespace

WindowReview::WindowReview(DocumentWindow& window, EditorView& view, WindowPanels& panels, InspectorLink& link)
    : QObject(&view)
    , m_window(window)
    , m_view(view)
    , m_panels(panels)
    , m_link(link)
    , m_viewing(new RevisionViewing(view.document(), this))
{
    connect(m_viewing, &RevisionViewing::viewingRevisionChanged, this, &WindowReview::showViewedRevision);
    // Both signals also fire when their value is cleared, so the handlers check for a value and
    // leave the inspector alone otherwise.
    if (EditorController* controller = view.controller()) {
        connect(controller, &EditorController::pendingCommentAnchorChanged, this, [this, controller] {
            if (controller->pendingCommentAnchor().has_value())
                revealReviewSection();
        });
        connect(controller, &EditorController::commentRevealChanged, this, [this, controller] {
            if (controller->commentReveal().has_value())
                revealReviewSection();
        });
    }
    if (PaperDocument* document = view.document()) {
        connect(document, &PaperDocument::commentsChanged, this, [this] { m_window.refreshModifiedState(); });
        // A comparison shows the current text as it is now.
        connect(document, &PaperContent::manuscriptChanged, this, [this] {
            // Without an open comparison there is nothing to rebuild, so ordinary typing stops
            // here.
            if (m_comparison != nullptr)
                showViewedRevision();
        });
    }
}

WindowReview::~WindowReview() = default;

ReviewSidebar* WindowReview::sidebar() const
{
    return m_sidebar;
}

RevisionBanner* WindowReview::banner() const
{
    return m_banner;
}

RevisionDiffView* WindowReview::comparison() const
{
    return m_comparison;
}

void WindowReview::attach(InspectorSidebar* inspector)
{
    if (inspector == nullptr)
        return;
    auto* sidebar = new ReviewSidebar(m_view.document(), m_view.controller(), m_viewing, inspector);
    m_sidebar = sidebar;
    inspector->setReviewPage(sidebar);
    // The sidebar is the connection's context, so the handler ends with it and the captured
    // pointer cannot outlive its object.
    connect(inspector, &InspectorSidebar::sectionChanged, sidebar, [sidebar](InspectorSection section) {
        if (section != InspectorSection::review)
            sidebar->leave();
    });
}

void WindowReview::revealReviewSection()
{
    m_link.showSection(InspectorSection::review);
    // The panel request is skipped when the inspector is already open; the section switch above is
    // then enough.
    if (!m_panels.showInspector())
        m_panels.showPanel(SidePanel::inspector, true);
}

// Both must agree: the view's own editable state and the collaboration session's permission.
bool WindowReview::canEdit() const
{
    return m_view.isEditable() && m_view.collaboration()->canEdit();
}

// Only the state is cleared here; the change signal then brings the editor back through
// showViewedRevision().
void WindowReview::closeRevision()
{
    m_viewing->setViewingRevision(std::nullopt);
}

bool WindowReview::restoreViewedRevision()
{
    return m_viewing->restore(m_view.editor(), canEdit());
}

void WindowReview::showViewedRevision()
{
    // The banner's own buttons may have asked for this: the old pieces go
    // once their click is done.
    for (QWidget* old : {static_cast<QWidget*>(m_banner.data()), static_cast<QWidget*>(m_comparison.data())}) {
        if (old != nullptr) {
            old->hide();
            old->deleteLater();
        }
    }
    // Cleared at once because deleteLater() leaves the old objects alive for a while: banner() and
    // comparison() would still return them, and a manuscript change would take the hidden
    // comparison for an open one.
    m_banner = nullptr;
    m_comparison = nullptr;
    auto* layout = qobject_cast<QVBoxLayout*>(m_view.layout());
    MarkdownTextView* editor = m_view.editor();
    if (!m_viewing->viewingRevision().has_value() || layout == nullptr || m_view.document() == nullptr) {
        setEditorReadOnly(false);
        if (editor != nullptr)
            editor->show();
        return;
    }
    auto* banner = new RevisionBanner(*m_viewing, canEdit(), &m_view);
    m_banner = banner;
    connect(banner, &RevisionBanner::restoreRequested, this, &WindowReview::restoreViewedRevision);
    connect(banner, &RevisionBanner::closeRequested, this, &WindowReview::closeRevision);
    layout->insertWidget(0, banner);
    const std::optional<QString> old = m_viewing->viewedText();
    if (!old.has_value()) {
        // The text is not in this copy: the editor stays, without edits.
        if (editor != nullptr)
            editor->show();
        setEditorReadOnly(true);
        return;
    }
    // Going from a revision without text straight to one with text arrives here with the editor
    // still locked, so the lock is lifted before the editor is hidden.
    setEditorReadOnly(false);
    m_comparison = new RevisionDiffView(RevisionViewing::displayText(*old),
        RevisionViewing::displayText(m_view.document()->manuscript()), comparisonColumnWidth, comparisonPadding,
        &m_view);
    // The stretch of 1 gives the comparison the height that the banner leaves.
    layout->addWidget(m_comparison, 1);
    if (editor != nullptr)
        editor->hide();
}

void WindowReview::setEditorReadOnly(bool readOnly)
{
    MarkdownTextView* editor = m_view.editor();
    // Acts only when the lock flips, so repeated calls with the same value leave the editor's
    // inputs as others have set them.
    if (editor == nullptr || readOnly == m_madeReadOnly)
        return;
    m_madeReadOnly = readOnly;
    MarkdownTextViewInputs inputs = editor->inputs();
    // Unlocking asks canEdit() again, so an editor whose paper may not be edited stays read-only
    // after the revision is closed.
    inputs.isEditable = !readOnly && canEdit();
    editor->applyInputs(inputs);
}

} // namespace lumivarka
