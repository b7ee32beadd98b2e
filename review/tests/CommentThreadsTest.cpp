/*
 * Drives CommentThreads with a real document and editor controller but no widgets, then tests its
 * quote lookup alone. The fixture's comment() takes the composer's route: an anchor in the
 * controller, words in the draft, then addComment(). Results are checked in the thread list and
 * often in the CRDT store too, so that the two cannot drift apart unnoticed. Offsets count scalars
 * in "Alpha beta gamma.\n": "Alpha" is [0, 5), "beta" [6, 10) and "gamma" [11, 16).
 */
#include "review/CommentThreads.h"
#include "document/PaperDocument.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorController.h"
#include "review/AnchoredComment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

class CommentThreadsTest : public ::testing::Test {
protected:
    CommentThreadsTest()
        : document(u"Alpha beta gamma.\n"_s, PaperSettings(), {}, {})
        , threads(&document, &controller)
    {
    }

    // Starts a comment on scalars [lower, upper) and writes `body` into it.
    bool comment(qint64 lower, qint64 upper, const QString& body)
    {
        // addComment() takes no arguments: it reads the anchor from the controller and the words
        // from the draft, so both must be in place before the call.
        controller.setPendingCommentAnchor(MarkdownRange{lower, upper});
        threads.setDraftBody(body);
        return threads.addComment();
    }

    // Worked out from the stored comments rather than from `threads`, so a change that never
    // reached the store shows up here. A store that returns no comments counts as an empty list.
    QList<PaperCommentHighlight> highlights()
    {
        return commentHighlights(document.crdtStore().comments().value_or(QList<PaperComment>()));
    }

    // The order matters: `threads` takes the addresses of the other two, so they are built before
    // it and destroyed after it.
    PaperDocument document;
    EditorController controller;
    CommentThreads threads;
};

TEST_F(CommentThreadsTest, ANewCommentKeepsItsWritersNameAndActorAndShowsYouOnlyHere)
{
    // The spaces in front and the line breaks at the end must be gone from the stored body below.
    ASSERT_TRUE(comment(6, 10, u"  Is this the right word?\n\n"_s));
    ASSERT_EQ(threads.comments().size(), 1);
    const PaperComment stored = threads.comments().first();
    EXPECT_EQ(stored.body, u"Is this the right word?"_s);
    EXPECT_EQ(stored.quote, u"beta"_s);
    EXPECT_EQ(stored.range, (ScalarRange{6, 10}));
    EXPECT_EQ(stored.authorID, document.crdtStore().localActorID());
    EXPECT_NE(stored.author, u"You"_s) << "the stored name must mean something to the other copies";
    EXPECT_FALSE(stored.author.isEmpty());
    // "You" is made when the name is shown, by comparing the actor with this copy's own; it is
    // never what is stored.
    EXPECT_EQ(threads.shownAuthor(stored.author, stored.authorID), u"You"_s);
    EXPECT_EQ(threads.quotes().value(stored.id), u"beta"_s);
    // The composer closed and gave the editor its anchor back.
    EXPECT_FALSE(controller.pendingCommentAnchor().has_value());
    EXPECT_TRUE(threads.draftBody().isEmpty());
    EXPECT_TRUE(document.hasUnsavedChanges());
}

TEST_F(CommentThreadsTest, HighlightsFollowAddingResolvingReopeningAndDeleting)
{
    ASSERT_TRUE(comment(0, 5, u"First"_s));
    ASSERT_TRUE(comment(11, 16, u"Second"_s));
    const QString first = threads.comments().at(0).id;
    const QString second = threads.comments().at(1).id;
    EXPECT_EQ(highlights().size(), 2);

    // A resolved thread stays in the document but loses its highlight, and reopening must bring
    // the highlight back.
    threads.resolve(first);
    EXPECT_EQ(threads.resolvedThreads().size(), 1);
    ASSERT_EQ(highlights().size(), 1);
    EXPECT_EQ(highlights().first().id, second);

    threads.reopen(first);
    EXPECT_EQ(highlights().size(), 2);

    // The mark stays in the text after a delete; the highlight must not.
    threads.deleteComment(first);
    ASSERT_EQ(threads.comments().size(), 1);
    ASSERT_EQ(highlights().size(), 1);
    EXPECT_EQ(highlights().first().id, second);
    EXPECT_FALSE(threads.actionError().has_value());
}

TEST_F(CommentThreadsTest, RepliesAreStoredTrimmedAndBlankOnesAreNot)
{
    ASSERT_TRUE(comment(0, 5, u"Thread"_s));
    const QString id = threads.comments().first().id;
    // Both an empty draft and one of white space are passed over silently: no reply, and no error
    // either.
    for (const QString& blank : {QString(), u"  \n "_s}) {
        threads.setReplyDraft(id, blank);
        threads.sendReply(id);
        EXPECT_TRUE(threads.comments().first().replies.isEmpty());
        EXPECT_FALSE(threads.actionError().has_value());
    }
    threads.setReplyDraft(id, u"  \nAgreed\n "_s);
    threads.sendReply(id);
    ASSERT_EQ(threads.comments().first().replies.size(), 1);
    const PaperReply reply = threads.comments().first().replies.first();
    EXPECT_EQ(reply.body, u"Agreed"_s);
    EXPECT_EQ(reply.authorID, document.crdtStore().localActorID());
    EXPECT_EQ(threads.shownAuthor(reply.author, reply.authorID), u"You"_s);
    // A sent draft is cleared, so sending again would find nothing to send.
    EXPECT_EQ(threads.replyDraft(id), QString());
}

TEST_F(CommentThreadsTest, ACommentWhoseMarkFailsLeavesNoThreadBehindHoweverOftenItIsTried)
{
    // The text has 18 scalars, so a range up to 500 cannot be marked. The attempt is repeated
    // because an entry left behind by each failure would add up; the list and the store must both
    // stay empty.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(comment(6, 500, u"Beyond the end"_s));
        EXPECT_EQ(threads.composerError(), std::optional(u"Couldn’t save the comment — try again."_s));
        EXPECT_TRUE(threads.comments().isEmpty()) << "attempt " << attempt;
        EXPECT_TRUE(document.crdtStore().comments().value().isEmpty());
    }
    // The composer stays open with the text for another try; typing clears the error.
    EXPECT_TRUE(controller.pendingCommentAnchor().has_value());
    EXPECT_EQ(threads.draftBody(), u"Beyond the end"_s);
    threads.setDraftBody(u"Beyond the end!"_s);
    EXPECT_FALSE(threads.composerError().has_value());
}

TEST_F(CommentThreadsTest, ABlankTextOrNoAnchorAddsNothing)
{
    // Here the anchor is good and the words are blank; further down the words are good and the
    // anchor is missing. Either alone refuses the comment, and neither counts as an error, unlike
    // a mark that fails.
    EXPECT_FALSE(comment(0, 5, u" \n\t"_s));
    EXPECT_FALSE(threads.canAddComment());
    controller.setPendingCommentAnchor(std::nullopt);
    threads.setDraftBody(u"Words"_s);
    EXPECT_FALSE(threads.addComment());
    EXPECT_TRUE(threads.comments().isEmpty());
    EXPECT_FALSE(threads.composerError().has_value());
}

TEST_F(CommentThreadsTest, CommentsOfTwoCopiesMergedShowEachWritersName)
{
    ASSERT_TRUE(comment(0, 5, u"Mine"_s));
    // A second copy of the paper, written elsewhere by someone else.
    auto other = PaperCRDTStore::fromBlob(document.crdtStore().saveFull());
    ASSERT_TRUE(other.has_value());
    // The copy must write under an actor of its own: with the same one, its comment would be shown
    // as "You" and the test would prove nothing.
    ASSERT_NE(other->localActorID(), document.crdtStore().localActorID());
    ASSERT_TRUE(addAnchoredComment(*other,
        NewComment{ScalarRange{11, 16}, CommentAuthor{u"Beatriz Ortega"_s, other->localActorID()}, u"Theirs"_s,
            Date::now(), u"gamma"_s}));
    ASSERT_TRUE(document.crdtStore().merge(other->saveFull()).has_value());
    // The merge went straight into the store, so the thread list has to be read again to see it.
    threads.reload();

    ASSERT_EQ(threads.comments().size(), 2);
    QStringList shown;
    for (const PaperComment& thread : threads.comments())
        shown.append(threads.shownAuthor(thread.author, thread.authorID) + u": "_s + thread.body);
    EXPECT_EQ(shown, (QStringList{u"You: Mine"_s, u"Beatriz Ortega: Theirs"_s}));
}

TEST(CommentQuotes, TakeTheAnchoredTextOrTheStoredQuoteOfALostAnchor)
{
    const auto thread = [](const QString& id, std::optional<ScalarRange> range, const QString& quote) {
        PaperComment comment;
        comment.id = id;
        comment.range = range;
        comment.quote = quote;
        return comment;
    };
    // "😀" is one scalar and two UTF-16 units.
    const QString text = u"😀 apple pie"_s;
    // In scalars the emoji is 0, the space 1 and "apple" [2, 7). Counted in UTF-16 units, the same
    // range would give " appl", so this catches a mix-up of the two. The stored quote "stale" must
    // lose to the text itself.
    const QHash<QString, QString> quotes = CommentThreads::commentQuotes(
        {
            thread(u"anchored"_s, ScalarRange{2, 7}, u"stale"_s),
            thread(u"beyond"_s, ScalarRange{6, 40}, u"kept"_s),
            thread(u"lost"_s, std::nullopt, u"gone words"_s),
            thread(u"emptyRange"_s, ScalarRange{3, 3}, u"was here"_s),
            thread(u"nothing"_s, std::nullopt, QString()),
        },
        text);
    EXPECT_EQ(quotes.value(u"anchored"_s), u"apple"_s);
    // The text has 11 scalars, so [6, 40) runs past its end. Such a range gives no entry, and the
    // stored quote does not stand in for it as it does for a missing or empty range.
    EXPECT_FALSE(quotes.contains(u"beyond"_s));
    EXPECT_EQ(quotes.value(u"lost"_s), u"gone words"_s);
    EXPECT_EQ(quotes.value(u"emptyRange"_s), u"was here"_s);
    // With neither a range nor a stored quote there is no entry, rather than an empty one;
    // ThreadCard then shows no quote label.
    EXPECT_FALSE(quotes.contains(u"nothing"_s));
}

} // namespace
} // namespace lumivarka
