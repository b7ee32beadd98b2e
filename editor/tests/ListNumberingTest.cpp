// Ordered-list numbering: the list queries on the editor's text, and the
// context menu items of a real column view restarting, continuing and
// setting a list's start.

#include "editor/ListNumbering.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/ListKind.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// Describes one paragraph for listDocument(). `text` includes the marker and its tab, and an empty
// `kind` makes a paragraph that belongs to no list.
struct Line {
    QString text;
    std::optional<ListKind> kind;
    std::optional<qint64> start; // paperListStart on the marker
};

// One paragraph per line; list lines carry their kind, and a start on their
// marker (up to and including the first tab).
std::unique_ptr<QTextDocument> listDocument(const std::vector<Line>& lines)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    bool first = true;
    for (const Line& line : lines) {
        QTextBlockFormat paragraph;
        if (line.kind.has_value())
            setAttribute(paragraph, TextAttribute::paperListKind, qint64(*line.kind));
        // A new QTextDocument already holds one empty block, so the first line only formats it.
        // Inserting a block here would leave an empty paragraph 0 and shift every index passed to
        // paragraphAt().
        if (first)
            cursor.setBlockFormat(paragraph);
        else
            cursor.insertBlock(paragraph, QTextCharFormat());
        first = false;
        // For "1.\tone" the tab is at 2, so left(3) is the marker "1.\t" and mid(3) is "one".
        // Without a tab the index is -1: the marker part is empty, the whole line goes in as plain
        // text, and a `start` on it would land on no character.
        const qsizetype tab = line.text.indexOf(u'\t');
        QTextCharFormat marker;
        if (line.start.has_value())
            setAttribute(marker, TextAttribute::paperListStart, *line.start);
        cursor.insertText(line.text.left(tab + 1), marker);
        // The empty format is passed explicitly because the cursor would otherwise go on with the
        // marker's format and spread the start over the item's text.
        cursor.insertText(line.text.mid(tab + 1), QTextCharFormat());
    }
    return document;
}

// Position of the paragraph `index` (0-based) in the document.
int paragraphAt(const QTextDocument& document, int index)
{
    return document.findBlockByNumber(index).position();
}

// Short names that keep the tables of lines below readable.
constexpr auto ordered = ListKind::ordered;
constexpr auto bullet = ListKind::bullet;

TEST(ListNumberingQueriesTest, OrderedListStartWalksBackOverOrderedItemsOnly)
{
    // 0 body, 1-2 ordered, 3 body, 4 bullet, 5-6 ordered.
    const auto document = listDocument({
        {u"Intro"_s, {}, {}},
        {u"1.\tone"_s, ordered, {}},
        {u"2.\ttwo"_s, ordered, {}},
        {u"Between"_s, {}, {}},
        {u"\u2022\tdot"_s, bullet, {}},
        {u"1.\tthree"_s, ordered, {}},
        {u"2.\tfour"_s, ordered, {}},
    });
    const QTextDocument& text = *document;
    struct Row {
        const char* name;
        int location;
        std::optional<int> expected;
    };
    // The paragraphs begin at 0, 6, 13, 20, 28, 34 and 43. The second item's row therefore asks at
    // 17 and expects 6, and the row below the bullets asks at 46 and expects 34, because the
    // bullet paragraph at 28 ends the walk back.
    const Row rows[] = {
        {"body text", paragraphAt(text, 0) + 2, std::nullopt},
        {"first item", paragraphAt(text, 1), paragraphAt(text, 1)},
        {"second item's text", paragraphAt(text, 2) + 4, paragraphAt(text, 1)},
        {"bullet item", paragraphAt(text, 4) + 1, std::nullopt},
        {"list below a bullet list stops at it", paragraphAt(text, 6) + 3, paragraphAt(text, 5)},
        {"past the end clamps to the last character", textLength(text) + 10, paragraphAt(text, 5)},
        {"before the start clamps to the first", -3, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(orderedListStart(text, row.location), row.expected) << row.name;

    // An empty document still has one block, but no character to clamp to, so the query has to
    // cope with that separately.
    QTextDocument empty;
    EXPECT_EQ(orderedListStart(empty, 0), std::nullopt);
}

TEST(ListNumberingQueriesTest, ContinuationNumberFindsTheNearestOrderedItemHoweverFar)
{
    const auto document = listDocument({
        {u"1.\tone"_s, ordered, {}},
        {u"7.\tseven"_s, ordered, {}},
        {u"Body"_s, {}, {}},
        {u"\u2022\tdot"_s, bullet, {}},
        {u"More body"_s, {}, {}},
        {u"1.\tnext"_s, ordered, {}},
        {u"x.\tbroken"_s, ordered, {}},
        {u"Tail"_s, {}, {}},
        {u"1.\tlast"_s, ordered, {}},
    });
    const QTextDocument& text = *document;
    // Each call passes the start of a list's first item, and the search covers what lies before
    // it.
    EXPECT_EQ(continuationNumber(text, paragraphAt(text, 0)), std::nullopt) << "nothing before";
    // From paragraph 5 the search passes body, bullet and body, and stops at paragraph 1, whose
    // marker reads 7; 7 + 1 gives 8.
    EXPECT_EQ(continuationNumber(text, paragraphAt(text, 5)), 8) << "over body and bullet paragraphs";
    // The nearest ordered item before paragraph 8 is "x.", read as 0, so the answer is 0 + 1.
    // Skipping on to the readable "1." above it would give 2 instead.
    EXPECT_EQ(continuationNumber(text, paragraphAt(text, 8)), 1) << "an unreadable marker counts as 0";
}

TEST(ListNumberingQueriesTest, NeedsRenumberingComparesMarkersWithTheStart)
{
    struct Row {
        const char* name;
        std::vector<Line> lines;
        bool expected;
    };
    // Numbers are expected to rise by one from the first marker's start, or from 1 without one. In
    // the second row 5 stands where 4 is due; in the fourth, 3 stands where 1 is due. In the last
    // row the 9 comes after body text, so it belongs to another list and is not compared.
    const std::vector<Row> rows = {
        {"3, 4, 5 from 3", {{u"3.\ta"_s, ordered, 3}, {u"4.\tb"_s, ordered, {}}, {u"5.\tc"_s, ordered, {}}}, false},
        {"3, 5, 6 from 3", {{u"3.\ta"_s, ordered, 3}, {u"5.\tb"_s, ordered, {}}, {u"6.\tc"_s, ordered, {}}}, true},
        {"1, 2 without a start", {{u"1.\ta"_s, ordered, {}}, {u"2.\tb"_s, ordered, {}}}, false},
        {"3, 4 without a start", {{u"3.\ta"_s, ordered, {}}, {u"4.\tb"_s, ordered, {}}}, true},
        {"marker not a number", {{u"1.\ta"_s, ordered, {}}, {u"two.\tb"_s, ordered, {}}}, true},
        {"list ends at body text", {{u"1.\ta"_s, ordered, {}}, {u"Body"_s, {}, {}}, {u"9.\tb"_s, ordered, {}}}, false},
    };
    for (const Row& row : rows) {
        const auto document = listDocument(row.lines);
        // Position 1 lies inside the first marker in every row, so the list asked about is the one
        // at the top of the document.
        EXPECT_EQ(orderedListNeedsRenumbering(*document, 1), row.expected) << row.name;
    }
    const auto body = listDocument({{u"Body"_s, {}, {}}});
    EXPECT_FALSE(orderedListNeedsRenumbering(*body, 0));
}

TEST(ListNumberingQueriesTest, SetListStartWritesOnlyStartsOfTwoOrMoreOnTheMarker)
{
    const auto document = listDocument({{u"1.\tone"_s, ordered, {}}, {u"Body"_s, {}, {}}});
    QTextDocument& text = *document;
    setListStart(text, 5, 0);
    // Positions 0 to 2 are "1.\t", tab included; position 3 is the "o" of "one".
    for (int position = 0; position < 3; ++position)
        EXPECT_EQ(listStart(text, position), 5) << position;
    EXPECT_EQ(listStart(text, 3), std::nullopt) << "the item's text is not the marker";

    // 1 is the default numbering, so it is stored as no attribute at all, just like 0 and an empty
    // start.
    for (const std::optional<qint64> removing :
        {std::optional<qint64>(1), std::optional<qint64>(0), std::optional<qint64>()}) {
        // Puts a start back first, so that each round has something to remove.
        setListStart(text, 5, 0);
        setListStart(text, removing, 0);
        EXPECT_EQ(listStart(text, 0), std::nullopt) << removing.value_or(-1);
    }

    // A paragraph without a marker takes no start.
    const int body = paragraphAt(text, 1);
    setListStart(text, 4, body);
    EXPECT_EQ(listStart(text, body), std::nullopt);
    // Positions outside the text, before it or just past its last character, answer no start
    // instead of failing.
    EXPECT_EQ(listStart(text, -1), std::nullopt);
    EXPECT_EQ(listStart(text, textLength(text)), std::nullopt);
}

// Drives the menu of a shown editor. A test calls open() first, since text() and the helpers built
// on it dereference `editor`, which is null until then.
class ListNumberingMenuTest : public ::testing::Test {
protected:
    void open(const QString& manuscript)
    {
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        spin(10ms);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    QString plainText() const { return text()->document()->toPlainText(); }
    // toPlainText() gives one character per document position, with a newline between blocks, so
    // the index serves as a cursor position. It finds the first occurrence, and gives -1 for a
    // missing word.
    int positionOf(const QString& word) const { return int(plainText().indexOf(word)); }

    // Right-clicks the character at `position` and answers the titles of
    // the menu that opens, with the menu.
    QMenu* rightClick(int position)
    {
        QTextCursor cursor(text()->document());
        cursor.setPosition(position);
        // cursorRect() is in viewport coordinates, which is why the event goes to the viewport.
        // The two pixels to the right move the point off the boundary between characters and onto
        // the one after `position`.
        const QPoint point = text()->cursorRect(cursor).center() + QPoint(2, 0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, text()->viewport()->mapToGlobal(point));
        // sendEvent() returns only after the handler has run, so the menu must open without a
        // blocking loop of its own; otherwise the search below would not be reached until it
        // closed.
        QCoreApplication::sendEvent(text()->viewport(), &event);
        spin(10ms);
        QMenu* opened = nullptr;
        for (QMenu* menu : text()->findChildren<QMenu*>()) {
            // Hidden menus may still be children of the view, so visibility picks out the open
            // one. The result is null when no menu is showing.
            if (menu->isVisible())
                opened = menu;
        }
        return opened;
    }

    bool hasNumberingItems(QMenu* menu) const
    {
        // One title stands for the whole group here; choose() checks that the three items appear
        // together.
        for (const QAction* action : menu->actions()) {
            if (action->text() == u"Restart Numbering at 1"_s)
                return true;
        }
        return false;
    }

    void choose(int position, const QString& title)
    {
        QMenu* menu = rightClick(position);
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            // Separators are left out so that the last three titles can be compared as a block,
            // whatever divides the menu.
            if (!action->isSeparator())
                titles.append(action->text());
            if (action->text() == title)
                chosen = action;
        }
        ASSERT_NE(chosen, nullptr) << titles.join(u", "_s).toStdString();
        EXPECT_EQ(titles.mid(titles.size() - 3),
            (QStringList{
                u"Restart Numbering at 1"_s, u"Continue from Previous List"_s, u"Start Numbering At\u2026"_s}));
        // trigger() runs the action without a click and so does not close the menu. It is closed
        // by hand, or the next rightClick() could find this one still visible.
        chosen->trigger();
        menu->close();
        spin(10ms);
    }

    // Members are destroyed in reverse order, so the view goes before the paper and the controller
    // it was shown with. Keep `editor` last.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

TEST_F(ListNumberingMenuTest, MenuContinuesRestartsAndSetsTheStart)
{
    open(u"1. one\n2. two\n\nBetween the lists.\n\n1. three\n2. four\n"_s);
    ASSERT_TRUE(plainText().contains(u"1.\tthree\n2.\tfour"_s)) << plainText().toStdString();

    // The click is in the second item, yet the whole list is renumbered: the previous list ends at
    // 2, so this one becomes 3 and 4, with the start of 3 kept on its first marker.
    choose(positionOf(u"four"_s) + 1, u"Continue from Previous List"_s);
    EXPECT_TRUE(plainText().contains(u"3.\tthree\n4.\tfour"_s)) << plainText().toStdString();
    EXPECT_TRUE(plainText().startsWith(u"1.\tone\n2.\ttwo"_s));
    EXPECT_EQ(listStart(*text()->document(), positionOf(u"3.\tthree"_s)), 3);

    choose(positionOf(u"three"_s) + 1, u"Restart Numbering at 1"_s);
    EXPECT_TRUE(plainText().contains(u"1.\tthree\n2.\tfour"_s)) << plainText().toStdString();
    // Restarting at 1 removes the stored start rather than writing a 1.
    EXPECT_EQ(listStart(*text()->document(), positionOf(u"1.\tthree"_s)), std::nullopt);

    choose(positionOf(u"three"_s), u"Start Numbering At\u2026"_s);
    // The prompt is still open after choose() has returned, so it must not block. It is looked up
    // by object name from the editor's window.
    auto* prompt = editor->window()->findChild<QDialog*>(u"listStartPrompt"_s);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    auto* number = prompt->findChild<QSpinBox*>();
    EXPECT_EQ(number->value(), 1) << "prefilled with the current start";
    number->setValue(7);
    QPushButton* set = nullptr;
    for (QAbstractButton* button : prompt->findChild<QDialogButtonBox*>()->buttons()) {
        if (button->text() == u"Set"_s)
            set = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(set, nullptr);
    set->click();
    spin(10ms);
    EXPECT_TRUE(plainText().contains(u"7.\tthree\n8.\tfour"_s)) << plainText().toStdString();
    EXPECT_EQ(listStart(*text()->document(), positionOf(u"7.\tthree"_s)), 7);

    // One undo step per numbering.
    text()->undoRecorder().undo();
    // A single undo has to bring back both markers; with a step per marker, 7 or 8 would remain.
    EXPECT_TRUE(plainText().contains(u"1.\tthree\n2.\tfour"_s)) << plainText().toStdString();
}

TEST_F(ListNumberingMenuTest, CancellingThePromptChangesNothing)
{
    open(u"1. one\n2. two\n"_s);
    const QString before = plainText();
    choose(positionOf(u"two"_s), u"Start Numbering At\u2026"_s);
    auto* prompt = editor->window()->findChild<QDialog*>(u"listStartPrompt"_s);
    ASSERT_NE(prompt, nullptr);
    // The value is changed before rejecting, so a prompt that applied its number while being
    // edited would be caught.
    prompt->findChild<QSpinBox*>()->setValue(4);
    prompt->reject();
    spin(10ms);
    EXPECT_EQ(plainText(), before);
}

TEST_F(ListNumberingMenuTest, NoItemsOutsideOrderedListsOrInAReadOnlyView)
{
    open(u"Body text here.\n\n- bullet item\n\n1. one\n2. two\n"_s);
    struct Row {
        const char* name;
        QString word;
        bool readOnly;
        bool expected;
    };
    // The last two rows click the same word and differ only in the read-only flag, so that flag
    // alone accounts for the missing items.
    const Row rows[] = {
        {"body text", u"text"_s, false, false},
        {"bullet list", u"item"_s, false, false},
        {"ordered list", u"two"_s, false, true},
        {"ordered list, read-only", u"two"_s, true, false},
    };
    for (const Row& row : rows) {
        text()->setReadOnly(row.readOnly);
        QMenu* menu = rightClick(positionOf(row.word) + 1);
        // A menu opens in every case; what varies is whether it holds the numbering items.
        ASSERT_NE(menu, nullptr) << row.name;
        EXPECT_EQ(hasNumberingItems(menu), row.expected) << row.name;
        menu->close();
        spin(10ms);
    }
}

TEST_F(ListNumberingMenuTest, ContinuingWithoutAnEarlierListChangesNothing)
{
    open(u"1. one\n2. two\n"_s);
    const QString before = plainText();
    // choose() also asserts that the item is offered here, although there is no earlier list to
    // continue.
    choose(positionOf(u"one"_s), u"Continue from Previous List"_s);
    EXPECT_EQ(plainText(), before);
    // Unchanged text alone would not reveal an empty undo step. This also relies on loading the
    // manuscript leaving nothing to undo.
    EXPECT_FALSE(text()->undoRecorder().canUndo());
}

} // namespace
} // namespace lumivarka
