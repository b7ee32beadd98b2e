#pragma once

// ThreadCard — one open comment thread in the comments tab: the author line,
// the quoted passage, the body, the replies, a note when the passage is
// gone, the reply field and the action row ("Resolve", and "Delete" for a
// thread whose passage is gone). A click on the upper part moves the editor
// to the passage; the context menu deletes the thread. Everything it does
// goes through CommentThreads.h. Main thread only.

#include "document/PaperComment.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;

namespace lumivarka {

class CommentThreads;

class ThreadCard final : public QWidget {
    Q_OBJECT
public:
    ThreadCard(CommentThreads& threads, const PaperComment& comment, QWidget* parent = nullptr);

    const QString& commentID() const { return m_comment.id; }
    void setRevealed(bool revealed);
    bool isRevealed() const { return m_revealed; }

    QLabel* authorLabel() const { return m_author; }
    QLabel* quoteLabel() const { return m_quote; }
    QLabel* lostNote() const { return m_lostNote; }
    QList<QLabel*> replyLabels() const { return m_replies; }
    QLineEdit* replyField() const { return m_replyField; }
    QAbstractButton* sendButton() const { return m_send; }
    QAbstractButton* resolveButton() const { return m_resolve; }
    QAbstractButton* deleteButton() const { return m_delete; }
    QWidget* tapBlock() const { return m_tapBlock; }
    // The context menu's items, made anew for each showing.
    QMenu* makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CommentThreads& m_threads;
    PaperComment m_comment;
    bool m_revealed = false;
    QWidget* m_tapBlock = nullptr;
    QLabel* m_author = nullptr;
    QLabel* m_quote = nullptr;
    QLabel* m_lostNote = nullptr;
    QList<QLabel*> m_replies;
    QLineEdit* m_replyField = nullptr;
    QAbstractButton* m_send = nullptr;
    QAbstractButton* m_resolve = nullptr;
    QAbstractButton* m_delete = nullptr;
};

} // namespace lumivarka
