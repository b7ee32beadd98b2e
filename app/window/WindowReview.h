#pragma once

// WindowReview — a paper window's review: the comments and history sidebar
// in the inspector's Review section, and the comparison of a saved version
// with the current text in place of the editor.
//
// The window's viewed version (RevisionViewing.h) lives here, one per root
// view. While a version whose text this copy holds is viewed, the editor
// gives way to the comparison (RevisionDiffView.h) and a banner over it
// offers "Restore" and "Back to current"; a version without text leaves the
// editor in place, read-only. Restoring is one undoable edit, refused where
// the paper cannot be edited.
//
// Comment on Selection and the comment badge open the inspector on the
// Review section. A change of the paper's comments marks the window's
// title as unsaved, since comments are saved with the paper.
//
// Made by the window with each root view, as the view's child. Main thread.

#include <QObject>
#include <QPointer>

namespace lumivarka {

class DocumentWindow;
class EditorView;
class InspectorLink;
class InspectorSidebar;
class RevisionBanner;
class RevisionDiffView;
class RevisionViewing;
class ReviewSidebar;
class WindowPanels;

class WindowReview final : public QObject {
    Q_OBJECT
public:
    WindowReview(DocumentWindow& window, EditorView& view, WindowPanels& panels, InspectorLink& link);
    ~WindowReview() override;

    RevisionViewing& viewing() const { return *m_viewing; }
    // Gives a newly made inspector its Review section.
    void attach(InspectorSidebar* inspector);
    ReviewSidebar* sidebar() const;
    RevisionBanner* banner() const;
    RevisionDiffView* comparison() const;

    // "Back to current" and "Restore".
    void closeRevision();
    bool restoreViewedRevision();

private:
    void revealReviewSection();
    void showViewedRevision();
    void setEditorReadOnly(bool readOnly);
    bool canEdit() const;

    DocumentWindow& m_window;
    EditorView& m_view;
    WindowPanels& m_panels;
    InspectorLink& m_link;
    RevisionViewing* m_viewing = nullptr; // child
    QPointer<ReviewSidebar> m_sidebar;
    QPointer<RevisionBanner> m_banner;
    QPointer<RevisionDiffView> m_comparison;
    bool m_madeReadOnly = false;
};

} // namespace lumivarka
