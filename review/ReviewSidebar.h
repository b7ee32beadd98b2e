#pragma once

// ReviewSidebar — the review section of the inspector: a "Comments" and
// "History" picker over the comments tab (CommentsTab.h) and the history
// tab (HistoryTab.h). It keeps nothing of the paper: threads live in the
// paper's CRDT copy and are read again as they change; the viewed version
// is the window's (RevisionViewing.h).
//
// Choosing text for a comment in the editor turns it to Comments and
// focuses the composer; a reveal request does the same. Leaving Comments
// for History closes the composer; coming back to Comments ends the
// comparison. When the sidebar goes (the inspector is hidden, or the window
// leaves the review section) the composer closes and the comparison ends.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace lumivarka {

class CapsuleSegmentedControl;
class CommentThreads;
class CommentsTab;
class EditorController;
class HistoryTab;
class PaperDocument;
class RevisionViewing;

class ReviewSidebar final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { comments, history };

    ReviewSidebar(
        PaperDocument* document, EditorController* controller, RevisionViewing* viewing, QWidget* parent = nullptr);
    ~ReviewSidebar() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    // Closes the composer and ends the comparison, as leaving does.
    void leave();

    CommentThreads& threads() const { return *m_threads; }
    CommentsTab* commentsTab() const { return m_comments; }
    HistoryTab* historyTab() const { return m_history; }
    CapsuleSegmentedControl* picker() const { return m_picker; }

private:
    CommentThreads* m_threads = nullptr;
    QPointer<RevisionViewing> m_viewing;
    Tab m_tab = Tab::comments;
    CapsuleSegmentedControl* m_picker = nullptr;
    QStackedWidget* m_pages = nullptr;
    CommentsTab* m_comments = nullptr;
    HistoryTab* m_history = nullptr;
};

} // namespace lumivarka
