// A misspelt word corrected from its context menu, as a writer does it: a
// right click on the underlined word, a click on a guess, and the file
// keeps what the screen shows.

#include "WritingWindow.h"

#include <QAction>
#include <QMenu>
#include <QTextLayout>
#include <QWindow>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Adds what a spelling test needs to the writing window: reading the underlines, opening a word's
// context menu with the mouse, and closing it again.
class SpellingMenuWritingTest : public apptest::WritingWindowTest {
protected:
    // The words the screen underlines as misspelt.
    QStringList underlinedWords() const
    {
        QStringList words;
        // The underlines are read from each block's layout, where they are laid over the text as
        // extra formats and are not part of the document's own character formats.
        for (QTextBlock block = shownDocument()->begin(); block.isValid(); block = block.next()) {
            for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
                if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                    words.append(block.text().mid(range.start, range.length));
            }
        }
        return words;
    }

    // A right click through the window, the way the mouse gives it, on the
    // middle of `word`; the menu that opens.
    QMenu* rightClickOn(const QString& word)
    {
        // Finds the first occurrence only, so a test's words should be unique in its text. A word
        // that is not there gives null, as does a menu that never opens.
        const int start = int(shownText().indexOf(word));
        if (start < 0)
            return nullptr;
        const QPoint left = viewportPoint(start);
        const QPoint right = viewportPoint(start + int(word.size()));
        // Halfway between the word's two ends at the height of its start, which holds only while
        // the word stays on one line.
        const QPoint middle((left.x() + right.x()) / 2, left.y());
        QWidget* viewport = textView()->viewport();
        QWindow* handle = window->windowHandle();
        QTest::mouseClick(handle, Qt::RightButton, {}, viewport->mapTo(window.data(), middle));
        apptest::spinUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    static QStringList titles(const QMenu& menu)
    {
        QStringList shown;
        for (const QAction* action : menu.actions())
            shown.append(action->isSeparator() ? u"—"_s : action->text());
        return shown;
    }

    static void closeMenu(QMenu* menu)
    {
        // A guarded pointer, because the menu may delete itself on closing; the wait then sees
        // null instead of reading a dead object.
        const QPointer<QMenu> open = menu;
        QTest::keyClick(open, Qt::Key_Escape);
        apptest::spinUntil([&] { return open == nullptr || !open->isVisible(); });
    }
};

TEST_F(SpellingMenuWritingTest, AGuessChosenFromTheMenuReplacesTheWordOnScreenAndInTheFile)
{
    ASSERT_NE(openPaper(u"A naïve reader will recieve the qxzvbnw today."_s), nullptr);
    // The underlines appear some time after the paper opens, so the test waits for the first one
    // before comparing the whole list.
    ASSERT_TRUE(apptest::spinUntil([&] { return !underlinedWords().isEmpty(); })) << "the dictionary never arrived";
    EXPECT_EQ(underlinedWords(), (QStringList{u"recieve"_s, u"qxzvbnw"_s})) << "a word with its accents is known";

    struct Row {
        QString word;
        QStringList top; // the items above the edit commands
    };
    // A known word has no items of its own, so undo comes first. Otherwise undo follows the
    // separator: at index 2 for the word without guesses and at index 4 after three guesses.
    const std::vector<Row> rows{
        {u"today"_s, {}},
        {u"qxzvbnw"_s, {u"No Guesses Found"_s, u"—"_s}},
        {u"recieve"_s, {u"receive"_s, u"relieve"_s, u"reverie"_s, u"—"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word.toStdString());
        QMenu* menu = rightClickOn(row.word);
        ASSERT_NE(menu, nullptr) << "no context menu opened";
        const QStringList shown = titles(*menu);
        EXPECT_EQ(shown.mid(0, row.top.size()), row.top) << shown.join(u" | "_s).toStdString();
        EXPECT_EQ(menu->actions().value(int(row.top.size()))->objectName(), u"edit-undo"_s)
            << "the edit commands follow";
        // A guess can be chosen, while the line saying there are none must be disabled. A known
        // word is skipped because its first item is an edit command.
        if (!row.top.isEmpty()) {
            EXPECT_EQ(menu->actions().constFirst()->isEnabled(), row.top.constFirst() != u"No Guesses Found"_s);
        }
        closeMenu(menu);
    }

    QMenu* menu = rightClickOn(u"recieve"_s);
    ASSERT_NE(menu, nullptr);
    QAction* guess = menu->actions().constFirst();
    ASSERT_EQ(guess->text(), u"receive"_s);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(guess).center());
    apptest::spinUntil([] { return QApplication::activePopupWidget() == nullptr; });

    EXPECT_EQ(shownText(), u"A naïve reader will receive the qxzvbnw today."_s);
    EXPECT_EQ(underlinedWords(), QStringList{u"qxzvbnw"_s});
    // The corrected word starts at index 20 and has 7 letters, so the caret belongs at 27 with
    // nothing selected.
    const int after = int(shownText().indexOf(u"receive"_s)) + 7;
    EXPECT_EQ(textView()->selection(), (TextRange{after, 0})) << "the caret follows the new word";

    // A single undo must bring back the whole misspelt word, not just a part of the replacement.
    // The redo then restores the correction, so that is what the file is checked for.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownText(), u"A naïve reader will recieve the qxzvbnw today."_s) << "one undo step";
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownText(), u"A naïve reader will receive the qxzvbnw today."_s);
    // Moves the caret away from the corrected word, so the next typing lands at the end of the
    // paper.
    clickBelowText();
    type(u" Done."_s);

    const QString saved = expectScreenMatchesFile();
    EXPECT_EQ(saved, u"A naïve reader will receive the qxzvbnw today. Done."_s);
}

} // namespace
} // namespace lumivarka
