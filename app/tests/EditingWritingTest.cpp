// Editing a paper in its window with the keys a writer uses: the title page,
// the format shortcuts, undo, the edit commands and find. After each step the
// screen's text must be what the package keeps.

#include "WritingWindow.h"
#include "app/TitleLineField.h"
#include "app/TitlePageHeader.h"
#include "editor/EditorFindBar.h"
#include "model/PaperSettings.h"
#include "richtext/ParagraphQueries.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;

class EditingWritingTest : public apptest::WritingWindowTest {
protected:
    // Closes the paper's window without saving, so that the next openPaper()
    // reads the paper afresh.
    void closeWindow()
    {
        if (window == nullptr)
            return;
        prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
        std::optional<bool> closed;
        controller->close(window, [&](bool done) { closed = done; });
        spinUntil([&] { return closed.has_value(); });
        prompts->unsavedChoices.clear();
    }

    TitlePageHeader* header() const { return window->editorView()->titlePageHeader(); }
    QLabel* headerLabel(const QString& name) const { return header()->findChild<QLabel*>(name); }
    TitleLineField* headerField(const QString& name) const { return header()->findChild<TitleLineField*>(name); }

    // The text of the paragraph holding `position`, its list kind and level.
    std::optional<ListKind> listKindAt(int position) const { return listKind(*shownDocument(), position); }
    std::optional<int> headingAt(int position) const { return headingLevel(*shownDocument(), position); }
    // Where the caret in front of `position` is drawn, across the column.
    int caretLeft(int position) const
    {
        QTextCursor cursor(shownDocument());
        cursor.setPosition(position);
        return textView()->cursorRect(cursor).left();
    }
};

// Return in the title goes on to the subtitle; a heading shortcut there must
// not turn the first paragraph of the text into a heading while the keys go
// into the subtitle, nor type its digit into the subtitle.
TEST_F(EditingWritingTest, FormatShortcutsActWhereTheCaretIsNotOnTheTextBelowTheTitle)
{
    ASSERT_NE(openPaper(u"First paragraph.\n\nSecond paragraph."_s), nullptr);
    QTest::mouseDClick(headerLabel(u"title"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == headerField(u"titleEditor"_s); }));
    type(u"Night Reefs"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == headerField(u"subtitleEditor"_s); }));

    for (const QString& item :
        {u"Heading 1"_s, u"Body Text"_s, u"Bold"_s, u"Bulleted List"_s, u"Inline Math…"_s, u"Table"_s, u"Citation…"_s})
        EXPECT_FALSE(menuItem(item)->isEnabled()) << item.toStdString() << " is off while the caret is in the title";
    EXPECT_TRUE(menuItem(u"Find…"_s)->isEnabled());

    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_B, Qt::ControlModifier);
    type(u"A guide"_s);
    EXPECT_EQ(headingAt(0), std::nullopt) << "the text's first paragraph stays body text";
    EXPECT_EQ(shownMarkdown(), u"First paragraph.\n\nSecond paragraph."_s);
    EXPECT_EQ(headerField(u"subtitleEditor"_s)->text(), u"A guide"_s);

    // Opening the Format menu with the mouse saves what is typed but leaves
    // the subtitle in edit: the menu's items stay off, and once the menu is
    // closed the keys go on into the subtitle.
    QMenuBar* bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuItem(u"Format"_s)).center());
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(window->document()->settings().titlePage.subtitle(), u"A guide"_s);
    EXPECT_FALSE(menuItem(u"Heading 1"_s)->isEnabled());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    if (QApplication::focusWidget() == bar)
        press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == headerField(u"subtitleEditor"_s); }));
    type(u" to reefs"_s);
    EXPECT_EQ(headerField(u"subtitleEditor"_s)->text(), u"A guide to reefs"_s);

    // Return in the subtitle hands the caret to the text, where the shortcut
    // works again.
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textView(); }));
    EXPECT_TRUE(menuItem(u"Heading 1"_s)->isEnabled());
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(headingAt(0), 1);

    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"# First paragraph.\n\nSecond paragraph."_s);
    EXPECT_EQ(window->document()->settings().titlePage.title, u"Night Reefs"_s);
    EXPECT_EQ(window->document()->settings().titlePage.subtitle(), u"A guide to reefs"_s);
}

// A list item made body text or a heading stops being a list item, on the
// screen and in the file, and the list after it counts anew.
TEST_F(EditingWritingTest, BodyTextAndHeadingsOnAListItemEndTheItem)
{
    const struct {
        const char* name;
        Qt::Key level;
        QString saved;
        std::optional<int> heading;
    } cases[] = {
        {"Body Text", Qt::Key_0, u"1. Alpha\n\nBeta\n\n1. Gamma"_s, std::nullopt},
        {"Heading 2", Qt::Key_2, u"1. Alpha\n\n## Beta\n\n1. Gamma"_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeWindow();
        ASSERT_NE(openPaper(u"1. Alpha\n2. Beta\n3. Gamma"_s), nullptr);
        const int beta = int(shownText().indexOf(u"Beta"_s));
        clickAt(viewportPoint(beta + 2));
        press(c.level, Qt::ControlModifier | Qt::AltModifier);

        EXPECT_EQ(listKindAt(beta), std::nullopt);
        EXPECT_EQ(headingAt(beta), c.heading);
        const int paragraph = shownDocument()->findBlock(beta).position();
        EXPECT_EQ(shownText().mid(paragraph, 4), u"Beta"_s) << "the marker went with the item";
        EXPECT_TRUE(shownText().contains(u"1.\tGamma"_s)) << "the list below counts from 1";

        // One step, renumbering included, both ways.
        press(Qt::Key_Z, Qt::ControlModifier);
        // Undone, the list is the one opened, written as it stood.
        EXPECT_EQ(shownMarkdown(), u"1. Alpha\n2. Beta\n3. Gamma"_s);
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(shownMarkdown(), c.saved);

        const int shownAt = caretLeft(int(shownText().indexOf(u"Beta"_s)));
        EXPECT_EQ(expectScreenMatchesFile(), c.saved);
        EXPECT_EQ(caretLeft(int(shownText().indexOf(u"Beta"_s))), shownAt)
            << "the text starts where the reopened paper shows it, not at a far tab stop";
    }
}

// Every run of typing is one undo step, in a new paper as anywhere; the
// letters keep their size through undo and redo.
TEST_F(EditingWritingTest, EachRunOfTypingIsOneUndoStep)
{
    ASSERT_NE(openPaper(QString()), nullptr);
    clickBelowText();
    type(u"Night reefs"_s);
    press(Qt::Key_Return);
    type(u"glow."_s);
    EXPECT_EQ(window->undoStack()->count(), 2);

    const double size = QTextCursor(shownDocument()).charFormat().fontPointSize();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(), u"Night reefs"_s);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(), QString());
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownText(), u"Night reefs"_s);
    QTextCursor last(shownDocument());
    last.setPosition(int(shownText().size()));
    EXPECT_EQ(last.charFormat().fontPointSize(), size) << "redo brings the letters back at their size";
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownText(), u"Night reefs\nglow."_s);

    EXPECT_EQ(expectScreenMatchesFile(), u"Night reefs\n\nglow."_s);
}

// The menu bar holds the keyboard after Escape closed a menu it opened with
// Alt; Select All and Copy are for the text it was taken from.
TEST_F(EditingWritingTest, EditCommandsReachTheTextWhileTheMenuBarHoldsTheKeyboard)
{
    ASSERT_NE(openPaper(u"Reef notes."_s), nullptr);
    press(Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_EQ(QApplication::focusWidget(), window->menuBar());

    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(textView()->selection(), (TextRange{0, int(shownText().size())}));
    expectScreenMatchesFile();
}

// The match count grows from nothing to "1/1500": the bar grows with it
// rather than cut its first digit off.
TEST_F(EditingWritingTest, TheFindCountIsShownWhole)
{
    ASSERT_NE(openPaper(u"reef "_s.repeated(1500).trimmed()), nullptr);
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return editor()->isFindPresented(); }));
    auto* bar = window->findChild<EditorFindBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == bar->searchField(); }));
    type(u"reef"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return bar->countLabel()->text() == u"2/1500"_s; }));

    QLabel* count = bar->countLabel();
    EXPECT_TRUE(spinUntil([&] {
        return count->contentsRect().width() >= count->fontMetrics().horizontalAdvance(count->text());
    })) << "the count is "
        << count->contentsRect().width() << " wide";
    EXPECT_TRUE(bar->geometry().right() <= bar->parentWidget()->width()) << "the bar stays inside the pane";
}

// A word cut from a numbered item and pasted back goes in as the word: not
// with the item's marker and tab as text.
TEST_F(EditingWritingTest, AWordCutFromAListItemPastesBackAsTheWord)
{
    ASSERT_NE(openPaper(u"1. alpha\n2. beta gamma\n3. delta\n\nBody end"_s), nullptr);
    const QString shownBefore = shownText();
    const QString writtenBefore = shownMarkdown();
    const int gammaEnd = int(shownText().indexOf(u"gamma"_s)) + 5;
    clickAt(viewportPoint(gammaEnd));
    ASSERT_EQ(textView()->selection(), (TextRange{gammaEnd, 0}));
    press(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(textView()->selection(), (TextRange{gammaEnd - 5, 5}));
    press(Qt::Key_X, Qt::ControlModifier);
    ASSERT_FALSE(shownText().contains(u"gamma"_s));
    EXPECT_EQ(QApplication::clipboard()->text(), u"gamma"_s) << "other programs get the word too";

    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shownText(), shownBefore);
    EXPECT_EQ(expectScreenMatchesFile(), writtenBefore);
}

} // namespace
} // namespace lumivarka
