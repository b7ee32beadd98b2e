// The popovers of citation and cross-reference chips used in the window as a
// writer uses them: a double click on the chip opens its popover with the
// keyboard in it, one click changes the chip, and the saved paper keeps what
// the screen shows.

#include "WritingWindow.h"

#include "bibliography/ChipActionButton.h"
#include "bibliography/ChipPopoverHeader.h"
#include "bibliography/CitationChipPopovers.h"
#include "bibliography/CitationPickerList.h"
#include "inline/CrossReferencePopover.h"
#include "inline/MathElements.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

using apptest::chipCharacter;

// The helpers look their objects up on every call and store no pointers, because popovers come and
// go while a test runs.
class ChipPopoverWritingTest : public apptest::WritingWindowTest {
protected:
    CitationChipPopovers* citations() const
    {
        return window->editorView()->editor()->findChild<CitationChipPopovers*>();
    }
    MathElements* inlineChips() const { return window->editorView()->editor()->findChild<MathElements*>(); }
    // Null while no popover is open, and also when the open one has other content, so tests can
    // use it to check for both. The chips object itself must exist, which the test asserts first.
    CrossReferencePopover* crossReferencePopover() const
    {
        ChipPopoverHost* host = inlineChips()->crossReferencePopover();
        return host != nullptr ? qobject_cast<CrossReferencePopover*>(host->content()) : nullptr;
    }
    // A double click on the first chip of the text.
    void doubleClickChip()
    {
        // Chips stand in the shown text as a single placeholder character, so its position gives
        // the rectangle to click. A failed assertion leaves only this helper; the calling test
        // goes on to its own check of the popover.
        const qsizetype at = shownText().indexOf(chipCharacter);
        ASSERT_GE(at, 0) << "no chip on screen";
        doubleClickAt(characterRect(int(at)).center());
    }
};

TEST_F(ChipPopoverWritingTest, PickingAnotherReferenceInACitationChipsPopoverChangesTheSavedManuscript)
{
    PaperSettings settings;
    settings.references
        = {Reference{.key = u"alpha"_s, .author = u"Alpha, Ann"_s, .year = 2020, .title = u"Beginnings"_s},
            Reference{.key = u"beta"_s, .author = u"Beta, Ben"_s, .year = 2019, .title = u"Second Thoughts"_s}};
    ASSERT_NE(openPaper(u"See [@alpha] here."_s, settings), nullptr);
    ASSERT_NE(citations(), nullptr);

    doubleClickChip();
    CitationPopoverView* view = citations()->popoverView();
    ASSERT_NE(view, nullptr) << "a double click on the chip opens its popover";
    EXPECT_EQ(view->header()->title(), u"Alpha 2020"_s);
    // Keys go to whichever widget has the focus, so the test waits for the filter field before it
    // types.
    ASSERT_TRUE(apptest::spinUntil([&] { return QApplication::focusWidget() == view->picker()->filterField(); }))
        << "typing searches at once";

    // The word occurs only in the title "Second Thoughts", so one row is left, and the lower-case
    // spelling shows that case does not matter.
    type(u"thoughts"_s);
    QListWidget* list = view->picker()->list();
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    // One click on the row both picks the reference and closes the popover; there is no button to
    // confirm.
    ASSERT_TRUE(apptest::spinUntil([&] { return citations()->popover() == nullptr; }));
    EXPECT_TRUE(apptest::spinUntil([&] { return QApplication::focusWidget() == textView(); }))
        << "the keyboard is back in the text";

    EXPECT_EQ(expectScreenMatchesFile(), u"See [@beta] here."_s);
}

// Opens the popover twice on the same chip: Cancel must leave the text unchanged, and a click on a
// row must change the target from fig1 to fig2.
TEST_F(ChipPopoverWritingTest, ACrossReferenceChipIsRetargetedByOneClickAndCancelKeepsIt)
{
    ASSERT_NE(openPaper(u"See [#fig1] here.\n\n<!-- lumivarka-id: fig1 -->\n![First](media/a.png)\n\n"
                        u"<!-- lumivarka-id: fig2 -->\n![Second](media/b.png)\n"_s),
        nullptr);
    ASSERT_NE(inlineChips(), nullptr);
    const QString before = shownMarkdown();

    doubleClickChip();
    CrossReferencePopover* popover = crossReferencePopover();
    ASSERT_NE(popover, nullptr) << "a double click on the chip opens its popover";
    EXPECT_EQ(popover->header()->title(), u"Figure 1"_s);
    QTest::mouseClick(popover->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(apptest::spinUntil([&] { return inlineChips()->crossReferencePopover() == nullptr; }));
    EXPECT_EQ(shownMarkdown(), before) << "Cancel keeps the chip as it was";

    doubleClickChip();
    // Fetched again because the popover from the first double click has been closed.
    popover = crossReferencePopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_EQ(popover->rows().size(), 2);
    // The rows follow the order of the figures in the paper, so index 1 is fig2.
    QTest::mouseClick(popover->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(apptest::spinUntil([&] { return inlineChips()->crossReferencePopover() == nullptr; }));

    // Only the beginning is compared, since the two figures follow the sentence in the file.
    EXPECT_TRUE(expectScreenMatchesFile().startsWith(u"See [#fig2] here."_s));
}

} // namespace
} // namespace lumivarka
