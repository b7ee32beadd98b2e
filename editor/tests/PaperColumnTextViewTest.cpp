/*
 * Drives the column text view through resizes, simulated keys and direct calls, and checks its
 * insets, caret, placeholder, undo, clipboard and delegate traffic. The geometry cases build a
 * bare view and call the layout pass themselves; the other widget tests share a fixture that shows
 * the view and waits for its window. Where the conversation with the delegate matters, a recording
 * delegate logs each question and notification as a string, so one list comparison covers both
 * content and order. Its two flags let a test refuse an edit or claim a copy.
 */
#include "editor/PaperColumnTextView.h"

#include "EditorTesting.h"
#include "editor/StyledRange.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A header of a fixed height.
class FixedHeader final : public QWidget {
public:
    // The height reaches the view through the size hint alone; no layout or minimum size backs it
    // up.
    explicit FixedHeader(int height)
        : m_height(height)
    {
    }
    QSize sizeHint() const override { return {200, m_height}; }

private:
    int m_height;
};

// Records what the view asks and tells; answers as configured.
class RecordingDelegate final : public QObject, public PaperColumnTextViewDelegate {
public:
    bool allowChanges = true;
    bool takesCopy = false;
    QStringList events;

    bool shouldChangeText(int location, int length, const std::optional<QString>& replacement) override
    {
        // A missing replacement is logged as "<attrs>", while an empty one, as in a deletion,
        // leaves nothing after the last space. The two must stay distinguishable.
        events.append(u"should %1 %2 %3"_s.arg(location).arg(length).arg(replacement.value_or(u"<attrs>"_s)));
        return allowChanges;
    }
    void textDidChange() override { events.append(u"textDidChange"_s); }
    void selectionDidChange() override { events.append(u"selectionDidChange"_s); }
    TextRange willChangeSelection(std::optional<TextRange>, TextRange proposed) override { return proposed; }
    void refreshBlockSelection(std::optional<bool>) override { }
    void removeTransientGapParagraph() override { }
    void updateCommentAffordance() override { }
    // Returning true without writing to the clipboard lets a test see whether the view also copied
    // by itself.
    bool copyFragment(QClipboard*) override { return takesCopy; }
    bool cutFragment(QClipboard*) override { return false; }
    bool pasteFragment(QClipboard*) override { return false; }
};

struct ViewFixture {
    // Declared before the view, which is built on its address: members are destroyed in reverse
    // order, so the document outlives the view.
    QTextDocument document;
    PaperColumnTextView view{&document};

    ViewFixture()
    {
        view.resize(1000, 600);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

struct GeometryCase {
    // Also the suffix of the generated test's name, so it must be unique and made of characters
    // valid in an identifier.
    const char* name;
    int width;
    int headerHeight; // 0: no header
    double headerOverride;
    double side;
    double top;

    friend void PrintTo(const GeometryCase& row, std::ostream* out) { *out << row.name; }
};

class ColumnGeometryTest : public ::testing::TestWithParam<GeometryCase> { };

TEST_P(ColumnGeometryTest, CentresTheColumnAndLeavesRoomForTheHeader)
{
    const GeometryCase& c = GetParam();
    QTextDocument document;
    PaperColumnTextView view(&document);
    // A scroll bar would take its width out of the viewport and shift the expected sides.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (c.headerHeight > 0)
        view.setHeaderHost(new FixedHeader(c.headerHeight));
    view.setHeaderHeightOverride(c.headerOverride);
    view.resize(c.width, 400);
    view.layoutColumn();

    EXPECT_DOUBLE_EQ(view.textInset().x(), c.side);
    EXPECT_DOUBLE_EQ(view.textInset().y(), c.top);
    if (view.headerHost() != nullptr) {
        // At width 1000 with sides of 120 the header gets 760. At width 60 with sides of 24 only
        // 12 would remain, so the floor of 40 applies.
        EXPECT_EQ(view.headerHost()->width(), std::max(int(c.width - 2 * c.side), 40));
        EXPECT_EQ(view.headerHost()->y(), 0);
    }
}

// The expected tops follow the header height plus 28, but not less than 84: 100 gives 128, 40
// would give 68 and so stays at 84, and an override of 200 gives 228. An override of 0.5 leaves
// the measured 100 in force.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnGeometryTest,
    ::testing::Values(GeometryCase{"WideWindowCentres", 1000, 0, 0, 120, 84},
        GeometryCase{"NarrowWindowKeepsTheMinimumSide", 700, 0, 0, 24, 84},
        GeometryCase{"TinyViewStillGivesTheHeaderForty", 60, 30, 0, 24, 84},
        GeometryCase{"TallHeaderPushesTheText", 1000, 100, 0, 120, 128},
        GeometryCase{"ShortHeaderKeepsTheMinimumTop", 1000, 40, 0, 120, 84},
        GeometryCase{"SmallOverrideIsIgnored", 1000, 100, 0.5, 120, 128},
        GeometryCase{"OverrideReplacesMeasuring", 1000, 100, 200, 120, 228}),
    [](const ::testing::TestParamInfo<GeometryCase>& row) { return std::string(row.param.name); });

TEST(PaperColumnTextViewTest, TheWidthFreezesDuringResizingAndSettlesOnceAfterTheLastChange)
{
    ViewFixture f;
    f.view.layoutColumn();
    EXPECT_FALSE(f.view.isWidthFrozen()) << "the first pass never freezes";

    f.view.resize(1010, 600);
    EXPECT_TRUE(f.view.isWidthFrozen());
    editortest::spin(50ms);
    QElapsedTimer sinceLastChange;
    sinceLastChange.start();
    // Restarts the countdown. After the next wait about 110 ms have passed since the first resize
    // but only 60 since this one, so a timer still counting from the first would already have
    // released the width.
    f.view.resize(1020, 600);
    editortest::spin(60ms);
    // A busy machine may come back from the wait late; "not yet" counts only
    // when it came back in time (a timer may fire a little early, too).
    if (sinceLastChange.elapsed() < 80) {
        EXPECT_TRUE(f.view.isWidthFrozen()) << "0.09 s count from the second change";
    }
    EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return !f.view.isWidthFrozen(); }));
}

TEST(PaperColumnTextViewTest, OnlyAnEditableEmptyViewRequestsThePlaceholder)
{
    ViewFixture f;
    EXPECT_TRUE(PaperColumnTextView::placeholderSentences().contains(f.view.placeholderText()));
    f.view.setReadOnly(true);
    f.view.refreshPlaceholder();
    EXPECT_FALSE(f.view.requestedPlaceholder());

    f.view.setReadOnly(false);
    f.view.refreshPlaceholder();
    EXPECT_TRUE(f.view.requestedPlaceholder());

    f.view.setFocus();
    // No explicit refresh from here on: the key edits themselves must update the placeholder
    // request.
    QTest::keyClick(&f.view, Qt::Key_A);
    EXPECT_FALSE(f.view.requestedPlaceholder());
    QTest::keyClick(&f.view, Qt::Key_Backspace);
    EXPECT_TRUE(f.view.requestedPlaceholder()) << "as soon as the last character goes";
}

TEST(PaperColumnTextViewTest, TheCaretBesideATallElementIsOneLineTall)
{
    EXPECT_EQ(PaperColumnTextView::clampedCaretRect({10, 0, 1, 60}, 20), QRect(10, 0, 1, 60)) << "exactly three lines";
    // One pixel over three lines of 20, so the caret shrinks to one line at the bottom of the
    // rectangle: 0 + 61 - 20 = 41.
    EXPECT_EQ(PaperColumnTextView::clampedCaretRect({10, 0, 1, 61}, 20), QRect(10, 41, 1, 20));
    // With a line height of zero there is nothing to clamp to, and the rectangle comes back
    // unchanged.
    EXPECT_EQ(PaperColumnTextView::clampedCaretRect({10, 5, 1, 200}, 0), QRect(10, 5, 1, 200));
}

TEST(PaperColumnTextViewTest, EveryKeyEditAsksTheDelegateAndReportsSelectionThenText)
{
    ViewFixture f;
    RecordingDelegate delegate;
    f.view.setDelegate(&delegate, &delegate);
    f.view.setFocus();

    QTest::keyClick(&f.view, Qt::Key_X);
    QTest::keyClick(&f.view, Qt::Key_Backspace);

    // The backspace asks about one character at 0 with an empty replacement, hence the trailing
    // space in its entry.
    EXPECT_EQ(delegate.events,
        (QStringList{u"should 0 0 x"_s, u"selectionDidChange"_s, u"textDidChange"_s, u"should 0 1 "_s,
            u"selectionDidChange"_s, u"textDidChange"_s}));
    EXPECT_EQ(f.document.toPlainText(), QString());

    delegate.events.clear();
    delegate.allowChanges = false;
    QTest::keyClick(&f.view, Qt::Key_Y);
    EXPECT_EQ(f.document.toPlainText(), QString()) << "a refused edit does not happen";
    // The question is the only entry: a refusal brings neither a selection nor a text
    // notification.
    EXPECT_EQ(delegate.events, QStringList{u"should 0 0 y"_s});
}

TEST(PaperColumnTextViewTest, TypingIsUndoneThroughTheViewsUndoStackOfFiftyLevels)
{
    ViewFixture f;
    EXPECT_EQ(f.view.undoRecorder().undoStack()->undoLimit(), 50);
    f.view.setFocus();
    QTest::keyClicks(&f.view, u"abc"_s);
    // One undo takes back all three letters, so a run of typing is a single step; the redo below
    // restores them together.
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.document.toPlainText(), QString());
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.document.toPlainText(), u"abc"_s);
}

TEST(PaperColumnTextViewTest, CopyFallsBackToThePlatformWhenTheFragmentClipboardDeclines)
{
    ViewFixture f;
    RecordingDelegate delegate;
    f.view.setDelegate(&delegate, &delegate);
    f.view.setPlainText(u"copy this"_s);
    f.view.setSelection({5, 4});
    QApplication::clipboard()->setText(u"before"_s);

    delegate.takesCopy = true;
    f.view.copy();
    // The delegate claimed the copy but wrote nothing, so the old text shows that the platform
    // copy did not run as well.
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);

    delegate.takesCopy = false;
    f.view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), u"this"_s);
}

TEST(PaperColumnTextViewTest, EditsOfTheEditorItselfGoThroughTheGateAsOneUndoStep)
{
    ViewFixture f;
    RecordingDelegate delegate;
    f.view.setDelegate(&delegate, &delegate);
    f.view.setPlainText(u"alpha beta"_s);
    // Leaves the replacement below as the only thing to undo, whatever setting the text recorded.
    f.view.undoRecorder().removeAllActions();

    EXPECT_TRUE(f.view.replaceText(6, 4, u"gamma"_s));
    EXPECT_EQ(f.document.toPlainText(), u"alpha gamma"_s);
    EXPECT_TRUE(delegate.events.contains(u"textDidChange"_s));
    // 6 + 40 reaches past the 11 characters of "alpha gamma". The call returns false, and the
    // single undo below still lands on "alpha beta".
    EXPECT_FALSE(f.view.replaceText(6, 40, u"x"_s)) << "a range beyond the text";

    f.view.undoRecorder().undo();
    EXPECT_EQ(f.document.toPlainText(), u"alpha beta"_s);
}

} // namespace
} // namespace lumivarka
