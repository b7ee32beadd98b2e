// The editor as the window uses it: a real column text view over a paper,
// driven with key and mouse events in the offscreen platform.

#include "editor/MarkdownTextView.h"
#include "editor/EditingRoad.h"
#include "editor/ImageDrop.h"
#include "editor/MarkdownSync.h"

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "RecordingProviders.h"
#include "document/PaperDocument.h"
#include "editor/BodyTextAttributes.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorController.h"
#include "editor/EditorNotifications.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "editor/SelectionRules.h"
#include "editor/TextUndoRecorder.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"
#include "testing/Waiting.h"
#include "theme/PaperTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

#include <thread>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using editortest::spin;

// Members are destroyed in reverse order: the editor first, then the paper it writes to, then the
// controller. Tests that reset the editor early rely on the other two living on.
class EditorViewTest : public ::testing::Test {
protected:
    void open(const QString& manuscript)
    {
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor));
        text()->setFocus();
        // Focus arrives through events, so the loop gets a short turn before the check. Without
        // the focus, keys and caret would not behave as they do for a writer.
        spin(10ms);
        ASSERT_EQ(editor->window()->focusWidget(), text());
    }

    // The view belongs to the editor, so this must not be called after editor.reset().
    PaperColumnTextView* text() const { return editor->textView(); }
    // Offsets in this text differ from offsets in the Markdown: heading marks and asterisks are
    // missing, paragraphs are parted by one line break, and a chip is one character.
    QString plainText() const { return text()->document()->toPlainText(); }
    void putCaret(int location) { text()->setSelection({location, 0}); }

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

TEST_F(EditorViewTest, TypingReachesTheManuscriptOnlyAfterTheSyncDelay)
{
    open(u"Hello."_s);
    putCaret(5);
    // A loaded machine may run the event loop late; the checks of "not yet"
    // count only when they ran before the delay was up.
    QElapsedTimer sinceLastKey;
    // The keys come about 60 ms apart and each one restarts the wait of 0.35 s, so the six letters
    // together may take longer than the delay without a write.
    for (const QChar c : u" there"_s) {
        QTest::keyClick(text(), c.toLatin1());
        sinceLastKey.start();
        spin(60ms);
        // The limit of 340 ms stays 10 ms below the delay. A later turn of the loop could already
        // see a rightful write, and the check is then left out.
        if (sinceLastKey.elapsed() < 340) {
            EXPECT_EQ(paper->manuscript(), u"Hello."_s) << "no write while keys keep coming";
        }
    }
    // Waits until shortly before the delay is up, so that the check below tests the end of the
    // wait and not just its beginning.
    while (sinceLastKey.elapsed() < 300)
        spin(10ms);
    if (sinceLastKey.elapsed() < 340) {
        EXPECT_EQ(paper->manuscript(), u"Hello."_s) << "not before 0.35 s";
    }
    lumivarka::testing::spinUntil([&] { return paper->manuscript() == u"Hello there."_s; });
    EXPECT_EQ(paper->manuscript(), u"Hello there."_s);
}

TEST_F(EditorViewTest, TheTypingFlagDropsAfterAPauseOfOneAndAHalfSeconds)
{
    open(u"Draft"_s);
    putCaret(5);
    QTest::keyClick(text(), Qt::Key_S);
    EXPECT_TRUE(controller.isTyping());
    spin(1000ms);
    QTest::keyClick(text(), Qt::Key_S);
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    // This check comes about 2.3 s after the first key but only 1.3 s after the second. A wait
    // still counted from the first key would have ended at 1.5 s.
    spin(1300ms);
    if (sinceLastKey.elapsed() < 1480) {
        EXPECT_TRUE(controller.isTyping()) << "the second key restarted the wait";
    }
    EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return !controller.isTyping(); }));
}

TEST_F(EditorViewTest, ASelectionChangeEndsTypingAtOnce)
{
    open(u"Draft text"_s);
    putCaret(5);
    QTest::keyClick(text(), Qt::Key_S);
    ASSERT_TRUE(controller.isTyping());
    // Home moves the caret without changing the text. The flag must be down as soon as the key is
    // handled, with no turn of the event loop in between.
    QTest::keyClick(text(), Qt::Key_Home);
    EXPECT_FALSE(controller.isTyping());
}

TEST_F(EditorViewTest, ASaveSignalWritesPendingTextAtOnce)
{
    open(u"Before"_s);
    putCaret(6);
    QTest::keyClicks(text(), u" save"_s);
    // Proves that the text is still pending. Otherwise a write that had already happened by itself
    // would make the signal look as if it worked.
    ASSERT_EQ(paper->manuscript(), u"Before"_s);

    NotificationCenter::defaultCenter().post(notifications::paperExplicitSaveSignal, {},
        {{notifications::keys::isSpeculative, false}, {notifications::keys::isClosing, false}});

    EXPECT_EQ(paper->manuscript(), u"Before save"_s) << "before the post returns";
}

TEST_F(EditorViewTest, AFlushForAnotherPaperLeavesTheSyncPending)
{
    open(u"Mine"_s);
    putCaret(4);
    QTest::keyClick(text(), Qt::Key_E);

    // A second paper in the same process, whose flush must not reach an editor that follows
    // another paper.
    PaperDocument other(u"Other"_s, PaperSettings(), FileMap{}, FileMap{});
    other.requestEditorFlush();
    EXPECT_EQ(paper->manuscript(), u"Mine"_s);
    EXPECT_TRUE(editor->coordinator()->sync().hasPending());

    // Asked on another thread, the flush is the editor's to do on its own
    // thread: not while the asking thread runs, but at the next turn here.
    std::thread asking([&] { paper->requestEditorFlush(); });
    // After the join the request has surely been made, so a single turn of the event loop is
    // enough to carry it out.
    asking.join();
    EXPECT_EQ(paper->manuscript(), u"Mine"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(paper->manuscript(), u"Minee"_s);
}

TEST_F(EditorViewTest, UndoAndRedoRestoreTheTextAndTheMarkdown)
{
    open(u"# Title\n\nFirst line."_s);
    // The caret goes to the end of the plain text, where a heading's mark does not count because
    // its level is kept with the paragraph.
    putCaret(plainText().size());
    QTest::keyClicks(text(), u" More"_s);
    paper->requestEditorFlush();
    ASSERT_EQ(paper->manuscript(), u"# Title\n\nFirst line. More"_s);

    // One undo takes back all five typed characters, so keys typed in a row share one step.
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plainText(), u"Title\nFirst line."_s);
    // The undo itself goes through the ordinary delayed sync, so the manuscript is waited for
    // here. The redo below asks for a flush instead and can be checked at once.
    lumivarka::testing::spinUntil([&] { return paper->manuscript() == u"# Title\n\nFirst line."_s; });
    EXPECT_EQ(paper->manuscript(), u"# Title\n\nFirst line."_s);

    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(plainText(), u"Title\nFirst line. More"_s);
    paper->requestEditorFlush();
    EXPECT_EQ(paper->manuscript(), u"# Title\n\nFirst line. More"_s);
}

// An empty text gives the caret no look to read, and a click there put
// Qt's plain default look on the caret: every key then typed a small letter
// that the editor enlarged in an undo step of its own.
TEST_F(EditorViewTest, TypingIntoAnEmptyPaperTypesInTheBodyLookAsOneUndoStep)
{
    open(QString());
    // The click is the point of the test: it sets the caret anew in a text that has no character
    // to take a look from.
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, text()->cursorRect().center());
    QTest::keyClicks(text(), u"abc"_s);

    const QTextCharFormat body = bodyTextAttributes(editor->coordinator()->core().theme).character;
    // A cursor's character format is that of the character before it, so the positions 1 to 3 read
    // the letters a, b and c.
    for (int position = 1; position <= 3; ++position) {
        QTextCursor cursor(text()->document());
        cursor.setPosition(position);
        EXPECT_EQ(cursor.charFormat().font().pointSizeF(), body.font().pointSizeF()) << "letter " << position;
    }
    // A correction of the look after each key would add steps of its own, and a single undo could
    // then not empty the text again.
    EXPECT_EQ(text()->undoRecorder().undoStack()->count(), 1);
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plainText(), QString());
}

TEST_F(EditorViewTest, AWholeTextStepIsOneNamedUndoStepBothWays)
{
    open(u"Old text."_s);
    putCaret(3);
    QUndoStack& stack = *text()->undoRecorder().undoStack();

    // The whole text is replaced from Markdown, together with the caret to set and the name the
    // step shows in the undo menu.
    editor->coordinator()->road().applyMarkdownUndo(u"# New\n\nText."_s, {2, 0}, u"Paste"_s);

    EXPECT_EQ(paper->manuscript(), u"# New\n\nText."_s) << "written at once";
    EXPECT_EQ(text()->selection(), (TextRange{2, 0}));
    EXPECT_EQ(stack.undoText(), u"Paste"_s);

    stack.undo();
    EXPECT_EQ(plainText(), u"Old text."_s);
    // The caret returns to where it stood before the step and not to the end of the restored text,
    // so the step has to remember both selections.
    EXPECT_EQ(text()->selection(), (TextRange{3, 0}));
    EXPECT_EQ(stack.redoText(), u"Paste"_s);
    // The step writes the manuscript at once when applied, but after an undo the test asks for a
    // flush before it looks at the paper.
    paper->requestEditorFlush();
    EXPECT_EQ(paper->manuscript(), u"Old text."_s);

    stack.redo();
    EXPECT_EQ(plainText(), u"New\nText."_s);
}

TEST_F(EditorViewTest, AReloadFromThePaperKeepsTheCaretWithItsWords)
{
    open(u"First paragraph.\n\nSecond *paragraph* here."_s);
    // The caret after "Second *paragraph" in the Markdown: in the text, after
    // "Second paragraph".
    const int caret = int(plainText().indexOf(u" here"_s));
    putCaret(caret);
    // The same place has two offsets. In the text the caret is at 33: 16 characters, a line break
    // and "Second paragraph". In the Markdown it is at 36, with one more line break and two
    // asterisks before it.
    const qint64 markdownOffset = editor->coordinator()->sync().caretMarkdownOffset().value_or(-1);
    ASSERT_EQ(markdownOffset, paper->manuscript().indexOf(u" here"_s));

    // A remote change far from the caret, after it in the text.
    paper->setManuscript(u"First paragraph.\n\nSecond *paragraph* here.\n\nA remote addition."_s);

    EXPECT_TRUE(plainText().endsWith(u"A remote addition."_s));
    EXPECT_EQ(text()->selection(), (TextRange{caret, 0}));

    // A change before the caret: the caret moves with its words, so typing
    // goes on where the writer was rather than inside the other text.
    const QString inserted = u"Inserted first.\n\n"_s;
    // The new text puts 17 characters before the caret's words, so the Markdown offset goes from
    // 36 to 53. An editor that kept the plain number would leave the caret in the middle of other
    // words.
    paper->setManuscript(inserted + u"First paragraph.\n\nSecond *paragraph* here."_s);
    EXPECT_EQ(editor->coordinator()->sync().caretMarkdownOffset(), markdownOffset + inserted.size());
}

TEST_F(EditorViewTest, TextTypedAtAHeadingStartTakesTheHeadingsLook)
{
    open(u"## Results\n\nBody."_s);
    putCaret(0);
    // Whatever the caret's attributes say, typed text joins its paragraph.
    text()->setTypingAttributes(bodyTextAttributes(editor->coordinator()->core().theme));
    // Counted after the caret's attributes were set, so that only the typing can raise the number.
    const int stepsBefore = text()->undoRecorder().undoStack()->count();

    QTest::keyClicks(text(), u"Ab"_s);

    QTextCursor cursor(text()->document());
    // Position 1 reads the look of the typed A, which must be the heading's 24 points and bold
    // although the caret carried the body look.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().font().pointSizeF(), 24);
    EXPECT_TRUE(cursor.charFormat().font().bold());
    EXPECT_GT(text()->undoRecorder().undoStack()->count(), stepsBefore);
    paper->requestEditorFlush();
    EXPECT_EQ(paper->manuscript(), u"## AbResults\n\nBody."_s);
}

TEST_F(EditorViewTest, ReturnAtTheEndOfAHeadingStartsBodyText)
{
    open(u"# Title"_s);
    putCaret(5);
    QTest::keyClick(text(), Qt::Key_Return);
    // The letters go into the paragraph that Return made. The blank line between it and the
    // heading appears only in the Markdown.
    QTest::keyClicks(text(), u"body"_s);

    EXPECT_EQ(controller.activeHeadingLevel(), std::nullopt);
    paper->requestEditorFlush();
    EXPECT_EQ(paper->manuscript(), u"# Title\n\nbody"_s);
}

TEST_F(EditorViewTest, DeletingAnItemRenumbersTheOrderedListAsItsOwnUndoStep)
{
    open(u"1. alpha\n2. beta\n3. gamma"_s);
    const QString before = plainText();
    const int second = int(before.indexOf(u"2."_s));
    const int third = int(before.indexOf(u"3."_s));
    // The selection runs from the start of one number to the start of the next, so it takes the
    // whole item with its paragraph end and leaves no empty line behind.
    text()->setSelection({second, third - second});

    QTest::keyClick(text(), Qt::Key_Backspace);

    // Numbers are real characters of the text, followed by a tab, so the item that moved up has to
    // be rewritten from 3 to 2.
    EXPECT_TRUE(plainText().endsWith(u"2.\tgamma"_s)) << plainText().toStdString();
    paper->requestEditorFlush();
    EXPECT_EQ(paper->manuscript(), u"1. alpha\n2. gamma"_s);

    // The deletion and the renumbering are two steps: the first undo gives gamma its 3 back, and
    // only the second brings beta back.
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(plainText().endsWith(u"3.\tgamma"_s)) << "the renumbering goes first";
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plainText(), before);
}

TEST_F(EditorViewTest, TheControllerMirrorsTheSelection)
{
    open(u"## Heading\n\nPlain and **bold** text.\n\n- item"_s);
    const int bold = int(plainText().indexOf(u"bold"_s));

    text()->setSelection({bold, 4});
    EXPECT_TRUE(controller.hasSelection());
    EXPECT_EQ(controller.activeStyles(), InlineStyle::bold());
    EXPECT_FALSE(controller.activeHeadingLevel().has_value());

    // Nine characters take in "bold", the space and "text". A style counts as active only when the
    // whole selection has it.
    text()->setSelection({bold, 9});
    EXPECT_EQ(controller.activeStyles(), InlineStyle()) << "bold and the plain word after it";

    // The caret is inside the word Heading, so the controller must report level 2 although nothing
    // is selected.
    putCaret(3);
    EXPECT_FALSE(controller.hasSelection());
    EXPECT_EQ(controller.activeHeadingLevel(), 2);

    putCaret(int(plainText().indexOf(u"item"_s)));
    EXPECT_EQ(controller.activeListKind(), ListKind::bullet);
    EXPECT_FALSE(controller.isEmpty());
}

TEST_F(EditorViewTest, AClickRightAfterAFigureLandsInTheNextParagraph)
{
    open(QString());
    ASSERT_TRUE(editor->coordinator()->replaceProgrammatically(0, 0, editortest::styledFromPattern(u"ab\nF\ncd"_s)));
    putCaret(1);
    QTextCursor afterFigure(text()->document());
    // In this text a and b are at 0 and 1, the figure is at 3 and c is at 5. Position 4 is the
    // place right after the figure, still on the figure's line.
    afterFigure.setPosition(4);
    const QRect caret = text()->cursorRect(afterFigure);

    // The click lands two pixels to the right of that place. The caret must go on to 5, before the
    // c, where text can be typed without sharing the figure's paragraph.
    QTest::mouseClick(text()->viewport(), Qt::LeftButton, {}, QPoint(caret.right() + 2, caret.center().y()));

    EXPECT_EQ(text()->selection(), (TextRange{5, 0}));
}

TEST_F(EditorViewTest, AnEmptyPaperShowsThePlaceholderUntilTheFirstCharacter)
{
    open(QString());
    EXPECT_TRUE(controller.isEmpty());
    EXPECT_TRUE(text()->requestedPlaceholder());
    QTest::keyClick(text(), Qt::Key_A);
    EXPECT_FALSE(controller.isEmpty());
    EXPECT_FALSE(text()->requestedPlaceholder());
}

TEST_F(EditorViewTest, ClosingTheEditorStillWritesItsPendingText)
{
    open(u"Closing"_s);
    putCaret(7);
    QTest::keyClick(text(), Qt::Key_Exclam);
    // The pending text has to outlive the view: the paper is unchanged when the destructor returns
    // and gets the text on a later turn of the event loop.
    editor.reset();
    EXPECT_EQ(paper->manuscript(), u"Closing"_s) << "not during the teardown";
    lumivarka::testing::spinUntil([&] { return paper->manuscript() == u"Closing!"_s; });
    EXPECT_EQ(paper->manuscript(), u"Closing!"_s);
}

TEST_F(EditorViewTest, AChangedLookReRendersWithoutWritingTheManuscript)
{
    open(u"Some text."_s);
    // The spy is set after opening, so it counts only what the new settings cause. A look is no
    // part of the text and must not be written as a change.
    QSignalSpy written(paper.get(), &PaperContent::manuscriptChanged);
    PaperSettings settings = paper->settings();
    settings.lineSpacing = LineSpacing::doubled;
    paper->setSettings(settings);

    EXPECT_EQ(editor->coordinator()->core().theme.bodyLineHeightMultiple,
        PaperTheme::lineHeightMultiple(LineSpacing::doubled));
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(plainText(), u"Some text."_s);
}

TEST_F(EditorViewTest, ANewReferenceListRelabelsChipsWithoutASyncOrAnUndoStep)
{
    open(u"As shown [@smith2020]."_s);
    QSignalSpy written(paper.get(), &PaperContent::manuscriptChanged);
    const int steps = text()->undoRecorder().undoStack()->count();
    // The chip is looked up afresh on each call, because relabelling may put another attachment in
    // its place.
    const auto chipLabel = [this] {
        const QTextDocument& document = *text()->document();
        const int at = int(document.toPlainText().indexOf(QChar::ObjectReplacementCharacter));
        QTextCursor cursor(text()->document());
        // The cursor stands behind the chip's one character, since a cursor reports the format of
        // the character before it.
        cursor.setPosition(at + 1);
        const auto chip = AttachmentRegistry::find(&document)->attachmentAs<InlineChipAttachment>(cursor.charFormat());
        return chip != nullptr ? chip->label : QString();
    };
    // Without a matching reference the chip shows the bare key.
    ASSERT_EQ(chipLabel(), u"@smith2020"_s);

    PaperSettings settings = paper->settings();
    Reference smith;
    smith.key = u"smith2020"_s;
    smith.author = u"Smith, Jane"_s;
    smith.year = 2020;
    settings.references = {smith};
    paper->setSettings(settings);

    EXPECT_EQ(chipLabel(), u"Smith 2020"_s);
    EXPECT_EQ(written.count(), 0);
    // Relabelling changes the document, but not what it says in Markdown. It must start no sync
    // and must not put itself between the writer and the last real undo step.
    EXPECT_FALSE(editor->coordinator()->sync().hasPending());
    EXPECT_EQ(text()->undoRecorder().undoStack()->count(), steps);
}

TEST_F(EditorViewTest, TwoWorksOfOneAuthorAndYearReadWithYearSuffixes)
{
    Reference first;
    first.key = u"smithA"_s;
    first.author = u"Smith, Jane"_s;
    first.year = 2020;
    first.title = u"Alpha"_s;
    Reference second = first;
    second.id = QUuid::createUuid();
    second.key = u"smithB"_s;
    second.title = u"Beta"_s;
    PaperSettings settings;
    settings.references = {first, second};
    // Called directly because open() takes no settings, and these references have to be there from
    // the first rendering.
    ASSERT_NO_FATAL_FAILURE(
        editortest::showPaperEditor(controller, u"First [@smithB], then [@smithA]."_s, paper, editor, settings));

    QStringList labels;
    const QTextDocument& document = *text()->document();
    const QString plain = document.toPlainText();
    for (int at = 0; at < plain.size(); ++at) {
        // Each attachment is one such character in the plain text. The cast further down then
        // keeps only the chips with a label.
        if (plain.at(at) != QChar::ObjectReplacementCharacter)
            continue;
        QTextCursor cursor(text()->document());
        cursor.setPosition(at + 1);
        if (const auto chip
            = AttachmentRegistry::find(&document)->attachmentAs<InlineChipAttachment>(cursor.charFormat()))
            labels.append(chip->label);
    }
    // Alpha gets a and Beta gets b, although the text cites Beta first. Suffixes given in the
    // order of citation would turn the two labels around.
    EXPECT_EQ(labels, (QStringList{u"Smith 2020b"_s, u"Smith 2020a"_s})) << "suffixes follow the titles";
}

TEST_F(EditorViewTest, ANewSupplementListNumbersItsCrossReferencesWithoutASync)
{
    open(u"Data in [#supp-raw-data]."_s);
    QSignalSpy written(paper.get(), &PaperContent::manuscriptChanged);
    // Empty while the reference has no target, so that a missing number is not taken for a zero.
    const auto chipNumber = [this]() -> std::optional<qint64> {
        const int at = int(plainText().indexOf(QChar::ObjectReplacementCharacter));
        QTextCursor cursor(text()->document());
        cursor.setPosition(at + 1);
        return intAttribute(cursor.charFormat(), TextAttribute::paperReferenceNumber);
    };
    ASSERT_EQ(chipNumber(), std::nullopt);

    Supplement other;
    other.slug = u"code"_s;
    Supplement data;
    data.slug = u"raw-data"_s;
    PaperSettings settings = paper->settings();
    // The cited supplement comes second in the list, and its place there, counted from one, is the
    // number the chip must show.
    settings.supplements = {other, data};
    paper->setSettings(settings);

    EXPECT_EQ(chipNumber(), std::optional<qint64>(2));
    EXPECT_EQ(written.count(), 0);
    EXPECT_FALSE(editor->coordinator()->sync().hasPending());
}

TEST_F(EditorViewTest, APreviewReplacesTheTextUntilItIsCleared)
{
    open(u"The paper."_s);
    // The inputs are copied, changed and applied as a whole, so all other settings of the view
    // stay as they were.
    MarkdownTextViewInputs inputs = editor->inputs();
    inputs.previewMarkdown = u"An older version."_s;
    editor->applyInputs(inputs);
    EXPECT_EQ(plainText(), u"An older version."_s);
    // The preview is shown in the same text view but is never the writer's text, so the paper must
    // keep its own.
    EXPECT_EQ(paper->manuscript(), u"The paper."_s);

    // Clearing the preview brings back the paper's manuscript, not the text that happened to be in
    // the view.
    inputs.previewMarkdown.reset();
    editor->applyInputs(inputs);
    EXPECT_EQ(plainText(), u"The paper."_s);
}

TEST_F(EditorViewTest, SwitchingEditabilityIsAnnouncedOnceAndBlocksUndo)
{
    open(u"Text"_s);
    putCaret(4);
    // The typed letter gives the undo below something to take back. Without it, an unchanged text
    // would prove nothing.
    QTest::keyClick(text(), Qt::Key_S);
    int announced = 0;
    QObject::connect(text(), &PaperColumnTextView::editableChanged, text(), [&](bool editable) {
        EXPECT_FALSE(editable);
        ++announced;
    });
    MarkdownTextViewInputs inputs = editor->inputs();
    inputs.isEditable = false;
    editor->applyInputs(inputs);
    // The same inputs once more: the signal follows a change of the state and not each call, so
    // the count stays at one.
    editor->applyInputs(inputs);

    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(text()->isReadOnly());
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plainText(), u"Texts"_s) << "a read-only editor undoes nothing";
}

TEST_F(EditorViewTest, TheControllerReachesTheEditorOnlyWhileItExists)
{
    open(u"```python\nx = 1\ny = 2\n```\n\n```r\nz <- 3\n```\n\n```python\nx = 4\nw = 5\n```"_s);
    EXPECT_TRUE(controller.hasEditor());
    // The names of all Python blocks are gathered in order of first appearance, so x is listed
    // once although two blocks set it. The R block keeps its z to itself.
    EXPECT_EQ(controller.variableNames(ComputeLanguage::python), (QStringList{u"x"_s, u"y"_s, u"w"_s}));
    EXPECT_EQ(controller.variableNames(ComputeLanguage::r), QStringList{u"z"_s});

    // Table insertion is done by a registered provider and not by the controller. This one only
    // notes the calls.
    RecordingProviders providers(text());
    providers.registerCommandProviders(controller);
    controller.send(EditorCommand::insertTable());
    EXPECT_EQ(providers.calls, QStringList{u"table"_s});

    // The controller outlives the editor. From here on it must answer with empty values and drop
    // commands instead of reaching for a view that is gone.
    editor.reset();
    spin(20ms);
    EXPECT_FALSE(controller.hasEditor());
    EXPECT_FALSE(controller.canPerform(EditorCommandKind::bold));
    EXPECT_TRUE(controller.variableNames(ComputeLanguage::python).isEmpty());
    controller.send(EditorCommand::insertTable());
    // Still the one call from before, so the second command got nowhere.
    EXPECT_EQ(providers.calls.size(), 1);
}

TEST_F(EditorViewTest, ACommandWithoutItsProviderIsLoggedAndChangesNothing)
{
    open(u"Some text"_s);
    text()->setSelection({5, 0});
    // The message handler is a plain function pointer, so its lambda can capture nothing and the
    // list has to be static. It is emptied first because a static keeps its content between runs.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
              if (type == QtWarningMsg)
                  warnings.append(message);
          });
    controller.send(EditorCommand::insertTable());
    // The old handler goes back in before the checks, because a failing ASSERT leaves the test at
    // once and would leave this handler installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(u"Nothing carries out a table insertion"_s))
        << warnings.first().toStdString();
    EXPECT_EQ(plainText(), u"Some text"_s);
    EXPECT_EQ(text()->selection(), (TextRange{5, 0}));
}

TEST(DroppedImageTest, OnlyReadableLocalFilesOfAtMost64MiBAreTaken)
{
    QTemporaryDir folder;
    const auto makeFile = [&](const QString& name, qint64 size) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without writing that much data. The file is closed
        // when the lambda returns, before the reader opens it.
        EXPECT_TRUE(file.resize(size));
        return QUrl::fromLocalFile(file.fileName());
    };
    const qint64 limit = maximumDroppedImageBytes;

    // The limit itself is still taken and one byte more is refused. The extension comes back in
    // small letters.
    const auto largest = readDroppedImageFile(makeFile(u"largest.PNG"_s, limit));
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->data.size(), limit);
    EXPECT_EQ(largest->fileExtension, u"png"_s);
    EXPECT_FALSE(readDroppedImageFile(makeFile(u"too-large.png"_s, limit + 1)));
    // A file without an extension is taken as png and not turned away.
    EXPECT_EQ(readDroppedImageFile(makeFile(u"no-extension"_s, 3))->fileExtension, u"png"_s);
    // A web address is refused even though its name looks like an image, and so is a local file
    // that does not exist.
    EXPECT_FALSE(readDroppedImageFile(QUrl(u"https://example.org/a.png"_s)));
    EXPECT_FALSE(readDroppedImageFile(QUrl::fromLocalFile(folder.filePath(u"gone.png"_s))));
}

TEST_F(EditorViewTest, ADroppedImageFileGoesToTheFigureInsertion)
{
    open(u"Text"_s);
    QTemporaryDir folder;
    QFile file(folder.filePath(u"plot.Jpeg"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closed before the drop, so that the three bytes are in the file when the delegate reads it.
    file.close();
    PaperColumnTextViewDelegate* delegate = text()->delegate();
    ASSERT_NE(delegate, nullptr);
    // With no provider registered the delegate reports that it did not take the file. The same
    // call succeeds further down, once there is someone to insert the figure.
    EXPECT_FALSE(delegate->dropImageFile(QUrl::fromLocalFile(file.fileName()))) << "no figure insertion yet";

    RecordingProviders figures(text());
    figures.registerAs<BlockInsertionProvider>(controller);
    EXPECT_TRUE(delegate->dropImageFile(QUrl::fromLocalFile(file.fileName())));
    EXPECT_FALSE(delegate->dropImageFile(QUrl(u"https://example.org/plot.png"_s)));
    // Exactly one call is recorded: neither the drop before the registration nor the web address
    // reached the provider. The extension is in small letters although the file's name is not.
    EXPECT_EQ(figures.calls, QStringList{u"image jpeg ''"_s});
    EXPECT_EQ(figures.insertedImages, QList<QByteArray>{"abc"});
}

// Records the resets; the log outlives the editor, whose teardown resets
// its compute side once more after the test.
class RecordingComputeState final : public EditorComputeState {
public:
    std::shared_ptr<QStringList> calls;
    explicit RecordingComputeState(std::shared_ptr<QStringList> log)
        : calls(std::move(log))
    {
    }
    void resetLanguage(ComputeLanguage language) override { calls->append(rawValue(language)); }
    void resetAll() override { calls->append(u"all"_s); }
};

TEST_F(EditorViewTest, ARuntimeConfigurationChangeResetsOnlyWhatItNames)
{
    open(u"Code"_s);
    auto calls = std::make_shared<QStringList>();
    // The editor takes over the recorder, while the log is shared with the test and stays
    // readable.
    editor->coordinator()->compute().setComputeState(std::make_unique<RecordingComputeState>(calls));
    NotificationCenter& center = NotificationCenter::defaultCenter();

    // The first change is told to the coordinator directly, the other three go through the
    // notification center. All four end up in the same log, in order.
    editor->coordinator()->runtimeConfigurationChanged(ComputeLanguage::r);
    center.post(notifications::paperComputeRuntimeConfigurationChanged, u"python"_s);
    center.post(notifications::paperComputeRuntimeConfigurationChanged);
    // A name that is no known language resets everything, just like a notification that names
    // none.
    center.post(notifications::paperComputeRuntimeConfigurationChanged, u"julia"_s);

    EXPECT_EQ(*calls, (QStringList{u"r"_s, u"python"_s, u"all"_s, u"all"_s}));
}

TEST_F(EditorViewTest, AnEmptyGapParagraphGoesWhenTheCaretLeavesItAndLeavesNoUndoStep)
{
    open(u"Intro."_s);
    MarkdownTextViewCoordinator& coordinator = *editor->coordinator();
    QTextDocument& document = *text()->document();
    // Two blocks with an empty paragraph between them, as the column view
    // makes one on a click between them.
    const StyledText blocks = editortest::styledFromPattern(u"\nF\n\nT"_s);
    // "Intro." fills 0 to 5 and the five inserted characters 6 to 10. The line breaks at 8 and 9
    // enclose an empty paragraph that starts at 9.
    ASSERT_TRUE(coordinator.replaceProgrammatically(6, 0, blocks));
    // The history is emptied after the setup, so any step found at the end comes from removing the
    // gap.
    text()->undoRecorder().removeAllActions();
    // Only a paragraph marked in this way goes when the caret leaves. The caret is then put into
    // it, because it can only leave from there.
    coordinator.selectionRules().setTransientGapParagraph(9);
    putCaret(9);

    putCaret(2);

    // Eleven characters less the gap's line break make ten. The caret at 2 lies before the gap, so
    // the removal must not shift it.
    EXPECT_EQ(document.toPlainText().size(), 10);
    EXPECT_FALSE(coordinator.selectionRules().transientGapParagraph().has_value());
    EXPECT_EQ(text()->selection(), (TextRange{2, 0}));
    EXPECT_EQ(text()->undoRecorder().undoStack()->count(), 0);
}

// What the window shows of the text: its backing store's pixels under the
// text view (the offscreen platform keeps them in an image), as the last
// paints left them.
QImage shownText(MarkdownTextView& view)
{
    // The viewport is the part that scrolls and shows text. Frame and scroll bar are left out of
    // the picture.
    QWidget* viewport = view.textView()->viewport();
    QBackingStore* store = view.window()->backingStore();
    const auto* pixels = store != nullptr ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    // Without a backing store, or with one that is no image, the result is a null image. A caller
    // has to check for it, or two failed grabs would compare as equal.
    if (pixels == nullptr)
        return {};
    // The copy has pixels of its own, so later paints in the window do not change a picture taken
    // earlier.
    return pixels->copy(QRect(viewport->mapTo(view.window(), QPoint(0, 0)), viewport->size()));
}

// Words typed into a paragraph of hundreds of chips, at its end or amid them:
// the window shows what an editor opened afresh on the written text shows at
// the same place (only what the keys changed is laid out and painted again),
// and the paper's Markdown holds every chip with the words in their place.
TEST_F(EditorViewTest, WordsTypedInAParagraphDenseWithChipsShowAndAreWrittenInPlace)
{
    // The caret stays drawn, in both editors.
    const int flashTime = QApplication::cursorFlashTime();
    // A blinking caret would make the pictures depend on the moment they are taken. The setting
    // belongs to the whole application and is put back at the end.
    QApplication::setCursorFlashTime(0);
    struct Case {
        const char* name;
        bool formulas;
        bool middle;
    };
    const Case cases[] = {
        {"citations, at the end", false, false},
        {"citations, amid them", false, true},
        {"formulas, at the end", true, false},
        {"formulas, amid them", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString paragraph;
        for (int i = 0; i < 700; ++i) {
            // The word gives the cases in the middle a place to type at, with 350 chips before it
            // and 350 after it.
            if (i == 350)
                paragraph += u"middle "_s;
            // The formulas are all different, while the citations go through only 40 keys. So one
            // kind fills the paragraph with many attachments and the other repeats a few.
            paragraph
                += c.formulas ? u"$x_{"_s + QString::number(i) + u"}$"_s : u"[@key"_s + QString::number(i % 40) + u']';
            paragraph += i % 7 == 6 ? u", so "_s : u" and "_s;
        }
        paragraph += u"end."_s;
        open(u"# Terms\n\n"_s + paragraph + u"\n\nAfter the terms.\n"_s);
        // The space goes on the side that keeps the words apart: "middle more " before the next
        // chip, and "end. more" at the end of the paragraph.
        const QString typed = c.middle ? u"more "_s : u" more"_s;
        const QString after = c.middle ? u"middle "_s : u"end."_s;
        // This offset counts each chip as one character. The place in the Markdown is looked up
        // separately below, because there a chip takes up all the characters of its source.
        const int at = int(text()->document()->toPlainText().indexOf(after)) + int(after.size());
        putCaret(at);
        text()->ensureCursorVisible();
        spin(20ms);
        QTest::keyClicks(text(), typed);
        spin(50ms);
        // Taken before the flush, so the picture holds only what the paints after the keys left on
        // the screen.
        const QImage typedScreen = shownText(*editor);
        ASSERT_FALSE(typedScreen.isNull());

        editor->coordinator()->sync().flushIfPending();
        const QString written = paper->manuscript();
        QString expected = paragraph;
        expected.insert(paragraph.indexOf(after) + after.size(), typed);
        EXPECT_TRUE(written.contains(expected)) << written.left(200).toStdString();

        EditorController freshController;
        std::unique_ptr<PaperDocument> freshPaper;
        std::unique_ptr<MarkdownTextView> fresh;
        // The second editor gets the text as written and paints it from nothing, so it shows how
        // the typed paragraph ought to look.
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(freshController, written, freshPaper, fresh));
        PaperColumnTextView* freshText = fresh->textView();
        freshText->setFocus();
        fresh->activateWindow();
        // The whole text must have its height before the scroll bar is set, because a bar with a
        // shorter range would cut the value off.
        finishLayout(*freshText->document());
        // The caret is drawn in the picture, so it must stand where the typing left it, after the
        // typed characters.
        freshText->setSelection({at + int(typed.size()), 0});
        freshText->verticalScrollBar()->setValue(text()->verticalScrollBar()->value());
        spin(50ms);
        // The pictures can be compared only when both views are scrolled to the same pixel.
        // Otherwise a shift would look like a painting error.
        ASSERT_EQ(freshText->verticalScrollBar()->value(), text()->verticalScrollBar()->value());
        const QImage freshScreen = shownText(*fresh);
        // The sizes must match before the loop, which reads both pictures at the same coordinates.
        ASSERT_EQ(freshScreen.size(), typedScreen.size());
        int differing = 0;
        for (int y = 0; y < freshScreen.height(); ++y)
            for (int x = 0; x < freshScreen.width(); ++x)
                differing += freshScreen.pixel(x, y) != typedScreen.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "pixels the keys left as they were before";
        fresh.reset();
    }
    QApplication::setCursorFlashTime(flashTime);
}

// Counts the area a widget's paint events cover.
class PaintedArea final : public QObject {
public:
    // The sum over all paint events seen since it was last set to zero. A place painted in two
    // events counts twice.
    double area = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The event's region is taken piece by piece, because its bounding rectangle would
            // count the untouched space between two narrow strips as well.
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                area += double(rect.width()) * rect.height();
        }
        // The base class lets the event go on, so the widget still paints and the filter only
        // watches.
        return QObject::eventFilter(watched, event);
    }
};

// Typing on the last line the window shows scrolls the text up when a line
// is added: the window moves what it showed instead of drawing all of it
// again, paints the line uncovered and the lines the keys changed, and shows
// what an editor opened afresh at that place shows. The column shows the
// window's own background, as when the window drew it behind the text.
TEST_F(EditorViewTest, TypingThatScrollsMovesWhatIsShownAndPaintsOnlyWhatChanged)
{
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    QString manuscript;
    // One argument fills all three markers, so each paragraph has a formula and a key of its own
    // and no two chips are shared.
    for (int i = 0; i < 60; ++i)
        manuscript += u"Paragraph %1 with $x_{%1}$ and [@key%1] among its words.\n\n"_s.arg(i);
    open(manuscript);
    // With the layout still running, the text's height could change by itself and the scroll
    // position with it.
    finishLayout(*text()->document());
    const QString after = u"Paragraph 40 with"_s;
    const int at = int(plainText().indexOf(after)) + int(after.size());
    putCaret(at);
    // Scrolls just far enough to show the caret, which leaves its line at the lower edge. The next
    // line added there has to scroll the text.
    text()->ensureCursorVisible();
    spin(50ms);
    QScrollBar* scroll = text()->verticalScrollBar();
    const int scrolledTo = scroll->value();
    ASSERT_GT(scrolledTo, 0) << "the caret's line is the last one shown";

    // Watching starts after the view has come to rest, so the paints of opening and scrolling are
    // not counted.
    PaintedArea painted;
    text()->viewport()->installEventFilter(&painted);
    QString typed;
    // How many letters fit on the line depends on the font, so the loop types until the view
    // scrolls. The limit of 400 ends it if that never happens.
    while (scroll->value() == scrolledTo && typed.size() < 400) {
        // Set to zero before each key, so that after the loop it holds the area of the one key
        // that scrolled.
        painted.area = 0;
        QTest::keyClick(text(), 'w');
        typed += u'w';
        spin(20ms);
    }
    text()->viewport()->removeEventFilter(&painted);
    ASSERT_GT(scroll->value(), scrolledTo) << "no key added a line";
    const QSize shown = text()->viewport()->size();
    // The new line and the changed ones need only a small part of the view. A quarter leaves room
    // for them and is still far below a full repaint.
    EXPECT_LT(painted.area, 0.25 * shown.width() * shown.height()) << "the key that scrolled repainted the screen";
    spin(50ms);
    const QImage typedScreen = shownText(*editor);
    ASSERT_FALSE(typedScreen.isNull());

    editor->coordinator()->sync().flushIfPending();
    EditorController freshController;
    std::unique_ptr<PaperDocument> freshPaper;
    std::unique_ptr<MarkdownTextView> fresh;
    // As in the test above, an editor opened on the written text gives the picture to compare
    // with, at the same caret and scroll position.
    ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(freshController, paper->manuscript(), freshPaper, fresh));
    PaperColumnTextView* freshText = fresh->textView();
    freshText->setFocus();
    fresh->activateWindow();
    finishLayout(*freshText->document());
    freshText->setSelection({at + int(typed.size()), 0});
    // Set after the selection, because placing the caret may scroll the view by itself.
    freshText->verticalScrollBar()->setValue(scroll->value());
    spin(50ms);
    ASSERT_EQ(freshText->verticalScrollBar()->value(), scroll->value());
    // Moved pixels are never drawn again, so a strip copied to the wrong place or left over at an
    // edge would show up here.
    EXPECT_EQ(shownText(*fresh), typedScreen);

    // With its own filling switched off, the column shows what the window draws behind it. The
    // same picture as before proves that both backgrounds have the same colour.
    freshText->viewport()->setAutoFillBackground(false);
    // Paints at once instead of on a later turn of the loop, so the next line can take the picture
    // straight away.
    freshText->viewport()->repaint();
    EXPECT_EQ(shownText(*fresh), typedScreen) << "the column's background differs from the window's";
    QApplication::setCursorFlashTime(flashTime);
}

} // namespace
} // namespace lumivarka
