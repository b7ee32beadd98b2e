// Inline math written in the window as a writer writes it: the formula
// editor opened with Ctrl+Alt+E or a double click, finished by a click
// elsewhere, by a key or by the menu again, and what the screen then shows
// against what the package keeps.

#include "WritingWindow.h"

#include "elements/CodeBlockContainerView.h"
#include "inline/MathElements.h"
#include "inline/MentionSearchSession.h"

#include <QImage>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

using apptest::chipCharacter;

// Steps shared by the formula tests. The session is looked up anew on each call, so the helpers
// keep working after a test closes one paper and opens another.
class InlineMathWritingTest : public apptest::WritingWindowTest {
protected:
    // The lookup result is used unchecked, so a paper has to be open in the window.
    InlineMathEditSession& session() const
    {
        return window->editorView()->editor()->findChild<MathElements*>()->session();
    }
    // Null while no formula is being edited, which is how the tests tell whether the editor is
    // open.
    CodeBlockContainerView* formulaEditor() const { return session().container(); }

    void openFormulaEditor() { press(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier); }

    // A saved paper named `name` with `manuscript`, open and focused.
    DocumentWindow* openPaperNamed(const QString& name, const QString& manuscript)
    {
        // openSaved() takes no arguments, so the path is set and the file written before it is
        // called.
        path = dir.filePath(name + u".lumivarka"_s);
        apptest::writePaper(path, manuscript);
        return openSaved();
    }

    // Closes the paper's window without saving it again.
    void closePaper()
    {
        // The answer is queued before close() so it is there if the window asks about unsaved
        // changes. It is cleared afterwards, so an unused answer cannot be taken by a later close.
        prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
        std::optional<bool> closed;
        controller->close(window.data(), [&](bool done) { closed = done; });
        // The callback writes to a local variable, so the helper waits for it before returning.
        apptest::spinUntil([&] { return closed.has_value(); });
        prompts->unsavedChoices.clear();
    }

    // A click in the empty column below the text and below the open formula
    // editor.
    void clickBelowEverything()
    {
        // Aims 20 pixels below whichever reaches lower, the last line or the formula editor. With
        // bottoms at 100 and 140, y becomes the larger of 120 and 160, so the click lands at 160
        // and misses both.
        QTextCursor end(shownDocument());
        end.movePosition(QTextCursor::End);
        int y = textView()->cursorRect(end).bottom() + 20;
        if (formulaEditor() != nullptr)
            y = std::max(y, formulaEditor()->geometry().bottom() + 20);
        ASSERT_LT(y, textView()->viewport()->height()) << "no room below the text to click";
        clickAt({textView()->viewport()->width() / 2, y});
    }

    // The darkest pixel the viewport shows in `rect`, as its lightness.
    int darkestLightness(QRect rect) const
    {
        const QImage shown = textView()->viewport()->grab(rect).toImage();
        // Starts at 255, the lightness of white, so an empty image reads as blank and fails the
        // tests' "less than 100" checks.
        int darkest = 255;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                darkest = std::min(darkest, shown.pixelColor(x, y).lightness());
        return darkest;
    }
};

// "Eq: " fills positions 0 to 3, the formula is the single character at 4, and the caret after it
// is at 5.
TEST_F(InlineMathWritingTest, AFormulaFinishedByAClickElsewhereStaysAndTheNextKeysFollowIt)
{
    ASSERT_NE(openPaper(u"Eq:"_s), nullptr);
    type(u" "_s);
    openFormulaEditor();
    ASSERT_NE(formulaEditor(), nullptr);
    type(u"a^2"_s);
    clickBelowEverything();

    EXPECT_EQ(formulaEditor(), nullptr);
    EXPECT_EQ(shownText(), u"Eq: "_s + chipCharacter);
    EXPECT_EQ(textView()->selection(), (TextRange{5, 0})) << "the click puts the caret after the formula";
    EXPECT_LT(darkestLightness(characterRect(4)), 100) << "the formula is drawn in the text colour";

    type(u" holds."_s);
    EXPECT_EQ(shownText(), u"Eq: "_s + chipCharacter + u" holds."_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"Eq: $a^2$ holds."_s);
}

TEST_F(InlineMathWritingTest, KeysTypedOverASelectedFormulaReplaceItInTheFileToo)
{
    ASSERT_NE(openPaper(u"A $x$ b"_s), nullptr);
    clickAt(characterRect(2).center());
    // The click must select the formula as one character, at position 2 after "A ". Without that
    // selection the typed letter would be inserted beside it and not replace it.
    ASSERT_EQ(textView()->selection(), (TextRange{2, 1}));
    type(u"y"_s);

    EXPECT_EQ(shownText(), u"A y b"_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"A y b"_s);
}

// A new formula first drawn while selected is drawn in the selection's
// text colour; once the selection goes it has the colour of the text again.
TEST_F(InlineMathWritingTest, AFormulaFirstDrawnSelectedGetsItsColourBackWhenTheSelectionGoes)
{
    ASSERT_NE(openPaper(u"A"_s), nullptr);
    type(u" "_s);
    openFormulaEditor();
    type(u"x^2"_s);
    press(Qt::Key_Return);
    // Return left the caret behind the formula, so one Shift+Left selects exactly that character.
    press(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(textView()->selection(), (TextRange{2, 1}));
    const QRect formula = characterRect(2);
    // The image is thrown away; grabbing it forces a paint while the formula is selected. Without
    // it the first drawing could come after the selection is gone, and the test would prove
    // nothing.
    textView()->viewport()->grab();
    press(Qt::Key_Right);
    ASSERT_EQ(textView()->selection(), (TextRange{3, 0}));
    EXPECT_LT(darkestLightness(formula), 100);
    expectScreenMatchesFile();
}

TEST_F(InlineMathWritingTest, TheMenuCommandWhileAFormulaIsEditedFinishesItAndStartsTheNextAfterIt)
{
    ASSERT_NE(openPaper(u"A:"_s), nullptr);
    type(u" "_s);
    openFormulaEditor();
    type(u"x+1"_s);
    // The same shortcut is pressed with an editor already open: it must finish x+1 and open a new,
    // empty formula behind it.
    openFormulaEditor();
    ASSERT_NE(formulaEditor(), nullptr);
    EXPECT_EQ(shownText(), u"A: "_s + chipCharacter);
    // Escape on the empty second formula must leave no trace, so the text typed next follows the
    // first one directly.
    press(Qt::Key_Escape);
    EXPECT_EQ(formulaEditor(), nullptr);
    type(u" ok"_s);

    EXPECT_EQ(shownText(), u"A: "_s + chipCharacter + u" ok"_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"A: $x+1$ ok"_s);

    // The second formula goes after the first, not before it.
    textView()->setSelection({4, 0});
    // "A: " takes positions 0 to 2 and the formula 3, so 4 is the spot right behind it. The two
    // new formulas must then line up in typing order: x+1, y, z.
    openFormulaEditor();
    type(u"y"_s);
    openFormulaEditor();
    type(u"z"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(shownText(), u"A: "_s + chipCharacter + chipCharacter + chipCharacter + u" ok"_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"A: $x+1$$y$$z$ ok"_s);
}

TEST_F(InlineMathWritingTest, KeysThatFinishAFormula)
{
    struct Case {
        const char* name;
        std::function<void()> finish;
    };
    // Return and Enter are different keys in Qt, so both are listed. The formula has one line,
    // which is its first and its last, so Up and Down both leave it.
    const std::vector<Case> cases{
        {"Return", [] { press(Qt::Key_Return); }},
        {"Enter", [] { press(Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Ctrl+Return", [] { press(Qt::Key_Return, Qt::ControlModifier); }},
        {"Down on the last line", [] { press(Qt::Key_Down); }},
        {"Up on the first line", [] { press(Qt::Key_Up); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case writes a paper named after itself, so every key starts from an untouched
        // "Let".
        ASSERT_NE(openPaperNamed(QString::fromLatin1(test.name), u"Let"_s), nullptr);
        type(u" "_s);
        openFormulaEditor();
        type(u"z^2"_s);
        test.finish();
        EXPECT_EQ(formulaEditor(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), textView());
        // "Let " is four characters and the formula is at 4. The caret must be at 5 for Up as
        // well, though that key points backwards.
        EXPECT_EQ(textView()->selection(), (TextRange{5, 0})) << "the caret stands after the formula";
        type(u" ok"_s);
        EXPECT_EQ(shownText(), u"Let "_s + chipCharacter + u" ok"_s);
        EXPECT_EQ(expectScreenMatchesFile(), u"Let $z^2$ ok"_s);
        closePaper();
    }
}

TEST_F(InlineMathWritingTest, ShiftReturnBreaksTheLineOfTheFormula)
{
    ASSERT_NE(openPaper(u"Let"_s), nullptr);
    type(u" "_s);
    openFormulaEditor();
    type(u"a"_s);
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(u"+b"_s);
    ASSERT_NE(formulaEditor(), nullptr);
    EXPECT_EQ(formulaEditor()->attachment()->source, u"a\n+b"_s);
    // Down on the first of two lines moves within the formula.
    press(Qt::Key_Up);
    // Typing ended on the second line, so Up and then Down both have a line to go to and the
    // editor must stay open. In a one-line formula either key would close it.
    press(Qt::Key_Down);
    ASSERT_NE(formulaEditor(), nullptr);
    press(Qt::Key_Return);
    EXPECT_EQ(formulaEditor(), nullptr);
    EXPECT_EQ(shownText(), u"Let "_s + chipCharacter);
    expectScreenMatchesFile();
}

TEST_F(InlineMathWritingTest, AnEditedFormulaEndedByKeys)
{
    ASSERT_NE(openPaper(u"Let $x$ be."_s), nullptr);
    // Taken once and used for all three double clicks, since the text before the formula does not
    // change.
    const QPoint formula = characterRect(4).center();

    // Escape leaves it as it was.
    doubleClickAt(formula);
    ASSERT_NE(formulaEditor(), nullptr);
    EXPECT_EQ(formulaEditor()->attachment()->source, u"x"_s);
    type(u"+1"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(formulaEditor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), textView());
    EXPECT_EQ(shownMarkdown(), u"Let $x$ be."_s);

    // Return changes it and puts the caret after it; so does Down, also
    // when nothing changed.
    doubleClickAt(formula);
    ASSERT_NE(formulaEditor(), nullptr);
    type(u"+1"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(textView()->selection(), (TextRange{5, 0}));
    type(u"!"_s);
    EXPECT_EQ(shownMarkdown(), u"Let $x+1$! be."_s);

    doubleClickAt(formula);
    ASSERT_NE(formulaEditor(), nullptr);
    press(Qt::Key_Down);
    EXPECT_EQ(formulaEditor(), nullptr);
    EXPECT_EQ(textView()->selection(), (TextRange{5, 0}));
    // The caret is again right behind the formula, in front of the "!" typed earlier, hence "?!"
    // in the result.
    type(u"?"_s);
    EXPECT_EQ(expectScreenMatchesFile(), u"Let $x+1$?! be."_s);
}

// A paper long enough that its end lies at the bottom of the window.
QString longManuscript()
{
    QStringList paragraphs;
    for (int i = 1; i <= 60; ++i)
        paragraphs.append(u"Paragraph %1 with a few words in it."_s.arg(i));
    return paragraphs.join(u"\n\n"_s);
}

TEST_F(InlineMathWritingTest, TheFormulaEditorOpensInViewAtTheEndOfALongPaper)
{
    ASSERT_NE(openPaper(longManuscript()), nullptr);
    press(Qt::Key_End, Qt::ControlModifier);
    const QRect viewport = textView()->viewport()->rect();
    // The caret has to be in view before the editor opens, or the later check that it stays in
    // view would mean nothing.
    ASSERT_TRUE(viewport.contains(textView()->cursorRect()));
    openFormulaEditor();
    ASSERT_NE(formulaEditor(), nullptr);
    EXPECT_TRUE(viewport.contains(formulaEditor()->geometry()))
        << "editor at " << formulaEditor()->geometry().top() << ".." << formulaEditor()->geometry().bottom()
        << " in a viewport " << viewport.height() << " tall";
    EXPECT_TRUE(viewport.contains(textView()->cursorRect())) << "the line written on stays in view";
    type(u"e^x"_s);
    press(Qt::Key_Return);
    type(u"."_s);
    // The formula directly follows the last paragraph's full stop because no space was typed.
    // Comparing the ending is enough here; the helper checks the whole text against the file.
    EXPECT_TRUE(expectScreenMatchesFile().endsWith(u"Paragraph 60 with a few words in it.$e^x$."_s));
}

TEST_F(InlineMathWritingTest, TheMentionPanelGrownWithItsCandidatesStaysInView)
{
    // Eight references, author2001 to author2008, give the panel enough candidates to grow.
    PaperSettings settings;
    for (int i = 1; i <= 8; ++i) {
        Reference reference;
        reference.key = u"author200%1"_s.arg(i);
        reference.author = u"Author, Anne"_s;
        reference.year = 2000 + i;
        reference.title = u"Work %1"_s.arg(i);
        settings.references.append(reference);
    }
    ASSERT_NE(openPaper(longManuscript(), settings), nullptr);
    press(Qt::Key_End, Qt::ControlModifier);
    type(u" @"_s);
    MentionSearchPanelView* panel = nullptr;
    apptest::spinUntil([&] {
        panel = textView()->viewport()->findChild<MentionSearchPanelView*>();
        // Waits for a candidate's row and not just for the panel, because the size that matters is
        // the one with rows in it.
        return panel != nullptr && panel->rowFor(u"cite:author2001"_s) != nullptr;
    });
    // The wait's own result is not used; these two checks tell whether the panel or its row was
    // missing.
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->rowFor(u"cite:author2001"_s), nullptr);
    const QRect viewport = textView()->viewport()->rect();
    EXPECT_TRUE(viewport.contains(panel->geometry()))
        << "panel at " << panel->geometry().top() << ".." << panel->geometry().bottom() << " in a viewport "
        << viewport.height() << " tall";
    press(Qt::Key_Escape);
}

} // namespace
} // namespace lumivarka
