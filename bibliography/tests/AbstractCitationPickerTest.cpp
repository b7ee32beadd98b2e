// The citation picker of an abstract: a double click on a citation chip in
// the abstract's own editor opens it, picking another reference rewrites the
// chip as one undo step of that editor.

#include "BibliographyFixture.h"
#include "bibliography/CitationPickerList.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "richtext/AbstractTextAttachment.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using bibliographytest::BibliographyFixture;

// Every test starts from a paper whose abstract holds a single citation chip, for alpha.
class AbstractCitationPickerTest : public BibliographyFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper ends only that helper. The wrapper ends the setup too,
        // so the lines below do not run on a paper that failed to open.
        ASSERT_NO_FATAL_FAILURE(openPaper(
            u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nAs [@alpha] showed.\n\n# Introduction\n\nBody.\n"_s));
        const QList<int> abstracts = positionsOf(AttachmentKind::abstract);
        ASSERT_EQ(abstracts.size(), 1);
        view = viewAt<AbstractContainerView>(abstracts[0]);
        ASSERT_NE(view, nullptr);
    }

    // Finds the chip's position in the abstract's own document, not in the main text, or gives -1
    // when there is none.
    int innerChip() const
    {
        QTextDocument& inner = *view->editor()->document();
        // The character count includes the final paragraph separator, which is left out here.
        for (int i = 0; i < inner.characterCount() - 1; ++i) {
            QTextCursor probe(&inner);
            // A cursor reports the format of the character before it, so reading character i needs
            // position i + 1.
            probe.setPosition(i + 1);
            if (stringAttribute(probe.charFormat(), TextAttribute::paperCitationKey).has_value())
                return i;
        }
        return -1;
    }

    // Emits the editor's signal directly instead of sending mouse events. The result is null when
    // no picker opened, which callers have to check.
    CitationPickerList* doubleClickChip()
    {
        const int at = innerChip();
        EXPECT_GE(at, 0);
        Q_EMIT view->editor()->chipDoubleClicked(at);
        return view->citationPopover() != nullptr
            ? qobject_cast<CitationPickerList*>(view->citationPopover()->content())
            : nullptr;
    }

    void pick(CitationPickerList* picker, const QString& query)
    {
        QTest::keyClicks(picker->filterField(), query);
        QTest::keyClick(picker->filterField(), Qt::Key_Return);
        // Lets the event loop run, so that anything the pick has queued is done before the test
        // looks. The picker closes on a pick and must not be used after this.
        QTest::qWait(20);
    }

    AbstractContainerView* view = nullptr;
};

TEST_F(AbstractCitationPickerTest, PickingAnotherReferenceIsOneUndoStepOfTheAbstract)
{
    CitationPickerList* picker = doubleClickChip();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->titleLabel()->text(), u"Citation"_s);
    EXPECT_EQ(picker->size(), QSize(320, 360));
    EXPECT_EQ(picker->addNewButton(), nullptr);
    EXPECT_EQ(picker->selectedReference()->key, u"alpha"_s);

    pick(picker, u"Beta"_s);
    EXPECT_EQ(view->citationPopover(), nullptr) << "picking closes the picker";
    EXPECT_EQ(view->attachment()->contentMarkdown, u"As [@beta] showed."_s);
    // The attachment has the new text at once, but the manuscript gets it only with the sync.
    waitForSync();
    EXPECT_TRUE(paper->manuscript().contains(u"As [@beta] showed."_s)) << paper->manuscript().toStdString();

    // Undo is called on the abstract's editor, and a single step has to bring back the whole chip.
    view->editor()->undo();
    EXPECT_EQ(view->attachment()->contentMarkdown, u"As [@alpha] showed."_s);
}

TEST_F(AbstractCitationPickerTest, PickingTheSameReferenceChangesNothing)
{
    CitationPickerList* picker = doubleClickChip();
    ASSERT_NE(picker, nullptr);
    // Taken before the pick, so that even an edit with no visible effect would show up as an extra
    // step.
    const int undoSteps = view->editor()->document()->availableUndoSteps();
    pick(picker, u"alpha"_s);
    EXPECT_EQ(view->citationPopover(), nullptr);
    EXPECT_EQ(view->attachment()->contentMarkdown, u"As [@alpha] showed."_s);
    EXPECT_EQ(view->editor()->document()->availableUndoSteps(), undoSteps);
}

TEST_F(AbstractCitationPickerTest, AChipGoneBeforeThePickChangesNothingButClosesThePicker)
{
    CitationPickerList* picker = doubleClickChip();
    ASSERT_NE(picker, nullptr);
    // Calls the handler directly with a position in the plain text after the chip, as if the text
    // had shifted while the picker was open. Entry 1 is beta, so a wrong rewrite would show in the
    // Markdown.
    view->citationPicked(bibliographytest::bibliography()[1], innerChip() + 3);
    QTest::qWait(20);
    EXPECT_EQ(view->citationPopover(), nullptr);
    EXPECT_EQ(view->attachment()->contentMarkdown, u"As [@alpha] showed."_s);
}

TEST_F(AbstractCitationPickerTest, AReadOnlyAbstractOpensNoPicker)
{
    // The chip itself is still found, so the null result comes from the picker not opening.
    view->setEditable(false);
    EXPECT_EQ(doubleClickChip(), nullptr);
}

} // namespace
} // namespace lumivarka
