/*
 * Keeps the list of comment threads that a view shows and carries out what the user does with
 * them. reload() reads the threads from the paper's CRDT store, works out each one's quoted
 * passage and emits threadsChanged if something differs. The actions write to that store first; on
 * success they go through written(), which marks the paper as changed, reloads and tells others,
 * and on failure they set an error and keep the draft. The composer's state is split: the pending
 * anchor and quote live in the editor controller, the draft text and its error here.
 */
#include "review/CommentThreads.h"

#include "document/PaperDocument.h"
#include "document/VersionHistory.h"
#include "editor/EditorController.h"
#include "platform/PreferencesStore.h"
#include "platform/Unicode.h"
#include "review/AnchoredComment.h"
#include "review/CommentAuthors.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Takes the scalars from lower up to, but not including, upper. Bounds are not checked, so callers
// make sure that they lie within the list. Offsets count code points: a character outside the
// basic plane is one step here but two units in the QString.
QString scalarText(const QList<char32_t>& scalars, qsizetype lower, qsizetype upper)
{
    QString text;
    for (qsizetype index = lower; index < upper; ++index)
        text.append(QString::fromUcs4(&scalars[index], 1));
    return text;
}

} // namespace

// Document and controller may both be null; the methods that need one check for it.
CommentThreads::CommentThreads(PaperDocument* document, EditorController* controller, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_controller(controller)
{
    if (document != nullptr)
        connect(document, &PaperDocument::commentsChanged, this, &CommentThreads::reload);
    if (controller != nullptr) {
        connect(controller, &EditorController::pendingCommentAnchorChanged, this, &CommentThreads::composerChanged);
        connect(controller, &EditorController::pendingCommentQuoteChanged, this, &CommentThreads::composerChanged);
    }
    reload();
}

CommentThreads::~CommentThreads() = default;

PaperDocument* CommentThreads::document() const
{
    return m_document;
}

EditorController* CommentThreads::controller() const
{
    return m_controller;
}

QList<PaperComment> CommentThreads::openThreads() const
{
    QList<PaperComment> open;
    for (const PaperComment& comment : m_comments)
        if (!comment.resolved)
            open.append(comment);
    return open;
}

QList<PaperComment> CommentThreads::resolvedThreads() const
{
    QList<PaperComment> resolved;
    for (const PaperComment& comment : m_comments)
        if (comment.resolved)
            resolved.append(comment);
    return resolved;
}

QString CommentThreads::shownAuthor(const QString& storedName, const QString& actorID) const
{
    if (m_document == nullptr)
        return storedName;
    return commentAuthors::shownName(*m_document, storedName, actorID);
}

bool CommentThreads::isAnchorLost(const PaperComment& comment)
{
    return !comment.range.has_value() || comment.range->isEmpty();
}

QHash<QString, QString> CommentThreads::commentQuotes(const QList<PaperComment>& comments, const QString& text)
{
    QHash<QString, QString> quotes;
    if (comments.isEmpty())
        return quotes;
    const QList<char32_t> scalars = unicode::scalars(text);
    // If an id occurs twice, the last comment decides, which is why the branches without a quote
    // remove an earlier one. For the text "abcd", a range of 1 to 3 gives "bc", while 3 to 6 gives
    // no quote at all.
    for (const PaperComment& comment : comments) {
        if (!isAnchorLost(comment)) {
            // An anchor beyond the text shows nothing: the stored quote may
            // no longer be what the text says there.
            if (comment.range->end <= std::size_t(scalars.size()))
                quotes.insert(
                    comment.id, scalarText(scalars, qsizetype(comment.range->start), qsizetype(comment.range->end)));
            else
                quotes.remove(comment.id);
            continue;
        }
        // Without an anchor the stored quote is the one record left of the passage.
        if (!comment.quote.isEmpty())
            quotes.insert(comment.id, comment.quote);
        else
            quotes.remove(comment.id);
    }
    return quotes;
}

bool CommentThreads::isComposing() const
{
    return m_controller != nullptr && m_controller->pendingCommentAnchor().has_value();
}

QString CommentThreads::pendingQuote() const
{
    return m_controller != nullptr ? m_controller->pendingCommentQuote() : QString();
}

void CommentThreads::setDraftBody(const QString& text)
{
    if (text == m_draftBody)
        return;
    m_draftBody = text;
    // The error belonged to the attempt with the old text, so typing clears it.
    m_composerError.reset();
    Q_EMIT composerChanged();
}

bool CommentThreads::canAddComment() const
{
    return !unicode::trimmingWhitespaceAndNewlines(m_draftBody).isEmpty();
}

void CommentThreads::closeComposer()
{
    // Has to be worked out before the resets below, which clear all that it looks at.
    const bool wasOpen = isComposing() || !m_draftBody.isEmpty() || m_composerError.has_value();
    if (m_controller != nullptr) {
        m_controller->setPendingCommentAnchor(std::nullopt);
        m_controller->setPendingCommentQuote(QString());
    }
    m_draftBody.clear();
    m_composerError.reset();
    // The controller's signals may come while the draft is still there, so views are told once
    // more after it is cleared.
    if (wasOpen)
        Q_EMIT composerChanged();
}

void CommentThreads::setReplyDraft(const QString& commentID, const QString& text)
{
    // Kept for sendReply() without a signal, so views are not told of it.
    m_replyDrafts.insert(commentID, text);
}

void CommentThreads::reload()
{
    QList<PaperComment> comments;
    if (m_document != nullptr) {
        // A comment map that cannot be read lists nothing.
        if (auto read = m_document->crdtStore().comments())
            comments = std::move(*read);
    }
    QHash<QString, QString> quotes
        = commentQuotes(comments, m_document != nullptr ? m_document->manuscript() : QString());
    // Every edit of the text asks for a reload; most change no thread.
    if (comments == m_comments && quotes == m_quotes && !m_actionError.has_value() && m_loaded)
        return;
    m_loaded = true;
    m_comments = std::move(comments);
    m_quotes = std::move(quotes);
    m_actionError.reset();
    Q_EMIT threadsChanged();
}

// Returns false without an error when there is nothing to save or no anchor, and with a composer
// error when the store refuses. The draft and the anchor then stay, so the user can try again.
bool CommentThreads::addComment()
{
    const QString body = unicode::trimmingWhitespaceAndNewlines(m_draftBody);
    if (body.isEmpty() || m_document == nullptr || m_controller == nullptr)
        return false;
    const std::optional<MarkdownRange> anchor = m_controller->pendingCommentAnchor();
    if (!anchor.has_value())
        return false;
    m_document->requestEditorFlush();
    PaperCRDTStore& store = m_document->crdtStore();
    // The anchor's offsets refer to the editor's text. Flushing the editor and then passing the
    // manuscript to the store makes the store hold that same text before a mark is set by offset.
    store.updateText(m_document->manuscript());

    const QList<char32_t> scalars = unicode::scalars(store.text().value_or(QString()));
    const qsizetype count = scalars.size();
    // Only the quote uses the clamped bounds; the anchor is passed on unchanged. With 10 scalars
    // and an anchor of 8 to 14, the quote would be the last two, but setting the mark fails and no
    // comment is kept. Clamping the anchor too would attach the comment to a shorter passage than
    // the one chosen.
    const qsizetype lower = std::clamp<qsizetype>(anchor->lower, 0, count);
    const qsizetype upper = std::clamp<qsizetype>(anchor->upper, lower, count);
    // The editor never makes a negative bound; one would wrap around as an offset.
    PaperCRDTResult<QString> added = std::unexpected(PaperCRDTFailure(PaperCRDTError::missingManuscriptObject));
    if (anchor->lower >= 0 && anchor->upper >= anchor->lower) {
        added = addAnchoredComment(store,
            NewComment{
                .anchor = ScalarRange{std::size_t(anchor->lower), std::size_t(anchor->upper)},
                .author = commentAuthors::local(*m_document),
                .body = body,
                .createdAt = Date::now(),
                .quote = scalarText(scalars, lower, upper),
            });
    }
    if (!added) {
        setComposerError(u"Couldn’t save the comment — try again."_s);
        return false;
    }
    // Comes before written(), whose signals make views ask for author names: the new comment's
    // actor has to be known as this user's by then.
    rememberWriter();
    closeComposer();
    written();
    return true;
}

void CommentThreads::sendReply(const QString& commentID)
{
    if (m_document == nullptr)
        return;
    // An id without a draft gives an empty text and ends here, like a draft of spaces.
    const QString body = unicode::trimmingWhitespaceAndNewlines(m_replyDrafts.value(commentID));
    if (body.isEmpty())
        return;
    const CommentAuthor author = commentAuthors::local(*m_document);
    if (!m_document->crdtStore().addReply(commentID, author.name, author.actorID, body, Date::now())) {
        setActionError(u"Couldn’t save the reply — try again."_s);
        return;
    }
    rememberWriter();
    // Emptied only after the reply is stored, and before written() lets views read the draft
    // again.
    m_replyDrafts.insert(commentID, QString());
    written();
}

void CommentThreads::resolve(const QString& commentID)
{
    if (m_document == nullptr)
        return;
    if (!m_document->crdtStore().setResolved(true, commentID)) {
        setActionError(u"Couldn’t resolve the comment — try again."_s);
        return;
    }
    written();
}

void CommentThreads::reopen(const QString& commentID)
{
    if (m_document == nullptr)
        return;
    if (!m_document->crdtStore().setResolved(false, commentID)) {
        setActionError(u"Couldn’t reopen the comment — try again."_s);
        return;
    }
    written();
}

void CommentThreads::deleteComment(const QString& commentID)
{
    if (m_document == nullptr)
        return;
    if (!m_document->crdtStore().deleteComment(commentID)) {
        setActionError(u"Couldn’t delete the comment — try again."_s);
        return;
    }
    written();
}

void CommentThreads::showInText(const PaperComment& comment) const
{
    // Past this check the range exists and is not empty, so it can be read below.
    if (isAnchorLost(comment) || m_controller == nullptr)
        return;
    m_controller->send(
        EditorCommand::scrollToComment(MarkdownRange{qint64(comment.range->start), qint64(comment.range->end)}));
}

void CommentThreads::rememberWriter()
{
    // A later opening writes under another actor, and a save without history
    // rebuilds the copy under yet another: this one must still read "You".
    const QString actorID = m_document->crdtStore().localActorID();
    if (!actorID.isEmpty() && actorID != PaperCRDTStore::baseActorID())
        rememberOwnActor(actorID, m_document->documentID(), PreferencesStore::standard());
}

// Called after a successful write to the store, never after a failed one.
void CommentThreads::written()
{
    if (m_document == nullptr)
        return;
    // Comments are saved with the paper: the change makes the paper unsaved
    // and brings its save copy up to date.
    m_document->noteContentChanged();
    m_document->refreshSnapshotMirror();
    // This list is brought up to date before others are told, so whoever reacts to the
    // announcement finds the new threads here.
    reload();
    m_document->announceCommentsChanged();
}

void CommentThreads::setActionError(const std::optional<QString>& error)
{
    // Stays until the next reload, which clears it even if no thread has changed.
    m_actionError = error;
    Q_EMIT actionErrorChanged();
}

void CommentThreads::setComposerError(const std::optional<QString>& error)
{
    m_composerError = error;
    Q_EMIT composerChanged();
}

} // namespace lumivarka
