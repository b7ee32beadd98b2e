// Keys and clicks on a real, offscreen column view: what a selected block
// does with delete, Return and the move keys, the key equivalents, chips,
// Control-clicks, figure badges and clicks between adjacent blocks.

#include "ColumnEditorFixture.h"
#include "RecordingProviders.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementRequest.h"
#include "editor/ElementViewHost.h"
#include "editor/EmbeddedElementContainer.h"
#include "editor/MarkdownSync.h"
#include "editor/SelectionRules.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using editortest::spin;

// A, F, T, C at 0, 2, 4, 6.
const QString keyboardBlocks = u"A\nF\nT\nC\nend"_s;

// A block element's view whose main field takes the keyboard.
class FocusableContainer final : public QWidget, public EmbeddedElementContainer {
public:
    explicit FocusableContainer(int* focused)
        : m_focused(focused)
    {
    }
    // Counts the call and reports success without moving real focus, so a test can tell that the
    // key reached the container.
    bool focusPrimaryField() override
    {
        ++*m_focused;
        return true;
    }

private:
    int* m_focused;
};

// A cell's run, among the requests: it goes to the editor's run queue.
const QString runRequested = QStringLiteral("run");
// The removals that a code cell's and an abstract's owners carry out.
const QString codeRemoval = QStringLiteral("code removal");
const QString abstractRemoval = QStringLiteral("abstract removal");

// Notes the requests of one element action under a label.
class LabelledEffect final : public ElementRequestEffect {
public:
    // Keeps a reference to the caller's list, so that several effects can note into one list; the
    // list has to outlive them.
    LabelledEffect(QString label, QList<std::pair<QString, std::shared_ptr<TextAttachment>>>& requests)
        : m_label(std::move(label))
        , m_requests(requests)
    {
    }
    // Only notes the request. Where a row also expects the block to be gone from the text, that
    // was not done here.
    void apply(const ElementRequest& request) override { m_requests.append({m_label, request.attachment}); }

private:
    QString m_label;
    QList<std::pair<QString, std::shared_ptr<TextAttachment>>>& m_requests;
};

// Adds a log of what keys ask for: the effects fill `posted` with removals, `runner` keeps the
// runs, and requests() joins the two.
class ColumnKeyboardMouseTest : public editortest::ColumnEditorFixture {
protected:
    // Records the block requests that keys make: the removals asked of
    // their owners, the runs asked of the editor's run queue.
    void listen()
    {
        // The registrations go into a member so that they last for the whole test instead of
        // ending with this function.
        runner.registerAs<CodeRunProvider>(controller);
        registrations.push_back(controller.providers().addEffect(ElementAction::codeRemove, codeRemovals));
        registrations.push_back(controller.providers().addEffect(ElementAction::abstractRemove, abstractRemovals));
    }

    // `index` is a character position. A missing rectangle fails the test but still yields an
    // empty QRect, so the caller can go on.
    QRect rectOf(int index) const
    {
        const std::optional<QRect> rect = text()->elementViewHost().objectRect(index);
        EXPECT_TRUE(rect.has_value()) << "no rectangle for " << index;
        return rect.value_or(QRect());
    }

    // The point is in viewport coordinates, because a Qt scroll area takes its mouse events on the
    // viewport.
    void click(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(text()->viewport(), Qt::LeftButton, modifiers, point);
    }

    struct Post {
        QString name;
        std::shared_ptr<TextAttachment> attachment;
    };
    // Removals come first and runs after them, whatever order they happened in; the rows expect at
    // most one request.
    QList<Post> requests() const
    {
        QList<Post> all;
        for (const auto& [label, attachment] : posted)
            all.append({label, attachment});
        for (const RecordingProviders::CellRun& run : runner.ranCells)
            all.append({runRequested, run.cell});
        return all;
    }
    QList<std::pair<QString, std::shared_ptr<TextAttachment>>> posted;
    LabelledEffect codeRemovals{codeRemoval, posted};
    LabelledEffect abstractRemovals{abstractRemoval, posted};
    // Declared after the effects, so the registrations are destroyed before them, and the
    // controller in the base class outlives both.
    std::vector<ProviderRegistration> registrations;
    RecordingProviders runner;
};

// One key press on one selected block of `keyboardBlocks`, with what should follow. The blanks
// differ in meaning: an empty `postedName` demands that nothing was asked, while a missing
// `patternAfter` or an empty `undoName` skips its check.
struct KeyRow {
    const char* name;
    QChar selected; // the block selected before the key
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool readOnly;
    std::optional<QString> patternAfter; // none: not looked at
    QString postedName; // empty: nothing posted or run
    QString undoName; // empty: not looked at
};

class KeyRows : public ColumnKeyboardMouseTest, public ::testing::WithParamInterface<KeyRow> { };

TEST_P(KeyRows, OnASelectedBlock)
{
    const KeyRow row = GetParam();
    open(keyboardBlocks);
    listen();
    int focused = 0;
    // The table is already in the text when this provider is added, so updateViews() follows to
    // let the host take it into account.
    text()->elementViewHost().registerProvider(AttachmentKind::table,
        [&focused](const std::shared_ptr<TextAttachment>&) { return new FocusableContainer(&focused); });
    text()->elementViewHost().updateViews();
    text()->setReadOnly(row.readOnly);
    text()->setFocus();
    // Taken before the key, because a removed block can no longer be found by its letter; the
    // shared pointer keeps it alive for the comparison.
    const auto block = attachmentSpelled(row.selected);
    text()->setSelection({indexOf(row.selected), 1});

    QTest::keyClick(text(), row.key, row.modifiers);

    if (row.patternAfter.has_value()) {
        EXPECT_EQ(pattern(), *row.patternAfter);
    }
    const QList<Post> made = requests();
    if (row.postedName.isEmpty()) {
        EXPECT_TRUE(made.isEmpty()) << made.value(0).name.toStdString();
    } else {
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0].name, row.postedName);
        EXPECT_EQ(made[0].attachment, block);
    }
    if (!row.undoName.isEmpty()) {
        EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), row.undoName);
        // indexOf() is asked again after the move: C goes from 6 to 4 when it passes the table, so
        // {4, 1} is expected.
        EXPECT_EQ(text()->selection(), (TextRange{indexOf(row.selected), 1})) << "the moved block stays selected";
    }
    // Only a plain Return on the table enters the container: one call there, none in the other
    // rows.
    EXPECT_EQ(focused, row.key == Qt::Key_Return && row.modifiers == Qt::NoModifier && row.selected == u'T' ? 1 : 0);
    EXPECT_FALSE(text()->isHandlingKeyboardNavigation());
}

const auto none = Qt::KeyboardModifiers();
const auto control = Qt::KeyboardModifiers(Qt::ControlModifier);
const auto controlAlt = Qt::ControlModifier | Qt::AltModifier;

// A removal takes the block's paragraph end with it, so deleting F leaves no blank line. Moves
// swap neighbours, as C with T, but F may not rise above A nor A sink below F, and those rows keep
// the text as it was. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Rows, KeyRows,
    ::testing::Values(
        KeyRow{"BackspaceRemovesAFigure", u'F', Qt::Key_Backspace, none, false, u"A\nT\nC\nend"_s, {}, {}},
        KeyRow{"DeleteRemovesATable", u'T', Qt::Key_Delete, none, false, u"A\nF\nC\nend"_s, {}, {}},
        KeyRow{"DeleteOnACodeBlockAsksForItsRemoval", u'C', Qt::Key_Delete, none, false, u"A\nF\nT\nend"_s, codeRemoval,
            {}},
        KeyRow{"BackspaceOnAnAbstractAsksForItsRemoval", u'A', Qt::Key_Backspace, none, false, u"F\nT\nC\nend"_s,
            abstractRemoval, {}},
        KeyRow{"BackspaceInAReadOnlyViewDeletesNothing", u'F', Qt::Key_Backspace, none, true, keyboardBlocks, {}, {}},
        KeyRow{"ControlReturnRunsACodeBlock", u'C', Qt::Key_Return, control, false, keyboardBlocks, runRequested, {}},
        KeyRow{"ControlReturnOnAFigureRunsNothing", u'F', Qt::Key_Return, control, false, std::nullopt, {}, {}},
        KeyRow{"ControlReturnInAReadOnlyViewRunsNothing", u'C', Qt::Key_Return, control, true, keyboardBlocks, {}, {}},
        KeyRow{"ReturnEntersATableThroughItsContainer", u'T', Qt::Key_Return, none, false, keyboardBlocks, {}, {}},
        KeyRow{
            "ControlAltUpMovesTheBlockUp", u'C', Qt::Key_Up, controlAlt, false, u"A\nF\nC\nT\nend"_s, {}, u"Move Up"_s},
        KeyRow{"ControlAltDownMovesTheBlockDown", u'F', Qt::Key_Down, controlAlt, false, u"A\nT\nF\nC\nend"_s, {}, {}},
        KeyRow{"ControlAltUpKeepsABlockBelowTheAbstracts", u'F', Qt::Key_Up, controlAlt, false, keyboardBlocks, {}, {}},
        KeyRow{"ControlAltDownKeepsAnAbstractFirst", u'A', Qt::Key_Down, controlAlt, false, keyboardBlocks, {}, {}}),
    [](const ::testing::TestParamInfo<KeyRow>& parameter) { return std::string(parameter.param.name); });

TEST_F(ColumnKeyboardMouseTest, MovedBlocksStaySelectedAndUndoByName)
{
    open(keyboardBlocks);
    text()->setFocus();
    text()->setSelection({indexOf(u'F'), 1});
    QTest::keyClick(text(), Qt::Key_Down, controlAlt);
    EXPECT_EQ(pattern(), u"A\nT\nF\nC\nend"_s);
    EXPECT_EQ(text()->selection(), (TextRange{4, 1}));
    EXPECT_EQ(text()->undoRecorder().undoStack()->undoText(), u"Move Down"_s);
    // Compared without calling syncMarkdownNow() first: a move has to reach the manuscript by
    // itself.
    EXPECT_EQ(paper->manuscript(), coordinator()->sync().lastSynced()) << "written at once";

    // Already the last block before the text below it: nothing moves, the
    // block stays selected.
    text()->setSelection({indexOf(u'C'), 1});
    // The first press takes C past the paragraph "end", from 6 to 10. The second finds nothing
    // below and changes neither text nor selection.
    QTest::keyClick(text(), Qt::Key_Down, controlAlt);
    QTest::keyClick(text(), Qt::Key_Down, controlAlt);
    EXPECT_EQ(pattern(), u"A\nT\nF\nend\nC"_s);
    EXPECT_EQ(text()->selection(), (TextRange{10, 1}));

    // Three keys were pressed, yet two undos lead back to the start, one for C and one for F: the
    // press that moved nothing left no step.
    text()->undoRecorder().undo();
    text()->undoRecorder().undo();
    EXPECT_EQ(pattern(), keyboardBlocks);
}

TEST_F(ColumnKeyboardMouseTest, ControlRRecomputesOrRunsEverythingAndIsAlwaysTaken)
{
    open(u"text"_s);
    text()->setFocus();
    text()->setSelection({4, 0});
    // The test has registered no code run provider yet; the key must still be consumed and type
    // nothing.
    QTest::keyClick(text(), Qt::Key_R, control);
    EXPECT_EQ(pattern(), u"text"_s) << "taken without code runs";

    RecordingProviders runs;
    runs.registerAs<CodeRunProvider>(controller);
    // With `recomputes` set the key stops after the recompute; without it the next press, with
    // Shift, tries the recompute and then runs everything.
    runs.recomputes = true;
    QTest::keyClick(text(), Qt::Key_R, control);
    EXPECT_EQ(runs.calls, QStringList{u"recompute"_s}) << "a stale value at the caret was recomputed";
    runs.recomputes = false;
    QTest::keyClick(text(), Qt::Key_R, control | Qt::ShiftModifier);
    EXPECT_EQ(runs.calls, (QStringList{u"recompute"_s, u"recompute"_s, u"run all"_s}));
    EXPECT_EQ(pattern(), u"text"_s);
}

TEST_F(ColumnKeyboardMouseTest, DownArrowSelectsTheBlockBelowWhole)
{
    open(u"line\nF\nend"_s);
    text()->setFocus();
    // The caret is inside "line", and F follows the break at 4, so it sits at 5. Down has to
    // select that character whole, not leave a bare caret {5, 0} before it.
    text()->setSelection({2, 0});
    QTest::keyClick(text(), Qt::Key_Down);
    EXPECT_EQ(text()->selection(), (TextRange{5, 1}));
    EXPECT_FALSE(text()->isHandlingKeyboardNavigation());
}

TEST_F(ColumnKeyboardMouseTest, PageDownThroughALongTextKeepsTheCaretInView)
{
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += u"Paragraph %1 of a long manuscript.\n"_s.arg(i);
    open(lines);
    text()->setFocus();
    text()->setSelection({0, 0});
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(text(), Qt::Key_PageDown);
    const int caret = text()->selection().location;
    // A line has at least 34 characters with its break, so position 100 is in the third paragraph,
    // a low bar for three page steps.
    EXPECT_GT(caret, 100);
    // cursorRect() is in viewport coordinates, so a caret scrolled out above would have a negative
    // top.
    const QRect rect = text()->cursorRect();
    EXPECT_GE(rect.top(), 0);
    EXPECT_LE(rect.bottom(), text()->viewport()->height());
}

TEST_F(ColumnKeyboardMouseTest, ClicksOnChips)
{
    open({}, u"See [@smith2020] and more text here."_s);
    // The chip is a single character, at 4 after "See ", however long its Markdown is.
    const int chip = indexOf(u'c');
    ASSERT_GE(chip, 0) << pattern().toStdString();
    const QRect rect = rectOf(chip);
    QString tappedCitation;
    std::optional<ChipEditKind> edited;
    std::optional<TextRange> editedRange;
    QRect editedRect;
    QObject::connect(text(), &PaperColumnTextView::citationTapped, [&](const QString& key) { tappedCitation = key; });
    QObject::connect(
        text(), &PaperColumnTextView::chipEditRequested, [&](const ChipEditKind& kind, TextRange range, QRect at) {
            edited = kind;
            editedRange = range;
            editedRect = at;
        });

    text()->setSelection({0, 0});
    click(rect.center(), Qt::ControlModifier);
    EXPECT_EQ(tappedCitation, u"smith2020"_s);
    EXPECT_EQ(text()->selection(), (TextRange{0, 0})) << "a Control-click does not select the chip";

    click(rect.center());
    EXPECT_EQ(text()->selection(), (TextRange{chip, 1}));
    // A single click selects and asks for no edit, so the request checked below comes from the
    // double click.
    EXPECT_FALSE(edited.has_value());

    QTest::mouseDClick(text()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->kind, ChipEditKind::Kind::citation);
    EXPECT_EQ(edited->text, u"smith2020"_s);
    EXPECT_EQ(editedRange, (TextRange{chip, 1}));
    EXPECT_EQ(editedRect, rect) << "in viewport coordinates";
    EXPECT_EQ(text()->selection(), (TextRange{chip, 1}));
}

// The caret lands next to a chip for any click past the end of its line or
// below the text; only a click on the chip itself selects it, and keys typed
// over a selected chip replace it in the manuscript as on the screen.
TEST_F(ColumnKeyboardMouseTest, AClickBesideAChipPutsTheCaretThere)
{
    open({}, u"See [@smith2020]"_s);
    const int chip = indexOf(u'c');
    ASSERT_GE(chip, 0) << pattern().toStdString();
    const QRect rect = rectOf(chip);
    text()->setFocus();
    // Up to 80 pixels under the chip, but kept inside the viewport: with the chip's bottom at 30
    // and a height of 100, min(110, 98) gives 98. The check after it makes sure that the point is
    // still clear of the chip.
    const int below = std::min(rect.bottom() + 80, text()->viewport()->height() - 2);
    ASSERT_GT(below, rect.bottom() + 20);
    // The chip is at 4 and ends the text, so both misses expect the caret at 5. QRect::bottom() is
    // the last row inside the rectangle, so the lower edge still counts as a hit.
    const struct {
        const char* name;
        QPoint point;
        TextRange selection;
    } clicks[] = {
        {"on the chip", rect.center(), {chip, 1}},
        {"after the end of its line", {rect.right() + 40, rect.center().y()}, {chip + 1, 0}},
        {"below the text", {rect.center().x(), below}, {chip + 1, 0}},
        {"on the chip's lower edge", {rect.center().x(), rect.bottom()}, {chip, 1}},
    };
    for (const auto& row : clicks) {
        // Reset for each row: the second and third expect the same caret, and the third could
        // otherwise pass on what the second left.
        text()->setSelection({0, 0});
        click(row.point);
        EXPECT_EQ(text()->selection(), row.selection) << row.name;
    }

    click(rect.center());
    ASSERT_EQ(text()->selection(), (TextRange{chip, 1}));
    QTest::keyClicks(text(), u"X"_s);
    EXPECT_EQ(document().toPlainText(), u"See X"_s);
    coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), u"See X"_s);
}

TEST_F(ColumnKeyboardMouseTest, ControlClickOnACrossReferenceFollowsIt)
{
    open({}, u"As in [#fig-cat], cats sleep."_s);
    // "cats" holds a c too, but indexOf() takes the first one, the chip at 6.
    const int chip = indexOf(u'c');
    ASSERT_GE(chip, 0) << pattern().toStdString();
    QString followed;
    QObject::connect(text(), &PaperColumnTextView::referenceTapped, [&](const QString& id) { followed = id; });
    click(rectOf(chip).center(), Qt::ControlModifier);
    EXPECT_EQ(followed, u"fig-cat"_s);
}

TEST_F(ColumnKeyboardMouseTest, AClickBetweenAdjacentBlocksOpensAnEmptyParagraph)
{
    open(u"C\nC\nend"_s);
    text()->setFocus();
    const QRect second = rectOf(2);
    ASSERT_GT(second.width(), 1);
    // One pixel under the top of the second block, so the click falls in its upper half, next to
    // the first block.
    click(QPoint(second.center().x(), second.top() + 1));
    // The empty paragraph is at 2 and pushes the second block from 2 to 3.
    EXPECT_EQ(pattern(), u"C\n\nC\nend"_s);
    EXPECT_EQ(text()->selection(), (TextRange{2, 0}));
    EXPECT_EQ(coordinator()->selectionRules().transientGapParagraph(), 2);
    EXPECT_FALSE(text()->undoRecorder().canUndo()) << "the paragraph is no undo step";

    // Leaving it empty takes it away again.
    text()->setSelection({int(pattern().size()), 0});
    EXPECT_EQ(pattern(), u"C\nC\nend"_s);
}

TEST_F(ColumnKeyboardMouseTest, ClicksThatOpenNoGap)
{
    struct Case {
        const char* name;
        QString pattern;
        int block;
        bool below; // below the block's middle, else above
        bool readOnly;
    };
    // The first row clicks the last F, at 4, which has text and not a block below it. The third
    // repeats the click that opens a gap in an editable view, this time read-only.
    const Case cases[] = {
        {"below a figure followed by text", u"F\nC\nF\ntext"_s, 4, true, false},
        {"between the leading abstracts", u"A\nA\nend"_s, 2, false, false},
        {"in a read-only view", u"C\nC\nend"_s, 2, false, true},
    };
    for (const Case& c : cases) {
        open(c.pattern);
        text()->setReadOnly(c.readOnly);
        const QRect rect = rectOf(c.block);
        click(QPoint(rect.center().x(), c.below ? rect.bottom() - 1 : rect.top() + 1));
        EXPECT_EQ(pattern(), c.pattern) << c.name;
        EXPECT_FALSE(coordinator()->selectionRules().transientGapParagraph().has_value()) << c.name;
    }
}

TEST_F(ColumnKeyboardMouseTest, TheFigureBadgeReportsItsFigure)
{
    open({}, u"![A cat](media/cat.png)\n\nText after."_s);
    const int figure = indexOf(u'F');
    ASSERT_GE(figure, 0) << pattern().toStdString();
    std::optional<TextRange> tapped;
    QPoint at;
    QObject::connect(text(), &PaperColumnTextView::figureTapped, [&](TextRange range, QPoint point) {
        tapped = range;
        at = point;
    });
    const QRect glyph = rectOf(figure);
    // 20 pixels in from the glyph's right edge and 20 below its top: a glyph at (0, 0) that is 300
    // wide gives (280, 20).
    const QPoint badge(glyph.x() + glyph.width() - 32 + 12, glyph.y() + 8 + 12);
    click(badge);
    EXPECT_EQ(tapped, (TextRange{figure, 1}));
    EXPECT_EQ(at, badge);

    // Cleared first, so that a report from the second click would show.
    tapped.reset();
    click(QPoint(glyph.x() + 10, glyph.center().y()));
    EXPECT_FALSE(tapped.has_value()) << "outside the badge";
}

} // namespace
} // namespace lumivarka
