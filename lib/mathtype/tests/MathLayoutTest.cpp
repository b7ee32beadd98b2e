// Layout metrics of formulas whose boxes can be reasoned about from the
// font's MATH constants: where the fraction rule sits, how far scripts
// shift, how large delimiters and operators grow, and the spacing between atoms.

#include "MathLayoutFixture.h"

#include <algorithm>

using namespace lumivarka::mathtype;
using lumivarka::mathtype::testing::italicA;
using lumivarka::mathtype::testing::italicB;
using lumivarka::mathtype::testing::italicX;

namespace {

// The tests lay out short formulas through the fixture, pick glyphs and rules out of the resulting
// box, and compare their places with values worked out from the font's own constants and metrics,
// so most expectations follow the font and are not fixed numbers. Positions are in points with the
// baseline at 0 and y growing downwards, so a height above the baseline is negative and is negated
// before it is compared with a constant. The helpers convert font units to points, and the
// table-driven spacing test builds on the same class.
class MathLayoutTest : public lumivarka::mathtype::testing::MathLayoutFixture {
protected:
    // Scales design units to points: a constant of 250 in a font with 1000 units per em is 5 pt at
    // size 20.
    double pt(MathConstant c, double at = size) const { return font->constant(c) * at / font->unitsPerEm(); }
    // This constant is a percentage, not a length, so it must not go through pt(). A value of 70
    // would give 14 pt.
    double scriptSize() const { return size * font->constant(MathConstant::ScriptPercentScaleDown) / 100.0; }
    // Ink top and bottom of a placed glyph, y down.
    std::pair<double, double> ink(const LayoutItem& item) const
    {
        // Metrics are in design units and are scaled by the item's own size, so script glyphs come
        // out right too. A glyph at y = -10 with 8 pt of ascent and 2 pt of descent spans -18 to
        // -8.
        const GlyphMetrics& m = font->metrics(item.glyph);
        const double s = item.size / font->unitsPerEm();
        return {item.y - m.ascent * s, item.y + m.descent * s};
    }
    // Returns the first rule in the box, or null, so it suits formulas that draw a single one. The
    // pointer leads into box.items and is valid only while the box lives.
    const LayoutItem* rule(const MathBox& box) const
    {
        for (const LayoutItem& item : box.items)
            if (item.kind == LayoutItem::Kind::Rule)
                return &item;
        return nullptr;
    }
};

const char32_t italicI = 0x1D456;

TEST_F(MathLayoutTest, FractionRuleIsCentredOnTheAxisAndKeepsItsGaps)
{
    // The font has separate shift and gap constants for display style, so both sets are checked.
    for (const MathLevel level : {MathLevel::Text, MathLevel::Display}) {
        const bool display = level == MathLevel::Display;
        const MathBox box = lay("\\frac{a}{b}", level);
        const LayoutItem* bar = rule(box);
        ASSERT_NE(bar, nullptr);
        const double axis = pt(MathConstant::AxisHeight);
        // A rule's y is its top edge and its size is its thickness, so the centre lies half the
        // size further down.
        EXPECT_NEAR(bar->y + bar->size / 2, -axis, tolerance);
        EXPECT_NEAR(bar->size, pt(MathConstant::FractionRuleThickness), tolerance);

        const LayoutItem* num = find(box, italicA);
        const LayoutItem* den = find(box, italicB);
        ASSERT_TRUE(num && den);
        // Numerator and denominator are one style smaller than the fraction.
        EXPECT_NEAR(num->size, display ? size : scriptSize(), tolerance);
        const double shiftUp
            = pt(display ? MathConstant::FractionNumeratorDisplayStyleShiftUp : MathConstant::FractionNumeratorShiftUp);
        const double shiftDown = pt(display ? MathConstant::FractionDenominatorDisplayStyleShiftDown
                                            : MathConstant::FractionDenominatorShiftDown);
        // Only a lower bound, because the minimum gap to the rule can push the numerator or
        // denominator further out than the shift.
        EXPECT_GE(-num->y, shiftUp - tolerance);
        EXPECT_GE(den->y, shiftDown - tolerance);
        const double numGap
            = pt(display ? MathConstant::FractionNumDisplayStyleGapMin : MathConstant::FractionNumeratorGapMin);
        const double denGap
            = pt(display ? MathConstant::FractionDenomDisplayStyleGapMin : MathConstant::FractionDenominatorGapMin);
        EXPECT_GE(bar->y - ink(*num).second, numGap - tolerance);
        EXPECT_GE(ink(*den).first - (bar->y + bar->size), denGap - tolerance);
        // The box reaches exactly to the numerator's top and the denominator's bottom.
        EXPECT_NEAR(box.ascent, -ink(*num).first, tolerance);
        EXPECT_NEAR(box.descent, ink(*den).second, tolerance);
    }
}

TEST_F(MathLayoutTest, ScriptShiftsComeFromTheMathConstants)
{
    const double scale = scriptSize() / font->unitsPerEm();
    {
        const MathBox box = lay("x^2");
        const LayoutItem* two = find(box, '2');
        ASSERT_NE(two, nullptr);
        EXPECT_NEAR(two->size, scriptSize(), tolerance);
        // The shift is the larger of the font's standard rise and the rise that keeps the digit's
        // bottom at the minimum height. With a rise of 7, a descent of 0.5 and a minimum of 2, the
        // second is 2.5 and 7 wins.
        const double expected = std::max(pt(MathConstant::SuperscriptShiftUp),
            font->metrics(font->scriptGlyph('2', 1)).descent * scale + pt(MathConstant::SuperscriptBottomMin));
        EXPECT_NEAR(-two->y, expected, tolerance);
        // The superscript clears the letter's slant by its italic correction.
        const GlyphMetrics& x = font->metrics(glyph(italicX));
        EXPECT_NEAR(two->x, (x.advance + x.italic) * size / font->unitsPerEm(), 0.3);
    }
    {
        const MathBox box = lay("x_i");
        const LayoutItem* i = find(box, italicI);
        ASSERT_NE(i, nullptr);
        // A tall subscript is pushed down until its top is no higher than the allowed maximum: an
        // ascent of 9 with a maximum of 7 needs a shift of at least 2.
        const double expected = std::max(pt(MathConstant::SubscriptShiftDown),
            font->metrics(font->scriptGlyph(italicI, 1)).ascent * scale - pt(MathConstant::SubscriptTopMax));
        EXPECT_NEAR(i->y, expected, tolerance);
    }
    {
        // Under a radical the style is cramped: superscripts rise less.
        const MathBox box = lay("\\sqrt{x^2}");
        const LayoutItem* two = find(box, '2');
        ASSERT_NE(two, nullptr);
        EXPECT_NEAR(-two->y,
            std::max(pt(MathConstant::SuperscriptShiftUpCramped),
                font->metrics(font->scriptGlyph('2', 1)).descent * scale + pt(MathConstant::SuperscriptBottomMin)),
            tolerance);
    }
    {
        // With both scripts the gap between them is at least the minimum.
        const MathBox box = lay("x_{i}^{2}");
        const LayoutItem* two = find(box, '2');
        const LayoutItem* i = find(box, italicI);
        ASSERT_TRUE(two && i);
        // The subscript's top minus the superscript's bottom is the clear space between them. The
        // single shifts are not compared here, since keeping this gap may move the scripts.
        EXPECT_GE(ink(*i).first - ink(*two).second, pt(MathConstant::SubSuperscriptGapMin) - tolerance);
    }
}

TEST_F(MathLayoutTest, ScriptsUseTheFontsSmallSizeDesigns)
{
    const MathBox box = lay("2^{2^{2}}");
    // The items come from the base outwards, so index 0, 1 and 2 are also the script levels.
    ASSERT_EQ(box.items.size(), 3u);
    EXPECT_EQ(box.items[0].glyph, glyph('2'));
    EXPECT_EQ(box.items[1].glyph, font->scriptGlyph('2', 1));
    EXPECT_EQ(box.items[2].glyph, font->scriptGlyph('2', 2));
    // If the font used one glyph for both sizes, the checks above could not tell whether the small
    // design was chosen.
    EXPECT_NE(font->scriptGlyph('2', 1), glyph('2')) << "Latin Modern Math draws script digits apart";
}

TEST_F(MathLayoutTest, LeftAndRightDelimitersCoverTheirContent)
{
    // The contents grow from one letter to six rows, so that small and large delimiters are both
    // covered.
    for (const char* latex :
        {"\\left( x \\right)", "\\left( \\frac{a}{b} \\right)", "\\left( \\frac{\\frac{a}{b}}{\\frac{a}{b}} \\right)",
            "\\left[ \\begin{matrix}a\\\\b\\\\a\\\\b\\\\a\\\\b\\end{matrix} \\right]"}) {
        SCOPED_TRACE(latex);
        const MathBox box = lay(latex, MathLevel::Display);
        // Everything drawn between the first and last glyph column is content; the
        // delimiters are the glyphs at the far left.
        double contentTop = 0;
        double contentBottom = 0;
        double delimiterTop = 0;
        double delimiterBottom = 0;
        const float firstX = box.items.front().x;
        for (const LayoutItem& item : box.items) {
            if (item.kind != LayoutItem::Kind::Glyph)
                continue;
            const auto [top, bottom] = ink(item);
            // The pieces of an assembled delimiter share one x, so their extents are merged. The
            // exact comparison works because firstX is copied from an item's own x.
            if (item.x == firstX) {
                delimiterTop = std::min(delimiterTop, top);
                delimiterBottom = std::max(delimiterBottom, bottom);
            } else {
                contentTop = std::min(contentTop, top);
                contentBottom = std::max(contentBottom, bottom);
            }
        }
        const double axis = pt(MathConstant::AxisHeight);
        // Delta is the content's furthest reach from the axis, up or down. With the axis at 5, a
        // top at -15 and a bottom at 8, the reaches are 10 and 13, so delta is 13.
        const double delta = std::max(-contentTop - axis, contentBottom + axis);
        // A delimiter may fall short of the full 2 * delta, but the stricter of two limits holds.
        // For a full height of 60 these are 54.06 and 50, so the factor decides; for 200 they are
        // 180.2 and 190, so the fixed shortfall of 10 pt does.
        const double needed = std::max(2 * delta * 0.901, 2 * delta - 0.5 * size);
        EXPECT_GE(delimiterBottom - delimiterTop, needed - tolerance);
        // Centred on the axis.
        EXPECT_NEAR((delimiterTop + delimiterBottom) / 2, -axis, 0.5);
    }
}

TEST_F(MathLayoutTest, TallDelimitersAreAssembledFromParts)
{
    // The right side is an empty delimiter, so the brace is the only one drawn, and its pieces are
    // the glyphs that share the first x.
    const MathBox box = lay("\\left\\{ \\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8\\end{matrix} \\right.");
    const float firstX = box.items.front().x;
    const auto parts = std::count_if(box.items.begin(), box.items.end(),
        [&](const LayoutItem& item) { return item.kind == LayoutItem::Kind::Glyph && item.x == firstX; });
    EXPECT_GE(parts, 3) << "a brace this tall is built from pieces and extenders";
    // Eight rows of at least 0.9 em each make 144 pt.
    EXPECT_GT(box.ascent + box.descent, 8 * 0.9 * size);
}

TEST_F(MathLayoutTest, DisplayOperatorsGrowAndTakeLimits)
{
    const MathBox display = lay("\\sum_{i}^{n}", MathLevel::Display);
    const MathBox inlined = lay("\\sum_{i}^{n}", MathLevel::Text);
    const LayoutItem& displaySum = display.items.front();
    const GlyphMetrics& m = font->metrics(displaySum.glyph);
    // Both sides are in font units, so no scaling is needed.
    EXPECT_GE((m.ascent + m.descent), font->constant(MathConstant::DisplayOperatorMinHeight));
    EXPECT_NEAR((ink(displaySum).first + ink(displaySum).second) / 2, -pt(MathConstant::AxisHeight), tolerance);
    // Display: the limits sit above and below, centred; text: beside.
    const LayoutItem* n = find(display, 0x1D45B);
    const LayoutItem* i = find(display, italicI);
    ASSERT_TRUE(n && i);
    EXPECT_LT(ink(*n).second, ink(displaySum).first);
    // This constant is measured from the operator's top to the limit's baseline, not to its ink.
    EXPECT_GE(ink(displaySum).first - n->y, pt(MathConstant::UpperLimitBaselineRiseMin) - tolerance);
    EXPECT_GT(ink(*i).first, ink(displaySum).second);
    const LayoutItem* sideN = find(inlined, 0x1D45B);
    ASSERT_NE(sideN, nullptr);
    // Beside the sign means starting about one advance to the right; the 1 pt is slack.
    EXPECT_GT(sideN->x, font->metrics(inlined.items.front().glyph).advance * size / font->unitsPerEm() - 1);
    // Integrals keep their scripts beside them even in display style.
    const MathBox integral = lay("\\int_0^1", MathLevel::Display);
    EXPECT_GT(find(integral, '1')->x, integral.items.front().x + 5);
}

TEST_F(MathLayoutTest, RadicalRuleClearsTheRadicand)
{
    const MathBox box = lay("\\sqrt{x}");
    const LayoutItem* bar = rule(box);
    const LayoutItem* x = find(box, italicX);
    ASSERT_TRUE(bar && x);
    // Laid out in text style, the default of lay(), because display style has a radical gap
    // constant of its own.
    EXPECT_GE(ink(*x).first - (bar->y + bar->size), pt(MathConstant::RadicalVerticalGap) - tolerance);
    EXPECT_NEAR(bar->size, pt(MathConstant::RadicalRuleThickness), tolerance);
    EXPECT_NEAR(box.ascent, -bar->y + pt(MathConstant::RadicalExtraAscender), tolerance);
    EXPECT_NEAR(bar->x, x->x, tolerance);
}

struct Spacing {
    const char* name;
    const char* latex;
    // Counts placed glyphs, not characters of the source: "\\sin b" places s, i, n and b, so the
    // letter after the gap is 3. It must be at least 1, since the glyph before it is read as well.
    int second; // index of the glyph after the gap
    double mu; // expected space between the two glyphs, in 1/18 em
    bool script; // the pair sits in a superscript
};

// The base class is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MathSpacingTest : public MathLayoutTest, public ::testing::WithParamInterface<Spacing> { };

TEST_P(MathSpacingTest, FollowsTheAtomTable)
{
    const Spacing& c = GetParam();
    const MathBox box = lay(c.latex);
    ASSERT_GT(static_cast<int>(box.items.size()), c.second);
    const LayoutItem& before = box.items[static_cast<size_t>(c.second - 1)];
    const LayoutItem& after = box.items[static_cast<size_t>(c.second)];
    const GlyphMetrics& m = font->metrics(before.glyph);
    const double s = before.size / font->unitsPerEm();
    // An italic letter keeps its italic correction when no script follows.
    const bool italic = before.glyph == glyph(italicA) || before.glyph == glyph(italicB);
    // The gap starts where the glyph's advance ends, not at the edge of its ink.
    const double end = before.x + (m.advance + (italic ? m.italic : 0)) * s;
    const double em = c.script ? scriptSize() : size;
    // 18 mu make one em of the current size, so the 4 mu in "a+b" are 4.44 pt at size 20.
    EXPECT_NEAR(after.x - end, c.mu * em / 18, tolerance);
}

// Names go into the test names unchanged, so they must be unique and use only letters, digits and
// underscores. In "=-b" the 5 mu belong to the relation: the minus has no left operand and adds no
// binary space.
const Spacing spacings[] = {
    {"binary_medium", "a+b", 1, 4, false},
    {"relation_thick", "a=b", 1, 5, false},
    {"punctuation_thin_after", "a,b", 2, 3, false},
    {"unary_minus_no_space", "-b", 1, 0, false},
    {"binary_after_relation_is_ordinary", "=-b", 1, 5, false},
    {"ordinary_pair_no_space", "ab", 1, 0, false},
    {"operator_then_letter_thin", "\\sin b", 3, 3, false},
    {"no_medium_space_in_scripts", "x^{a+b}", 2, 0, true},
    {"explicit_quad", "a\\quad b", 1, 18, false},
};

INSTANTIATE_TEST_SUITE_P(
    Table, MathSpacingTest, ::testing::ValuesIn(spacings), [](const auto& row) { return std::string(row.param.name); });

TEST_F(MathLayoutTest, ColourSwitchReachesToTheEndOfItsGroupOnly)
{
    // The three letters stand before the switch, after it, and outside the group, so a colour that
    // starts early or leaks out shows up at once.
    const MathBox box = lay("{a\\color{red}b}x");
    ASSERT_EQ(box.items.size(), 3u);
    EXPECT_FALSE(box.items[0].hasColor);
    EXPECT_TRUE(box.items[1].hasColor);
    EXPECT_EQ(box.items[1].color, qRgb(255, 0, 0));
    EXPECT_FALSE(box.items[2].hasColor);
}

TEST_F(MathLayoutTest, TagSitsRightOfTheFormulaInUprightText)
{
    // The same formula without a tag gives the width from which the distance of at least 2 em,
    // here 40 pt, is measured.
    const MathBox plain = lay("x", MathLevel::Display);
    const MathBox tagged = lay("x\\tag{1}", MathLevel::Display);
    const LayoutItem* one = find(tagged, '1');
    ASSERT_NE(one, nullptr);
    EXPECT_GE(one->x, plain.width + 2 * size - tolerance);
    // The source holds only the 1, so the parenthesis must come from the tag itself.
    EXPECT_NE(find(tagged, '('), nullptr);
}

TEST_F(MathLayoutTest, MissingGlyphIsAnErrorWithItsPosition)
{
    // Calls the parser and the layout directly, because lay() would record the expected error as a
    // test failure. Parsing has to succeed, since the glyph is missed only during layout.
    auto tree = parseMath(u"a+\u4E2D");
    ASSERT_TRUE(tree.has_value());
    auto box = layoutMath(**tree, *font, size, MathLevel::Text, std::nullopt);
    ASSERT_FALSE(box.has_value());
    EXPECT_EQ(box.error().kind, MathErrorKind::MissingGlyph);
    // Positions count from 0 in the source: a is 0, the plus is 1 and the missing character is 2.
    EXPECT_EQ(box.error().position, 2);
    EXPECT_EQ(box.error().message, QStringLiteral("The math font has no glyph for “中” (U+4E2D)"));
}

} // namespace
