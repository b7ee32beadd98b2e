// Cross-reference chips pointed at another target through the popover:
// provisional ids for elements without one, supplements by their position.

#include "ElementsFixture.h"
#include "editor/MarkdownTextCore.h"
#include "inline/CrossReferenceTargets.h"
#include "inline/MathElements.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QMenu>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using elementstest::ElementsFixture;

class CrossReferenceEditingTest : public ElementsFixture {
protected:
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
        coordinator()->syncMarkdownNow();
        return paper->manuscript();
    }
    CrossReferenceTargets targets() const
    {
        const MarkdownTextCore& core = coordinator()->core();
        return crossReferenceTargets(core.document(), core.supplements, core.theme.labels);
    }

    MathElements* chips = nullptr; // child of the editor
};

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
    chips->retargetCrossReference(u"fig2"_s, {chip, 1}, first.elements);
    EXPECT_EQ(stringAttribute(characterFormatAt(document(), chip), TextAttribute::paperReferenceID), u"fig2"_s);
    const auto figure = std::static_pointer_cast<FigureTextAttachment>(first.elements[u"fig2"_s].attachment);
    EXPECT_EQ(figure->elementID, u"fig2"_s);
    const QString after = manuscript();
    EXPECT_TRUE(after.contains(u"See [#fig2] here."_s)) << after.toStdString();
    EXPECT_TRUE(after.contains(u"<!-- lumivarka-id: fig2 -->\n![Second]"_s)) << after.toStdString();
}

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
    EXPECT_EQ(intAttribute(format, TextAttribute::paperReferenceNumber), 2);
}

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

TEST_F(CrossReferenceEditingTest, DoubleClickOpensThePopoverWithTheCurrentTargetChecked)
{
    ASSERT_NO_FATAL_FAILURE(openWith(twoFigures));
    const int chip = referenceChip();
    Q_EMIT text()->chipEditRequested(
        ChipEditKind{ChipEditKind::Kind::crossRef, u"fig1"_s, false}, {chip, 1}, QRect(10, 10, 40, 16));
    QMenu* popover = chips->crossReferencePopover();
    ASSERT_NE(popover, nullptr);
    const QList<QAction*> actions = popover->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    actions[1]->trigger();
    EXPECT_EQ(stringAttribute(characterFormatAt(document(), chip), TextAttribute::paperReferenceID), u"fig2"_s);
    popover->close();
}

} // namespace
} // namespace lumivarka
