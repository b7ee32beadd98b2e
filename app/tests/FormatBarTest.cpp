// The format bar over a controller alone (its states) and over a real
// editor (what its buttons do to the text).

#include "app/window/FormatBar.h"

#include "bibliography/CitationPickerList.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/tests/PaperEditorTesting.h"
#include "testing/Waiting.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using Control = FormatBar::Control;

// Defaults describe a bare caret in body text, so a row with {} sets nothing. Rows fill these
// flags by position: {true, false, true} is a selected block with a selection and no abstract.
// Reordering the fields would change what the rows mean and still compile.
struct ControllerState {
    bool blockSelected = false;
    bool editingAbstract = false;
    bool hasSelection = false;
};

struct EnablingCase {
    const char* name;
    ControllerState state;
    // Lists the exceptions only, so a newly added button is expected to be enabled in every row
    // that does not name it.
    QList<Control> disabled; // every other button is enabled
    bool menuEnabled;
};

// Each row gets its own controller and bar. The flags are set before the bar is built, so this
// checks the state a bar takes up when constructed; following later changes is the next test's
// part.
TEST(FormatBarStateTest, ButtonsAreEnabledByTheSelectionAndWhereTheCaretIs)
{
    // Only the controls listed here are checked. One left out would go unnoticed, even if a row
    // names it as disabled.
    const QList<Control> all{Control::bold, Control::italic, Control::underline, Control::bulletList,
        Control::numberedList, Control::quote, Control::insertReference, Control::insertFigure, Control::insertTable,
        Control::insertCodeCell, Control::comment};
    // The block row has hasSelection set and still expects the comment button to be off, so a
    // selected block outweighs the selection for that button.
    const std::vector<EnablingCase> cases{
        {"caret in body text", {}, {Control::comment}, true},
        {"a text selection", {false, false, true}, {}, true},
        {"a block element selected", {true, false, true},
            {Control::bold, Control::italic, Control::underline, Control::bulletList, Control::numberedList,
                Control::quote, Control::comment},
            false},
        {"editing an abstract", {false, true, false},
            {Control::bulletList, Control::numberedList, Control::quote, Control::insertFigure, Control::insertTable,
                Control::insertCodeCell, Control::comment},
            false},
    };
    for (const EnablingCase& row : cases) {
        SCOPED_TRACE(row.name);
        EditorController controller;
        controller.setIsBlockSelected(row.state.blockSelected);
        controller.setIsEditingAbstract(row.state.editingAbstract);
        controller.setHasSelection(row.state.hasSelection);
        FormatBar bar(&controller, nullptr);
        // The abstract row disables 7 of the 11 controls, so bold, italic, underline and
        // insertReference must be enabled there. The button's accessible name in the message tells
        // which control failed.
        for (const Control control : all)
            EXPECT_EQ(bar.button(control)->isEnabled(), !row.disabled.contains(control))
                << bar.button(control)->accessibleName().toStdString();
        EXPECT_EQ(bar.paragraphStyleButton()->isEnabled(), row.menuEnabled);
    }
}

// One controller and one bar serve the whole test, and the bar exists before the setters run, so
// it has to follow each change. States add up: what is set early still holds at the end.
TEST(FormatBarStateTest, ActiveStatesAndTheStyleMenuFollowTheController)
{
    EditorController controller;
    FormatBar bar(&controller, nullptr);
    // Collects every ticked title instead of the first, so two ticks at once, or none, fail the
    // comparison too.
    const auto ticked = [&] {
        QStringList titles;
        for (const QAction* item : bar.paragraphStyleMenu()->actions())
            if (item->isChecked())
                titles.append(item->text());
        return titles;
    };
    EXPECT_EQ(bar.paragraphStyleButton()->text(), u"Body"_s);
    EXPECT_EQ(ticked(), QStringList{u"Body"_s});

    // Bold and underline, no italic; inline code has no button.
    controller.setActiveStyles(InlineStyle{InlineStyle::boldBit | InlineStyle::underlineBit | 4});
    EXPECT_TRUE(bar.isActive(Control::bold));
    EXPECT_FALSE(bar.isActive(Control::italic));
    EXPECT_TRUE(bar.isActive(Control::underline));

    controller.setActiveListKind(ListKind::bullet);
    EXPECT_TRUE(bar.isActive(Control::bulletList));
    EXPECT_FALSE(bar.isActive(Control::numberedList));
    controller.setActiveIsQuote(true);
    EXPECT_TRUE(bar.isActive(Control::quote));

    controller.setActiveHeadingLevel(2);
    EXPECT_EQ(bar.paragraphStyleButton()->text(), u"Heading 2"_s);
    EXPECT_EQ(ticked(), QStringList{u"Heading 2"_s});
    controller.setActiveHeadingLevel(4);
    // The label does not depend on a ticked item: level 4 is named on the button while no menu
    // entry matches it.
    EXPECT_EQ(bar.paragraphStyleButton()->text(), u"Heading 4"_s);
    EXPECT_TRUE(ticked().isEmpty()) << "the menu offers levels 1 to 3 only";

    // An active toggle stays active while a block selection disables it.
    controller.setIsBlockSelected(true);
    // Bold was switched on near the start and not cleared since, so active and enabled are shown
    // to be separate states.
    EXPECT_TRUE(bar.isActive(Control::bold));
    EXPECT_FALSE(bar.button(Control::bold)->isEnabled());
}

TEST(FormatBarStateTest, MenuRequestsOpenThePickerOnlyWhileTheBarIsOnScreen)
{
    EditorController controller;
    FormatBar bar(&controller, nullptr);
    // A hidden bar leaves the request to the window.
    controller.setWantsCitationPicker(true);
    EXPECT_TRUE(controller.wantsCitationPicker());
    EXPECT_EQ(bar.citationPicker(), nullptr);
    // Puts the flag back to false, so that the request below is a real change from false to true.
    controller.setWantsCitationPicker(false);

    bar.show();
    controller.setWantsCitationPicker(true);
    EXPECT_FALSE(controller.wantsCitationPicker()) << "the bar takes the request";
    ASSERT_NE(bar.citationPicker(), nullptr);
    EXPECT_EQ(bar.citationPicker()->titleLabel()->text(), u"Insert Reference"_s);
    EXPECT_EQ(bar.citationPicker()->addNewButton(), nullptr) << "no add row without a place to add one";
    bar.closeCitationPicker();
}

// Sets up a real editor on a paper with a bar beside it. Tests call open() first; the other
// helpers dereference the editor and the paper.
class FormatBarEditorTest : public ::testing::Test {
protected:
    void open(const QString& manuscript, PaperSettings settings = {})
    {
        // The bar was given a raw pointer to the paper of an earlier open(), so it goes before a
        // new paper and editor are set up.
        bar.reset();
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
        editor->textView()->setFocus();
        bar = std::make_unique<FormatBar>(&controller, paper.get());
        bar->show();
    }
    // Selects the first occurrence in the editor's plain text, not in the Markdown. The range is
    // start and length, so "Meth" selects 4 characters.
    void select(const QString& needle)
    {
        const QString plain = editor->coordinator()->core().document().toPlainText();
        const qsizetype at = plain.indexOf(needle);
        ASSERT_GE(at, 0);
        editor->textView()->setSelection({int(at), int(needle.size())});
    }
    QString markdown()
    {
        // Edits are made in the editor, so it is synced before the manuscript is read from the
        // paper.
        editor->coordinator()->syncMarkdownNow();
        return paper->manuscript();
    }

    // Members are destroyed in reverse order: the bar goes first, while the controller and paper
    // it points to still exist.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    std::unique_ptr<FormatBar> bar;
};

TEST_F(FormatBarEditorTest, ButtonsFormatTheSelectionAndShowItsStyle)
{
    open(u"## Methods\n\nHello world"_s);
    select(u"world"_s);
    EXPECT_FALSE(bar->isActive(Control::bold));
    EXPECT_TRUE(bar->button(Control::comment)->isEnabled()) << "a selection can be commented on";

    QTest::mouseClick(bar->button(Control::bold), Qt::LeftButton);
    EXPECT_EQ(markdown(), u"## Methods\n\nHello **world**"_s);
    EXPECT_TRUE(bar->isActive(Control::bold)) << "the selection is bold now";
    // Builds on the bold click: the same word must still be selected for the result to be bold and
    // italic together.
    QTest::mouseClick(bar->button(Control::italic), Qt::LeftButton);
    EXPECT_EQ(markdown(), u"## Methods\n\nHello ***world***"_s);

    // Part of the heading is enough, because the paragraph style concerns the whole line: "Body"
    // below removes the "## " although only "Meth" is selected.
    select(u"Meth"_s);
    EXPECT_EQ(bar->paragraphStyleButton()->text(), u"Heading 2"_s);
    EXPECT_FALSE(bar->isActive(Control::bold));
    // Choosing "Body" turns the heading into a paragraph.
    bar->paragraphStyleMenu()->actions().first()->trigger();
    EXPECT_EQ(markdown(), u"Methods\n\nHello ***world***"_s);
    EXPECT_EQ(bar->paragraphStyleButton()->text(), u"Body"_s);
}

// Records the commands the bar sends, in place of an editor.
class RecordingTarget final : public QObject, public EditorCommandTarget {
public:
    void performEditorCommand(const EditorCommand& command) override { commands.append(command); }
    FindResult navigateFind(const QString&, std::optional<FindDirection>) override { return {}; }
    void findDidDismiss() override { }
    FindResult replaceFind(const QString&, const QString&, bool) override { return {}; }
    QStringList variableNames(ComputeLanguage) const override { return {}; }
    void markDocumentEdited() override { }

    QList<EditorCommand> commands;
};

TEST(FormatBarCommandTest, PickingAReferenceSendsItsKeyAndTheCodeButtonAPythonCell)
{
    EditorController controller;
    RecordingTarget editor;
    // The same object is passed twice, as it is both a QObject and an EditorCommandTarget.
    controller.attachEditor(&editor, &editor);
    Reference jones;
    jones.key = u"jones2019"_s;
    PaperSettings settings;
    settings.references = {jones};
    PaperDocument paper(u"As shown"_s, settings, FileMap{}, FileMap{});
    FormatBar bar(&controller, &paper);
    bar.show();

    QTest::mouseClick(bar.button(Control::insertReference), Qt::LeftButton);
    CitationPickerList* picker = bar.citationPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->shownReferences().size(), 1);
    // Emitting the signal stands in for choosing a row, so what is tested is the bar's answer to a
    // pick.
    Q_EMIT picker->picked(jones);
    EXPECT_EQ(bar.citationPicker(), nullptr) << "a pick closes the picker";
    QTest::mouseClick(bar.button(Control::insertCodeCell), Qt::LeftButton);
    // The whole list is compared, so order counts and opening the picker must not send a command
    // of its own.
    EXPECT_EQ(editor.commands,
        (QList<EditorCommand>{
            EditorCommand::insertCitation(u"jones2019"_s), EditorCommand::insertCodeBlock(ComputeLanguage::python)}));
}

} // namespace
} // namespace lumivarka
