// Typing in the editor: the space shortcuts, Return in lists, quotes and
// headings, text typed beside block elements — on a real editor view in the
// offscreen platform.

#include "editor/TypingAutoformat.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "RecordingProviders.h"
#include "document/PaperDocument.h"
#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// Opens a paper in an editor view, drives it with key events and reads the result from the text,
// the undo stack and the manuscript. The helpers go through editor, which is null until open() has
// run. Members are destroyed in reverse order, so the view goes before the paper and the
// controller.
class TypingAutoformatTest : public ::testing::Test {
protected:
    void open(const QString& manuscript)
    {
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        text()->setFocus();
        spin(10ms);
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator& coordinator() const { return *editor->coordinator(); }
    QTextDocument& document() const { return coordinator().core().document(); }
    QUndoStack& stack() const { return *text()->undoRecorder().undoStack(); }
    QString plainText() const { return document().toPlainText(); }
    int caret() const { return text()->selection().location; }
    // The manuscript belongs to the paper, not to the text document, so the sync comes first;
    // without it a test might compare Markdown from before the last keys.
    QString markdown() const
    {
        coordinator().syncMarkdownNow();
        return paper->manuscript();
    }
    void caretAtEnd() { text()->setSelection({int(plainText().size()), 0}); }
    // Position of the first block element, which stands in the text as one object replacement
    // character; -1 when there is none, as the code cell test expects at its end.
    int attachmentIndex() const { return int(plainText().indexOf(QChar::ObjectReplacementCharacter)); }
    void type(const QString& keys) { QTest::keyClicks(text(), keys); }
    void pressReturn() { QTest::keyClick(text(), Qt::Key_Return); }

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

// An empty undoName marks a row whose marker stays plain text, and expected is then not compared.
// The format fields are checked in every row, so leaving them unset asserts that the paragraph got
// no heading, list or quote.
struct ShortcutCase {
    const char* name;
    QString typed; // at the start of an empty paper, then "Title"
    QString undoName; // of the step the space made; empty: no shortcut
    QString expected; // the Markdown after "Title", for a shortcut
    std::optional<int> headingLevel;
    std::optional<ListKind> listKind;
    bool quote = false;
};

TEST_F(TypingAutoformatTest, MarkersFollowedByASpaceFormatTheParagraph)
{
    // The asterisk row expects a hyphen, because both bullet markers end up as the same list kind
    // and are written alike.
    const QList<ShortcutCase> cases{
        {"number sign", u"# "_s, u"Heading 1"_s, u"# Title"_s, 1, std::nullopt},
        {"two number signs", u"## "_s, u"Heading 2"_s, u"## Title"_s, 2, std::nullopt},
        {"three number signs", u"### "_s, u"Heading 3"_s, u"### Title"_s, 3, std::nullopt},
        {"hyphen", u"- "_s, u"Bulleted List"_s, u"- Title"_s, std::nullopt, ListKind::bullet},
        {"asterisk", u"* "_s, u"Bulleted List"_s, u"- Title"_s, std::nullopt, ListKind::bullet},
        {"greater-than sign", u"> "_s, u"Block Quote"_s, u"> Title"_s, std::nullopt, std::nullopt, true},
        {"one and a full stop", u"1. "_s, u"Numbered List"_s, u"1. Title"_s, std::nullopt, ListKind::ordered},
        {"three and a full stop starts at three", u"3. "_s, u"Numbered List"_s, u"3. Title"_s, std::nullopt,
            ListKind::ordered},
        {"four number signs stay", u"#### "_s, QString(), QString(), std::nullopt, std::nullopt},
        {"zero stays", u"0. "_s, QString(), QString(), std::nullopt, std::nullopt},
        {"four digits stay", u"1234. "_s, QString(), QString(), std::nullopt, std::nullopt},
        {"a marker not at the paragraph start stays", u"a # "_s, QString(), QString(), std::nullopt, std::nullopt},
        {"a marker followed by another character stays", u"-x "_s, QString(), QString(), std::nullopt, std::nullopt},
    };
    for (const ShortcutCase& row : cases) {
        SCOPED_TRACE(row.name);
        open(QString());
        type(row.typed);
        // Text and undo name are read before the title is typed: typing on changes the text and
        // may put a new step on top. A marker that stays is an ordinary part of the typing step.
        if (row.undoName.isEmpty()) {
            EXPECT_EQ(plainText(), row.typed);
            EXPECT_EQ(stack().undoText(), u"Typing"_s);
        } else {
            EXPECT_EQ(stack().undoText(), row.undoName);
        }
        type(u"Title"_s);
        if (!row.undoName.isEmpty()) {
            EXPECT_EQ(markdown(), row.expected);
        }
        EXPECT_EQ(headingLevel(document(), 0), row.headingLevel);
        EXPECT_EQ(listKind(document(), 0), row.listKind);
        EXPECT_EQ(isQuote(document(), 0), row.quote);
        // Not a plain comparison: a list paragraph carries its marker in the text, so the numbered
        // row reads 1., a tab and then Title.
        EXPECT_TRUE(plainText().endsWith(u"Title"_s));
    }
}

// The shortcut is a step apart from the typing of its marker. Typing the marker before Words gives
// ## Words, the shortcut then takes out three characters and sets level 2, and one undo brings
// back exactly the text before it, number signs and space included.
TEST_F(TypingAutoformatTest, UndoingAShortcutBringsTheMarkerBack)
{
    open(u"Words"_s);
    text()->setSelection({0, 0});
    type(u"## "_s);
    ASSERT_EQ(plainText(), u"Words"_s);
    ASSERT_EQ(headingLevel(document(), 0), 2);
    ASSERT_EQ(stack().undoText(), u"Heading 2"_s);
    stack().undo();
    EXPECT_EQ(plainText(), u"## Words"_s);
    EXPECT_EQ(headingLevel(document(), 0), std::nullopt);
    stack().redo();
    EXPECT_EQ(plainText(), u"Words"_s);
    EXPECT_EQ(headingLevel(document(), 0), 2);
}

// An empty line has no character to hold a font, so the heading look has to live in the typing
// attributes. Both halves are checked: the paragraph's level and the point size the theme gives
// level 2.
TEST_F(TypingAutoformatTest, AHeadingShortcutOnAnEmptyLineTypesInTheHeadingLook)
{
    open(QString());
    type(u"## "_s);
    const AttributeSet typing = text()->typingAttributes();
    EXPECT_EQ(intAttribute(typing.paragraph, TextAttribute::paperHeadingLevel), 2);
    EXPECT_DOUBLE_EQ(typing.character.font().pointSizeF(), coordinator().core().theme.headingPointSize(2));
    EXPECT_EQ(controller.activeHeadingLevel(), 2);
}

struct ReturnCase {
    const char* name;
    QString manuscript;
    QString keys; // typed at the end of the text; "\n" is Return
    QString expectedText; // the plain text afterwards
    QString expectedMarkdown;
};

TEST_F(TypingAutoformatTest, ReturnContinuesOrEndsListsQuotesAndHeadings)
{
    // In the two rows that end a list or quote, the first Return opens an empty paragraph and the
    // second turns that one into body text. Two Returns thus leave one line break between one and
    // after. List markers are characters of the text: a bullet or number and a tab.
    const QList<ReturnCase> cases{
        {"a list item gets the next item", u"- one"_s, u"\ntwo"_s, u"\u2022\tone\n\u2022\ttwo"_s, u"- one\n\n- two"_s},
        {"a numbered item gets the next number", u"1. one"_s, u"\ntwo"_s, u"1.\tone\n2.\ttwo"_s, u"1. one\n\n2. two"_s},
        {"an empty item ends the list", u"- one"_s, u"\n\nafter"_s, u"\u2022\tone\nafter"_s, u"- one\n\nafter"_s},
        {"a quote line gets another", u"> one"_s, u"\ntwo"_s, u"one\ntwo"_s, u"> one\n\n> two"_s},
        {"an empty quote line leaves the quote", u"> one"_s, u"\n\nafter"_s, u"one\nafter"_s, u"> one\n\nafter"_s},
        {"after a heading comes body text", u"## Head"_s, u"\nbody"_s, u"Head\nbody"_s, u"## Head\n\nbody"_s},
    };
    for (const ReturnCase& row : cases) {
        SCOPED_TRACE(row.name);
        open(row.manuscript);
        caretAtEnd();
        for (const QChar key : row.keys) {
            if (key == u'\n')
                pressReturn();
            else
                type(QString(key));
        }
        EXPECT_EQ(plainText(), row.expectedText);
        EXPECT_EQ(markdown(), row.expectedMarkdown);
    }
}

TEST_F(TypingAutoformatTest, ReturnOnAnEmptyQuoteLineAddsNoLineAndTypesBodyText)
{
    open(u"> one"_s);
    caretAtEnd();
    pressReturn();
    ASSERT_EQ(plainText(), u"one\n"_s);
    // The count before the second Return: it has to rise by one although the text stays the same,
    // since that Return changes the paragraph's format alone.
    const int steps = stack().count();
    pressReturn();
    EXPECT_EQ(plainText(), u"one\n"_s) << "no new line";
    EXPECT_EQ(stack().count(), steps + 1);
    EXPECT_FALSE(hasAttribute(text()->typingAttributes().paragraph, TextAttribute::paperQuote));
    EXPECT_FALSE(controller.activeIsQuote());
    type(u"x"_s);
    EXPECT_FALSE(isQuote(document(), caret() - 1));
    EXPECT_TRUE(isQuote(document(), 0));
}

TEST_F(TypingAutoformatTest, ReturnInAListIsOneUnnamedStepThatUndoRemoves)
{
    open(u"- one"_s);
    caretAtEnd();
    pressReturn();
    ASSERT_EQ(plainText(), u"\u2022\tone\n\u2022\t"_s);
    EXPECT_EQ(stack().undoText(), QString());
    stack().undo();
    EXPECT_EQ(plainText(), u"\u2022\tone"_s);
}

TEST_F(TypingAutoformatTest, TextTypedBesideABlockGetsAParagraphOfItsOwn)
{
    open(u"Intro\n\n![A cat](media/cat.png)\n\n| a | b |\n| --- | --- |\n| 1 | 2 |"_s);
    const int figure = attachmentIndex();
    text()->setSelection({figure + 1, 0});
    type(u"x"_s);
    EXPECT_EQ(caret(), figure + 3) << "after the new line and the letter";
    // Looked up again, because the text put in behind the figure has moved the table.
    const int table = int(plainText().indexOf(QChar::ObjectReplacementCharacter, figure + 1));
    text()->setSelection({table, 0});
    type(u"y"_s);
    // In front of a block the new line break goes behind the letter, so the caret moves by one
    // here, not by two as behind the figure.
    EXPECT_EQ(caret(), table + 1);
    EXPECT_EQ(markdown(), u"Intro\n\n![A cat](media/cat.png)\n\nx\n\ny\n\n| a | b |\n| --- | --- |\n| 1 | 2 |"_s);
}

TEST_F(TypingAutoformatTest, TypingWithABlockSelectedWritesANewParagraphBehindIt)
{
    open(u"Intro\n\n![A cat](media/cat.png)\n\n## Next"_s);
    const int figure = attachmentIndex();
    text()->setSelection({figure, 1});
    type(u"abc"_s);
    EXPECT_EQ(markdown(), u"Intro\n\n![A cat](media/cat.png)\n\nabc\n\n## Next"_s);
    EXPECT_EQ(caret(), figure + 5);
    EXPECT_TRUE(blockAttachmentAt(document(), figure)) << "the figure stays";
    // caret - 1 is the letter c; caret + 1 skips the line break and lies in Next.
    EXPECT_EQ(headingLevel(document(), caret() - 1), std::nullopt);
    EXPECT_EQ(headingLevel(document(), caret() + 1), 2) << "the heading behind stays a heading";
}

TEST_F(TypingAutoformatTest, ACodeCellStopsRunningOnlyWhenItLeavesTheText)
{
    open(u"Intro\n\n```python\nx = 1\n```\n\nOutro"_s);
    RecordingProviders runs;
    runs.registerAs<CodeRunProvider>(controller);
    const QList<std::shared_ptr<TextAttachment>>& cancelled = runs.cancelledCells;
    const int cell = attachmentIndex();
    const std::shared_ptr<TextAttachment> attachment = blockAttachment(document(), cell);
    ASSERT_NE(std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment), nullptr);

    text()->setSelection({cell, 1});
    type(u"a"_s);
    EXPECT_TRUE(cancelled.isEmpty()) << "typing over the selected cell keeps it, and its run";
    // Compares the pointers: the very same attachment has to stay, not a new cell with the same
    // code.
    EXPECT_EQ(blockAttachment(document(), cell), attachment);

    // Typing over a selection that holds the cell removes it.
    text()->setSelection({cell - 1, 2});
    // The selection starts one before the cell and takes in the line break and the cell. The list
    // then has to hold the attachment once, so a second cancellation would fail too.
    type(u"q"_s);
    EXPECT_EQ(cancelled, QList<std::shared_ptr<TextAttachment>>{attachment});
    EXPECT_EQ(attachmentIndex(), -1);
}

} // namespace
} // namespace lumivarka
