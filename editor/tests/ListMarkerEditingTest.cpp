// Keys and clicks at the start of list items, through the real editor, down
// to the manuscript the paper writes to disk.

#include "editor/ListMarkerEditing.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <variant>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// A key with modifiers, or text typed key by key.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using Step = std::variant<Key, QString>;

// Members are destroyed in reverse order of declaration, so the editor goes before the paper, and
// both go before the controller and the temporary directory. Keep that order when adding fields.
class ListMarkerEditingTest : public ::testing::Test {
protected:
    // May be called again within one test: `paper` and `editor` are filled anew for each
    // manuscript, so pointers taken from text() before the call must not be used after it.
    void open(const QString& manuscript)
    {
        // A fatal failure here returns from this helper alone; the calling test goes on to its
        // next line.
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        text()->setFocus();
        spin(10ms);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    QString plainText() const { return text()->document()->toPlainText(); }
    QString paragraph(int index) const { return text()->document()->findBlockByNumber(index).text(); }
    // The caret at the end of the paragraph `index`.
    void caretAtEndOf(int index)
    {
        // A block's length counts its paragraph separator, hence the minus one: "•\tsecond" has 8
        // characters and length 9, so the caret goes to offset 8, after the "d".
        const QTextBlock block = text()->document()->findBlockByNumber(index);
        text()->setSelection({block.position() + block.length() - 1, 0});
    }
    void play(const QList<Step>& steps)
    {
        // Steps run strictly in order, each starting from the caret the one before it left. A step
        // that is not a Key must be a QString, the variant's other alternative.
        for (const Step& step : steps) {
            if (const Key* key = std::get_if<Key>(&step))
                QTest::keyClick(text(), key->key, key->modifiers);
            else
                QTest::keyClicks(text(), std::get<QString>(step));
        }
    }
    // The manuscript as a save writes it into the package.
    QString savedManuscript()
    {
        // Typed text can still be waiting in the editor, so it is flushed into the paper first; a
        // save without this could miss the last keys.
        paper->requestEditorFlush();
        // A package of its own for every save: each case is a paper of its own.
        const QString path = directory.filePath(u"Paper %1.lumivarka"_s.arg(++m_saves));
        // Failures come back as text that no expected manuscript equals, so the caller's
        // comparison fails and prints the reason.
        if (!paper->save(path))
            return u"<not saved>"_s;
        QFile file(path + u"/manuscript.md"_s);
        if (!file.open(QIODevice::ReadOnly))
            return u"<unreadable>"_s;
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir directory;
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    int m_saves = 0;
};

// Paragraph numbers count from 0. `shown` is the editor's text, where the marker is real
// characters ("•\t" or "2.\t"), while `saved` is Markdown ("- " or "2. ").
struct KeyCase {
    const char* name;
    QString manuscript;
    int paragraph; // the caret starts at the end of this paragraph
    QList<Step> steps;
    QString shown; // that paragraph's text afterwards (or the one the caret left for)
    int shownParagraph;
    QString saved;
};

TEST_F(ListMarkerEditingTest, KeysAtAnItemsStartNeverLoseTextOrTheMarker)
{
    const Key home{Qt::Key_Home};
    const Key left{Qt::Key_Left};
    const Key up{Qt::Key_Up};
    const Key backspace{Qt::Key_Backspace};
    const Key del{Qt::Key_Delete};
    // In the first case Home stops at offset 2, after the bullet and tab, so X gives "•\tXsecond"
    // on screen and "- Xsecond" on disk. When Backspace ends the middle of three items, its text
    // becomes a plain paragraph set off by blank lines, and a numbered list starts again after it:
    // "3. third" becomes "1. third".
    const KeyCase cases[] = {
        {"Home in a bullet item goes to its text", u"- first\n- second"_s, 1, {home, u"X"_s}, u"\u2022\tXsecond"_s, 1,
            u"- first\n- Xsecond"_s},
        {"Home in a numbered item goes to its text", u"1. first\n2. second"_s, 1, {home, u"X"_s}, u"2.\tXsecond"_s, 1,
            u"1. first\n2. Xsecond"_s},
        {"Home twice stays at the text", u"- first\n- second"_s, 1, {home, home, u"Y"_s}, u"\u2022\tYsecond"_s, 1,
            u"- first\n- Ysecond"_s},
        {"Left at an item's text goes to the paragraph before", u"- first\n- second"_s, 1, {home, left, u"Z"_s},
            u"\u2022\tfirstZ"_s, 0, u"- firstZ\n- second"_s},
        {"Up lands after the marker", u"- a\n- second"_s, 1, {up, home, u"W"_s}, u"\u2022\tWa"_s, 0,
            u"- Wa\n- second"_s},
        {"Backspace at an item's text ends the item", u"- first\n- second\n- third"_s, 1, {home, backspace},
            u"second"_s, 1, u"- first\n\nsecond\n\n- third"_s},
        {"Backspace in a numbered item renumbers the rest", u"1. first\n2. second\n3. third"_s, 1, {home, backspace},
            u"1.\tthird"_s, 2, u"1. first\n\nsecond\n\n1. third"_s},
        {"Backspace in an empty item leaves an empty paragraph", u"- first"_s, 0,
            {Key{Qt::Key_Return}, backspace, u"body"_s}, u"body"_s, 1, u"- first\n\nbody"_s},
        {"Delete before an item joins its text, not its marker", u"first\n\n- second"_s, 0, {del}, u"firstsecond"_s, 0,
            u"firstsecond"_s},
        {"Delete at an item's end joins the next item's text", u"1. first\n2. second\n3. third"_s, 0, {del},
            u"2.\tthird"_s, 1, u"1. firstsecond\n2. third"_s},
        {"A nested item keeps what is typed at its start", u"- outer\n  - inner"_s, 1, {home, u"N"_s},
            u"\u2022\tNinner"_s, 1, u"- outer\n\n- Ninner"_s},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.manuscript);
        caretAtEndOf(c.paragraph);
        play(c.steps);
        // The whole text is printed on a mismatch, since a wrong key often changes a neighbouring
        // paragraph as well.
        EXPECT_EQ(paragraph(c.shownParagraph), c.shown) << plainText().toStdString();
        const QString saved = savedManuscript();
        EXPECT_EQ(saved, c.saved);
        // Bullet and tab belong to the editor's display; none of these manuscripts contains
        // either, so finding one means a marker leaked into the Markdown.
        EXPECT_FALSE(saved.contains(u'\u2022') || saved.contains(u'\t')) << saved.toStdString();
    }
}

TEST_F(ListMarkerEditingTest, AClickOnTheMarkerPutsTheCaretBeforeTheText)
{
    open(u"- first\n- second"_s);
    const QTextBlock item = text()->document()->findBlockByNumber(1);
    // A separate cursor finds the marker's place without moving the view's own caret, which the
    // click has to move.
    QTextCursor atBullet(text()->document());
    atBullet.setPosition(item.position());
    // The caret rectangle marks the left edge of the bullet, so the point is moved 2 pixels right
    // to fall on the marker itself. It is in viewport coordinates, which is why the viewport gets
    // the click.
    const QPoint bullet = text()->cursorRect(atBullet).center() + QPoint(2, 0);
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, bullet);

    // Two characters, bullet and tab, precede the item's text.
    EXPECT_EQ(text()->selection(), (TextRange{item.position() + 2, 0}));
    QTest::keyClicks(text(), u"X"_s);
    EXPECT_EQ(savedManuscript(), u"- first\n- Xsecond"_s);
}

TEST_F(ListMarkerEditingTest, FocusingAPaperThatStartsWithAListPutsTheCaretAtTheText)
{
    open(u"- first\n- second"_s);
    // open() has already given the view focus, so it must lose it before setFocus() can bring
    // about a new focus change.
    text()->clearFocus();
    text()->setSelection({0, 0});
    text()->setFocus();
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return text()->hasFocus(); }));

    EXPECT_EQ(text()->selection(), (TextRange{2, 0}));
}

TEST_F(ListMarkerEditingTest, TypingOverASelectionThatTakesInTheMarkerKeepsTheItem)
{
    open(u"- first\n- second"_s);
    const QTextBlock item = text()->document()->findBlockByNumber(1);
    text()->setSelection({item.position(), 5}); // the marker and "sec"
    QTest::keyClicks(text(), u"S"_s);

    // The five selected characters are bullet, tab, "s", "e" and "c". Only the three letters give
    // way to "S", leaving "ond" behind it and the marker in place.
    EXPECT_EQ(paragraph(1), u"\u2022\tSond"_s);
    EXPECT_EQ(savedManuscript(), u"- first\n- Sond"_s);
}

TEST_F(ListMarkerEditingTest, EndingAnItemIsOneUndoStep)
{
    open(u"- first\n- second"_s);
    caretAtEndOf(1);
    QTest::keyClick(text(), Qt::Key_Home);
    // Taken with the marker still in the text, so the comparison after undo also proves that the
    // marker came back.
    const QString before = plainText();
    QTest::keyClick(text(), Qt::Key_Backspace);
    // Without this check, a Backspace that did nothing could let the comparison after undo pass.
    ASSERT_EQ(paragraph(1), u"second"_s);

    // Sent once on purpose: if ending the item took several undo steps, a single undo would not
    // bring back the full text.
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plainText(), before);
    // Undone, the list is what was opened and is saved as it stood.
    EXPECT_EQ(savedManuscript(), u"- first\n- second"_s);
}

} // namespace
} // namespace lumivarka
