#pragma once

// ResolvedThreadRow — a resolved thread in the comments tab: one line with
// the author's dot, "author · body" and "Resolved". Its context menu reopens
// or deletes the thread (CommentThreads.h). Main thread only.

#include "document/PaperComment.h"

#include <QWidget>

class QLabel;
class QMenu;

namespace lumivarka {

class CommentThreads;

class ResolvedThreadRow final : public QWidget {
    Q_OBJECT
public:
    ResolvedThreadRow(CommentThreads& threads, const PaperComment& comment, QWidget* parent = nullptr);

    const QString& commentID() const { return m_comment.id; }
    QLabel* summaryLabel() const { return m_summary; }
    // "Reopen Comment" and "Delete Comment", made anew for each showing.
    QMenu* makeContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CommentThreads& m_threads;
    PaperComment m_comment;
    QLabel* m_summary = nullptr;
};

} // namespace lumivarka
