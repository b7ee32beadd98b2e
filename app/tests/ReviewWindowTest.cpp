// Comments and version history in a paper's window, as a writer uses them:
// Comment on Selection, the thread's replies and resolve, the highlights in
// the text following, and viewing and restoring an earlier version.

#include "WritingWindow.h"

#include "app/InspectorLink.h"
#include "app/window/WindowPanels.h"
#include "app/window/WindowReview.h"
#include "document/PaperDocument.h"
#include "editor/EditorComments.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "inspector/InspectorSidebar.h"
#include "review/CommentThreads.h"
#include "review/CommentsTab.h"
#include "review/HistoryTab.h"
#include "review/ResolvedThreadRow.h"
#include "review/ReviewSidebar.h"
#include "review/RevisionBanner.h"
#include "review/RevisionDiffView.h"
#include "review/RevisionViewing.h"
#include "review/ThreadCard.h"
#include "review/TimelineRowView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace lumivarka::apptest {
namespace {

// Drives a real paper window through its review tools and checks that the sidebar, the editor and
// the stored paper agree. One test carries a comment from selection through reply and resolve to a
// reopened paper; the other turns on history, compares an older version, restores it and undoes
// that. The fixture's helpers look widgets up afresh from the current `window`, which matters
// because a reopen follows the first half of the comment test. Much of the interface settles
// through the event loop, so steps wait with `spinUntil` before the next one relies on them.
class ReviewWindowTest : public WritingWindowTest {
protected:
    // Null until the window has its review part, so callers wait for it or check it before use.
    ReviewSidebar* sidebar() const { return window->review() != nullptr ? window->review()->sidebar() : nullptr; }

    // The comments the editor paints, by id.
    QStringList paintedIDs() const
    {
        QStringList ids;
        for (const PaperCommentHighlight& highlight :
            window->editorView()->editor()->coordinator()->comments().pendingHighlights())
            ids.append(highlight.id);
        return ids;
    }

    // Looks one level deep, at the direct items of each menu in the bar, and returns the first
    // exact title match; an item inside a submenu is not found and gives null.
    QAction* menuItem(const QString& title) const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->menu() != nullptr)
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == title)
                        return item;
        return nullptr;
    }

    // The inspector on its Review section.
    ReviewSidebar* openReview()
    {
        // The panel is shown before the inspector is asked for, since the inspector may not exist
        // until then; if it still does not, the caller gets null.
        window->panels()->showPanel(SidePanel::inspector, true);
        if (window->inspector() == nullptr)
            return nullptr;
        window->inspector()->setSection(InspectorSection::review);
        return sidebar();
    }
};

TEST_F(ReviewWindowTest, ACommentOnASentenceIsAnsweredResolvedAndKeptAcrossAReopen)
{
    ASSERT_NE(openPaper(u"The first claim. The second claim.\n"_s), nullptr);
    // "The first claim. " takes up 17 characters, so the second sentence starts at 17 and is
    // itself 17 long, ending at 34. The range checked after the reopen is the same 17 to 34.
    textView()->setSelection({17, 17}); // "The second claim."
    QAction* comment = menuItem(u"Comment on Selection"_s);
    ASSERT_NE(comment, nullptr);
    comment->trigger();

    // The inspector opens on the composer, which takes the keys.
    ASSERT_TRUE(spinUntil([&] { return sidebar() != nullptr && sidebar()->isVisible(); }));
    EXPECT_EQ(window->inspector()->section(), InspectorSection::review);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == sidebar()->commentsTab()->composerField(); }));
    EXPECT_EQ(sidebar()->commentsTab()->composerQuote()->text(), u"The second claim."_s);
    type(u"Which study shows this?"_s);
    press(Qt::Key_Return);

    ASSERT_TRUE(spinUntil([&] { return sidebar()->commentsTab()->cards().size() == 1; }));
    const QString id = sidebar()->commentsTab()->cards().first()->commentID();
    EXPECT_EQ(sidebar()->commentsTab()->cards().first()->authorLabel()->text(), u"You"_s);
    EXPECT_TRUE(spinUntil([&] { return paintedIDs() == QStringList{id}; })) << paintedIDs().join(u',').toStdString();

    ThreadCard* card = sidebar()->commentsTab()->cards().first();
    card->replyField()->setFocus();
    // Focus has to have arrived before typing, or the keys could go to another widget.
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == card->replyField(); }));
    type(u"Added one."_s);
    press(Qt::Key_Return);
    // The cards are fetched again on every pass instead of reusing `card`, so the check holds even
    // if the reply makes the sidebar build a new one.
    ASSERT_TRUE(spinUntil([&] {
        const QList<ThreadCard*> cards = sidebar()->commentsTab()->cards();
        return cards.size() == 1 && cards.first()->replyLabels().size() == 1;
    }));

    sidebar()->commentsTab()->cards().first()->resolveButton()->click();
    // Resolving moves the thread out of the open cards into the resolved rows, and its highlight
    // goes from the text.
    ASSERT_TRUE(spinUntil([&] { return sidebar()->commentsTab()->resolvedRows().size() == 1; }));
    EXPECT_TRUE(spinUntil([&] { return paintedIDs().isEmpty(); })) << "a resolved thread is not highlighted";
    EXPECT_TRUE(window->isWindowModified()) << "comments are saved with the paper";

    // The saved text is the bare manuscript, so the comment has left no marks in it.
    EXPECT_EQ(save().trimmed(), u"The first claim. The second claim."_s);
    ASSERT_NE(reopen(), nullptr);
    ASSERT_NE(openReview(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return sidebar()->commentsTab()->resolvedRows().size() == 1; }));
    // Written under the actor of the earlier opening, the thread is still this user's.
    EXPECT_TRUE(sidebar()->commentsTab()->resolvedRows().first()->summaryLabel()->text().startsWith(u"You · "_s));
    // `value(0)` gives a default comment when the list is empty, so a lost thread shows up as
    // failed checks rather than an out-of-range access.
    const PaperComment kept = sidebar()->threads().comments().value(0);
    // Without version history the paper is saved compactly; the thread may
    // come back under a new id.
    EXPECT_EQ(kept.body, u"Which study shows this?"_s);
    EXPECT_TRUE(kept.resolved);
    // This one must stop the test, because the next line takes the first reply without a check.
    ASSERT_EQ(kept.replies.size(), 1);
    EXPECT_EQ(kept.replies.first().body, u"Added one."_s);
    EXPECT_EQ(kept.range, (ScalarRange{17, 34}));
}

TEST_F(ReviewWindowTest, AnEarlierVersionIsComparedRestoredAndTheRestoreUndone)
{
    ASSERT_NE(openPaper(u"Old words here.\n"_s), nullptr);
    ASSERT_NE(openReview(), nullptr);
    sidebar()->setTab(ReviewSidebar::Tab::history);
    sidebar()->historyTab()->turnOnButton()->click();
    PaperDocument* paper = window->document();
    // Turning history on records the paper as it stands, which makes the first entry, "Old words
    // here.", the version restored later.
    ASSERT_EQ(paper->revisions().size(), 1);

    textView()->setFocus();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textView(); }));
    // "Old words here." is 15 characters, so the caret stands right after the full stop.
    textView()->setSelection({15, 0});
    type(u" New words."_s);
    // The typed words reach the manuscript through a flush; without it `typed` could still hold
    // the old text.
    paper->requestEditorFlush();
    const QString typed = paper->manuscript();
    ASSERT_EQ(typed.trimmed(), u"Old words here. New words."_s);
    // A later session: versions of one writer within minutes share an entry.
    SavedRevision later = paper->revisions().first();
    later.id = u"later"_s;
    later.wordCount = 5;
    // The heads mark the point in the CRDT's history that this entry stands for, so they are taken
    // after the flush, when the store holds the five words counted above.
    later.headsBase64 = QString::fromLatin1(paper->crdtStore().headsBytes().toBase64());
    paper->revisions().append(later);
    // The entry was appended straight to the paper's list, so the tab is told to rebuild its rows.
    sidebar()->historyTab()->refresh();
    ASSERT_EQ(sidebar()->historyTab()->rows().size(), 2);

    // Row 1 is the older version: the list runs newest first, and the restore below brings back
    // the text without the new words.
    QTest::mouseClick(sidebar()->historyTab()->rows().at(1), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return window->review()->comparison() != nullptr; }));
    RevisionBanner* banner = window->review()->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->titleLabel()->text().startsWith(u"Viewing <b>You</b> · "_s));
    ASSERT_NE(banner->restoreButton(), nullptr);
    EXPECT_TRUE(banner->restoreButton()->isEnabled());
    EXPECT_FALSE(window->editorView()->editor()->isVisible());
    // The comparison shows both states in one text, so the words added since the old version
    // appear after those it shares with the current one.
    EXPECT_EQ(window->review()->comparison()->toPlainText(), u"Old words here. New words."_s);

    // Where the paper cannot be edited nothing is restored.
    EXPECT_FALSE(window->review()->viewing().restore(window->editorView()->editor(), false));
    EXPECT_EQ(paper->manuscript(), typed);

    banner->restoreButton()->click();
    ASSERT_TRUE(spinUntil([&] { return window->review()->comparison() == nullptr; }));
    EXPECT_FALSE(window->review()->viewing().viewingRevision().has_value());
    EXPECT_TRUE(window->editorView()->editor()->isVisible());
    EXPECT_EQ(paper->manuscript().trimmed(), u"Old words here."_s);
    // The restore has to reach the CRDT store as well as the manuscript, or the two would disagree
    // at the next save or merge.
    EXPECT_EQ(paper->crdtStore().text(), std::optional(paper->manuscript()));
    EXPECT_EQ(window->undoStack()->undoText(), u"Restore Version"_s);

    window->undoStack()->undo();
    // Undo changes the editor, and the manuscript follows on a flush, so each pass asks for one
    // before comparing.
    ASSERT_TRUE(spinUntil([&] {
        paper->requestEditorFlush();
        return paper->manuscript() == typed;
    }));
    EXPECT_EQ(expectScreenMatchesFile(), typed);
}

} // namespace
} // namespace lumivarka::apptest
