// The editor's commands as the window sends them through its controller, on
// a real editor view in the offscreen platform.

#include "editor/EditorCommandPerformer.h"
#include "editor/ControllerMirroring.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "RecordingProviders.h"
#include "document/PaperDocument.h"
#include "editor/AbstractStyleSource.h"
#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/ListNumbering.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/InlineStyle.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

#include <vector>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

class CommandPerformerTest : public ::testing::Test {
protected:
    // May be called again in one test for a fresh editor with an empty undo stack. A fatal failure
    // in here ends open alone, not the calling test.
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
    // Edits reach the paper through a pending sync, so it is run first; the manuscript read on its
    // own could still be the text before the command.
    QString markdown() const
    {
        coordinator().syncMarkdownNow();
        return paper->manuscript();
    }
    // Selects the first occurrence of `needle` in the text; an empty needle
    // puts the caret at the text's end.
    void select(const QString& needle)
    {
        // The needle is text as shown, without Markdown markers and with one line break between
        // paragraphs. A needle that is not there gives -1 and ends the helper before the selection
        // changes.
        const qsizetype at = needle.isEmpty() ? plainText().size() : plainText().indexOf(needle);
        ASSERT_GE(at, 0) << needle.toStdString();
        text()->setSelection({int(at), int(needle.size())});
    }
    // The position of the n-th attachment character.
    int attachmentIndex(int n = 0) const
    {
        // Starting at -1 makes the first search begin at 0; each later one begins just behind the
        // previous hit. The text must hold more than n attachments.
        qsizetype at = -1;
        for (int i = 0; i <= n; ++i)
            at = plainText().indexOf(QChar::ObjectReplacementCharacter, at + 1);
        return int(at);
    }

    // The editor is declared last and so destroyed first, while the paper and the controller still
    // exist.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

struct FormattingCase {
    const char* name;
    QString manuscript;
    QString selected; // empty: a caret at the start of the text
    EditorCommand command;
    QString expected;
    QString undoName;
};

// Each row gets a new editor, so a stack count of 1 proves that the command made one step, however
// many runs or paragraphs it changed.
TEST_F(CommandPerformerTest, FormattingCommandsAreOneNamedUndoStepEach)
{
    // Bold is taken away only if the whole selection has it. With "wor" bold and "ld" plain, the
    // command fills in the rest and the whole word becomes bold. In the list numbering row,
    // startAt(5) is sent from the second item but renumbers the list from its first, so One
    // becomes 5 and Two 6.
    const std::vector<FormattingCase> cases{
        {"bold", u"Hello world"_s, u"world"_s, EditorCommand::bold(), u"Hello **world**"_s, u"Bold"_s},
        {"bold over all-bold runs removes it", u"Hello **world**"_s, u"world"_s, EditorCommand::bold(),
            u"Hello world"_s, u"Bold"_s},
        {"bold over a mixed selection adds it everywhere", u"Hello **wor**ld"_s, u"world"_s, EditorCommand::bold(),
            u"Hello **world**"_s, u"Bold"_s},
        {"italic", u"Hello world"_s, u"world"_s, EditorCommand::italic(), u"Hello *world*"_s, u"Italic"_s},
        {"underline", u"Hello world"_s, u"world"_s, EditorCommand::underline(), u"Hello <u>world</u>"_s,
            u"Underline"_s},
        {"inline code", u"Hello world"_s, u"world"_s, EditorCommand::inlineCode(), u"Hello `world`"_s, u"Code"_s},
        {"heading at a caret", u"Hello world"_s, QString(), EditorCommand::setHeading(2), u"## Hello world"_s,
            u"Heading 2"_s},
        {"heading over two paragraphs", u"One\n\nTwo"_s, u"One\nTwo"_s, EditorCommand::setHeading(1),
            u"# One\n\n# Two"_s, u"Heading 1"_s},
        {"body text", u"### Title\n\nText"_s, u"Title"_s, EditorCommand::setHeading(std::nullopt), u"Title\n\nText"_s,
            u"Body Text"_s},
        {"bulleted list", u"Hello world"_s, QString(), EditorCommand::bulletList(), u"- Hello world"_s,
            u"Bulleted List"_s},
        {"bulleted list off", u"- Hello world"_s, u"Hello"_s, EditorCommand::bulletList(), u"Hello world"_s,
            u"Bulleted List"_s},
        {"numbered list", u"One\n\nTwo"_s, u"One\nTwo"_s, EditorCommand::numberedList(), u"1. One\n\n2. Two"_s,
            u"Numbered List"_s},
        {"block quote", u"Hello world"_s, u"world"_s, EditorCommand::toggleQuote(), u"> Hello world"_s,
            u"Block Quote"_s},
        {"list numbering goes to the list's own command", u"1. One\n\n2. Two"_s, u"Two"_s,
            EditorCommand::listNumbering(ListNumbering::startAt(5)), u"5. One\n\n6. Two"_s, u"List Numbering"_s},
        {"block quote off", u"> Hello world"_s, u"world"_s, EditorCommand::toggleQuote(), u"Hello world"_s,
            u"Block Quote"_s},
    };
    for (const FormattingCase& row : cases) {
        SCOPED_TRACE(row.name);
        open(row.manuscript);
        // For an empty needle select would put the caret at the end, but these rows want it at the
        // start.
        if (row.selected.isEmpty())
            text()->setSelection({0, 0});
        else
            select(row.selected);
        const QString before = markdown();
        const TextRange selectionBefore = text()->selection();
        ASSERT_EQ(stack().count(), 0);

        controller.send(row.command);

        EXPECT_EQ(markdown(), row.expected);
        ASSERT_EQ(stack().count(), 1);
        EXPECT_EQ(stack().undoText(), row.undoName);
        stack().undo();
        EXPECT_EQ(markdown(), before) << "undo restores the text";
        EXPECT_EQ(text()->selection(), selectionBefore) << "and the selection";
        stack().redo();
        EXPECT_EQ(markdown(), row.expected) << "redo does it again";
    }
}

TEST_F(CommandPerformerTest, BoldKeepsAFigureInsideTheSelectionAsItWas)
{
    open(u"Before\n\n![A cat](media/cat.png)\n\nAfter"_s);
    const int figure = attachmentIndex();
    const QTextCharFormat figureFormat = characterFormatAt(document(), figure);
    text()->setSelection({0, int(plainText().size())});

    controller.send(EditorCommand::bold());

    EXPECT_EQ(markdown(), u"**Before**\n\n![A cat](media/cat.png)\n\n**After**"_s);
    EXPECT_TRUE(sameFormat(characterFormatAt(document(), figure), figureFormat));
    // Both text runs are bold now and the figure is not. Counting the figure would make this a
    // mixed selection, and bold would be added again instead of removed.
    controller.send(EditorCommand::bold());
    EXPECT_EQ(markdown(), u"Before\n\n![A cat](media/cat.png)\n\nAfter"_s) << "the figure does not count as unbold";
}

TEST_F(CommandPerformerTest, EditsThatChangeNothingRegisterNoStep)
{
    open(u"Plain text"_s);
    text()->setSelection({2, 0});

    // An inline style at a caret is for the text typed next.
    controller.send(EditorCommand::bold());
    EXPECT_EQ(stack().count(), 0);
    EXPECT_FALSE(coordinator().sync().hasPending());
    // The style waits in the typing attributes, and the controller already shows it as active
    // although the text has not changed.
    EXPECT_TRUE(inlineStyle(text()->typingAttributes().character).contains(InlineStyle::bold()));
    EXPECT_TRUE(controller.activeStyles().contains(InlineStyle::bold()));
    // The x lands at position 2 and takes the waiting style. Position 3 now holds the old letter
    // a, which stays plain.
    QTest::keyClick(text(), Qt::Key_X);
    EXPECT_TRUE(inlineStyle(characterFormatAt(document(), 2)).contains(InlineStyle::bold()));
    EXPECT_FALSE(inlineStyle(characterFormatAt(document(), 3)).contains(InlineStyle::bold()));

    // Typing may have left steps on the stack, so the count is compared with the one just before
    // the command.
    const int steps = stack().count();
    controller.send(EditorCommand::setHeading(std::nullopt));
    EXPECT_EQ(stack().count(), steps) << "body text made body text";
    EXPECT_EQ(markdown(), u"Pl<!-- -->**x**<!-- -->ain text"_s);
}

TEST_F(CommandPerformerTest, AHeadingGivesTheTextTypedNextItsLevelAndFont)
{
    open(u"Body"_s);
    text()->setSelection({4, 0});
    controller.send(EditorCommand::setHeading(2));

    // The typing attributes are separate from the formats in the document, so the command has to
    // change both. Otherwise the next character typed in the heading could come out in body style.
    const AttributeSet typing = text()->typingAttributes();
    EXPECT_EQ(intAttribute(typing.paragraph, TextAttribute::paperHeadingLevel), 2);
    const PaperTheme& theme = coordinator().core().theme;
    EXPECT_DOUBLE_EQ(typing.character.font().pointSizeF(), theme.headingPointSize(2));
    EXPECT_TRUE(typing.character.font().bold());
    EXPECT_EQ(controller.activeHeadingLevel(), 2);
}

TEST_F(CommandPerformerTest, QuoteAtACaretInsideAQuoteEndsItAndTypesBodyText)
{
    open(u"> Quoted words"_s);
    text()->setSelection({3, 0});
    ASSERT_TRUE(hasAttribute(text()->typingAttributes().paragraph, TextAttribute::paperQuote));

    controller.send(EditorCommand::toggleQuote());

    // The caret at 3 selects nothing, yet the whole paragraph leaves the quote: quoting works on
    // paragraphs, not on characters.
    EXPECT_EQ(markdown(), u"Quoted words"_s);
    EXPECT_EQ(stack().undoText(), u"Block Quote"_s);
    const AttributeSet typing = text()->typingAttributes();
    // This is the measure for plain body text. Clearing the quote attribute is not enough; the
    // character format typed next has to match it too.
    const AttributeSet body = coordinator().inputs().bodyTextAttributes();
    EXPECT_FALSE(hasAttribute(typing.paragraph, TextAttribute::paperQuote));
    EXPECT_TRUE(sameFormat(typing.character, body.character));
    EXPECT_FALSE(controller.activeIsQuote());

    // The same caret now stands outside a quote, so the command turns the paragraph back into one.
    controller.send(EditorCommand::toggleQuote());
    EXPECT_EQ(markdown(), u"> Quoted words"_s);
    EXPECT_TRUE(hasAttribute(text()->typingAttributes().paragraph, TextAttribute::paperQuote));
}

TEST_F(CommandPerformerTest, WithABlockSelectedFormattingDoesNothing)
{
    const QString manuscript = u"Intro\n\n![A cat](media/cat.png)\n\nAfter"_s;
    const std::vector<EditorCommand> commands{EditorCommand::bold(), EditorCommand::italic(),
        EditorCommand::underline(), EditorCommand::inlineCode(), EditorCommand::setHeading(1),
        EditorCommand::setHeading(std::nullopt), EditorCommand::bulletList(), EditorCommand::numberedList(),
        EditorCommand::toggleQuote(), EditorCommand::addComment(),
        EditorCommand::listNumbering(ListNumbering::restart())};
    open(manuscript);
    // A selection of exactly the one attachment character is what counts as a selected block.
    const TextRange figure{attachmentIndex(), 1};
    for (const EditorCommand& command : commands) {
        SCOPED_TRACE(int(command.kind()));
        text()->setSelection(figure);
        controller.send(command);
        EXPECT_EQ(markdown(), manuscript);
        EXPECT_EQ(stack().count(), 0);
        EXPECT_EQ(text()->selection(), figure);
    }
    EXPECT_FALSE(controller.pendingCommentAnchor().has_value());
}

// The call is the line RecordingProviders logs for the command and its arguments, so a row checks
// both the route taken and the values handed over.
struct RouteCase {
    EditorCommand command;
    QString call;
    bool insertion; // goes behind a selected block
};

// Each command is sent twice: with the figure selected, where an insertion must move the caret
// first, and with a plain caret, which must stay.
TEST_F(CommandPerformerTest, CommandsOfOtherPartsReachTheirRoutesAndInsertionsGoBehindASelectedBlock)
{
    // insertImage and insertFigure share the figure route. The first hands over path, alternative
    // text and bytes, logged as xy; the second hands over nothing, logged as two empty strings and
    // none.
    const std::vector<RouteCase> cases{
        {EditorCommand::restructure(StructureOp{StructureOp::Rename{2, u"Methods"_s}}), u"structure Methods"_s, false},
        {EditorCommand::appendStructure(u"# A"_s), u"append # A"_s, false},
        {EditorCommand::scrollToHeading(u"Intro"_s, 2), u"heading Intro 2"_s, false},
        {EditorCommand::scrollToCitation(u"k1"_s), u"scroll citation k1"_s, false},
        {EditorCommand::scrollToComment(MarkdownRange{3, 9}), u"comment 3-9"_s, false},
        {EditorCommand::insertCitation(u"k2"_s), u"citation k2"_s, true},
        {EditorCommand::insertImage(u"media/a.png"_s, u"Alt"_s, QByteArray("xy")), u"figure 'media/a.png' 'Alt' xy"_s,
            true},
        {EditorCommand::insertCodeBlock(ComputeLanguage::python), u"code python"_s, true},
        {EditorCommand::insertValueReference(u"n"_s, ComputeLanguage::r), u"value n r"_s, true},
        {EditorCommand::presentImagePicker(), u"image picker"_s, true},
        {EditorCommand::insertFigure(), u"figure '' '' none"_s, true},
        {EditorCommand::insertTable(), u"table"_s, true},
        {EditorCommand::insertInlineMath(), u"math"_s, true},
        {EditorCommand::presentValueReferencePicker(), u"value picker"_s, true},
        {EditorCommand::presentCrossReferencePicker(), u"cross-reference picker"_s, true},
    };
    open(u"Intro\n\n![A cat](media/cat.png)\n\nAfter"_s);
    // Given the text view, it logs the selection found at the moment of the call. That shows the
    // caret was moved before the provider ran, which a check afterwards could not.
    RecordingProviders log(text());
    log.registerCommandProviders(controller);
    const TextRange figure{attachmentIndex(), 1};
    // The target is the start of the paragraph after the figure, not the place directly behind its
    // character.
    const int behindFigure = int(plainText().indexOf(u"After"));
    for (const RouteCase& row : cases) {
        SCOPED_TRACE(row.call.toStdString());
        log.clear();
        text()->setSelection(figure);
        controller.send(row.command);
        ASSERT_EQ(log.calls, QStringList{row.call});
        EXPECT_EQ(log.selections.first(), (row.insertion ? TextRange{behindFigure, 0} : figure));

        // Without a selected block the caret stays where it is.
        log.clear();
        text()->setSelection({2, 0});
        controller.send(row.command);
        ASSERT_EQ(log.calls, QStringList{row.call});
        EXPECT_EQ(log.selections.first(), (TextRange{2, 0}));
    }
    EXPECT_EQ(stack().count(), 0);
}

TEST_F(CommandPerformerTest, AnInsertionAtASelectedLeadingAbstractGoesBehindTheLastOne)
{
    open(u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nFirst.\n\n<!-- lumivarka-abstract: de -->\n"
         "## Zusammenfassung\n\nZweite.\n\n# Body\n\nText"_s);
    RecordingProviders log(text());
    log.registerCommandProviders(controller);
    const std::optional<int> abstractsEnd = abstractBlockEnd(document());
    ASSERT_TRUE(abstractsEnd.has_value());
    ASSERT_GT(*abstractsEnd, attachmentIndex(1)) << "both abstracts lead the text";

    // The first abstract is selected. Going just behind it would put the citation between the two
    // abstracts; the insertion must pass the second one as well.
    text()->setSelection({attachmentIndex(0), 1});
    controller.send(EditorCommand::insertCitation(u"k"_s));

    ASSERT_EQ(log.calls, QStringList{u"citation k"_s});
    EXPECT_EQ(log.selections.first(), (TextRange{*abstractsEnd, 0}));
}

// An abstract's own editor as the element layer provides it: it takes bold
// and leaves the rest to the main text.
class FakeAbstractEditor final : public QLineEdit, public AbstractStyleSource {
public:
    using QLineEdit::QLineEdit;
    AbstractStyleState activeStyleState() const override { return {}; }
    // The return value says whether the command was taken. True for bold stops it here; false lets
    // the main text have it. Commands are recorded either way, so the list shows what was offered,
    // not what was carried out.
    bool perform(const EditorCommand& command) override
    {
        received.push_back(command);
        return command.kind() == EditorCommandKind::bold;
    }
    std::vector<EditorCommand> received;
};

TEST_F(CommandPerformerTest, AFocusedAbstractIsOfferedTheCommandFirst)
{
    open(u"Main text"_s);
    // A word of the main text is selected too, so a bold that slipped through would show in the
    // Markdown.
    select(u"text"_s);
    auto* abstract = new FakeAbstractEditor(text()->viewport());
    abstract->show();
    abstract->setFocus();
    spin(10ms);
    ASSERT_EQ(coordinator().mirroring().editingAbstractContainer(), abstract);

    controller.send(EditorCommand::bold());
    EXPECT_EQ(markdown(), u"Main text"_s) << "the abstract took it";
    EXPECT_EQ(abstract->received, std::vector<EditorCommand>{EditorCommand::bold()});

    // A comment goes to the abstract's own selection (this one offers none,
    // so nothing starts), never to the abstract's commands or the main text.
    controller.send(EditorCommand::addComment());
    // Still 1: addComment was not even offered, unlike setHeading below, which is offered and
    // declined.
    EXPECT_EQ(abstract->received.size(), 1u);
    EXPECT_FALSE(controller.pendingCommentAnchor().has_value());

    controller.send(EditorCommand::setHeading(1));
    EXPECT_EQ(markdown(), u"# Main text"_s) << "what the abstract leaves goes to the main text";
}

// The anchor must land on the selected characters themselves: after emoji in
// the same run, and inside a bold run whose Markdown holds markers.
TEST_F(CommandPerformerTest, ACommentAnchorIsExactAfterEmojiAndInsideStyledRuns)
{
    struct Row {
        const char16_t* name;
        const char16_t* selected;
        const char16_t* expectedInMarkdown;
    };
    // In the Markdown, "Some ", two emoji and a space are 8 Unicode scalars, so "text" is 8 to 12,
    // while in UTF-16 units it starts at 10. "ery" is 23 to 26, counting the two asterisks before
    // the bold run. The last row runs from 13 to 23, since the asterisks between "end of " and "v"
    // lie inside the range.
    const Row rows[] = {
        {u"after two emoji in one run", u"text", u"text"},
        {u"inside bold", u"ery", u"ery"},
        {u"from plain text into bold", u"end of **v", u"end of **v"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.name).toStdString());
        // The old editor goes before the paper it shows; open then starts with neither.
        editor.reset();
        paper.reset();
        open(u"Some \U0001F600\U0001F600 text end of **very bold** words"_s);
        const QString plain = document().toPlainText();
        // The row spells the selection as Markdown; without the asterisks it is the text as shown,
        // which can be looked up in the document.
        const QString wanted = QString::fromUtf16(row.selected).remove(u"**"_s);
        const int location = int(plain.indexOf(wanted));
        ASSERT_GE(location, 0);
        text()->setSelection({location, int(wanted.size())});

        controller.send(EditorCommand::addComment());

        // Read without markdown(), because a sync here would hide a command that did not write the
        // text itself. The anchor's positions only mean something in an up-to-date manuscript.
        const QString written = paper->manuscript();
        const QString expected = QString::fromUtf16(row.expectedInMarkdown);
        const qint64 lower = written.left(written.indexOf(expected)).toUcs4().size();
        const qint64 upper = lower + expected.toUcs4().size();
        ASSERT_TRUE(controller.pendingCommentAnchor().has_value());
        EXPECT_EQ(*controller.pendingCommentAnchor(), (MarkdownRange{lower, upper}));
    }
}

TEST_F(CommandPerformerTest, ACommentAnchorCountsUnicodeScalarsOfTheMarkdown)
{
    open(u"# Title\n\n- item \U0001F600 with $x^2$ pick this"_s);
    select(u"this"_s);
    const int styledOffset = text()->selection().location;

    controller.send(EditorCommand::addComment());

    const QString written = paper->manuscript();
    ASSERT_EQ(written, u"# Title\n\n- item \U0001F600 with $x^2$ pick this"_s) << "written at once";
    // toUcs4 counts the emoji once, where QString counts it twice. The heading and list markers
    // and the dollar signs count too, which puts "this" at 34 to 38.
    const qint64 scalars = written.left(written.indexOf(u"this")).toUcs4().size();
    ASSERT_TRUE(controller.pendingCommentAnchor().has_value());
    EXPECT_EQ(*controller.pendingCommentAnchor(), (MarkdownRange{scalars, scalars + 4}));
    // Guards the example: if both offsets were equal, an anchor counted in positions of the shown
    // text would pass unnoticed.
    EXPECT_NE(scalars, styledOffset);
    EXPECT_EQ(controller.pendingCommentQuote(), u"this"_s);
    EXPECT_EQ(stack().count(), 0);

    controller.setPendingCommentAnchor(std::nullopt);
    text()->setSelection({3, 0});
    controller.send(EditorCommand::addComment());
    EXPECT_FALSE(controller.pendingCommentAnchor().has_value()) << "a caret starts no comment";
}

TEST_F(CommandPerformerTest, FocusBodyPutsTheCaretAtTheVeryStart)
{
    QStringList paragraphs;
    for (int i = 0; i < 200; ++i)
        paragraphs.append(u"Paragraph %1 of a long paper."_s.arg(i));
    open(paragraphs.join(u"\n\n"_s));
    auto* elsewhere = new QLineEdit(editor.get());
    elsewhere->show();
    elsewhere->setFocus();
    text()->setSelection({int(plainText().size()), 0});
    text()->verticalScrollBar()->setValue(text()->verticalScrollBar()->maximum());
    spin(10ms);
    ASSERT_GT(text()->verticalScrollBar()->value(), 0);

    controller.send(EditorCommand::focusBody());
    spin(10ms);

    EXPECT_EQ(text()->selection(), (TextRange{0, 0}));
    // The window's own focus widget is asked, which does not depend on the window being active on
    // the platform.
    EXPECT_EQ(editor->window()->focusWidget(), text());
    const QRect caret = text()->cursorRect();
    // The caret must be visible as well: setting the selection without scrolling would leave it
    // above the viewport.
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), text()->viewport()->height());
}

} // namespace
} // namespace lumivarka
