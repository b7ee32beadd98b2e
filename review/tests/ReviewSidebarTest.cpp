/*
 * Runs the review sidebar as a user would, with typed keys, clicks and menu items, and checks the
 * widgets together with the document, the CRDT store and the compared version behind them. Several
 * actions rebuild the lists later from the event loop, so the tests wait with spinUntil() and then
 * fetch cards and rows again instead of keeping old pointers. Two tests at the end need no
 * sidebar: when a version's text can be read, and how the diff view marks its runs.
 */
#include "review/ReviewSidebar.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "formkit/ToggleRow.h"
#include "review/CommentThreads.h"
#include "review/CommentsTab.h"
#include "review/HistoryTab.h"
#include "review/ResolvedThreadRow.h"
#include "review/RevisionDiffView.h"
#include "review/RevisionViewing.h"
#include "review/ThreadCard.h"
#include "review/TimelineRowView.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using testing::spinUntil;

class ReviewSidebarTest : public ::testing::Test {
protected:
    ReviewSidebarTest()
        : document(u"One two three four.\n"_s, PaperSettings(), {}, {})
        , viewing(&document)
        , sidebar(&document, &controller, &viewing)
    {
        sidebar.resize(320, 700);
        // Shown for real, because isVisible() is false for a child as long as its window is
        // hidden.
        sidebar.show();
    }

    CommentsTab& comments() const { return *sidebar.commentsTab(); }
    HistoryTab& history() const { return *sidebar.historyTab(); }

    // What the comments tab lists, top to bottom: cards as "author: body",
    // resolved rows as their summary.
    QStringList listed() const
    {
        QStringList lines;
        // The body has no accessor on the card, so it is found by the object name that
        // ThreadCard's constructor gives it.
        for (const ThreadCard* card : comments().cards())
            lines.append(card->authorLabel()->text() + u": "_s + card->findChild<QLabel*>(u"threadBody"_s)->text());
        for (const ResolvedThreadRow* row : comments().resolvedRows())
            lines.append(row->summaryLabel()->text());
        return lines;
    }

    // Triggers the item of a context menu by its title.
    static void choose(QMenu* menu, const QString& title)
    {
        // The menu is never opened here, so closing cannot delete it; that is why it is deleted by
        // hand after the action has run.
        for (QAction* action : menu->actions())
            if (action->text() == title)
                action->trigger();
        menu->deleteLater();
    }

    // The sidebar comes last because it is given the addresses of the other three, which must
    // exist before it and outlive it.
    PaperDocument document;
    EditorController controller;
    RevisionViewing viewing;
    ReviewSidebar sidebar;
};

TEST_F(ReviewSidebarTest, AThreadIsWrittenAnsweredResolvedReopenedAndDeletedThroughItsControls)
{
    EXPECT_TRUE(comments().showsEmptyState());
    // Starting on the history tab makes the switch to the comments tab below something the test
    // can see.
    sidebar.setTab(ReviewSidebar::Tab::history);
    // Choosing text in the editor turns the sidebar to the composer.
    controller.setPendingCommentQuote(u"two"_s);
    // In "One two three four." the scalars [4, 7) are "two", the same word as the quote set above.
    controller.setPendingCommentAnchor(MarkdownRange{4, 7});
    EXPECT_EQ(sidebar.tab(), ReviewSidebar::Tab::comments);
    ASSERT_FALSE(comments().showsEmptyState());
    ASSERT_TRUE(comments().composer()->isVisible());
    EXPECT_EQ(comments().composerQuote()->text(), u"two"_s);
    EXPECT_TRUE(comments().sectionTitles().isEmpty());
    // An anchor alone is not enough to comment; the button waits for words.
    EXPECT_FALSE(comments().commentButton()->isEnabled());

    QTest::keyClicks(comments().composerField(), u"Why two?"_s);
    EXPECT_TRUE(comments().commentButton()->isEnabled());
    QTest::keyClick(comments().composerField(), Qt::Key_Return);
    EXPECT_FALSE(comments().composer()->isVisible());
    EXPECT_EQ(comments().sectionTitles(), QStringList{u"Active"_s});
    ASSERT_EQ(listed(), QStringList{u"You: Why two?"_s});
    EXPECT_EQ(comments().cards().first()->quoteLabel()->text(), u"two"_s);
    EXPECT_EQ(comments().cards().first()->deleteButton(), nullptr) << "an anchored thread offers no Delete";

    ThreadCard* card = comments().cards().first();
    // isHidden() asks for the button's own flag, the one ThreadCard sets while the draft is blank,
    // and does not depend on whether its parents are shown.
    EXPECT_TRUE(card->sendButton()->isHidden());
    QTest::keyClicks(card->replyField(), u"Because."_s);
    EXPECT_FALSE(card->sendButton()->isHidden());
    QTest::keyClick(card->replyField(), Qt::Key_Return);
    // Sending a reply replaces the card. The old pointer is only compared, never followed, and
    // `card` is set to the new one before it is used again.
    ASSERT_TRUE(spinUntil([&] { return comments().cards().size() == 1 && comments().cards().first() != card; }));
    card = comments().cards().first();
    ASSERT_EQ(card->replyLabels().size(), 1);
    // The label's raw rich text is compared, so the bold tags around the name are part of the
    // expected string.
    EXPECT_EQ(card->replyLabels().first()->text(), u"<b>You</b> Because."_s);
    EXPECT_TRUE(card->replyField()->text().isEmpty());

    card->resolveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return comments().resolvedRows().size() == 1; }));
    EXPECT_EQ(comments().sectionTitles(), QStringList{u"Resolved"_s});
    // The resolved row joins name and words with a middle dot, where listed() puts a colon for a
    // card.
    EXPECT_EQ(listed(), QStringList{u"You · Why two?"_s});

    choose(comments().resolvedRows().first()->makeContextMenu(), u"Reopen Comment"_s);
    ASSERT_TRUE(spinUntil([&] { return comments().cards().size() == 1; }));
    // The reply must have come through resolving and reopening.
    EXPECT_EQ(comments().cards().first()->replyLabels().size(), 1);

    choose(comments().cards().first()->makeContextMenu(), u"Delete Comment"_s);
    ASSERT_TRUE(spinUntil([&] { return comments().showsEmptyState(); }));
    // The store is asked too: an empty tab alone would not show that the thread has left the
    // paper.
    EXPECT_TRUE(document.crdtStore().comments().value().isEmpty());
}

TEST_F(ReviewSidebarTest, AThreadWhoseTextIsGoneSaysSoAndOffersDelete)
{
    // [8, 13) is "three", the word that the new manuscript below leaves out.
    controller.setPendingCommentAnchor(MarkdownRange{8, 13});
    sidebar.threads().setDraftBody(u"About three"_s);
    ASSERT_TRUE(sidebar.threads().addComment());
    // The passage goes from the text.
    document.setManuscript(u"One two four.\n"_s);
    // The text is replaced without the editor, so the test passes it to the CRDT store itself.
    // Only after that can reload() find that the anchor has lost its passage.
    document.crdtStore().updateText(document.manuscript());
    sidebar.threads().reload();
    ASSERT_EQ(comments().cards().size(), 1);
    ThreadCard* card = comments().cards().first();
    ASSERT_NE(card->lostNote(), nullptr);
    // This wording, with its promise to reattach, also shows that the quote was stored, since
    // ThreadCard picks the other note when it is empty.
    EXPECT_EQ(card->lostNote()->text(), u"This text was removed — the comment reattaches if it returns."_s);
    ASSERT_NE(card->deleteButton(), nullptr);
    card->deleteButton()->click();
    EXPECT_TRUE(spinUntil([&] { return comments().showsEmptyState(); }));
}

TEST_F(ReviewSidebarTest, LeavingTheCommentsTabOrTheSidebarClosesTheComposerAndTheComparison)
{
    controller.setPendingCommentAnchor(MarkdownRange{0, 3});
    sidebar.threads().setDraftBody(u"Draft"_s);
    // Leaving the tab drops the draft together with the anchor, so nothing half written waits in a
    // closed composer.
    sidebar.setTab(ReviewSidebar::Tab::history);
    EXPECT_FALSE(controller.pendingCommentAnchor().has_value());
    EXPECT_TRUE(sidebar.threads().draftBody().isEmpty());

    // An id is enough here: only whether a version is viewed is checked, not its text.
    SavedRevision revision;
    revision.id = u"R"_s;
    viewing.setViewingRevision(revision);
    sidebar.setTab(ReviewSidebar::Tab::comments);
    EXPECT_FALSE(viewing.viewingRevision().has_value());

    // Set again, because switching tabs has just ended the comparison and leave() has to be seen
    // ending one by itself.
    viewing.setViewingRevision(revision);
    sidebar.leave();
    EXPECT_FALSE(viewing.viewingRevision().has_value());
}

TEST_F(ReviewSidebarTest, HistoryIsTurnedOnListedOpenedAndStoppedAfterAConfirmation)
{
    sidebar.setTab(ReviewSidebar::Tab::history);
    ASSERT_TRUE(history().showsEmptyState());
    history().turnOnButton()->click();
    EXPECT_TRUE(document.trackHistory());
    EXPECT_FALSE(history().showsEmptyState());
    // Turning tracking on records the present text at once, so the list starts with one row and
    // not empty.
    ASSERT_EQ(history().rows().size(), 1);
    EXPECT_EQ(history().rows().first()->timeLabel()->text(), u"Current"_s);
    EXPECT_EQ(history().rows().first()->toolTip(), u"The paper as it is now."_s);

    // A later session by this user: the earlier version can be opened.
    const SavedRevision earlier = document.revisions().first();
    document.setManuscript(u"One two three four five six.\n"_s);
    // The store must hold the new text before its heads are taken below; otherwise both versions
    // would name the same state. `earlier` keeps the old heads.
    document.crdtStore().updateText(document.manuscript());
    SavedRevision later = earlier;
    later.id = u"later"_s;
    later.wordCount = 6;
    later.headsBase64 = QString::fromLatin1(document.crdtStore().headsBytes().toBase64());
    document.revisions().append(later);
    // The list was changed behind the tab's back, so it has to be told to read it again.
    history().refresh();
    ASSERT_EQ(history().rows().size(), 2);
    TimelineRowView* older = history().rows().at(1);
    // Six words after four give "+2 words". The older version has none before it and counts from
    // zero, hence "+4 words".
    EXPECT_EQ(history().rows().at(0)->deltaLabel()->text(), u"+2 words"_s);
    EXPECT_EQ(older->deltaLabel()->text(), u"+4 words"_s);
    EXPECT_EQ(older->authorLabel()->text(), u"You"_s);
    EXPECT_EQ(older->toolTip(), u"Show what changed since this version."_s);

    QTest::mouseClick(older, Qt::LeftButton);
    ASSERT_TRUE(viewing.viewingRevision().has_value());
    EXPECT_EQ(viewing.viewingRevision()->id, earlier.id);
    // The four-word text comes out of the CRDT history, although the manuscript already has six
    // words.
    EXPECT_EQ(viewing.viewedText(), std::optional(u"One two three four.\n"_s));
    // Opening a version rebuilds the rows, so `older` is not used from here on and each click
    // fetches its row anew.
    ASSERT_TRUE(spinUntil([&] { return history().rows().size() == 2 && history().rows().at(1)->row().isSelected; }));
    // A second click on the open version closes it.
    QTest::mouseClick(history().rows().at(1), Qt::LeftButton);
    EXPECT_FALSE(viewing.viewingRevision().has_value());
    // Opened once more, so that a comparison is running when tracking is stopped and its end can
    // be checked.
    QTest::mouseClick(history().rows().at(1), Qt::LeftButton);
    ASSERT_TRUE(viewing.viewingRevision().has_value());

    // Switching off asks; Cancel changes nothing.
    history().trackingRow()->toggle()->click();
    ASSERT_TRUE(spinUntil([&] { return history().stopConfirmation() != nullptr; }));
    QMessageBox* ask = history().stopConfirmation();
    EXPECT_EQ(ask->informativeText(), u"Your current text and comments stay."_s);
    for (QAbstractButton* button : ask->buttons())
        if (button->text() == u"Cancel"_s)
            button->click();
    ASSERT_TRUE(spinUntil([&] { return history().stopConfirmation() == nullptr; }));
    EXPECT_TRUE(document.trackHistory());
    EXPECT_EQ(document.revisions().size(), 2);
    EXPECT_TRUE(viewing.viewingRevision().has_value());
    // The click had already moved the switch, so cancelling has to put it back to on.
    EXPECT_TRUE(history().trackingRow()->isOn());

    history().trackingRow()->toggle()->click();
    ASSERT_TRUE(spinUntil([&] { return history().stopConfirmation() != nullptr; }));
    for (QAbstractButton* button : history().stopConfirmation()->buttons())
        if (button->text() == u"Stop Tracking"_s)
            button->click();
    ASSERT_TRUE(spinUntil([&] { return history().showsEmptyState(); }));
    EXPECT_FALSE(document.trackHistory());
    // Stopping drops the versions themselves and not just the flag, and it ends the comparison,
    // whose version is no longer listed.
    EXPECT_TRUE(document.revisions().isEmpty());
    EXPECT_FALSE(viewing.viewingRevision().has_value());
}

TEST_F(ReviewSidebarTest, ASharedPaperKeepsHistoryAndItsSwitchCannotBeTurnedOff)
{
    // The paper's own tracking flag is not set in this test: being shared is enough for the list
    // to show.
    document.setShared(true);
    sidebar.setTab(ReviewSidebar::Tab::history);
    history().refresh();
    EXPECT_FALSE(history().showsEmptyState());
    EXPECT_TRUE(history().trackingRow()->isOn());
    EXPECT_FALSE(history().trackingRow()->toggle()->isEnabled());
    EXPECT_EQ(history().trackingRow()->noteLabel()->text(),
        u"On while shared — collaboration keeps full history so edits merge cleanly."_s);
}

TEST(RevisionViewing, AVersionWithoutHeadsOrWithHeadsNotInThisCopyHasNoText)
{
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
    SavedRevision revision;
    // Four ways to have no text: no heads, heads that are not Base64, a whole 32-byte hash that
    // this history does not hold, and 31 bytes, which do not make a whole hash.
    for (const QString& heads : {QString(), u"not base64!"_s, QString::fromLatin1(QByteArray(32, 'x').toBase64()),
             QString::fromLatin1(QByteArray(31, 'x').toBase64())}) {
        revision.headsBase64 = heads;
        EXPECT_FALSE(RevisionViewing::revisionText(document, revision).has_value()) << qPrintable(heads);
    }
    // The same call with the document's real heads does find the text, so the refusals above come
    // from the heads alone.
    revision.headsBase64 = QString::fromLatin1(document.crdtStore().headsBytes().toBase64());
    EXPECT_EQ(RevisionViewing::revisionText(document, revision), std::optional(u"Text.\n"_s));
}

TEST(RevisionDiffView, MarksWhatARestoreRemovesAndBringsBack)
{
    const auto runs = [](const QString& old, const QString& current) {
        RevisionDiffView view(old, current, 760, 24);
        QStringList marked;
        // A fragment is a stretch of text in one format, so each becomes one entry: "-" for struck
        // out, "+" for underlined, "=" for plain.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                const QString kind = format.fontStrikeOut() ? u"-"_s : format.fontUnderline() ? u"+"_s : u"="_s;
                marked.append(kind + it.fragment().text());
            }
        return marked;
    };
    EXPECT_EQ(runs(u"Same text"_s, u"Same text"_s), QStringList{u"=Same text"_s});
    // The marks are seen from the restore: text found only in the current version would go and is
    // struck out, while text found only in the old one would return and is underlined.
    EXPECT_EQ(runs(QString(), u"Only now"_s), QStringList{u"-Only now"_s});
    EXPECT_EQ(runs(u"Only then"_s, QString()), QStringList{u"+Only then"_s});
    // The unchanged text on both sides stays plain, and within the change the old word comes
    // before the current one.
    EXPECT_EQ(runs(u"a red cat"_s, u"a blue cat"_s), (QStringList{u"=a "_s, u"+red"_s, u"-blue"_s, u"= cat"_s}));
}

} // namespace
} // namespace lumivarka
