#include "editor/TextUndoRecorder.h"

#include "editor/StyledRange.h"
#include "richtext/TextAttributes.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

class TextUndoRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder.setSelectionAccess([this] { return selection; }, [this](TextRange restored) { selection = restored; });
    }

    void setText(const QString& text)
    {
        QTextCursor cursor(&document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    }

    // One typed edit: [location, location + length) replaced by `text`.
    void type(int location, int length, const QString& text)
    {
        recorder.beginEdit(location - 1, location + length + 1, TextUndoRecorder::EditKind::typing);
        QTextCursor cursor(&document);
        cursor.setPosition(location);
        cursor.setPosition(location + length, QTextCursor::KeepAnchor);
        cursor.insertText(text);
        selection = {location + int(text.size()), 0};
        recorder.endEdit();
    }

    QString text() const { return document.toPlainText(); }
    int steps() const { return recorder.undoStack()->count(); }

    QTextDocument document;
    TextUndoRecorder recorder{&document};
    TextRange selection;
};

TEST_F(TextUndoRecorderTest, TypingCoalescesIntoOneStepThatUndoesAndRedoes)
{
    setText(u"hello"_s);
    selection = {5, 0};
    for (int i = 0; i < 6; ++i)
        type(5 + i, 0, QString(u" world"_s[i]));

    EXPECT_EQ(text(), u"hello world"_s);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(recorder.undoStack()->undoText(), u"Typing"_s);

    recorder.undo();
    EXPECT_EQ(text(), u"hello"_s);
    EXPECT_EQ(selection, (TextRange{5, 0}));
    recorder.redo();
    EXPECT_EQ(text(), u"hello world"_s);
    EXPECT_EQ(selection, (TextRange{11, 0}));
}

TEST_F(TextUndoRecorderTest, DeletingPastTheTypedTextJoinsTheOlderTextToTheStep)
{
    setText(u"abc"_s);
    type(3, 0, u"x"_s);
    type(4, 0, u"y"_s);
    type(4, 1, QString()); // y
    type(3, 1, QString()); // x
    type(2, 1, QString()); // c, typed before this step began

    EXPECT_EQ(text(), u"ab"_s);
    EXPECT_EQ(steps(), 1);
    recorder.undo();
    EXPECT_EQ(text(), u"abc"_s);
}

TEST_F(TextUndoRecorderTest, ABreakStartsANewTypingStep)
{
    setText(u"ab"_s);
    type(2, 0, u"c"_s);
    recorder.breakCoalescing();
    type(3, 0, u"d"_s);
    EXPECT_EQ(steps(), 2);

    recorder.undo();
    EXPECT_EQ(text(), u"abc"_s);
}

// The editor's own repair of the look of what was just typed: a run of
// typing with a repair after every key is still one step.
TEST_F(TextUndoRecorderTest, ARestyleOfTheTypedTextFollowingUpJoinsTheTypingStep)
{
    const auto restyle = [this](int location, int length, const QTextCharFormat& look) {
        recorder.recordEdit(
            location, location + length,
            [&] {
                QTextCursor cursor(&document);
                cursor.setPosition(location);
                cursor.setPosition(location + length, QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(look);
            },
            QString(), TextUndoRecorder::EditKind::followUp);
    };
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    const auto embolden = [&](int location, int length) { restyle(location, length, bold); };
    const auto formatAt = [this](int position) {
        QTextCursor cursor(&document);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    const auto boldAt = [&](int position) { return formatAt(position).fontWeight() == QFont::Bold; };
    setText(u"ab"_s);
    selection = {2, 0};
    for (int i = 0; i < 3; ++i) {
        type(2 + i, 0, QString(u"xyz"_s[i]));
        embolden(2 + i, 1);
    }
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(selection, (TextRange{5, 0}));

    recorder.undo();
    EXPECT_EQ(text(), u"ab"_s);
    EXPECT_EQ(selection, (TextRange{2, 0}));
    recorder.redo();
    EXPECT_EQ(text(), u"abxyz"_s);
    EXPECT_TRUE(boldAt(2) && boldAt(4)) << "redo puts the typed text back as it looked";
    EXPECT_FALSE(boldAt(1));

    // A restyle that reaches text typed before the step, or one after the
    // caret was moved, is a step of its own.
    embolden(1, 2);
    EXPECT_EQ(steps(), 2);
    type(5, 0, u"w"_s);
    recorder.breakCoalescing();
    restyle(5, 1, underlined);
    EXPECT_EQ(steps(), 4);
    recorder.undo();
    EXPECT_FALSE(formatAt(5).fontUnderline());
    EXPECT_EQ(text(), u"abxyzw"_s);
}

TEST_F(TextUndoRecorderTest, UndoingAMergeOfTwoParagraphsBringsBackTheSecondParagraphsFormat)
{
    setText(u"Title\nquoted"_s);
    QTextCursor cursor(&document);
    QTextBlockFormat heading;
    setAttribute(heading, TextAttribute::paperHeadingLevel, 1);
    cursor.setBlockFormat(heading);
    cursor.movePosition(QTextCursor::NextBlock);
    QTextBlockFormat quote;
    setAttribute(quote, TextAttribute::paperQuote, 1);
    cursor.setBlockFormat(quote);

    // Backspace at the start of the second paragraph.
    recorder.recordEdit(0, 12, [&] {
        QTextCursor merge(&document);
        merge.setPosition(6);
        merge.deletePreviousChar();
    });
    ASSERT_EQ(document.blockCount(), 1);

    recorder.undo();
    ASSERT_EQ(document.blockCount(), 2);
    EXPECT_EQ(intAttribute(document.firstBlock().blockFormat(), TextAttribute::paperHeadingLevel), 1);
    EXPECT_EQ(intAttribute(document.lastBlock().blockFormat(), TextAttribute::paperQuote), 1);
    EXPECT_FALSE(hasAttribute(document.lastBlock().blockFormat(), TextAttribute::paperHeadingLevel));

    recorder.redo();
    EXPECT_EQ(text(), u"Titlequoted"_s);
}

TEST_F(TextUndoRecorderTest, AnEditOutsideItsAnnouncedRangeClearsTheHistory)
{
    setText(u"one two three"_s);
    type(3, 0, u"!"_s);
    ASSERT_EQ(steps(), 1);

    recorder.recordEdit(0, 2, [&] {
        QTextCursor far(&document);
        far.movePosition(QTextCursor::End);
        far.insertText(u"?"_s);
    });

    EXPECT_EQ(steps(), 0) << "no step may restore the wrong text";
}

TEST_F(TextUndoRecorderTest, OnlyEditsInsideScopesWithRegistrationOnAreRecorded)
{
    setText(u"abc"_s);
    EXPECT_EQ(steps(), 0) << "outside any scope";

    recorder.disableRegistration();
    recorder.recordEdit(0, 3, [&] { QTextCursor(&document).insertText(u"x"_s); });
    recorder.enableRegistration();
    EXPECT_EQ(steps(), 0);

    EXPECT_FALSE(recorder.recordEdit(0, 3, [] {})) << "nothing changed";
    EXPECT_EQ(steps(), 0);

    EXPECT_TRUE(recorder.recordEdit(
        0, 4, [&] { QTextCursor(&document).insertText(u"y"_s); }, u"Insert Y"_s));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(recorder.undoStack()->undoText(), u"Insert Y"_s);
}

TEST_F(TextUndoRecorderTest, KeepsAtMostFiftyLevels)
{
    for (int i = 0; i < 60; ++i)
        recorder.recordEdit(0, textLength(document), [&] { QTextCursor(&document).insertText(u"x"_s); });
    EXPECT_EQ(steps(), TextUndoRecorder::levelsOfUndo);
}

TEST_F(TextUndoRecorderTest, ReportsUndoAndRedoOfAnyStepOfItsStack)
{
    QUndoStack windowStack;
    recorder.setUndoStack(&windowStack);
    QSignalSpy undone(&recorder, &TextUndoRecorder::didUndo);
    QSignalSpy redone(&recorder, &TextUndoRecorder::didRedo);

    recorder.recordEdit(0, 0, [&] { QTextCursor(&document).insertText(u"text"_s); });
    windowStack.push(new QUndoCommand(u"Change Setting"_s));
    EXPECT_EQ(undone.count() + redone.count(), 0) << "pushing is no replay";

    windowStack.undo();
    windowStack.undo();
    EXPECT_EQ(undone.count(), 2);
    EXPECT_EQ(text(), QString());
    windowStack.redo();
    EXPECT_EQ(redone.count(), 1);
    EXPECT_EQ(text(), u"text"_s);

    recorder.removeAllActions();
    EXPECT_EQ(windowStack.count(), 0);
    EXPECT_EQ(undone.count(), 2) << "clearing is no undo";
}

// Characters put in without a step (an empty paragraph opened between two
// blocks) are taken in by the first edit that writes there, are taken out
// before an undo that finds them still standing, and never leave the steps
// around them one character off.
TEST_F(TextUndoRecorderTest, ScaffoldingGoesIntoTheFirstStepThatChangesTheText)
{
    const auto insertScaffolding = [&](int at) {
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        cursor.insertText(u"\n"_s);
        recorder.noteScaffolding({at, 1});
    };
    setText(u"one\ntwo"_s);
    type(3, 0, u"!"_s); // "one!\ntwo"
    ASSERT_EQ(steps(), 1);

    // Standing when an undo comes: taken out first.
    insertScaffolding(5); // "one!\n\ntwo"
    recorder.undo();
    EXPECT_EQ(text(), u"one\ntwo"_s);
    EXPECT_FALSE(recorder.scaffolding().has_value());
    recorder.redo();
    EXPECT_EQ(text(), u"one!\ntwo"_s);

    // A scope that changes nothing leaves it standing; one that writes there
    // takes it in, so that undoing takes it out with the words.
    insertScaffolding(5);
    EXPECT_FALSE(recorder.recordEdit(5, 5, [] {}));
    EXPECT_EQ(recorder.scaffolding(), (TextRange{5, 1}));
    type(5, 0, u"a"_s);
    type(6, 0, u"b"_s);
    EXPECT_EQ(text(), u"one!\nab\ntwo"_s);
    EXPECT_FALSE(recorder.scaffolding().has_value()) << "the step holds it now";
    EXPECT_EQ(steps(), 2) << "the words and the paragraph they opened are one step";
    recorder.undo();
    EXPECT_EQ(text(), u"one!\ntwo"_s);
    recorder.undo();
    EXPECT_EQ(text(), u"one\ntwo"_s);
    recorder.redo();
    recorder.redo();
    EXPECT_EQ(text(), u"one!\nab\ntwo"_s);

    // Settled for an edit that keeps its own snapshot: a step of its own.
    insertScaffolding(0);
    recorder.settleScaffolding();
    EXPECT_EQ(steps(), 3);
    recorder.undo();
    EXPECT_EQ(text(), u"one!\nab\ntwo"_s);
}

// An element edited in place by its own view has no scope; the step pushed
// for it afterwards puts the element as it was back at its place, and the
// steps before it still find their text.
TEST_F(TextUndoRecorderTest, AReplacementPushedAfterTheEditUndoesInPlace)
{
    setText(u"abc"_s);
    type(3, 0, u"d"_s); // "abcd"
    const StyledText before = styledSlice(document, 1, 1);
    QTextCursor cursor(&document);
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    cursor.insertText(u"XY"_s); // "aXYcd", made by no scope
    recorder.pushReplacement(1, before, 2, {2, 0}, {3, 0}, u"Edit Caption"_s);
    EXPECT_EQ(recorder.undoStack()->undoText(), u"Edit Caption"_s);

    recorder.undo();
    EXPECT_EQ(text(), u"abcd"_s);
    EXPECT_EQ(selection, (TextRange{2, 0}));
    recorder.undo();
    EXPECT_EQ(text(), u"abc"_s);
    recorder.redo();
    recorder.redo();
    EXPECT_EQ(text(), u"aXYcd"_s);
    EXPECT_EQ(selection, (TextRange{3, 0}));
}

} // namespace
} // namespace lumivarka
