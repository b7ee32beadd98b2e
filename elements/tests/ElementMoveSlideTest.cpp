// The slide of a moved block in a real editor: the view starts where it stood
// and ends where the layout puts it; reduce motion, a view without a window
// and a move of half a pixel make it jump.

#include "editor/ElementMoveSlide.h"
#include "ElementsFixture.h"
#include "editor/EditorProviderRegistry.h"
#include "elements/ElementHandlersMoveSlide.h"
#include "elements/EmbeddedElements.h"
#include "elements/FigureContainerView.h"
#include "formkit/PaperMotion.h"
#include "richtext/FigureTextAttachment.h"
#include "testing/Waiting.h"

#include <QVariantAnimation>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

class ElementMoveSlideTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(elementstest::fixture(u"figures.md"_s))); }

    int firstFigure() const { return positionsOf(AttachmentKind::figure).first(); }
    FigureContainerView* firstView() const { return viewAt<FigureContainerView>(firstFigure()); }
    // Where the layout puts the first figure's view.
    QRect laidOut() const { return host().objectRect(firstFigure()).value_or(QRect()); }
    static bool sliding(const QWidget* view) { return view->property(ElementMoveSlider::slideProperty).isValid(); }
    // Until the slide has ended: a loaded machine may draw its frames late.
    static void waitForSlide(const QWidget* view)
    {
        EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return !sliding(view); }));
        QTest::qWait(20);
    }
};

TEST_F(ElementMoveSlideTest, MovedFigureSlidesFromItsOldPlaceToItsNewOne)
{
    ASSERT_EQ(controller.providers().get<ElementMoveSlide>(), &elements->moveSlide());
    FigureContainerView* view = firstView();
    ASSERT_NE(view, nullptr);
    const QRect before = view->geometry();

    view->moveFigure(true); // below "Text between.": its number stays, and so does its view
    // It starts where it stood, not where it now belongs.
    EXPECT_LE(std::abs(view->geometry().center().y() - before.center().y()), 1);
    EXPECT_TRUE(sliding(view));
    ASSERT_EQ(firstView(), view);
    ASSERT_GT(laidOut().top(), before.top());

    waitForSlide(view);
    EXPECT_EQ(view->geometry(), laidOut());

    // Two quick moves: the second slide replaces the first and both end in
    // place.
    view->moveFigure(false);
    QTest::qWait(ElementMoveSlider::durationMilliseconds / 4);
    view->moveFigure(true);
    EXPECT_EQ(sliding(view), true);
    waitForSlide(view);
    EXPECT_EQ(view->geometry(), laidOut());
    EXPECT_FALSE(sliding(view));

    // Two moves with no frame drawn between them: the second puts the view
    // back where the first slide still shows it, and it ends in place all
    // the same.
    view->moveFigure(false);
    view->moveFigure(true);
    waitForSlide(view);
    EXPECT_EQ(view->geometry(), laidOut());
}

TEST_F(ElementMoveSlideTest, ReduceMotionAndUnplacedViewsJump)
{
    FigureContainerView* view = firstView();
    ASSERT_NE(view, nullptr);
    elements->moveSlide().setReduceMotion(true);
    view->moveFigure(true);
    EXPECT_EQ(view->geometry(), laidOut());
    EXPECT_FALSE(sliding(view));
    elements->moveSlide().setReduceMotion(false);

    // No frame for an element without a view, nor for one whose window is
    // hidden; a move without a frame shows no slide.
    ElementMoveSlider& slide = elements->moveSlide();
    EXPECT_FALSE(slide.elementFrameInTextView(std::make_shared<FigureTextAttachment>()).has_value());
    const auto figure = attachmentAt<FigureTextAttachment>(firstFigure());
    EXPECT_TRUE(slide.elementFrameInTextView(figure).has_value());
    slide.animateElementMove(figure, std::nullopt);
    EXPECT_FALSE(sliding(view));

    // A centre that moved by half a pixel or less.
    slide.animateElementMove(figure, laidOut());
    EXPECT_FALSE(sliding(view));

    editor->hide();
    EXPECT_FALSE(slide.elementFrameInTextView(figure).has_value());
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

TEST_F(ElementMoveSlideTest, FollowsTheReduceMotionPreference)
{
    MotionPreference& preference = MotionPreference::shared();
    const bool before = preference.motion().reduceMotion;
    preference.setReduceMotion(false);
    EXPECT_FALSE(elements->moveSlide().reduceMotion());
    preference.setReduceMotion(true);
    EXPECT_TRUE(elements->moveSlide().reduceMotion()) << "an open paper follows the change";
    // A paper opened now starts from the preference.
    ASSERT_NO_FATAL_FAILURE(open(elementstest::fixture(u"figures.md"_s)));
    EXPECT_TRUE(elements->moveSlide().reduceMotion());
    preference.setReduceMotion(before);
}

} // namespace
} // namespace lumivarka
