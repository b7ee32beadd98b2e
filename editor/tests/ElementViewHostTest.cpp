/*
 * Checks that widgets standing in for embedded objects in a QTextEdit keep to the rectangles where
 * the layout puts those objects. Most tests build an Editor, which shows a real text edit with a
 * host and a provider for code cells, then append text and elements through document cursors. They
 * change the text, the scroll position or a size hint, call settle() so that posted work and
 * deferred deletions are done, and compare the view with the host's rectangle and the caret. Two
 * tests work on a bare QTextEdit instead, with a handler that records what the layout draws. Views
 * are made by the provider during event processing, so a check made before settle() can find none.
 */
#include "editor/ElementViewHost.h"

#include "richtext/AttachmentRendering.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MathTextAttachment.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// A view whose wanted size a test can choose and later change. The hint is all it offers, so any
// other size it ends up with was set from outside.
class TestView final : public QWidget {
public:
    explicit TestView(QSize hint)
        : m_hint(hint)
    {
        // A fixed policy declares the hint to be the one acceptable size, neither to grow nor to
        // shrink.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_hint; }
    void setHint(QSize hint)
    {
        m_hint = hint;
        // Storing the hint changes nothing by itself. For a shown child this posts a layout
        // request to the parent, which is how word of the new size gets out; it arrives with the
        // event loop, so callers must settle() before they look.
        updateGeometry();
    }

private:
    QSize m_hint;
};

// Draws nothing and remembers where the layout asked it to draw, in document
// coordinates; each object's size is a property of its format.
class RecordingHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Taken from the range Qt leaves to applications, so that it does not collide with a built-in
    // format property.
    static constexpr int sizeProperty = QTextFormat::UserProperty + 500;

    // A format without the property gives an invalid size, so whoever inserts a recorded object
    // must set it.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        return format.property(sizeProperty).toSizeF();
    }
    void drawObject(QPainter*, const QRectF& rect, QTextDocument*, int position, const QTextFormat&) override
    {
        // A second paint at the same position replaces the first, so the hash holds the latest
        // rectangle. Tests clear it before a paint they want to judge, or an old entry could pass
        // for a new one.
        drawn.insert(position, rect);
    }

    // Keyed by the document position of the object's character.
    QHash<int, QRectF> drawn;
};

// Lies in Qt's range for application object types; the layout picks the handler by this number.
constexpr int recordedObjectType = QTextFormat::UserObject + 100;

// Brings the editor to rest. The first pass delivers posted events such as layout requests, the
// second call runs the deleteLater() deletions, which processEvents() alone can leave pending at
// this level, and the last pass handles whatever those deletions posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The common fixture: a shown editor whose code cells get a TestView each. The provider captures
// this, so the object has to stay where it was built; the QTextEdit member already forbids
// copying.
struct Editor {
    QTextEdit edit;
    ElementViewHost* host = nullptr;
    // Counts calls of the provider, which tells a view that was kept from one that was destroyed
    // and made again.
    int viewsMade = 0;
    // Read each time the provider runs, so a test that wants another size sets it before the views
    // are made. expectOverItsCharacter() also compares against it.
    QSize viewSize{200, 60};

    Editor()
    {
        edit.resize(480, 320);
        // The kinds' drawing handlers go into the layout before the host exists, the same order as
        // in the last test, where the host has to put the earlier handler back.
        installAttachmentHandlers(*edit.document());
        host = new ElementViewHost(&edit);
        // With followsView the object in the text takes the size of its view. Without that
        // argument it is the other way round, as the formula and figure tests show.
        host->registerProvider(
            AttachmentKind::codeBlock,
            [this](const std::shared_ptr<TextAttachment>&) {
                ++viewsMade;
                return new TestView(viewSize);
            },
            ElementViewSizing::followsView);
        edit.show();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&edit));
    }

    QTextDocument& document() { return *edit.document(); }

    // A code cell on a paragraph of its own at the end of the text.
    AttachmentID appendBlockElement()
    {
        // The registry holds the attachment and hands out its id; the character carries just the
        // id in its format, which is how positionOf() finds it again.
        const AttachmentID id = AttachmentRegistry::of(document()).add(std::make_shared<CodeBlockTextAttachment>());
        QTextCursor cursor(&document());
        cursor.movePosition(QTextCursor::End);
        // The break before the character and the one after it leave the element alone on its line.
        // In an empty document this makes an empty first paragraph with the element at position 1,
        // and text appended later starts after another empty paragraph.
        cursor.insertBlock();
        cursor.insertText(
            QString(QChar::ObjectReplacementCharacter), attachmentCharFormat(AttachmentKind::codeBlock, id));
        cursor.insertBlock();
        return id;
    }

    void appendParagraphs(int count, const QString& text = u"Some words of the paper."_s)
    {
        QTextCursor cursor(&document());
        cursor.movePosition(QTextCursor::End);
        for (int i = 0; i < count; ++i) {
            // In an empty document the first paragraph fills the block that is already there. A
            // count of 2 thus gives two paragraphs in an empty document and two new ones in any
            // other, with no stray blank line at the top.
            if (!document().isEmpty() || i > 0)
                cursor.insertBlock();
            cursor.insertText(text);
        }
    }

    // Searches the text afresh on each call, since edits move the character. Gives -1 when the
    // element is no longer in the text.
    int positionOf(AttachmentID id)
    {
        // The raw text has one character for each document position, so an index into it can be
        // used as a cursor position.
        const QString text = document().toRawText();
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) != QChar::ObjectReplacementCharacter)
                continue;
            QTextCursor cursor(&document());
            // A cursor reports the format of the character before it, so the cursor has to stand
            // behind the candidate to read its id.
            cursor.setPosition(i + 1);
            if (attachmentID(cursor.charFormat()) == id)
                return i;
        }
        return -1;
    }

    // The scroll bar clamps the value to its range, so a target near either end of the document
    // may not be reached exactly.
    void scrollTo(int value) { edit.verticalScrollBar()->setValue(value); }

    // Scrolls so that the object's top is `offset` pixels below the viewport's top.
    void scrollObjectTo(AttachmentID id, int offset)
    {
        // The element must be in the text: without a rectangle, value() throws.
        const QRect rect = host->objectRect(positionOf(id)).value();
        // The rectangle is relative to the viewport, so the current scroll value is added back.
        // With the bar at 200, a top of 350 and an offset of 100, the new value is 450 and the top
        // comes to 100.
        scrollTo(edit.verticalScrollBar()->value() + rect.top() - offset);
    }

    // The view stands exactly where the layout puts its character, which is
    // where the text view puts its caret before the character.
    void expectOverItsCharacter(AttachmentID id)
    {
        // Fits views that are as large as viewSize. A failed ASSERT leaves this helper but not the
        // test that called it.
        QWidget* view = host->view(id);
        ASSERT_NE(view, nullptr);
        const int position = positionOf(id);
        ASSERT_GE(position, 0);
        const std::optional<QRect> rect = host->objectRect(position);
        ASSERT_TRUE(rect.has_value());
        EXPECT_EQ(view->geometry(), *rect);
        EXPECT_EQ(view->size(), viewSize);
        QTextCursor cursor(&document());
        cursor.setPosition(position);
        const QRect caret = edit.cursorRect(cursor);
        EXPECT_EQ(view->x(), caret.x());
        EXPECT_GE(view->geometry().top(), caret.top());
        // The view has to stay within the height of its line as the caret shows it, give or take
        // one pixel at the lower edge.
        EXPECT_LE(view->geometry().bottom(), caret.bottom() + 1);
    }
};

} // namespace

// Ties objectRect() to the truth: the rectangle handed to drawObject() when the viewport is
// painted. The objects cover each vertical alignment, a spaced and indented paragraph, and centred
// text that wraps.
TEST(ElementViewHostTest, ObjectRectIsWhereTheLayoutDrawsTheObject)
{
    QTextEdit edit;
    edit.resize(360, 240);
    auto* handler = new RecordingHandler;
    // Registering a handler does not hand it over to the layout, so the document becomes its
    // owner.
    handler->setParent(edit.document());
    edit.document()->documentLayout()->registerHandler(recordedObjectType, handler);
    // No provider is registered, so no view takes the place of an object and the recording handler
    // sees them all.
    ElementViewHost host(&edit);

    QTextCursor cursor(edit.document());
    QList<int> positions;
    const auto insertObject
        = [&](QSizeF size, QTextCharFormat::VerticalAlignment alignment = QTextCharFormat::AlignNormal) {
              QTextCharFormat format;
              format.setVerticalAlignment(alignment);
              format.setObjectType(recordedObjectType);
              format.setProperty(RecordingHandler::sizeProperty, size);
              // Taken before the insertion, which moves the cursor past the new character.
              positions.append(cursor.position());
              cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
          };
    cursor.insertText(u"A line with a small object "_s);
    insertObject(QSizeF(12, 8));
    cursor.insertText(u" and a tall one "_s);
    // Makes the line much taller than its text, so that the 10-pixel objects that follow land at
    // different heights according to their alignment.
    insertObject(QSizeF(30, 48));
    cursor.insertText(u" in it, one at the top "_s);
    insertObject(QSizeF(10, 10), QTextCharFormat::AlignTop);
    cursor.insertText(u" one at the bottom "_s);
    insertObject(QSizeF(10, 10), QTextCharFormat::AlignBottom);
    cursor.insertText(u" one in the middle "_s);
    insertObject(QSizeF(10, 10), QTextCharFormat::AlignMiddle);
    cursor.insertText(u" on the baseline "_s);
    insertObject(QSizeF(10, 10), QTextCharFormat::AlignBaseline);
    cursor.insertText(u"."_s);
    QTextBlockFormat spaced;
    spaced.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    spaced.setLeftMargin(20);
    cursor.insertBlock(spaced);
    cursor.insertText(u"A spaced paragraph with an indent "_s);
    insertObject(QSizeF(16, 16));
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    // Enough words to wrap in a view 360 pixels wide, which puts the object on a later line whose
    // left edge depends on centring.
    for (int i = 0; i < 6; ++i)
        cursor.insertText(u"words that wrap over several lines of the narrow view "_s);
    insertObject(QSizeF(40, 24));
    cursor.insertText(u" tail"_s);
    // Makes the document taller than the viewport, so that the scroll value of 37 can be reached.
    // The fresh block format ends the centring.
    for (int i = 0; i < 30; ++i) {
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText(u"filler"_s);
    }
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));

    // The second value shows that the answer follows the scroll position and is not in document
    // coordinates.
    for (const int scroll : {0, 37}) {
        SCOPED_TRACE(scroll);
        edit.verticalScrollBar()->setValue(scroll);
        handler->drawn.clear();
        QImage image(edit.viewport()->size(), QImage::Format_ARGB32);
        // Paints at once into an image, so the recorded rectangles belong to this scroll position
        // without waiting for a paint event.
        edit.viewport()->render(&image);
        for (const int position : std::as_const(positions)) {
            SCOPED_TRACE(position);
            ASSERT_TRUE(handler->drawn.contains(position));
            // From document to viewport coordinates: at a scroll value of 37, an object drawn at
            // 100 is expected at 63.
            const QRectF drawn = handler->drawn.value(position).translated(0, -edit.verticalScrollBar()->value());
            const std::optional<QRect> rect = host.objectRect(position);
            ASSERT_TRUE(rect.has_value());
            // The layout works in fractions and the host answers in whole pixels, so half a pixel
            // of rounding is allowed.
            EXPECT_NEAR(rect->left(), drawn.left(), 0.5);
            EXPECT_NEAR(rect->top(), drawn.top(), 0.5);
            EXPECT_NEAR(rect->width(), drawn.width(), 0.5);
            EXPECT_NEAR(rect->height(), drawn.height(), 0.5);
        }
    }
    EXPECT_FALSE(host.objectRect(0).has_value()) << "an ordinary character";
    // Positions before the start and past the end get an empty answer too, so a caller may ask
    // about a position that has gone stale.
    EXPECT_FALSE(host.objectRect(-1).has_value());
    EXPECT_FALSE(host.objectRect(edit.document()->characterCount() + 5).has_value());
}

// Runs a chain of edits on one document and checks after each that the view moved the right way
// and is still the same widget.
TEST(ElementViewHostTest, ViewStaysOverItsCharacterWhileTextChangesAroundIt)
{
    Editor editor;
    editor.appendParagraphs(2);
    const AttachmentID id = editor.appendBlockElement();
    editor.appendParagraphs(2);
    settle();
    ASSERT_NE(editor.host->view(id), nullptr);
    EXPECT_TRUE(editor.host->view(id)->isVisible());
    // As a child of the viewport the view shares the coordinates of objectRect() and is clipped at
    // the edge of the text area.
    EXPECT_EQ(editor.host->view(id)->parentWidget(), editor.edit.viewport());
    editor.expectOverItsCharacter(id);

    const QRect before = editor.host->view(id)->geometry();
    struct Edit {
        const char* name;
        std::function<void(QTextCursor&)> apply;
        int expectedShift; // of the view: 1 down, -1 up, 0 none
    };
    // The steps build on one another: each works on the text the previous one left, and its shift
    // is measured from there.
    const std::vector<Edit> edits{
        {"a paragraph typed before it",
            [](QTextCursor& c) {
                c.setPosition(0);
                c.insertText(u"New first paragraph.\n"_s);
            },
            1},
        {"words typed after it",
            [](QTextCursor& c) {
                c.movePosition(QTextCursor::End);
                c.insertText(u" more\nand more"_s);
            },
            0},
        {"characters typed right before it on its line",
            [&](QTextCursor& c) {
                // Looked up when the step runs, because the first step has moved the character by
                // 21 positions. Two letters on the same line push the view to the right but leave
                // its top alone.
                c.setPosition(editor.positionOf(id));
                c.insertText(u"ab"_s);
            },
            0},
        {"text deleted before it",
            [](QTextCursor& c) {
                c.setPosition(0);
                // Selects the first paragraph with its paragraph break, so a whole line goes and
                // everything below moves up.
                c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            },
            -1},
    };
    int top = before.top();
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        QTextCursor cursor(&editor.document());
        edit.apply(cursor);
        settle();
        editor.expectOverItsCharacter(id);
        const int newTop = editor.host->view(id)->y();
        if (edit.expectedShift > 0)
            EXPECT_GT(newTop, top);
        else if (edit.expectedShift < 0)
            EXPECT_LT(newTop, top);
        else
            EXPECT_EQ(newTop, top);
        // The next step is compared with this place, not with the one at the start.
        top = newTop;
    }
    EXPECT_EQ(editor.viewsMade, 1) << "the same view throughout";
}

// Follows one view from not yet made, through shown and partly shown, to hidden beyond either end
// and shown again.
TEST(ElementViewHostTest, ViewFollowsScrollingAndIsHiddenOffScreen)
{
    Editor editor;
    editor.appendParagraphs(80);
    const AttachmentID id = editor.appendBlockElement();
    editor.appendParagraphs(80);
    settle();
    EXPECT_EQ(editor.host->view(id), nullptr) << "not made while far from the visible text";

    editor.scrollObjectTo(id, 100);
    settle();
    // A QPointer turns null if the widget is destroyed, so the checks further down also prove that
    // hiding did not delete it.
    QPointer<QWidget> view = editor.host->view(id);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->y(), 100);
    editor.expectOverItsCharacter(id);

    // Scrolling moves it at once, without waiting for the event loop.
    editor.scrollTo(editor.edit.verticalScrollBar()->value() + 30);
    // 100 less the 30 just scrolled.
    EXPECT_EQ(view->y(), 70);
    editor.expectOverItsCharacter(id);
    // The view is 60 pixels high, so with its top at -40 its lower 20 pixels are still in sight.
    editor.scrollObjectTo(id, -40); // partly above the viewport: still shown
    EXPECT_TRUE(view->isVisible());
    editor.expectOverItsCharacter(id);

    editor.scrollTo(editor.edit.verticalScrollBar()->maximum());
    settle();
    // isHidden() asks whether the view itself was hidden, which being scrolled out of the viewport
    // does not bring about.
    EXPECT_TRUE(view->isHidden());
    editor.scrollTo(0);
    settle();
    EXPECT_TRUE(view->isHidden());

    editor.scrollObjectTo(id, 10);
    settle();
    EXPECT_EQ(editor.host->view(id), view.data()) << "kept while off screen";
    EXPECT_TRUE(view->isVisible());
    editor.expectOverItsCharacter(id);
}

TEST(ElementViewHostTest, ViewWithTheKeyboardFocusStaysShownWhenScrolledAway)
{
    Editor editor;
    editor.appendParagraphs(5);
    const AttachmentID id = editor.appendBlockElement();
    editor.appendParagraphs(80);
    editor.edit.activateWindow();
    // A widget has the keyboard focus only while its window is active, so without this hasFocus()
    // below could fail for reasons unrelated to the host.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.edit));
    settle();
    QWidget* view = editor.host->view(id);
    ASSERT_NE(view, nullptr);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());

    editor.scrollTo(editor.edit.verticalScrollBar()->maximum());
    settle();
    EXPECT_FALSE(view->isHidden()) << "hiding would move the focus away";
    EXPECT_TRUE(view->hasFocus());
    // Shown does not mean left behind: the view still moves with its character, to a place outside
    // the viewport.
    editor.expectOverItsCharacter(id);

    editor.edit.setFocus();
    // The bar already stands at its maximum, and setting the same value would signal nothing. One
    // step back gives the host a scroll to react to.
    editor.scrollTo(editor.edit.verticalScrollBar()->maximum() - 1);
    settle();
    EXPECT_TRUE(view->isHidden()) << "hidden once the focus has left";
}

TEST(ElementViewHostTest, LongDocumentMakesOnlyTheViewsNearTheVisibleText)
{
    Editor editor;
    QList<AttachmentID> ids;
    for (int i = 0; i < 300; ++i) {
        editor.appendParagraphs(5);
        ids.append(editor.appendBlockElement());
    }
    settle();
    // Used as the measure for the second half, since the number depends on line heights and thus
    // on fonts.
    const qsizetype nearTop = editor.host->viewCount();
    EXPECT_GT(nearTop, 0);
    EXPECT_LT(nearTop, 10);
    EXPECT_NE(editor.host->view(ids.first()), nullptr);
    EXPECT_EQ(editor.host->view(ids.last()), nullptr);

    editor.scrollObjectTo(ids.at(150), 50);
    settle();
    EXPECT_TRUE(editor.host->view(ids.at(150))->isVisible());
    editor.expectOverItsCharacter(ids.at(150));
    // In the middle there are elements both above and below the screen, so that place may need
    // about twice as many views as the top. If 4 were made at the top, the total has to stay below
    // 12.
    EXPECT_LT(editor.host->viewCount(), 3 * nearTop) << "the views near the top and near the middle, no more";
}

// The views near the screen are found from the laid-out blocks, also when
// the screen's edges fall into a frame margin or the gap between two
// spaced paragraphs, where no block is hit.
TEST(ElementViewHostTest, ViewsOnScreenAreShownWhereverTheScreenEdgesFall)
{
    Editor editor;
    // The format comes as a copy, so it has to be set on the frame again to take effect.
    QTextFrameFormat frame = editor.document().rootFrame()->frameFormat();
    frame.setTopMargin(120);
    editor.document().rootFrame()->setFrameFormat(frame);
    QList<AttachmentID> ids;
    for (int i = 0; i < 200; ++i) {
        editor.appendParagraphs(3);
        ids.append(editor.appendBlockElement());
    }
    QTextCursor all(&editor.document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setTopMargin(40);
    spaced.setBottomMargin(40);
    // Merging changes just the two margins and leaves the rest of each paragraph's format as it
    // was.
    all.mergeBlockFormat(spaced);
    settle();

    const int viewportHeight = editor.edit.viewport()->height();
    const int maximum = editor.edit.verticalScrollBar()->maximum();
    // At 0 and 60 the top edge of the screen lies inside the frame margin of 120, at 135 just past
    // it. The uneven offsets further down avoid lining up with the start of a paragraph, and the
    // last two values cover the end of the document.
    for (const int scroll : {0, 60, 135, maximum / 3 + 17, maximum / 2 + 41, maximum - 25, maximum}) {
        SCOPED_TRACE(scroll);
        editor.scrollTo(scroll);
        settle();
        int onScreen = 0;
        for (const AttachmentID id : std::as_const(ids)) {
            const QRect rect = editor.host->objectRect(editor.positionOf(id)).value();
            // One row of pixels in sight is enough. In a viewport 300 high, a rectangle with its
            // top at 299 counts and one at 300 does not.
            const bool visible = rect.bottom() >= 0 && rect.top() < viewportHeight;
            QWidget* view = editor.host->view(id);
            // Elements in sight must have a view in place, and those several screens away must not
            // show one. In between nothing is checked, which leaves the host free to prepare views
            // close to the screen.
            if (visible) {
                ++onScreen;
                ASSERT_NE(view, nullptr);
                EXPECT_TRUE(view->isVisible());
                EXPECT_EQ(view->geometry(), rect);
            } else if (rect.bottom() < -3 * viewportHeight || rect.top() > 4 * viewportHeight) {
                EXPECT_TRUE(view == nullptr || !view->isVisible());
            }
        }
        // Without this the loop would also pass if no element ever came into sight.
        EXPECT_GT(onScreen, 0);
    }
    EXPECT_LT(editor.host->viewCount(), 60) << "only the views near the places scrolled to";
}

// A view lives as long as its character is in the text. Undo restores the character with its id,
// and the provider is asked for a new view.
TEST(ElementViewHostTest, DeletingTheCharacterDestroysTheViewAndUndoBringsOneBack)
{
    Editor editor;
    editor.appendParagraphs(1);
    const AttachmentID id = editor.appendBlockElement();
    editor.appendParagraphs(1);
    settle();
    // Becomes null on destruction, which settle() makes happen by delivering deferred deletions.
    QPointer<QWidget> view = editor.host->view(id);
    ASSERT_NE(view, nullptr);

    QTextCursor cursor(&editor.document());
    cursor.setPosition(editor.positionOf(id));
    cursor.deleteChar();
    settle();
    EXPECT_TRUE(view.isNull()) << "the view is destroyed";
    EXPECT_EQ(editor.host->view(id), nullptr);
    EXPECT_EQ(editor.host->viewCount(), 0);

    editor.document().undo();
    settle();
    ASSERT_NE(editor.host->view(id), nullptr);
    EXPECT_TRUE(editor.host->view(id)->isVisible());
    editor.expectOverItsCharacter(id);
    // One from before the deletion and one after the undo.
    EXPECT_EQ(editor.viewsMade, 2);

    // Replacing the whole text takes every view with it.
    editor.document().setPlainText(u"Nothing left."_s);
    settle();
    EXPECT_EQ(editor.host->viewCount(), 0);
}

// The element layers register their kinds one after another as an editor
// is made, and the text can change before the views are next placed: the
// views are then those of the elements in the text as it is by that time.
TEST(ElementViewHostTest, AKindRegisteredAgainGetsViewsOfTheTextAsItIsAtTheNextPlacement)
{
    Editor editor;
    editor.appendParagraphs(1);
    const AttachmentID kept = editor.appendBlockElement();
    const AttachmentID removed = editor.appendBlockElement();
    settle();
    ASSERT_NE(editor.host->view(kept), nullptr);
    ASSERT_NE(editor.host->view(removed), nullptr);

    // Takes over the kind that the fixture registered. The size differs from the fixture's 200 by
    // 60, so the check at the end shows which provider made the view.
    editor.host->registerProvider(
        AttachmentKind::codeBlock,
        [](const std::shared_ptr<TextAttachment>&) {
            return new TestView({120, 40});
        },
        ElementViewSizing::followsView);
    EXPECT_EQ(editor.host->viewCount(), 0) << "the views of the kind's former provider go at once";
    QTextCursor cursor(&editor.document());
    cursor.setPosition(editor.positionOf(removed));
    // No settle() between the registration, this deletion and the new element, so all three meet
    // in one placement.
    cursor.deleteChar();
    const AttachmentID added = editor.appendBlockElement();
    settle();

    EXPECT_EQ(editor.host->viewCount(), 2);
    ASSERT_NE(editor.host->view(kept), nullptr);
    ASSERT_NE(editor.host->view(added), nullptr);
    EXPECT_EQ(editor.host->view(removed), nullptr);
    EXPECT_EQ(editor.host->view(added)->size(), QSize(120, 40));
    // The right side is an optional, so an element without a rectangle fails the comparison as
    // well.
    EXPECT_EQ(editor.host->view(added)->geometry(), editor.host->objectRect(editor.positionOf(added)));
}

TEST(ElementViewHostTest, ObjectTakesTheSizeOfItsViewAndFollowsItsChanges)
{
    Editor editor;
    // Set before the element exists, since the provider reads it when it makes the view.
    editor.viewSize = QSize(150, 90);
    const AttachmentID id = editor.appendBlockElement();
    editor.appendParagraphs(1, u"After the element."_s);
    settle();
    auto* view = static_cast<TestView*>(editor.host->view(id));
    ASSERT_NE(view, nullptr);
    editor.expectOverItsCharacter(id);
    const QTextBlock after = editor.document().lastBlock();
    const double textTop = editor.document().documentLayout()->blockBoundingRect(after).top();

    editor.viewSize = QSize(220, 130);
    // The hint is what the view reports; viewSize is changed along with it because
    // expectOverItsCharacter() compares against that.
    view->setHint(editor.viewSize);
    settle();
    editor.expectOverItsCharacter(id);
    // The view grows from 90 to 130, so the paragraph after it must move by 40.
    EXPECT_NEAR(editor.document().documentLayout()->blockBoundingRect(after).top(), textTop + 40, 1)
        << "the text below moves down with the taller view";
}

TEST(ElementViewHostTest, ViewThatGrowsWhenFirstShownPushesTheTextBelowDown)
{
    // Like a new code cell, which opens to take the keys the first time it
    // is shown; the text is drawn before the view's report arrives.
    class OpensWhenShown final : public QWidget {
    public:
        QSize sizeHint() const override { return m_opened ? QSize(200, 110) : QSize(200, 32); }

    protected:
        void showEvent(QShowEvent*) override
        {
            // A view is shown again each time it comes back on screen, and it may open just once.
            if (m_opened)
                return;
            // Must come before the resize, because sizeHint() reads it: the other way round the
            // view would keep its height of 32.
            m_opened = true;
            resize(sizeHint());
            updateGeometry();
        }

    private:
        bool m_opened = false;
    };
    Editor editor;
    // Replaces the fixture's provider, so viewSize does not describe these views and the checks
    // below compare sizes directly.
    editor.host->registerProvider(
        AttachmentKind::codeBlock, [](const std::shared_ptr<TextAttachment>&) { return new OpensWhenShown; },
        ElementViewSizing::followsView);
    editor.appendParagraphs(1, u"Before the element."_s);
    const AttachmentID id = editor.appendBlockElement();
    editor.appendParagraphs(1, u"After the element."_s);
    settle();
    // Paints at once, so that the text has been drawn before the last events are handled.
    editor.edit.viewport()->repaint();
    settle();

    QWidget* view = editor.host->view(id);
    ASSERT_NE(view, nullptr);
    const int position = editor.positionOf(id);
    EXPECT_EQ(view->size(), QSize(200, 110));
    EXPECT_EQ(view->geometry(), editor.host->objectRect(position).value());
    QTextCursor before(&editor.document());
    // The element is at position 20, after 19 characters and a paragraph break. One less is the
    // end of the paragraph above, and two more is the start of the empty paragraph below.
    before.setPosition(position - 1);
    QTextCursor after(&editor.document());
    after.setPosition(position + 2);
    EXPECT_LT(editor.edit.cursorRect(before).bottom(), view->geometry().top()) << "the view covers the text above";
    EXPECT_LT(view->geometry().bottom(), editor.edit.cursorRect(after).top()) << "the view covers the text below";
}

TEST(ElementViewHostTest, ViewOverALaidOutObjectTakesTheObjectsSize)
{
    Editor editor;
    const auto math = std::make_shared<MathTextAttachment>();
    math->latex = u"x^2 + y^2"_s;
    const AttachmentID id = AttachmentRegistry::of(editor.document()).add(math);
    QTextCursor cursor(&editor.document());
    cursor.insertText(u"Inline "_s);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), attachmentCharFormat(AttachmentKind::math, id));
    cursor.insertText(u" formula."_s);
    // No sizing is given, so the formula's own size rules and the hint of 500 by 500 must have no
    // effect.
    editor.host->registerProvider(
        AttachmentKind::math, [](const std::shared_ptr<TextAttachment>&) { return new TestView(QSize(500, 500)); });
    settle();
    QWidget* view = editor.host->view(id);
    ASSERT_NE(view, nullptr);
    QTextCursor at(&editor.document());
    // "Inline " fills positions 0 to 6 and the formula is at 7, so a cursor at 8 reads the
    // formula's format.
    at.setPosition(8);
    // Asks a handler of its own for the size, which keeps the expected value independent of the
    // host.
    const QSizeF objectSize = AttachmentObjectHandler().intrinsicSize(&editor.document(), 7, at.charFormat());
    EXPECT_EQ(view->geometry(), editor.host->objectRect(7).value());
    EXPECT_NEAR(view->width(), objectSize.width(), 1);
    EXPECT_NEAR(view->height(), objectSize.height(), 1);
}

// A provider may decline an attachment by returning null. The object is then drawn by the handler
// registered before the host, and that handler is in charge again after the host is destroyed.
TEST(ElementViewHostTest, DrawingGoesBackToTheKindsHandlerWhereNoViewIsHosted)
{
    QTextEdit edit;
    edit.resize(300, 200);
    auto* handler = new RecordingHandler;
    handler->setParent(edit.document());
    QAbstractTextDocumentLayout* layout = edit.document()->documentLayout();
    const int type = objectType(AttachmentKind::figure);
    layout->registerHandler(type, handler);

    AttachmentRegistry& registry = AttachmentRegistry::of(*edit.document());
    const AttachmentID hosted = registry.add(std::make_shared<FigureTextAttachment>());
    const AttachmentID declined = registry.add(std::make_shared<FigureTextAttachment>());
    QTextCursor cursor(edit.document());
    for (const AttachmentID id : {hosted, declined}) {
        QTextCharFormat format = attachmentCharFormat(AttachmentKind::figure, id);
        // The recording handler takes its size from this property, so both figures are 40 by 30 in
        // the text.
        format.setProperty(RecordingHandler::sizeProperty, QSizeF(40, 30));
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        // The break takes up a position too, which puts the figures at 0 and 2, the keys looked up
        // below.
        cursor.insertBlock();
    }
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    {
        // Lives in a block of its own so that it is destroyed before the final check.
        ElementViewHost host(&edit);
        host.registerProvider(AttachmentKind::figure, [&](const std::shared_ptr<TextAttachment>& attachment) {
            return attachment == registry.attachment(hosted) ? new TestView(QSize(10, 10)) : nullptr;
        });
        settle();
        ASSERT_NE(host.view(hosted), nullptr);
        EXPECT_EQ(host.view(declined), nullptr);
        EXPECT_EQ(host.view(hosted)->size(), QSize(40, 30)) << "the handler's size";

        // Drops what was recorded while the window was first shown and no view covered anything.
        handler->drawn.clear();
        QImage image(edit.viewport()->size(), QImage::Format_ARGB32);
        edit.viewport()->render(&image);
        EXPECT_FALSE(handler->drawn.contains(0)) << "nothing is drawn beneath a view";
        EXPECT_TRUE(handler->drawn.contains(2)) << "a declined attachment is drawn";
    }
    // The cast picks the interface part of the handler, which is the pointer that the layout was
    // given and returns.
    EXPECT_EQ(layout->handlerForObject(type), static_cast<QTextObjectInterface*>(handler))
        << "the kind's handler is back once the host is gone";
}

#include "ElementViewHostTest.moc"
