// Inline math edited in a real editor: the formula editor under the caret or
// chip, and how each way of ending it changes the text and the manuscript.

#include "ElementsFixture.h"
#include "editor/InlineMathInsertion.h"
#include "editor/MarkdownTextCore.h"
#include "elements/CodeBlockContainerView.h"
#include "inline/MathElements.h"
#include "richtext/MathChip.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "theme/SystemFonts.h"

#include <QScrollBar>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using elementstest::ElementsFixture;

// Adds the inline math elements to the editor fixture, with helpers that work the formula editor
// by mouse and keyboard. openWithMath has to come first in a test: the other helpers need the open
// paper, and those for the formula editor also need math.
class MathEditingTest : public ElementsFixture {
protected:
    void openWithMath(const QString& manuscript)
    {
        // If opening fails, this returns with math still null. Tests therefore wrap openWithMath
        // in the same macro, which stops them before they use it.
        ASSERT_NO_FATAL_FAILURE(open(manuscript));
        math = new MathElements(editor.get());
        settle();
    }

    QList<int> chips() const { return positionsOf(AttachmentKind::math); }
    QString latexAt(int position) const
    {
        // Gives an empty string where there is no formula, so a missing chip fails the comparison
        // in the test.
        return stringAttribute(characterFormatAt(document(), position), TextAttribute::paperMathLatex)
            .value_or(QString());
    }
    QString manuscript() const
    {
        // Carries the edits over from the text to the manuscript now, so that the result does not
        // depend on when the editor would do it by itself.
        coordinator()->syncMarkdownNow();
        return paper->manuscript();
    }
    // Asked of the session each time and not stored, so it follows the edit that is open now.
    CodeBlockContainerView* field() const { return math->session().container(); }

    // Double-clicks the chip at `position`, as a writer opens it.
    void doubleClickChip(int position)
    {
        QTextCursor cursor(&document());
        cursor.setPosition(position);
        const QRect caret = text()->cursorRect(cursor);
        // The caret rectangle marks the chip's left edge; four pixels to the right of it the click
        // lands on the chip and not on the character before it.
        QTest::mouseDClick(text()->viewport(), Qt::LeftButton, {}, QPoint(caret.x() + 4, caret.center().y()));
        QTest::qWait(10);
    }

    void typeIntoField(const QString& latex)
    {
        ASSERT_NE(field(), nullptr);
        // With everything selected, the first key typed replaces the old formula.
        field()->sourceView()->selectAll();
        // Typing an empty string would send no key at all and leave the old formula in place, so
        // emptying takes a Delete.
        if (latex.isEmpty())
            QTest::keyClick(field()->sourceView(), Qt::Key_Delete);
        else
            QTest::keyClicks(field()->sourceView(), latex);
    }

    // In the formula editor the container's expand button serves as the done button. An edit must
    // be open.
    void pressDone() { QTest::mouseClick(field()->expandButton(), Qt::LeftButton); }

    MathElements* math = nullptr; // child of the editor
};

TEST_F(MathEditingTest, TypingAFormulaAndConfirmingMakesAChip)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"Energy is here.\n"_s));
    ASSERT_EQ(controller.providers().get<InlineMathInsertion>(), math);
    // "Energy is " has ten characters, so the caret stands right before "here".
    text()->setSelection({10, 0});
    controller.providers().get<InlineMathInsertion>()->beginInlineMathInsertAtCaret();
    ASSERT_NE(field(), nullptr);
    EXPECT_GE(field()->width(), 240);
    EXPECT_TRUE(field()->sourceView()->hasFocus());
    // The dollar signs are typed on purpose: they are taken off, so the chip holds x^2 and the
    // manuscript gets one pair of them, not two.
    QTest::keyClicks(field()->sourceView(), u"$x^2$"_s);
    pressDone();

    EXPECT_FALSE(math->session().isActive());
    ASSERT_EQ(chips(), QList<int>{10});
    EXPECT_EQ(latexAt(10), u"x^2"_s);
    // A chip is a single character in the text, so the caret behind the one at 10 is at 11.
    EXPECT_EQ(text()->selection().location, 11);
    EXPECT_EQ(manuscript(), u"Energy is $x^2$here.\n"_s);
}

TEST_F(MathEditingTest, InsertingNothingChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"Plain text.\n"_s));
    const QString before = manuscript();
    // Done with nothing typed, and a click elsewhere with only blanks typed.
    math->beginInlineMathInsert(5, QRect(0, 0, 1, 16));
    pressDone();
    // The first edit ended with the done button and left no chip, so position 5 still means the
    // same place.
    math->beginInlineMathInsert(5, QRect(0, 0, 1, 16));
    QTest::keyClicks(field()->sourceView(), u"  "_s);
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(math->session().isActive());
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_EQ(manuscript(), before);
}

TEST_F(MathEditingTest, DoubleClickEditsEscapeCancelsEmptyingDeletes)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"Mass $m_0$ and speed $v$.\n"_s));
    const QList<int> found = chips();
    ASSERT_EQ(found.size(), 2);

    doubleClickChip(found[0]);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->attachment()->source, u"m_0"_s);
    // The session remembers the chip as a range of length one, and the edit is written back to
    // that range.
    EXPECT_EQ(math->session().kind()->range, (TextRange{found[0], 1}));

    // Escape: nothing changes, and the key does not reach the text.
    QTest::keyClicks(field()->sourceView(), u"+1"_s);
    QTest::keyClick(field()->sourceView(), Qt::Key_Escape);
    EXPECT_FALSE(math->session().isActive());
    EXPECT_EQ(latexAt(found[0]), u"m_0"_s);

    // A changed formula is committed by a click elsewhere.
    doubleClickChip(found[0]);
    typeIntoField(u"m_1"_s);
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(math->session().isActive());
    EXPECT_EQ(latexAt(found[0]), u"m_1"_s);

    // Emptied and clicked away: the chip stays; emptied and done: it goes.
    doubleClickChip(found[1]);
    typeIntoField(QString());
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // A click elsewhere never deletes: the emptied formula is dropped and the chip keeps its old
    // one.
    EXPECT_EQ(chips().size(), 2);
    doubleClickChip(found[1]);
    typeIntoField(QString());
    pressDone();
    EXPECT_EQ(chips(), QList<int>{found[0]});
    // The caret stands where the removed chip was. The blank before it stays, hence "speed ." in
    // the manuscript.
    EXPECT_EQ(text()->selection().location, found[1]);
    EXPECT_EQ(manuscript(), u"Mass $m_1$ and speed .\n"_s);
}

TEST_F(MathEditingTest, ClickElsewhereKeepsWhatDoesNotRenderButDoneCommitsIt)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"Ratio $a/b$ here.\n"_s));
    // Falls back to -1 when there is no chip, which the next line turns into a failure instead of
    // reading past the list.
    const int chip = chips().value(0, -1);
    ASSERT_GE(chip, 0);
    // Opens the edit without a double click: the formula, whether it is a display equation, the
    // chip's range and a made-up rectangle to place the editor by.
    math->beginMathChipEdit(u"a/b"_s, false, {chip, 1}, QRect(0, 0, 10, 16));
    // The second brace is left open, so this formula cannot be typeset.
    typeIntoField(u"\\frac{a}{"_s);
    // A click inside the formula editor keeps it open.
    QTest::mouseClick(field()->sourceView()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(math->session().isActive());
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(latexAt(chip), u"a/b"_s);

    math->beginMathChipEdit(u"a/b"_s, false, {chip, 1}, QRect(0, 0, 10, 16));
    typeIntoField(u"\\frac{a}{"_s);
    pressDone();
    // The done button stores the formula even though it does not render; the click above left a/b
    // in place.
    EXPECT_EQ(latexAt(chip), u"\\frac{a}{"_s);
}

TEST_F(MathEditingTest, InvalidFormulaShowsTheRedPillAndSurvivesARoundTrip)
{
    const QString source = u"Broken $\\frac{1}{$ formula and $\\alpha$."_s;
    ASSERT_NO_FATAL_FAILURE(openWithMath(source + u'\n'));
    const QList<int> found = chips();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(latexAt(found[0]), u"\\frac{1}{"_s);
    const auto broken = attachmentAt<MathTextAttachment>(found[0]);
    ASSERT_NE(broken, nullptr);
    // Laid out at the fallback size: wider than the typeset alpha by far.
    const QFontMetricsF text(SystemFonts::monospacedSystemFont(std::max(0.85 * broken->resolvedPointSize, 10.0)));
    // The width is that of the raw text with a blank on each side, rounded up, plus 8. The font is
    // 0.85 of the chip's size but at least 10 points: 17 gives 14.45, while 10 would give 8.5 and
    // so takes 10.
    EXPECT_DOUBLE_EQ(
        broken->measure(broken->resolvedPointSize).width, std::ceil(text.horizontalAdvance(u" \\frac{1}{ "_s)) + 8);
    EXPECT_EQ(manuscript(), source + u'\n');

    // Opening it and clicking away changes nothing either.
    doubleClickChip(found[0]);
    ASSERT_NE(field(), nullptr);
    // Needs "this" because the font metrics above are also called text and hide the fixture's
    // method.
    QTest::mouseClick(this->text()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(manuscript(), source + u'\n');
}

TEST_F(MathEditingTest, DisplayEquationKeepsNumberCaptionAndIdThroughEdits)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"Before.\n\nAfter.\n"_s));
    const PaperTheme& theme = coordinator()->core().theme;
    // "Before." has seven characters, so 7 is the end of the first paragraph, and length 0 inserts
    // without replacing. The number 3 and the id eq4 differ on purpose: if an edit derived one
    // from the other, the checks below would show it.
    ASSERT_TRUE(
        coordinator()->replaceProgrammatically(7, 0, makeBlockMathChip(u"E=mc^2"_s, u"Energy"_s, 3, u"eq4"_s, theme)));
    ASSERT_EQ(latexAt(7), u"E=mc^2"_s);

    // The edit passes on only the formula, so number, caption and id have to be taken over from
    // the chip being replaced.
    math->beginMathChipEdit(u"E=mc^2"_s, true, {7, 1}, QRect(0, 0, 10, 16));
    typeIntoField(u"E=mc^3"_s);
    pressDone();
    const QTextCharFormat format = characterFormatAt(document(), 7);
    EXPECT_EQ(stringAttribute(format, TextAttribute::paperMathLatex), u"E=mc^3"_s);
    EXPECT_EQ(intAttribute(format, TextAttribute::paperEquationNumber), 3);
    EXPECT_EQ(stringAttribute(format, TextAttribute::paperMathCaption), u"Energy"_s);
    EXPECT_EQ(stringAttribute(format, TextAttribute::paperElementID), u"eq4"_s);
    const auto equation = attachmentAt<MathTextAttachment>(7);
    ASSERT_NE(equation, nullptr);
    EXPECT_TRUE(equation->isBlock);

    // Without a number the equation is rebuilt as number 1.
    ASSERT_TRUE(coordinator()->replaceProgrammatically(7, 1, makeMathChip(u"y"_s, theme, 0, true)));
    // Commits without an open editor, straight to the chip at 7.
    math->commitMathChipEdit({7, 1}, u"z"_s, true);
    EXPECT_EQ(intAttribute(characterFormatAt(document(), 7), TextAttribute::paperEquationNumber), 1);
}

TEST_F(MathEditingTest, EditsOfAChipThatIsGoneChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"One $x$ two.\n"_s));
    const QString before = manuscript();
    math->commitMathChipEdit({1, 1}, u"y"_s, false); // not a chip
    math->commitMathChipEdit({400, 1}, u"y"_s, false); // beyond the text
    // Position 0 holds the letter "O". Deleting without checking for a chip would remove it from
    // the text.
    math->deleteMathChip({0, 1});
    // A position beyond the end is ignored and not moved back to the end, where the formula would
    // turn up unasked.
    math->insertInlineMath(400, u"y"_s);
    EXPECT_EQ(manuscript(), before);
}

TEST_F(MathEditingTest, ANewEditCommitsTheOpenOneFirst)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"First $a$ second $b$.\n"_s));
    const QList<int> found = chips();
    ASSERT_EQ(found.size(), 2);
    math->beginMathChipEdit(u"a"_s, false, {found[0], 1}, QRect(0, 0, 10, 16));
    typeIntoField(u"a'"_s);
    // Starts the second edit while the first is still open. The first counts as left by a click
    // elsewhere: a' renders and differs from a, so it is kept. Replacing a chip by a chip keeps
    // the text's length, so found[1] still holds.
    math->beginMathChipEdit(u"b"_s, false, {found[1], 1}, QRect(0, 0, 10, 16));
    EXPECT_EQ(latexAt(found[0]), u"a'"_s);
    EXPECT_EQ(field()->attachment()->source, u"b"_s);
    // The open editor's attachment counts as the editor's own.
    EXPECT_EQ(controller.providers().get<InlineMathSession>()->editedAttachment(), field()->attachment());
}

TEST_F(MathEditingTest, InsertingInAHeadingSizesTheChipForIt)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"## Results\n\nBody.\n"_s));
    // The "## " is not part of the text, so position 0 is the start of "Results".
    math->insertInlineMath(0, u"x"_s);
    const QTextCharFormat format = characterFormatAt(document(), 0);
    // The chip takes the size of a level two heading and its bold type, not those of the body
    // text.
    EXPECT_DOUBLE_EQ(format.font().pointSizeF(), coordinator()->core().theme.headingPointSize(2));
    EXPECT_TRUE(format.font().bold());
}

// The rules without an editor. changedLatex decides for a click elsewhere and finishedLatex for
// the done button; both give the trimmed formula to store, or nothing. Nothing means "leave the
// chip" for the first, but "no formula left" for the second, which removes the chip.
TEST(MathEditSessionRulesTest, HowAnEditEnds)
{
    struct Case {
        QString initial;
        QString edited;
        // Whether the edited formula can be typeset is handed in, so these cases do not depend on
        // the typesetter.
        bool renders;
        std::optional<QString> clickElsewhere;
    };
    const QList<Case> cases{
        {u""_s, u""_s, false, std::nullopt},
        {u"x"_s, u" x \n"_s, true, std::nullopt}, // only blanks changed
        {u"x"_s, u"y"_s, false, std::nullopt}, // does not render
        {u"x"_s, u"  "_s, false, std::nullopt}, // a click never deletes
        {u"x"_s, u" y "_s, true, u"y"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InlineMathEditSession::changedLatex(c.initial, c.edited, c.renders), c.clickElsewhere)
            << c.edited.toStdString();
    // Blanks alone count as empty. A formula that does not render is still kept, without its outer
    // blanks.
    EXPECT_EQ(InlineMathEditSession::finishedLatex(u" \n"_s), std::nullopt);
    EXPECT_EQ(InlineMathEditSession::finishedLatex(u" \\bad{ "_s), u"\\bad{"_s);

    EXPECT_EQ(InlineMathEditSession::withoutDollarDelimiters(u"$x^2$"_s), u"x^2"_s);
    EXPECT_EQ(InlineMathEditSession::withoutDollarDelimiters(u"$ a $"_s), u"a"_s);
    EXPECT_EQ(InlineMathEditSession::withoutDollarDelimiters(u"x^2"_s), u"x^2"_s);
    // There is nothing between the two signs, so they are left as typed.
    EXPECT_EQ(InlineMathEditSession::withoutDollarDelimiters(u"$$"_s), u"$$"_s);
    // The last dollar sign is escaped and belongs to the formula, so there is no closing delimiter
    // and nothing is taken off.
    EXPECT_EQ(InlineMathEditSession::withoutDollarDelimiters(u"$a\\$"_s), u"$a\\$"_s);
}

TEST_F(MathEditingTest, KeysEndTheEditAsTheDoneButtonOrAClickElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(openWithMath(u"Mass $m$ and $v$ here.\n"_s));
    const QList<int> found = chips();
    ASSERT_EQ(found.size(), 2);
    // Selects the chip and opens it with its present formula, so one chip can be edited several
    // times in a row. Because the chip starts out selected, the later checks also show that ending
    // the edit leaves a plain caret.
    const auto edit = [&](int chip, const QString& latex) {
        text()->setSelection({chip, 1});
        math->beginMathChipEdit(latexAt(chip), false, {chip, 1}, QRect(0, 0, 10, 16));
        typeIntoField(latex);
    };

    // Down leaves as a click elsewhere: what does not render is not kept.
    edit(found[0], u"\\frac{a}{"_s);
    QTest::keyClick(field()->sourceView(), Qt::Key_Down);
    EXPECT_FALSE(math->session().isActive());
    EXPECT_EQ(latexAt(found[0]), u"m"_s);
    // The caret goes behind the chip although the formula was not kept.
    EXPECT_EQ(text()->selection(), (TextRange{found[0] + 1, 0}));

    // Return is the done button: it keeps it, and the caret goes after it.
    edit(found[0], u"\\frac{a}{"_s);
    QTest::keyClick(field()->sourceView(), Qt::Key_Return);
    EXPECT_FALSE(math->session().isActive());
    EXPECT_EQ(latexAt(found[0]), u"\\frac{a}{"_s);
    EXPECT_EQ(text()->selection(), (TextRange{found[0] + 1, 0}));

    // Emptied, Return removes the chip; Up leaves an emptied one alone.
    edit(found[1], QString());
    QTest::keyClick(field()->sourceView(), Qt::Key_Up);
    EXPECT_EQ(chips().size(), 2);
    edit(found[1], QString());
    QTest::keyClick(field()->sourceView(), Qt::Key_Return);
    EXPECT_EQ(chips(), QList<int>{found[0]});
    // With the chip gone, the caret stands at its old position and not one further.
    EXPECT_EQ(text()->selection(), (TextRange{found[1], 0}));

    // A new formula inserted with Return: the caret after it; Return with
    // nothing typed inserts nothing and leaves the caret where it was.
    text()->setSelection({4, 0});
    controller.providers().get<InlineMathInsertion>()->beginInlineMathInsertAtCaret();
    QTest::keyClicks(field()->sourceView(), u"c^2"_s);
    // Return with Control held down finishes the edit just as Return alone does.
    QTest::keyClick(field()->sourceView(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(latexAt(4), u"c^2"_s);
    EXPECT_EQ(text()->selection(), (TextRange{5, 0}));
    controller.providers().get<InlineMathInsertion>()->beginInlineMathInsertAtCaret();
    QTest::keyClick(field()->sourceView(), Qt::Key_Return);
    EXPECT_FALSE(math->session().isActive());
    EXPECT_EQ(text()->selection(), (TextRange{5, 0}));
    // The two blanks after "and" are those that stood on either side of the removed chip.
    EXPECT_EQ(manuscript(), u"Mass$c^2$ $\\frac{a}{$ and  here.\n"_s);
}

// The editor goes six pixels below the anchor's line if it fits there. Otherwise the text is
// scrolled up by what is missing; if it cannot scroll that far, the editor goes six pixels above
// the line; and if that does not fit either, the text scrolls as far as it can.
TEST(MathEditSessionRulesTest, WhereTheEditorGoes)
{
    using Placement = InlineMathEditSession::Placement;
    const QRect anchor(0, 300, 2, 20); // the line from 300 to 319
    // For the anchor at 300, below means 300 + 20 + 6 = 326, and a height of 100 ends at 426. A
    // viewport of 400 lacks 26, so the text scrolls by 26 and the editor's top is at 300. With
    // room to scroll only 10 it goes above, at 300 - 6 - 100 = 194. In the last case 236 are
    // missing, but scrolling stops at 10, the anchor's own top, so the editor goes to 36 - 10 =
    // 26.
    const struct {
        const char* name;
        QRect anchor;
        int height;
        int viewportHeight;
        int scrollRoom;
        // The editor's top in the viewport after scrolling, then how far the text is scrolled.
        Placement placement;
    } cases[] = {
        {"room below", anchor, 100, 600, 0, {326, 0}},
        {"just room below", anchor, 100, 426, 0, {326, 0}},
        {"scrolled into view", anchor, 100, 400, 500, {300, 26}},
        {"scrolled no further than the text goes, then above", anchor, 100, 400, 10, {194, 0}},
        {"no room above either: as far as the text goes", QRect(0, 50, 2, 20), 400, 420, 20, {56, 20}},
        {"the anchor's line stays in view", QRect(0, 10, 2, 20), 600, 400, 1000, {26, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            InlineMathEditSession::editorPlacement(c.anchor, c.height, c.viewportHeight, c.scrollRoom), c.placement)
            << c.name;
}

// A long paper scrolled from top to bottom: each formula is measured once
// when laid out and pictured once when first drawn, however often it is
// drawn again.
TEST_F(MathEditingTest, ScrollingALongPaperTypesetsEachFormulaOnce)
{
    constexpr int formulaCount = 2000;
    QString source;
    // The number in the subscript makes every formula different, so no two can share a cached size
    // or picture.
    for (int i = 0; i < formulaCount; ++i)
        source += u"Line "_s + QString::number(i) + u" holds $x_{"_s + QString::number(i) + u"}^{2}+q$.\n\n"_s;
    ASSERT_NO_FATAL_FAILURE(openWithMath(source));
    ASSERT_EQ(chips().size(), formulaCount);
    QScrollBar* bar = text()->verticalScrollBar();
    // Goes to the end and back before counting, so that the whole paper is laid out and its
    // formulas are measured by then.
    bar->setValue(bar->maximum());
    // Grabbing the viewport paints it at once, without waiting for the event loop.
    text()->viewport()->grab();
    bar->setValue(0);
    text()->viewport()->grab();

    resetMathCacheStatistics();
    // Half a viewport per step, so neighbouring frames overlap and a formula is drawn more than
    // once.
    const int step = std::max(1, text()->viewport()->height() / 2);
    int frames = 0;
    // Runs up to one step past the end and cuts the value back, so the bottom is drawn even when
    // the maximum is no multiple of the step: with a step of 300 and a maximum of 1000, the last
    // value, 1200, becomes 1000.
    for (int value = 0; value <= bar->maximum() + step; value += step) {
        bar->setValue(std::min(value, bar->maximum()));
        text()->viewport()->grab();
        ++frames;
    }
    const MathCacheStatistics statistics = mathCacheStatistics();
    // Makes sure that the paper really was long enough to scroll through.
    EXPECT_GT(frames, 100);
    // Drawing has to use the sizes found at layout; a single new measurement while scrolling would
    // fail here.
    EXPECT_EQ(statistics.sizeMisses, 0);
    // At most one picture per formula, though every one was drawn in two frames.
    EXPECT_LE(statistics.pictureMisses, formulaCount);
    // Without this the two limits above would also hold if no formula had been drawn at all.
    EXPECT_GT(statistics.pictureHits + statistics.pictureMisses, 0);
}

} // namespace
} // namespace lumivarka
