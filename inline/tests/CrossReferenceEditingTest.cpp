// Cross-reference chips pointed at another target through the popover:
// provisional ids for elements without one, supplements by their position,
// what the popover offers and says, and Cancel.

#include "ElementsFixture.h"
#include "bibliography/ChipActionButton.h"
#include "bibliography/ChipPopoverHeader.h"
#include "bibliography/ChipPopoverNote.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "inline/CrossReferencePopover.h"
#include "inline/CrossReferenceTargets.h"
#include "inline/MathElements.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "testing/Waiting.h"

#include <QAbstractButton>
#include <QScrollArea>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using elementstest::ElementsFixture;

// Opens a manuscript in an editor and points its first cross-reference chip at other targets,
// either by calling retargetCrossReference or by clicking rows of the popover. The outcome is read
// from the chip's character format and from the manuscript written back as Markdown.
class CrossReferenceEditingTest : public ElementsFixture {
protected:
    // Can run more than once in a test; elements and chips then point to the objects of the newest
    // editor, which is their parent.
    void openWith(const QString& manuscript, const QList<Supplement>& supplements = {})
    {
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        settings.supplements = supplements;
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
        elements = new EmbeddedElements(editor.get());
        chips = new MathElements(editor.get());
        settle();
    }

    // Walks the plain text, whose indices equal document positions, to the first character
    // carrying a reference id; -1 when there is none.
    int referenceChip() const
    {
        const QString plain = document().toPlainText();
        for (int i = 0; i < plain.size(); ++i)
            if (stringAttribute(characterFormatAt(document(), i), TextAttribute::paperReferenceID).has_value())
                return i;
        return -1;
    }
    QString manuscript() const
    {
        // Writes the edits back first; without it the paper could still hold the text from before
        // them.
        coordinator()->syncMarkdownNow();
        return paper->manuscript();
    }
    // Opens the popover of the first cross-reference chip as a double click
    // does.
    CrossReferencePopover* openPopover(const QString& currentID)
    {
        // The id goes in with the request instead of being read off the chip, so a test can ask
        // for one that no element has, such as gone.
        Q_EMIT text()->chipEditRequested(
            ChipEditKind{ChipEditKind::Kind::crossRef, currentID, false}, {referenceChip(), 1}, QRect(10, 10, 40, 16));
        ChipPopoverHost* host = chips->crossReferencePopover();
        return host != nullptr ? qobject_cast<CrossReferencePopover*>(host->content()) : nullptr;
    }
    QStringList rowLabels(const CrossReferencePopover& popover) const
    {
        QStringList labels;
        for (const QAbstractButton* row : popover.rows())
            labels.append(row->accessibleName());
        return labels;
    }
    QList<bool> rowChecks(const CrossReferencePopover& popover) const
    {
        QList<bool> checks;
        for (const QAbstractButton* row : popover.rows())
            checks.append(row->isChecked());
        return checks;
    }
    // Lets events run until the popover is gone, since closing need not be finished when the click
    // returns.
    bool popoverClosed() const
    {
        return lumivarka::testing::spinUntil([&] { return chips->crossReferencePopover() == nullptr; });
    }

    // Collected anew from the document at each call, so two results can be compared to see whether
    // the provisional ids hold.
    CrossReferenceTargets targets() const
    {
        const MarkdownTextCore& core = coordinator()->core();
        return crossReferenceTargets(core.document(), core.supplements, core.theme.labels);
    }

    MathElements* chips = nullptr; // child of the editor
};

// The first figure has an id and the second none, which is why the second is offered under the
// provisional fig2. The only reference comes first in the text and points at fig1.
const QString twoFigures = uR"(See [#fig1] here.

<!-- lumivarka-id: fig1 -->
![First](media/a.png)

![Second](media/b.png)
)"_s;

TEST_F(CrossReferenceEditingTest, AnElementWithoutIdGetsTheSameProvisionalIdUntilChosen)
{
    ASSERT_NO_FATAL_FAILURE(openWith(twoFigures));
    const CrossReferenceTargets first = targets();
    ASSERT_EQ(first.targets.size(), 2);
    EXPECT_EQ(first.targets[0], (CrossReferenceTarget{u"fig1"_s, u"Figure"_s, u"Figure 1"_s}));
    EXPECT_EQ(first.targets[1], (CrossReferenceTarget{u"fig2"_s, u"Figure"_s, u"Figure 2"_s}));
    EXPECT_EQ(targets().targets, first.targets) << "opened twice, the same provisional id";
    const QString before = manuscript();
    EXPECT_FALSE(before.contains(u"fig2"_s)) << "offering an id does not write it";

    const int chip = referenceChip();
    ASSERT_GE(chip, 0);
    // The elements collected with the targets tie the provisional id to the figure's range and
    // attachment, as the figure itself carries no id yet.
    chips->retargetCrossReference(u"fig2"_s, {chip, 1}, first.elements);
    EXPECT_EQ(stringAttribute(characterFormatAt(document(), chip), TextAttribute::paperReferenceID), u"fig2"_s);
    // The figure in the text is a copy that carries the id: the one before,
    // which an undo brings back, has none.
    const int second = first.elements[u"fig2"_s].range.location;
    const auto figure = attachmentAt<FigureTextAttachment>(second);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->elementID, u"fig2"_s);
    EXPECT_EQ(
        std::static_pointer_cast<FigureTextAttachment>(first.elements[u"fig2"_s].attachment)->elementID, std::nullopt);
    const QString after = manuscript();
    EXPECT_TRUE(after.contains(u"See [#fig2] here."_s)) << after.toStdString();
    EXPECT_TRUE(after.contains(u"<!-- lumivarka-id: fig2 -->\n![Second]"_s)) << after.toStdString();

    // The id came with the chip: one undo takes both away, redo brings both.
    text()->undoRecorder().undo();
    EXPECT_EQ(manuscript(), before);
    text()->undoRecorder().redo();
    EXPECT_EQ(manuscript(), after);
}

// The number comes from the place in the settings: data is 1 and code is 2. The targets are the
// two figures and then the two supplements, which puts code at index 3, its slug prefixed with
// supp-.
TEST_F(CrossReferenceEditingTest, ASupplementTargetTakesItsPosition)
{
    Supplement data;
    data.slug = u"data"_s;
    data.title = u"Data"_s;
    Supplement code;
    code.slug = u"code"_s;
    code.title = u"Code"_s;
    ASSERT_NO_FATAL_FAILURE(openWith(twoFigures, {data, code}));
    const CrossReferenceTargets offered = targets();
    ASSERT_EQ(offered.targets.size(), 4);
    EXPECT_EQ(offered.targets[3], (CrossReferenceTarget{u"supp-code"_s, u"Supplement"_s, u"Supplement 2"_s}));

    const int chip = referenceChip();
    chips->retargetCrossReference(u"supp-code"_s, {chip, 1}, offered.elements);
    const QTextCharFormat format = characterFormatAt(document(), chip);
    EXPECT_EQ(stringAttribute(format, TextAttribute::paperReferenceID), u"supp-code"_s);
    // The chip carries the number beside the id, and both have to change together.
    EXPECT_EQ(intAttribute(format, TextAttribute::paperReferenceNumber), 2);
}

// Three requests must fall through: an id that is not among the offered ones, the character just
// after the chip, and a position far beyond the end of this short text. One comparison after all
// of them covers the three.
TEST_F(CrossReferenceEditingTest, UnknownIdsAndStaleRangesChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWith(twoFigures));
    const CrossReferenceTargets offered = targets();
    const QString before = manuscript();
    const int chip = referenceChip();
    chips->retargetCrossReference(u"fig9"_s, {chip, 1}, offered.elements);
    chips->retargetCrossReference(u"fig2"_s, {chip + 1, 1}, offered.elements); // not a chip
    chips->retargetCrossReference(u"fig2"_s, {5000, 1}, offered.elements);
    EXPECT_EQ(manuscript(), before);
}

TEST_F(CrossReferenceEditingTest, DoubleClickOpensThePopoverWithTheCurrentTargetCheckedAndAClickRetargets)
{
    Supplement data;
    data.slug = u"data"_s;
    data.title = u"Data"_s;
    ASSERT_NO_FATAL_FAILURE(openWith(twoFigures, {data}));
    const int chip = referenceChip();
    CrossReferencePopover* popover = openPopover(u"fig1"_s);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->header()->caption(), u"Cross-reference"_s);
    EXPECT_EQ(popover->header()->title(), u"Figure 1"_s);
    EXPECT_EQ(popover->groupHeadings(), (QStringList{u"Figure"_s, u"Supplement"_s})) << "supplements come last";
    EXPECT_EQ(rowLabels(*popover), (QStringList{u"Figure 1"_s, u"Figure 2"_s, u"Supplement 1"_s}));
    EXPECT_EQ(rowChecks(*popover), (QList<bool>{true, false, false}));
    EXPECT_EQ(popover->emptyNote(), nullptr);

    // Row 1 is Figure 2, the figure without an id, so the click has to put the provisional id on
    // the chip.
    QTest::mouseClick(popover->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(popoverClosed());
    EXPECT_EQ(stringAttribute(characterFormatAt(document(), chip), TextAttribute::paperReferenceID), u"fig2"_s);
    EXPECT_TRUE(manuscript().startsWith(u"See [#fig2] here."_s)) << manuscript().toStdString();
}

TEST_F(CrossReferenceEditingTest, ADanglingChipIsUnassignedAndCanBePointedAtATarget)
{
    ASSERT_NO_FATAL_FAILURE(openWith(twoFigures));
    // The id handed to the popover matches neither figure, so the title falls back to Unassigned
    // and no row is checked. The rows can still be clicked.
    CrossReferencePopover* popover = openPopover(u"gone"_s);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->header()->title(), u"Unassigned"_s);
    EXPECT_EQ(rowChecks(*popover), (QList<bool>{false, false}));
    QTest::mouseClick(popover->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(popoverClosed());
    EXPECT_EQ(
        stringAttribute(characterFormatAt(document(), referenceChip()), TextAttribute::paperReferenceID), u"fig1"_s);
}

TEST_F(CrossReferenceEditingTest, CancelAndNothingToReferenceLeaveTheChipAsItWas)
{
    struct Row {
        const char* name;
        QString manuscript;
        bool hasTargets;
    };
    const QList<Row> rows{
        {"WithTargets", twoFigures, true},
        {"NothingToReference", u"See [#fig1] here.\n"_s, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row opens an editor of its own, so that the state left by the row before does not
        // carry over.
        ASSERT_NO_FATAL_FAILURE(openWith(row.manuscript));
        const QString before = manuscript();
        CrossReferencePopover* popover = openPopover(u"fig1"_s);
        ASSERT_NE(popover, nullptr);
        // Exactly one of the two is there: the scrolling list when there are targets, the note
        // when there are none.
        EXPECT_EQ(popover->scrollArea() != nullptr, row.hasTargets);
        EXPECT_EQ(popover->emptyNote() == nullptr, row.hasTargets);
        if (!row.hasTargets) {
            EXPECT_EQ(popover->emptyNote()->text(), u"No referenceable elements yet"_s);
            // The chip names fig1, but no element has that id here, so there is no label for the
            // title.
            EXPECT_EQ(popover->header()->title(), u"Unassigned"_s);
        }
        EXPECT_EQ(popover->cancelButton()->text(), u"Cancel"_s);
        EXPECT_EQ(popover->cancelButton()->toolTip(), u"Keep the current target"_s);
        QTest::mouseClick(popover->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(popoverClosed());
        EXPECT_EQ(manuscript(), before);
        EXPECT_EQ(text()->window()->focusWidget(), text()) << "the keyboard is back in the text";
    }
}

TEST(CrossReferencePopoverTest, TargetsAreGroupedByKindInTheOrderKindsFirstOccur)
{
    const CrossReferenceTarget figure1{u"fig1"_s, u"Figure"_s, u"Figure 1"_s};
    const CrossReferenceTarget table1{u"tbl1"_s, u"Table"_s, u"Table 1"_s};
    const CrossReferenceTarget figure2{u"fig2"_s, u"Figure"_s, u"Figure 2"_s};
    const CrossReferenceTarget equation1{u"eq1"_s, u"Equation"_s, u"Equation 1"_s};
    // Groups stand in the order in which their kinds first appear: Figure 2 comes after Table 1 in
    // the input, yet joins Figure 1 in the first group.
    EXPECT_EQ(crossReferenceGroups({figure1, table1, figure2, equation1}),
        (QList<CrossReferenceGroup>{
            {u"Figure"_s, {figure1, figure2}}, {u"Table"_s, {table1}}, {u"Equation"_s, {equation1}}}));
    EXPECT_TRUE(crossReferenceGroups({}).isEmpty());

    const CrossReferenceTarget sameID{u"fig1"_s, u"Figure"_s, u"Figure 9"_s};
    const CrossReferencePopover popover({figure1, sameID, table1}, u"fig1"_s);
    EXPECT_EQ(popover.header()->title(), u"Figure 1"_s) << "the first target with the id names it";
    QList<bool> checks;
    for (const QAbstractButton* row : popover.rows())
        checks.append(row->isChecked());
    EXPECT_EQ(checks, (QList<bool>{true, true, false})) << "both rows with the current id are checked";
    EXPECT_EQ(crossReferenceCurrentLabel({}, u"fig1"_s), u"Unassigned"_s);
}

TEST(CrossReferencePopoverTest, AChosenRowEvenTheCurrentOneEmitsItsIdAndALongListScrolls)
{
    QList<CrossReferenceTarget> many;
    for (int i = 1; i <= 20; ++i)
        many.append({u"fig"_s + QString::number(i), u"Figure"_s, u"Figure "_s + QString::number(i)});
    CrossReferencePopover popover(many, u"fig1"_s);
    QStringList chosen;
    QObject::connect(&popover, &CrossReferencePopover::targetChosen, [&](const QString& id) { chosen.append(id); });
    // Row 0 is already the current target, and choosing it must still emit its id.
    QTest::mouseClick(popover.rows()[0], Qt::LeftButton);
    EXPECT_EQ(chosen, QStringList{u"fig1"_s});
    // The list's height is capped at 240 pixels while its twenty rows want more; only the two
    // checks together show that it has to scroll.
    EXPECT_LE(popover.scrollArea()->height(), 240);
    EXPECT_GT(popover.scrollArea()->widget()->sizeHint().height(), 240);
}

} // namespace
} // namespace lumivarka
