#pragma once

// CommentThreads — what the comments tab of the review sidebar knows and
// does, without widgets: the paper's threads as last read from its CRDT
// copy, the quoted passage of each, the new-comment composer (its text and
// error, opened by the editor's pending anchor), the reply drafts per
// thread, and the actions that write threads (add, reply, resolve, reopen,
// delete).
//
// Every write follows one order: the store call; on failure an error text
// and nothing else; on success the input is reset, the paper notes the
// change (so the next save writes it) and refreshes its save copy, the
// threads are read again, and the paper announces the change of its comments
// (PaperDocument::announceCommentsChanged()), which repaints the editor's
// highlights. The threads are read again, too, whenever the paper announces
// one (PaperDocument::commentsChanged()).
//
// Main thread only.

#include "document/PaperComment.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace lumivarka {

class EditorController;
class PaperDocument;

class CommentThreads final : public QObject {
    Q_OBJECT
public:
    CommentThreads(PaperDocument* document, EditorController* controller, QObject* parent = nullptr);
    ~CommentThreads() override;

    PaperDocument* document() const;
    EditorController* controller() const;

    // In the store's order: by anchor start, threads without an anchor last.
    const QList<PaperComment>& comments() const { return m_comments; }
    QList<PaperComment> openThreads() const;
    QList<PaperComment> resolvedThreads() const;
    // Comment id to the passage shown above its body (see commentQuotes()).
    const QHash<QString, QString>& quotes() const { return m_quotes; }
    // The name shown for a writer: "You" for this user's own actors.
    QString shownAuthor(const QString& storedName, const QString& actorID) const;

    // Threads whose passage is gone: no anchor, or an empty one.
    static bool isAnchorLost(const PaperComment& comment);
    // For each thread: the current text of its anchor when that lies inside
    // `text`; for a lost anchor its stored quote when there is one; else no
    // entry. Offsets count Unicode scalars.
    static QHash<QString, QString> commentQuotes(const QList<PaperComment>& comments, const QString& text);

    // The composer is open while the editor holds a pending anchor.
    bool isComposing() const;
    QString pendingQuote() const;
    const QString& draftBody() const { return m_draftBody; }
    void setDraftBody(const QString& text);
    // False for a text of white space alone.
    bool canAddComment() const;
    const std::optional<QString>& composerError() const { return m_composerError; }
    // Drops the typed text and the editor's pending anchor and quote.
    void closeComposer();

    QString replyDraft(const QString& commentID) const { return m_replyDrafts.value(commentID); }
    void setReplyDraft(const QString& commentID, const QString& text);
    const std::optional<QString>& actionError() const { return m_actionError; }

    void reload();
    // True when a thread was added; the composer is closed then.
    bool addComment();
    void sendReply(const QString& commentID);
    void resolve(const QString& commentID);
    void reopen(const QString& commentID);
    void deleteComment(const QString& commentID);
    // Moves the editor to the thread's passage; nothing for a lost anchor.
    void showInText(const PaperComment& comment) const;

Q_SIGNALS:
    // The threads were read again (comments, quotes and the action error).
    void threadsChanged();
    // The composer opened or closed, or its text or error changed.
    void composerChanged();
    void actionErrorChanged();

private:
    // After a successful write.
    void written();
    void rememberWriter();
    void setActionError(const std::optional<QString>& error);
    void setComposerError(const std::optional<QString>& error);

    QPointer<PaperDocument> m_document;
    QPointer<EditorController> m_controller;
    QList<PaperComment> m_comments;
    QHash<QString, QString> m_quotes;
    QString m_draftBody;
    std::optional<QString> m_composerError;
    std::optional<QString> m_actionError;
    QHash<QString, QString> m_replyDrafts;
    bool m_loaded = false;
};

} // namespace lumivarka
