// Code cells and abstracts in a real editor: hosted over their characters,
// following scrolling and layout, selected with the ring, moved by drag and
// by their menu, deleted and brought back by undo, and a manuscript that
// reads and writes back unchanged.

#include "ElementsFixture.h"
#include "RecordingProviders.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "model/PaperNotifications.h"
#include "richtext/MarkdownRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QDrag>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using elementstest::RequestRecorder;

// Opens a manuscript with three code cells and four abstracts and works on it through the views,
// the text and the coordinator. Each block is one character of the document, and its view is
// placed over that character's rectangle. Typing changes the block's attachment at once, while the
// manuscript text follows by a delayed sync; requests and change notices pass through the
// coordinator of the editor concerned. Layout and views settle through the event loop, so the
// tests call settle or waitForSync before they look at places or at synced text.
class ElementViewsTest : public elementstest::ElementsFixture {
protected:
    // The last character of the file, a line feed, is cut off so that the loaded text can equal
    // what the editor writes.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(elementstest::fixture(u"manuscript.md"_s).chopped(1))); }

    // Read from the document on each call: a move, a deletion or an undo shifts positions, so one
    // kept from before such a step may point at something else.
    QList<int> cells() const { return positionsOf(AttachmentKind::codeBlock); }
    QList<int> abstracts() const { return positionsOf(AttachmentKind::abstract); }

    QAction* menuAction(QMenu& menu, const QString& title) const
    {
        // Looks at the menu's own entries by their exact title and does not go into submenus.
        for (QAction* action : menu.actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
};

TEST_F(ElementViewsTest, ManuscriptReadsAndWritesBackUnchanged)
{
    // Other tests pick cells and abstracts by index, so these counts also guard the fixture they
    // rely on.
    ASSERT_EQ(cells().size(), 3);
    ASSERT_EQ(abstracts().size(), 4);
    const QString before = paper->manuscript();
    ASSERT_EQ(before, elementstest::fixture(u"manuscript.md"_s).chopped(1)) << "the fixture ends with one line feed";
    // Forces a write although nothing was edited, so a difference could only come from reading the
    // text and writing it back.
    coordinator()->scheduleMarkdownSync(true);
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), before);
    EXPECT_EQ(MarkdownRichText::markdown(document()), before);
}

TEST_F(ElementViewsTest, ViewsStandOverTheirCharactersAndFollowScrolling)
{
    editor->resize(700, 300);
    settle();
    for (const int position : cells() + abstracts()) {
        QWidget* view = viewAt<QWidget>(position);
        ASSERT_NE(view, nullptr) << position;
        const std::optional<QRect> rect = host().objectRect(position);
        ASSERT_TRUE(rect.has_value());
        // A block outside the visible part may have a hidden view. Its rectangle must still exist,
        // but the view's own geometry is compared only while it shows.
        if (view->isVisible()) {
            EXPECT_EQ(view->geometry(), *rect) << position;
        }
    }
    auto* code = viewAt<CodeBlockContainerView>(cells().first());
    ASSERT_NE(code, nullptr);
    EXPECT_NE(viewAt<AbstractContainerView>(abstracts().first()), nullptr);

    const QRect before = code->geometry();
    // Scrolling down by 40 moves the view up by 40. The rectangle from the host is in the same
    // coordinates, so it must move along.
    text()->verticalScrollBar()->setValue(text()->verticalScrollBar()->value() + 40);
    settle();
    EXPECT_EQ(code->geometry().top(), before.top() - 40);
    EXPECT_EQ(code->geometry(), *host().objectRect(cells().first()));
}

TEST_F(ElementViewsTest, CollapsingACellShrinksItsLineAndExpandingGrowsIt)
{
    const int cell = cells().first();
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->attachment()->isCollapsed) << "a cell read from the file is open";
    // Kept as the measure for the end of the test: opening the cell again must give exactly this
    // height, not just a larger one.
    const int expanded = host().objectRect(cell)->height();
    EXPECT_GT(expanded, 70);
    EXPECT_TRUE(view->sourceView()->isVisible());

    view->toggleCollapsed();
    settle();
    // The line in the text shrinks with the view; otherwise a gap would stay below the collapsed
    // header.
    EXPECT_EQ(host().objectRect(cell)->height(), CodeBlockContainerView::headerHeight);
    EXPECT_EQ(view->geometry().height(), CodeBlockContainerView::headerHeight);
    EXPECT_FALSE(view->sourceView()->isVisible());

    view->toggleCollapsed();
    settle();
    EXPECT_EQ(host().objectRect(cell)->height(), expanded);
    EXPECT_EQ(view->geometry().height(), expanded);
    EXPECT_TRUE(view->sourceView()->isVisible());
}

TEST_F(ElementViewsTest, SelectingABlockRingsItsView)
{
    const int cell = cells().first();
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    text()->setFocus();
    QApplication::setActiveWindow(editor.get());
    // A block counts as selected when the selection covers exactly its one character, hence length
    // 1.
    text()->setSelection({cell, 1});
    coordinator()->refreshBlockSelection(true);
    const BlockSelectionRing& ring = elements->selectionRing();
    EXPECT_EQ(ring.ringed(), view);
    ASSERT_NE(ring.ringView(), nullptr);
    // As a child that fills the view, the ring moves with it when the text scrolls.
    EXPECT_EQ(ring.ringView()->parentWidget(), view);
    EXPECT_EQ(ring.ringView()->geometry(), view->rect());
    // While the ring shows, the text's own highlight is made fully transparent, so the block's
    // character is not also painted as selected.
    EXPECT_TRUE(ring.isHighlightSuppressed());
    EXPECT_EQ(text()->palette().color(QPalette::Active, QPalette::Highlight).alpha(), 0);

    // A caret two positions on lies past the block's character, so the ring goes and the highlight
    // colour must come back.
    text()->setSelection({cell + 2, 0});
    coordinator()->refreshBlockSelection(true);
    EXPECT_EQ(ring.ringed(), nullptr);
    EXPECT_FALSE(ring.isHighlightSuppressed());
    EXPECT_NE(text()->palette().color(QPalette::Active, QPalette::Highlight).alpha(), 0);
}

TEST_F(ElementViewsTest, RingLeavesTheCornersOutsideItsCurveAsTheyWere)
{
    const int cell = cells().first();
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    text()->setFocus();
    QApplication::setActiveWindow(editor.get());
    // Grabs the viewport and not the view, so the picture includes what lies behind the corners.
    // With a curve of radius 10 around (10, 10), the middle of pixel (1, 1) is about 12 away from
    // that centre and so lies outside the curve.
    const auto corners = [&] {
        const QImage shot = text()->viewport()->grab(view->geometry()).toImage();
        const int w = shot.width() - 1;
        const int h = shot.height() - 1;
        // Two pixels in from each corner: outside a 10-point curve.
        return QList<QRgb>{shot.pixel(1, 1), shot.pixel(w - 1, 1), shot.pixel(1, h - 1), shot.pixel(w - 1, h - 1)};
    };
    // The unselected look is taken first, as the picture the ringed corners must match.
    text()->setSelection({cell + 2, 0});
    coordinator()->refreshBlockSelection(true);
    const QList<QRgb> plain = corners();

    text()->setSelection({cell, 1});
    coordinator()->refreshBlockSelection(true);
    ASSERT_EQ(elements->selectionRing().ringed(), view);
    EXPECT_EQ(corners(), plain);
    // The ring itself is drawn: the middle of its top edge is the accent.
    const QImage ringed = text()->viewport()->grab(view->geometry()).toImage();
    // QColor::rgb() gives an opaque value on both sides, so only the colour counts, not the alpha.
    EXPECT_EQ(QColor(ringed.pixel(ringed.width() / 2, 0)).rgb(),
        QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb());
}

TEST_F(ElementViewsTest, EscapeInTheSourceSelectsTheBlock)
{
    const int cell = cells().at(1);
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->focusPrimaryField());
    EXPECT_FALSE(view->attachment()->isCollapsed);
    // Escape goes to the source view but changes the outer text: the block becomes its selection
    // and takes the focus out of the source, the reverse of what Return does in the next test.
    QTest::keyClick(view->sourceView(), Qt::Key_Escape);
    EXPECT_EQ(text()->selection(), (TextRange{cell, 1}));
    EXPECT_TRUE(text()->hasFocus());
}

TEST_F(ElementViewsTest, ReturnOnASelectedBlockEntersItsEditor)
{
    const int cell = cells().first();
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    text()->setFocus();
    text()->setSelection({cell, 1});
    // In a plain text edit, Return would replace the selected character and so delete the cell.
    // Here it goes into the source, with the caret at its start.
    QTest::keyClick(text(), Qt::Key_Return);
    EXPECT_TRUE(view->sourceView()->hasFocus());
    EXPECT_EQ(view->sourceView()->textCursor().position(), 0);
    EXPECT_EQ(cells().size(), 3) << "Return replaced nothing";
}

TEST_F(ElementViewsTest, MenuMovesTheCell)
{
    const QString before = MarkdownRichText::markdown(document());
    const int cell = cells().first();
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    // Held so that the end can show that the move carried this very cell along and did not build
    // an equal one from its text.
    const auto attachment = view->attachment();
    std::unique_ptr<QMenu> menu = view->makeMenu();
    QAction* down = menuAction(*menu, u"Move Down"_s);
    ASSERT_NE(down, nullptr);
    ASSERT_TRUE(down->isEnabled());
    down->trigger();
    settle();
    const QString moved = MarkdownRichText::markdown(document());
    EXPECT_NE(moved, before);
    EXPECT_LT(moved.indexOf(u"Between the cells."_s), moved.indexOf(u"x = 1"_s));
    // Compared without waitForSync, unlike typed source, which waits for the delay.
    EXPECT_EQ(paper->manuscript(), moved) << "a move is written at once";
    EXPECT_EQ(attachmentAt<CodeBlockTextAttachment>(cells().first()), attachment) << "the same cell, moved";

    // The undo step carries the title of the menu entry.
    EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), u"Move Down"_s);
    text()->undoRecorder().undo();
    settle();
    EXPECT_EQ(MarkdownRichText::markdown(document()), before);
}

TEST_F(ElementViewsTest, MenuDeletesTheCellAndUndoBringsItsViewBack)
{
    const QString before = MarkdownRichText::markdown(document());
    // Index 1 is the cell whose source holds mean(y), the words looked for in the manuscript
    // below.
    auto* view = viewAt<CodeBlockContainerView>(cells().at(1));
    ASSERT_NE(view, nullptr);
    std::unique_ptr<QMenu> menu = view->makeMenu();
    QAction* remove = menuAction(*menu, u"Delete Code Cell"_s);
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    settle();
    ASSERT_EQ(cells().size(), 2);
    EXPECT_FALSE(paper->manuscript().contains(u"mean(y)"_s));

    text()->undoRecorder().undo();
    settle();
    ASSERT_EQ(cells().size(), 3);
    EXPECT_EQ(MarkdownRichText::markdown(document()), before);
    // The view is looked up again, since the pointer from before the deletion may no longer be
    // valid.
    auto* back = viewAt<CodeBlockContainerView>(cells().at(1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->attachment()->source, u"y <- c(1, 2, 3)\nmean(y)"_s);
}

// Presses on the view and moves the pointer `distance` points; answers
// whether a block drag began (the text view makes one QDrag per drag).
bool dragsBlock(PaperColumnTextView* text, QWidget* view, int distance)
{
    // Only the difference counts: a QDrag from an earlier call may still be a child of the text
    // view.
    const qsizetype before = text->findChildren<QDrag*>().size();
    const QPoint start(view->width() / 2, 10);
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    const QPoint end = start + QPoint(0, distance);
    // The move names the left button as held; without it the event would be hovering and not a
    // drag.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(end), view->mapToGlobal(QPointF(end)), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    // Ends the press, so the next call starts from a fresh one.
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
    return text->findChildren<QDrag*>().size() > before;
}

TEST_F(ElementViewsTest, BlockDragStartsPastFourPointsOnAnEditableIdleCell)
{
    auto* view = viewAt<CodeBlockContainerView>(cells().first());
    ASSERT_NE(view, nullptr);
    // The limit itself does not count: 4 points stay a click, 5 begin a drag.
    EXPECT_FALSE(dragsBlock(text(), view, 4)) << "4 points are not enough";
    EXPECT_TRUE(dragsBlock(text(), view, 5));
    // Set on the cell without telling the view, so the answer has to come from the cell's state at
    // the time of the drag.
    view->attachment()->isRunning = true;
    EXPECT_FALSE(dragsBlock(text(), view, 30)) << "a running cell stays put";
    view->attachment()->isRunning = false;
    view->setEditable(false);
    EXPECT_FALSE(dragsBlock(text(), view, 30)) << "a read-only cell stays put";
    // An abstract follows the same way of dragging, with no run state to hold it back.
    auto* abstract = viewAt<AbstractContainerView>(abstracts().at(2));
    ASSERT_NE(abstract, nullptr);
    EXPECT_TRUE(dragsBlock(text(), abstract, 10));
}

TEST_F(ElementViewsTest, ADroppedCellMovesAndItsViewFollows)
{
    const int cell = cells().first();
    auto* view = viewAt<CodeBlockContainerView>(cell);
    ASSERT_NE(view, nullptr);
    const auto attachment = view->attachment();
    // An index in the plain text serves as a document position because each block is a single
    // character in both.
    const int target = int(document().toPlainText().indexOf(u"The end."_s));
    // The dragged cell is handed over in this field. The drag data below carries no content; its
    // type only says that a block is being dragged.
    text()->draggingBlockAttachment = attachment;
    QMimeData data;
    data.setData(PaperColumnTextView::blockElementDragType(), QByteArray());
    QTextCursor cursor(&document());
    cursor.setPosition(target);
    const QPoint point = text()->cursorRect(cursor).center();
    // Enter, move and drop come in the order in which Qt delivers them to a drop target.
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(text()->viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(text()->viewport(), &move);
    QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(text()->viewport(), &drop);
    // The field was filled by the test, with no real drag to end, so the test empties it too.
    text()->draggingBlockAttachment.reset();
    EXPECT_TRUE(drop.isAccepted());
    settle();
    const QString markdown = MarkdownRichText::markdown(document());
    EXPECT_LT(markdown.indexOf(u"The end."_s), markdown.indexOf(u"x = 1"_s)) << markdown.toStdString();
    // The cell was dropped at the closing words and now follows them, which makes it the last one.
    const int moved = cells().last();
    auto* after = viewAt<CodeBlockContainerView>(moved);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->attachment(), attachment);
    if (after->isVisible()) {
        EXPECT_EQ(after->geometry(), *host().objectRect(moved));
    }
}

TEST_F(ElementViewsTest, RunButtonAsksForItsOwnCellOnly)
{
    auto* second = viewAt<CodeBlockContainerView>(cells().at(1));
    ASSERT_NE(second, nullptr);
    // Nothing in the window runs code yet: the button shows so.
    second->show();
    EXPECT_FALSE(second->runButton()->isEnabled());
    RecordingProviders runner;
    // Registered while the view already exists: the button has to follow the change and not just
    // the state found when the view was made.
    runner.registerAs<CodeRunProvider>(*editor->coordinator()->controller());
    EXPECT_TRUE(second->runButton()->isEnabled()) << "a runner registered later enables it";
    const QList<RecordingProviders::CellRun>& runs = runner.ranCells;

    QTest::mouseClick(second->runButton(), Qt::LeftButton);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().cell, second->attachment());
    EXPECT_EQ(runs.first().request, CellRunRequest::toggle);

    second->focusPrimaryField();
    // The shortcut must name the cell it was pressed in, and the key must not reach the text as a
    // line break.
    QTest::keyClick(second->sourceView(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.last().cell, second->attachment());
    EXPECT_FALSE(second->sourceView()->toPlainText().endsWith(u'\n')) << "the shortcut inserts nothing";

    // Starts from the current inputs so that only the editable flag differs.
    MarkdownTextViewInputs readOnly = editor->inputs();
    readOnly.isEditable = false;
    editor->applyInputs(readOnly);
    EXPECT_FALSE(second->isEditable());
    EXPECT_TRUE(second->runButton()->isHidden());
    // The button is hidden by now, so the two other ways to ask are tried: the direct call and the
    // shortcut.
    second->requestRun();
    QTest::keyClick(second->sourceView(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(runs.size(), 2) << "a read-only cell never asks to run";

    runner.unregister();
    EXPECT_FALSE(second->runButton()->isEnabled());
}

// A change made to a cell away from its view reaches that cell's view through
// the editor, and no other.
TEST_F(ElementViewsTest, ChangesToACellReachItsOwnViewOnly)
{
    auto* first = viewAt<CodeBlockContainerView>(cells().at(0));
    auto* second = viewAt<CodeBlockContainerView>(cells().at(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QList<std::shared_ptr<TextAttachment>> told;
    // Declared after the list that the lambda fills, so it is destroyed first and ends the
    // connection while the list still exists.
    const QObject listening;
    QObject::connect(coordinator(), &MarkdownTextViewCoordinator::codeOutputChanged, &listening,
        [&](const std::shared_ptr<TextAttachment>& cell) { told.append(cell); });

    // Both cells change but only the second is announced. The first view keeping its old status
    // tip shows that a view refreshes when told and not by watching its cell.
    first->attachment()->isQueued = true;
    second->attachment()->isQueued = true;
    coordinator()->cellOutputChanged(second->attachment());
    EXPECT_EQ(second->statusTip(), u"Waiting to run"_s);
    EXPECT_EQ(first->statusTip(), QString()) << "not told: shows what it showed";
    EXPECT_EQ(told, (QList<std::shared_ptr<TextAttachment>>{second->attachment()}));

    const QString firstSource = first->sourceView()->toPlainText();
    first->attachment()->source = u"from file"_s;
    second->attachment()->source = u"from file too"_s;
    // The same check for the source: both texts were replaced in the cells, and only the announced
    // one appears in its view.
    coordinator()->cellSourceReplaced(second->attachment());
    EXPECT_EQ(second->sourceView()->toPlainText(), u"from file too"_s);
    EXPECT_EQ(first->sourceView()->toPlainText(), firstSource);
    EXPECT_EQ(told.size(), 1) << "a replaced source is no output change";

    // A formula edited over the text, not in it: its view is told, the
    // values are not.
    auto formula = std::make_shared<CodeBlockTextAttachment>();
    formula->language = ComputeLanguage::latex;
    // This view stands in the text's viewport, but its cell has no character in the document. The
    // notice must still find the view, while codeOutputChanged stays silent for it.
    CodeBlockContainerView editing(formula, text()->viewport());
    editing.setTransient(true);
    formula->errorText = u"Couldn't render the LaTeX."_s;
    coordinator()->cellOutputChanged(formula);
    EXPECT_EQ(editing.errorLabel()->text(), u"Couldn't render the LaTeX."_s);
    EXPECT_EQ(told.size(), 1) << "a cell not in the text";
    // A cell with neither a character nor a view: both notices must pass without effect.
    auto nowhere = std::make_shared<CodeBlockTextAttachment>();
    coordinator()->cellOutputChanged(nowhere);
    coordinator()->cellSourceReplaced(nowhere);
    EXPECT_EQ(told.size(), 1);
}

TEST_F(ElementViewsTest, TypingInTheSourceReachesTheManuscriptAfterTheSyncDelay)
{
    auto* view = viewAt<CodeBlockContainerView>(cells().first());
    ASSERT_NE(view, nullptr);
    // Focus puts the caret at the start of the source, so the typed line lands before "x = 1".
    ASSERT_TRUE(view->focusPrimaryField());
    QTest::keyClicks(view->sourceView(), u"z = 2"_s);
    QTest::keyClick(view->sourceView(), Qt::Key_Return);
    // The cell holds the new source at once; only the manuscript waits.
    EXPECT_EQ(view->attachment()->source, u"z = 2\nx = 1\nprint(x)"_s);
    EXPECT_FALSE(paper->manuscript().contains(u"z = 2"_s)) << "not before the delay";
    waitForSync();
    EXPECT_TRUE(paper->manuscript().contains(u"```python\nz = 2\nx = 1\nprint(x)\n```"_s))
        << paper->manuscript().toStdString();
    EXPECT_FALSE(text()->undoRecorder().canUndo()) << "source typing stays out of the manuscript's undo";
}

TEST_F(ElementViewsTest, TypingInTheAbstractReachesTheManuscriptAfterTheSyncDelay)
{
    auto* view = viewAt<AbstractContainerView>(abstracts().at(1));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleLabel()->text(), u"Zusammenfassung"_s);
    EXPECT_EQ(view->languageLabel()->text(), u"DE"_s);
    RequestRecorder requests(*coordinator());
    // With true the caret goes to the end, so the typed words follow the text that is there.
    view->focusEditor(true);
    QTest::keyClicks(view->editor(), u" Genau."_s);
    EXPECT_EQ(view->attachment()->contentMarkdown, u"Wir messen Dinge. Genau."_s);
    // " Genau." has seven characters, the space and the full stop included.
    EXPECT_EQ(requests.of(ElementAction::abstractEdited).size(), 7) << "one request per character";
    waitForSync();
    EXPECT_TRUE(paper->manuscript().contains(u"## Zusammenfassung\n\nWir messen Dinge. Genau."_s))
        << paper->manuscript().toStdString();
}

// Two windows of one process with the same paper: what a view asks goes to
// the editor it lies in, and the other editor neither hears nor acts on it.
TEST_F(ElementViewsTest, AViewsRequestsReachOnlyTheEditorItLiesIn)
{
    EditorController otherController;
    std::unique_ptr<PaperDocument> otherPaper;
    std::unique_ptr<MarkdownTextView> other;
    // The second paper starts from the same text and settings, so a request sent to the wrong
    // editor would find a matching block there.
    ASSERT_NO_FATAL_FAILURE(
        editortest::showPaperEditor(otherController, paper->manuscript(), otherPaper, other, paper->settings()));
    new EmbeddedElements(other.get());
    const QString otherBefore = otherPaper->manuscript();
    // One recorder for each coordinator, both in place before the first key, so nothing sent to
    // either is missed.
    RequestRecorder mine(*coordinator());
    RequestRecorder theirs(*other->coordinator());

    auto* view = viewAt<AbstractContainerView>(abstracts().at(1));
    ASSERT_NE(view, nullptr);
    view->focusEditor(true);
    QTest::keyClicks(view->editor(), u" Genau."_s);
    auto* cell = viewAt<CodeBlockContainerView>(cells().first());
    ASSERT_NE(cell, nullptr);
    // A change of language is reported as one source edit, since it alters the cell's written form
    // too.
    cell->setLanguage(u"r"_s);

    EXPECT_EQ(mine.of(ElementAction::abstractEdited).size(), 7);
    EXPECT_EQ(mine.of(ElementAction::codeSourceEdited).size(), 1);
    EXPECT_TRUE(theirs.requests.isEmpty());
    waitForSync();
    // Forces the second editor to write as well; otherwise its text might be unchanged only
    // because its sync was still to come.
    other->coordinator()->syncMarkdownNow();
    EXPECT_TRUE(paper->manuscript().contains(u"Wir messen Dinge. Genau."_s));
    EXPECT_EQ(otherPaper->manuscript(), otherBefore);
    // The view goes while its paper, its controller and the recorder on its coordinator still
    // exist.
    other.reset();
}

TEST_F(ElementViewsTest, ReloadingUnchangedMarkdownKeepsCellsAndTheirOutput)
{
    const auto first = attachmentAt<CodeBlockTextAttachment>(cells().first());
    // Holding the old cell keeps its memory in use, so a new cell cannot get the same address and
    // pass for the old one below.
    const auto second = attachmentAt<CodeBlockTextAttachment>(cells().at(1));
    ASSERT_NE(first, nullptr);
    first->outputText = u"1"_s;
    first->isCollapsed = true;
    const QString markdown = paper->manuscript();
    QString changed = markdown;
    // Only the second cell's source differs. The first must be recognised as unchanged and kept as
    // the same object, which is how its output and its collapsed state survive the reload.
    changed.replace(u"mean(y)"_s, u"median(y)"_s);
    paper->setManuscript(changed);
    settle();
    EXPECT_EQ(attachmentAt<CodeBlockTextAttachment>(cells().first()), first);
    EXPECT_EQ(first->outputText, u"1"_s);
    EXPECT_TRUE(first->isCollapsed);
    EXPECT_NE(attachmentAt<CodeBlockTextAttachment>(cells().at(1)), second) << "the changed cell is new";
    // Fetched after the reload, because the view has to show the kept output, not just the cell
    // hold it.
    auto* view = viewAt<CodeBlockContainerView>(cells().first());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->outputLabel()->text(), u"1"_s);
}

TEST_F(ElementViewsTest, FindInsideACellSelectsTheTextInItsSource)
{
    auto* view = viewAt<CodeBlockContainerView>(cells().at(2));
    ASSERT_NE(view, nullptr);
    // Closed first, so that the search has to open the cell before it can select something in it.
    view->toggleCollapsed();
    ASSERT_TRUE(view->attachment()->isCollapsed);
    coordinator()->navigateFind(u"math.pi"_s, FindDirection::next);
    EXPECT_FALSE(view->attachment()->isCollapsed) << "a collapsed cell opens to show what was found";
    // The match is selected in the cell's own source view, where the found characters are; the
    // outer text holds just one character for the whole cell.
    EXPECT_EQ(view->sourceView()->textCursor().selectedText(), u"math.pi"_s);
}

} // namespace
} // namespace lumivarka
