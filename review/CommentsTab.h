#pragma once

// CommentsTab — the comments tab of the review sidebar: "No comments yet"
// while the paper has no thread and nothing is being written; otherwise a
// scrolling list with the last failure of a thread action, the composer
// while the editor holds a pending anchor, the open threads under "Active"
// (ThreadCard.h) and the resolved ones under "Resolved"
// (ResolvedThreadRow.h). The list is built anew whenever the threads are
// read again; the widgets it drops go once the event that dropped them is
// done, so a thread's own button or menu may drop it.
//
// A reveal request of the editor (its badge) scrolls to the first thread
// it names and highlights the named open threads for 1.6 s.
//
// Main thread only.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace lumivarka {

class CommentThreads;
class ResolvedThreadRow;
class ThreadCard;

class CommentsTab final : public QWidget {
    Q_OBJECT
public:
    explicit CommentsTab(CommentThreads& threads, QWidget* parent = nullptr);

    bool showsEmptyState() const;
    QWidget* emptyState() const { return m_empty; }
    QWidget* composer() const { return m_composer; }
    QPlainTextEdit* composerField() const { return m_field; }
    QLabel* composerQuote() const { return m_composerQuote; }
    QLabel* composerErrorLabel() const { return m_composerError; }
    QAbstractButton* commentButton() const { return m_commentButton; }
    QAbstractButton* cancelButton() const { return m_cancelButton; }
    QLabel* actionErrorLabel() const { return m_actionError; }
    QList<ThreadCard*> cards() const;
    QList<ResolvedThreadRow*> resolvedRows() const;
    // The section titles shown, in order ("Active", "Resolved").
    QStringList sectionTitles() const;
    const QSet<QString>& revealedIDs() const { return m_revealed; }

    // Carries out the editor's pending reveal request, if any; true when a
    // thread it names is listed.
    bool revealPending();
    void focusComposer();

Q_SIGNALS:
    // A reveal request came: the sidebar shows this tab.
    void revealRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void followComposer();
    void setRevealed(const QSet<QString>& ids);

    CommentThreads& m_threads;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_actionError = nullptr;
    QWidget* m_composer = nullptr;
    QLabel* m_composerQuote = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QLabel* m_composerError = nullptr;
    QAbstractButton* m_commentButton = nullptr;
    QAbstractButton* m_cancelButton = nullptr;
    QWidget* m_threadsBox = nullptr; // the sections, built anew
    QSet<QString> m_revealed;
    bool m_focusWhenShown = false;
};

} // namespace lumivarka
