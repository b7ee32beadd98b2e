// What papers write: display environments, the commands researchers use beyond
// the basics, and the faults a reader sees (delimiter sizes, matrix padding,
// script offsets, spacing), each measured against what TeX does.

#include "MathLayoutFixture.h"

#include "mathtype/MathSymbols.h"

#include <QDir>
#include <QFile>

#include <limits>

using namespace lumivarka::mathtype;
using lumivarka::mathtype::testing::italicA;
using lumivarka::mathtype::testing::italicB;
using lumivarka::mathtype::testing::italicX;

namespace {

class MathCoverage : public lumivarka::mathtype::testing::MathLayoutFixture {
protected:
    double em(double amount) const { return amount * size; }
    double advance(char32_t ch, double at = MathLayoutFixture::size) const
    {
        return font->metrics(glyph(ch)).advance * at / font->unitsPerEm();
    }

    // The vertical ink extent of all glyph items, y down.
    std::pair<double, double> inkSpan(const MathBox& box) const
    {
        double top = std::numeric_limits<double>::max();
        double bottom = std::numeric_limits<double>::lowest();
        for (const LayoutItem& item : box.items) {
            if (item.kind != LayoutItem::Kind::Glyph)
                continue;
            const GlyphMetrics& m = font->metrics(item.glyph);
            const double s = item.size / font->unitsPerEm();
            top = std::min(top, item.y - m.ascent * s);
            bottom = std::max(bottom, item.y + m.descent * s);
        }
        return {top, bottom};
    }
};

// ---- display environments ----------------------------------------------------

TEST_F(MathCoverage, DisplayEnvironmentsSet)
{
    const char* const formulas[] = {
        "\\begin{align} a &= b \\\\ c &= d \\end{align}",
        "\\begin{align*} a &= b & c &= d \\\\ e &= f \\end{align*}",
        "\\begin{gather} a = b \\\\ c = d \\end{gather}",
        "\\begin{gather*} a \\\\ b \\end{gather*}",
        "\\begin{equation} E = mc^2 \\end{equation}",
        "\\begin{equation*} E = mc^2 \\end{equation*}",
        "\\begin{equation} \\begin{split} a &= b \\\\ &= c \\end{split} \\end{equation}",
        "\\begin{multline} a + b \\\\ + c + d \\\\ + e \\end{multline}",
        "\\begin{multline*} a \\\\ b \\end{multline*}",
        "\\begin{eqnarray} a &=& b \\\\ c &\\le& d \\end{eqnarray}",
        "\\begin{eqnarray*} a &=& b \\end{eqnarray*}",
        "\\begin{alignat}{2} a &= b &\\quad c &= d \\end{alignat}",
        "\\begin{alignat*}{2} a &= b & c &= d \\end{alignat*}",
        "\\begin{alignedat}{2} a &= b & c &= d \\end{alignedat}",
        "\\begin{flalign} a &= b \\end{flalign}",
        "\\begin{flalign*} a &= b \\end{flalign*}",
        "a = b \\\\ c = d \\newline e = f",
        "a = b \\\\[4pt] c = d",
        "\\begin{align} a &= b \\tag{1} \\\\ c &= d \\notag \\\\ e &= f \\nonumber \\\\ g &= h \\tag*{A} "
        "\\end{align}",
        "x = 1 \\tag{$\\ast$}",
        "x = 1 \\tag*{(1a)}",
    };
    for (const char* latex : formulas)
        EXPECT_GT(lay(latex, MathLevel::Display).width, 0) << latex;
}

TEST_F(MathCoverage, AlignLinesUpItsRelationsAndTagsEachRow)
{
    const MathBox box
        = lay("\\begin{align} a + b &= c \\tag{1} \\\\ x &= yy \\tag{2} \\end{align}", MathLevel::Display);
    const auto equals = all(box, '=');
    ASSERT_EQ(equals.size(), 2u);
    EXPECT_NEAR(equals[0]->x, equals[1]->x, tolerance);
    EXPECT_LT(equals[0]->y, equals[1]->y);
    // Both tags stand right of the rows, on their baselines.
    const auto one = all(box, '1');
    const auto two = all(box, '2');
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_NEAR(one[0]->y, equals[0]->y, tolerance);
    EXPECT_NEAR(two[0]->y, equals[1]->y, tolerance);
    EXPECT_GT(one[0]->x, equals[0]->x + em(2));
}

TEST_F(MathCoverage, TagSetsItsMathInsteadOfTheSource)
{
    const MathBox box = lay("x \\tag{$\\ast$}", MathLevel::Display);
    EXPECT_NE(find(box, 0x2217), nullptr);
    EXPECT_EQ(find(box, '$'), nullptr);
}

TEST_F(MathCoverage, TopLevelLineBreaksStackCentredLines)
{
    const MathBox box = lay("a \\\\ b + b", MathLevel::Display);
    const LayoutItem* a = find(box, italicA);
    const LayoutItem* b = find(box, italicB);
    ASSERT_TRUE(a && b);
    EXPECT_GT(b->y, a->y + em(1));
    EXPECT_GT(a->x, b->x);
}

// ---- silent faults and Unicode ---------------------------------------------------

TEST_F(MathCoverage, OperatorNameWithoutBracesSetsItsLetter)
{
    struct Pair {
        const char* bare;
        const char* braced;
    };
    const Pair pairs[] = {
        {"\\operatorname g (z)", "\\operatorname{g}(z)"},
        {"\\operatorname*f", "\\operatorname*{f}"},
        {"\\operatorname\\Gamma x", "\\operatorname{\\Gamma} x"},
    };
    for (const Pair& p : pairs) {
        const MathBox bare = lay(p.bare);
        EXPECT_GT(bare.width, em(0.3)) << p.bare;
        EXPECT_NEAR(bare.width, lay(p.braced).width, tolerance) << p.bare;
        EXPECT_EQ(bare.items.size(), lay(p.braced).items.size()) << p.bare;
    }
}

TEST_F(MathCoverage, UnicodeOperatorsSpaceLikeTheirCommands)
{
    struct Pair {
        const char* typed;
        const char* command;
        MathLevel level;
    };
    const Pair pairs[] = {
        {"a≤b", "a\\le b", MathLevel::Text},
        {"a⇒b", "a\\Rightarrow b", MathLevel::Text},
        {"a≥b", "a\\geq b", MathLevel::Text},
        {"a×b", "a\\times b", MathLevel::Text},
        {"a∈B", "a\\in B", MathLevel::Text},
        {"a∪b", "a\\cup b", MathLevel::Text},
        {"a→b", "a\\to b", MathLevel::Text},
        {"∑_{i=1}^n a_i", "\\sum_{i=1}^n a_i", MathLevel::Display},
        {"∫_0^1 f", "\\int_0^1 f", MathLevel::Display},
        {"a·b", "a\\cdot b", MathLevel::Text},
    };
    for (const Pair& p : pairs) {
        const MathBox typed = lay(p.typed, p.level);
        const MathBox command = lay(p.command, p.level);
        EXPECT_NEAR(typed.width, command.width, tolerance) << p.typed;
        EXPECT_NEAR(typed.ascent, command.ascent, tolerance) << p.typed;
        EXPECT_NEAR(typed.descent, command.descent, tolerance) << p.typed;
    }
    EXPECT_GT(lay("a≤b").width, lay("ab").width + em(0.4));
}

// ---- commands ------------------------------------------------------------------

TEST_F(MathCoverage, CommandsSet)
{
    const char* const formulas[] = {
        "\\tiny a \\scriptsize b \\footnotesize c \\small d \\normalsize e \\large f \\Large g \\LARGE h \\huge i "
        "\\Huge j",
        "a \\equiv b \\pmod{n}",
        "a \\bmod b",
        "a \\equiv b \\mod{n}",
        "a \\equiv b \\pod{n}",
        "\\xrightarrow{f} \\xleftarrow[g]{} \\xleftrightarrow{a} \\xRightarrow{b} \\xLeftarrow{c} "
        "\\xLeftrightarrow{d} \\xmapsto{e} \\xhookrightarrow{f} \\xhookleftarrow{g} \\xrightharpoonup{h} "
        "\\xrightharpoondown{i} \\xleftharpoonup{j} \\xleftharpoondown{k} \\xrightleftharpoons{l} "
        "\\xleftrightharpoons{m} \\xtwoheadrightarrow{n} \\xtwoheadleftarrow{o} \\xlongequal{p}",
        "{a \\over b} {a \\atop b} {n \\choose k} {n \\brack k} {n \\brace k}",
        "\\genfrac{(}{)}{0pt}{}{n}{k} \\genfrac{}{}{1pt}{0}{a}{b} \\genfrac{\\langle}{.}{}{3}{a}{b}",
        "\\boxed{x} \\fbox{text} \\colorbox{yellow}{text} \\fcolorbox{red}{yellow}{text}",
        "\\cancel{x} \\bcancel{y} \\xcancel{z}",
        "\\phantom{x} \\hphantom{y} \\vphantom{z} \\smash{x} \\smash[t]{y} \\smash[b]{z} \\mathstrut",
        "a \\rlap{x} \\llap{y} \\clap{z} \\mathrlap{a} \\mathllap{b} \\mathclap{c}",
        "\\sum_{\\substack{i < n \\\\ j < m}} a_{ij}",
        "\\prod_{\\begin{subarray}{l} i \\\\ j \\end{subarray}} x",
        "\\begin{dcases} \\frac{1}{2} & x \\\\ 0 & y \\end{dcases} \\begin{rcases} a \\\\ b \\end{rcases} "
        "\\begin{drcases} a \\\\ b \\end{drcases} \\begin{cases*} a & b \\end{cases*}",
        "\\begin{pmatrix*}[r] -1 & 2 \\\\ 3 & -4 \\end{pmatrix*} \\begin{bmatrix*} a \\end{bmatrix*} "
        "\\begin{matrix*}[l] a \\end{matrix*} \\begin{Bmatrix*} a \\end{Bmatrix*} \\begin{vmatrix*} a \\end{vmatrix*} "
        "\\begin{Vmatrix*} a \\end{Vmatrix*}",
        "a\\kern1em b \\mkern3mu c \\hskip 2pt plus 1fil d \\mskip 4mu e \\kern-0.5em f \\hspace{1cm} g",
        "\\rule{1em}{2pt} \\rule[-1pt]{2mm}{0.5ex}",
        "\\verb|x^2_{a}| \\verb*+a b+",
        "\\text{for all $x > 0$ and $y$}",
        "\\begin{array}{c:c@{\\,}l!{=}r} a & b & c & d \\end{array}",
        "\\begin{array}{*{3}{c}|c} a & b & c & d \\end{array}",
        "\\begin{array}{@{}l@{}} a \\end{array}",
        "\\lim_{x\\to0} \\limsup_n \\liminf_n \\injlim \\projlim",
        "a \\implies b \\impliedby c \\iff d",
        "\\overset{a}{b}^2 \\underset{*}{x}^2",
        "x_1, \\dots, x_n \\quad a_1 + \\dots + a_n \\quad \\dotsb \\dotsc \\dotsi \\dotsm \\dotso",
        "\\mathit{diff} \\operatorname{Gam-ma} f'' f''' f''''",
    };
    for (const char* latex : formulas) {
        EXPECT_GT(lay(latex, MathLevel::Text).width, 0) << latex;
        EXPECT_GT(lay(latex, MathLevel::Display).width, 0) << latex;
    }
}

// Every symbol command has its glyph in the font: a name that parses but then
// fails for a missing glyph would be a refusal in disguise.
TEST_F(MathCoverage, EverySymbolCommandHasItsGlyph)
{
    const char* const names[] = {
        // the AMS binary operators
        "dotplus",
        "smallsetminus",
        "Cap",
        "Cup",
        "barwedge",
        "veebar",
        "boxminus",
        "boxtimes",
        "boxdot",
        "boxplus",
        "divideontimes",
        "ltimes",
        "rtimes",
        "leftthreetimes",
        "rightthreetimes",
        "curlywedge",
        "curlyvee",
        "circleddash",
        "circledast",
        "circledcirc",
        "centerdot",
        "intercal",
        // the AMS relations and their negations
        "leqq",
        "leqslant",
        "eqslantless",
        "lesssim",
        "lessapprox",
        "approxeq",
        "lessdot",
        "lll",
        "lessgtr",
        "lesseqgtr",
        "lesseqqgtr",
        "doteqdot",
        "risingdotseq",
        "fallingdotseq",
        "backsim",
        "backsimeq",
        "Subset",
        "sqsubset",
        "preccurlyeq",
        "curlyeqprec",
        "precsim",
        "vartriangleleft",
        "trianglelefteq",
        "vDash",
        "Vvdash",
        "smallsmile",
        "smallfrown",
        "bumpeq",
        "Bumpeq",
        "geqq",
        "geqslant",
        "eqslantgtr",
        "gtrsim",
        "gtrapprox",
        "gtrdot",
        "ggg",
        "gtrless",
        "gtreqless",
        "gtreqqless",
        "eqcirc",
        "circeq",
        "triangleq",
        "thicksim",
        "thickapprox",
        "Supset",
        "sqsupset",
        "succcurlyeq",
        "curlyeqsucc",
        "succsim",
        "vartriangleright",
        "trianglerighteq",
        "Vdash",
        "shortmid",
        "shortparallel",
        "between",
        "varpropto",
        "blacktriangleleft",
        "therefore",
        "blacktriangleright",
        "because",
        "nless",
        "nleq",
        "nleqslant",
        "nleqq",
        "lneq",
        "lneqq",
        "lvertneqq",
        "lnsim",
        "lnapprox",
        "nprec",
        "npreceq",
        "precnsim",
        "nsim",
        "nshortmid",
        "nmid",
        "nvdash",
        "nvDash",
        "ntriangleleft",
        "ntrianglelefteq",
        "nsubseteq",
        "subsetneq",
        "varsubsetneq",
        "ngtr",
        "ngeq",
        "ngeqslant",
        "ngeqq",
        "gneq",
        "gneqq",
        "gvertneqq",
        "gnsim",
        "gnapprox",
        "nsucc",
        "nsucceq",
        "succnsim",
        "ncong",
        "nshortparallel",
        "nparallel",
        "nVdash",
        "nVDash",
        "ntriangleright",
        "ntrianglerighteq",
        "nsupseteq",
        "nsupseteqq",
        "supsetneq",
        "varsupsetneq",

        // the AMS arrows
        "leftleftarrows",
        "leftrightarrows",
        "Lleftarrow",
        "twoheadleftarrow",
        "leftarrowtail",
        "looparrowleft",
        "leftrightharpoons",
        "curvearrowleft",
        "circlearrowleft",
        "Lsh",
        "upuparrows",
        "upharpoonleft",
        "downharpoonleft",
        "multimap",
        "leftrightsquigarrow",
        "rightrightarrows",
        "rightleftarrows",
        "twoheadrightarrow",
        "rightarrowtail",
        "looparrowright",
        "rightleftharpoons",
        "curvearrowright",
        "circlearrowright",
        "Rsh",
        "downdownarrows",
        "upharpoonright",
        "downharpoonright",
        "rightsquigarrow",
        "nleftarrow",
        "nrightarrow",
        "nLeftarrow",
        "nRightarrow",
        "nleftrightarrow",
        "nLeftrightarrow",
        // the AMS ordinary symbols
        "hbar",
        "hslash",
        "Bbbk",
        "square",
        "blacksquare",
        "vartriangle",
        "blacktriangle",
        "complement",
        "triangledown",
        "blacktriangledown",
        "lozenge",
        "angle",
        "measuredangle",
        "sphericalangle",
        "backprime",
        "nexists",
        "varnothing",
        "eth",
        "mho",
        "beth",
        "gimel",
        "daleth",
        "varkappa",
        "ulcorner",
        "urcorner",
        "llcorner",
        "lrcorner",
        "checkmark",
        "iiiint",
        "iiint",
        "iint",
        "oiint",
        "oiiint",
        "varGamma",
        "varOmega",
        "Diamond",
        "Join",
        "unlhd",
        "unrhd",
    };
    for (const char* name : names) {
        ASSERT_NE(findSymbol(name), nullptr) << name;
        EXPECT_GT(lay(QStringLiteral("\\") + QString::fromLatin1(name)).width, 0) << name;
    }
}

TEST_F(MathCoverage, InfixFractionsEqualTheirCommandForms)
{
    struct Pair {
        const char* infix;
        const char* command;
    };
    const Pair pairs[] = {
        {"{a+b \\over c}", "\\frac{a+b}{c}"},
        {"{n \\choose k}", "\\binom{n}{k}"},
        {"{n \\atop k}", "\\genfrac{}{}{0pt}{}{n}{k}"},
        {"{n \\brack k}", "\\genfrac{[}{]}{0pt}{}{n}{k}"},
        {"a \\over b", "\\frac{a}{b}"},
    };
    for (const Pair& p : pairs)
        for (const MathLevel level : {MathLevel::Text, MathLevel::Display}) {
            const MathBox infix = lay(p.infix, level);
            const MathBox command = lay(p.command, level);
            EXPECT_NEAR(infix.width, command.width, tolerance) << p.infix;
            EXPECT_NEAR(infix.ascent, command.ascent, tolerance) << p.infix;
            EXPECT_NEAR(infix.descent, command.descent, tolerance) << p.infix;
        }
}

TEST_F(MathCoverage, PhantomsAndLapsKeepOnlyTheirDimensions)
{
    const MathBox x = lay("x^2");
    const MathBox phantom = lay("\\phantom{x^2}");
    EXPECT_TRUE(phantom.items.empty());
    EXPECT_NEAR(phantom.width, x.width, tolerance);
    EXPECT_NEAR(phantom.ascent, x.ascent, tolerance);
    EXPECT_NEAR(lay("\\hphantom{x^2}").ascent, 0, tolerance);
    EXPECT_NEAR(lay("\\vphantom{x^2}").width, 0, tolerance);
    EXPECT_NEAR(lay("\\smash{x^2}").ascent, 0, tolerance);
    EXPECT_NEAR(lay("\\rlap{x^2}").width, 0, tolerance);
    EXPECT_FALSE(lay("\\rlap{x^2}").items.empty());
    // \llap puts its content to the left of where it stands.
    const MathBox llap = lay("a\\llap{b}");
    EXPECT_LT(find(llap, italicB)->x, find(llap, italicA)->x + advance(italicA));
}

TEST_F(MathCoverage, KernsAndRulesTakeTheirLengths)
{
    EXPECT_NEAR(lay("a\\kern1em b").width - lay("ab").width, em(1), tolerance);
    EXPECT_NEAR(lay("a\\mkern18mu b").width - lay("ab").width, em(1), tolerance);
    EXPECT_NEAR(lay("a\\hskip 2em plus 1fil b").width - lay("ab").width, em(2), tolerance);
    const MathBox rule = lay("\\rule{1em}{5pt}");
    EXPECT_NEAR(rule.width, em(1), tolerance);
    EXPECT_NEAR(rule.ascent, em(0.5), tolerance);
}

TEST_F(MathCoverage, ColumnSeparatorsReplaceTheGap)
{
    // @{} removes the gap and the outer padding: the columns touch.
    const MathBox tight = lay("\\begin{array}{@{}c@{}c@{}} a & b \\end{array}");
    EXPECT_NEAR(tight.width, lay("ab").width, em(0.1));
    const MathBox equals = lay("\\begin{array}{c@{=}c} a & b \\\\ a & b \\end{array}");
    EXPECT_EQ(all(equals, '=').size(), 2u);
}

// ---- visual faults --------------------------------------------------------------

TEST_F(MathCoverage, MatrixEnvironmentsEqualLeftRightAroundAMatrix)
{
    struct Pair {
        const char* environment;
        const char* explicitForm;
    };
    const Pair pairs[] = {
        {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
            "\\left(\\begin{matrix} a & b \\\\ c & d \\end{matrix}\\right)"},
        {"\\begin{bmatrix} 1 \\\\ 2 \\\\ 3 \\end{bmatrix}",
            "\\left[\\begin{matrix} 1 \\\\ 2 \\\\ 3 \\end{matrix}\\right]"},
        {"\\begin{vmatrix} x^2 & y \\end{vmatrix}", "\\left|\\begin{matrix} x^2 & y \\end{matrix}\\right|"},
        {"\\begin{Vmatrix} x \\end{Vmatrix}", "\\left\\|\\begin{matrix} x \\end{matrix}\\right\\|"},
        {"\\begin{Bmatrix} x \\end{Bmatrix}", "\\left\\{\\begin{matrix} x \\end{matrix}\\right\\}"},
    };
    for (const Pair& p : pairs)
        for (const MathLevel level : {MathLevel::Text, MathLevel::Display}) {
            const MathBox environment = lay(p.environment, level);
            const MathBox explicitForm = lay(p.explicitForm, level);
            EXPECT_NEAR(environment.width, explicitForm.width, tolerance) << p.environment;
            EXPECT_NEAR(environment.ascent, explicitForm.ascent, tolerance) << p.environment;
            EXPECT_NEAR(environment.descent, explicitForm.descent, tolerance) << p.environment;
        }
}

TEST_F(MathCoverage, BigDelimitersTakeTeXsHeights)
{
    struct Size {
        const char* command;
        double factor;
    };
    const Size sizes[] = {{"\\big", 1.2}, {"\\Big", 1.8}, {"\\bigg", 2.4}, {"\\Bigg", 3.0}};
    for (const char* delimiter : {"(", "[", "\\{", "|", "\\langle"}) {
        double previous = 0;
        for (const Size& s : sizes) {
            const QString latex = QString::fromLatin1(s.command) + QString::fromLatin1(delimiter);
            const auto [top, bottom] = inkSpan(lay(latex));
            const double height = bottom - top;
            EXPECT_NEAR(height / em(s.factor), 1.0, 0.05) << latex.toStdString() << " is " << height / size << " em";
            EXPECT_GT(height, previous) << latex.toStdString();
            previous = height;
        }
    }
}

TEST_F(MathCoverage, SmallMatrixRowsSitOnATightGrid)
{
    const MathBox box = lay("\\begin{smallmatrix} a \\\\ a \\end{smallmatrix}");
    const auto rows = all(box, italicA);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR((rows[1]->y - rows[0]->y) / em(0.6), 1.0, 0.05);
    const MathBox matrix = lay("\\begin{matrix} a \\\\ a \\end{matrix}");
    EXPECT_LT(box.ascent + box.descent, 0.6 * (matrix.ascent + matrix.descent));
}

TEST_F(MathCoverage, AlignedCellsAreInDisplayStyleEvenInline)
{
    const MathBox aligned = lay("\\begin{aligned} \\frac{a}{b} \\end{aligned}");
    const MathBox display = lay("\\dfrac{a}{b}");
    EXPECT_NEAR(aligned.width, display.width, tolerance);
    const MathBox gathered = lay("\\begin{gathered} \\sum_i x \\end{gathered}");
    const LayoutItem* i = find(gathered, 0x1D456);
    const LayoutItem* sum = find(gathered, 0x2211);
    ASSERT_TRUE(i);
    ASSERT_EQ(sum, nullptr); // the display form of the sum is a larger glyph
    EXPECT_GT(i->y, 0); // a limit below, not a subscript beside
}

TEST_F(MathCoverage, StyleSwitchRespacesOnlyWhatFollows)
{
    const MathBox plain = lay("a+b=c");
    const MathBox switched = lay("a+b=c\\scriptstyle x");
    const auto c = all(switched, 0x1D450);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c.front()->x, find(plain, 0x1D450)->x, tolerance);
    EXPECT_NEAR(find(switched, italicX)->x, plain.width, tolerance);
}

// A letter from \mathcal takes its scripts as any letter does (italic correction,
// the MATH table's corner kerns, the shifts of a single glyph), not as a group.
TEST_F(MathCoverage, ScriptsAfterCalligraphicLettersSitAsOnALetter)
{
    struct Pair {
        const char* command;
        const char* letter;
        char32_t script;
    };
    const Pair pairs[] = {
        {"\\mathcal{F}^2", "ℱ^2", '2'},
        {"\\mathcal{F}_t", "ℱ_t", 0x1D461},
        {"\\mathscr{L}_t^2", "ℒ_t^2", 0x1D461},
        {"\\mathcal F_t", "ℱ_t", 0x1D461},
        {"\\mathcal{A}_t", "𝒜_t", 0x1D461},
    };
    for (const Pair& p : pairs) {
        const MathBox commandBox = lay(p.command);
        const MathBox letterBox = lay(p.letter);
        const LayoutItem* command = find(commandBox, p.script);
        const LayoutItem* letter = find(letterBox, p.script);
        ASSERT_TRUE(command && letter) << p.command;
        EXPECT_NEAR(command->x, letter->x, tolerance) << p.command;
        EXPECT_NEAR(command->y, letter->y, tolerance) << p.command;
    }
    // The subscript of a letter hangs at the letter's baseline shift, not below its ink.
    const MathBox subscript = lay("\\mathcal{F}_t");
    const LayoutItem* t = find(subscript, 0x1D461);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->y, font->constant(MathConstant::SubscriptShiftDown) * size / font->unitsPerEm(), em(0.05));
}

TEST_F(MathCoverage, DotsFollowWhatComesNext)
{
    EXPECT_NE(find(lay("a_1 + \\dots + a_n"), 0x22EF), nullptr);
    EXPECT_NE(find(lay("a \\dots = b"), 0x22EF), nullptr);
    EXPECT_NE(find(lay("x_1, \\dots, x_n"), 0x2026), nullptr);
    EXPECT_NE(find(lay("\\dots"), 0x2026), nullptr);
}

TEST_F(MathCoverage, SpacingItemsMeasureAsTeXSetsThem)
{
    const double mu = size / 18;
    // \mathit sets a word: the advances of its letters, no italic corrections between them.
    double word = 0;
    for (const char32_t ch : {0x1D451, 0x1D456, 0x1D453, 0x1D453})
        word += advance(ch);
    EXPECT_NEAR(lay("\\mathit{diff}").width, word, tolerance);
    // A hyphen inside an operator name, not a minus sign.
    const MathBox gamma = lay("\\operatorname{Gam-ma}");
    EXPECT_NE(find(gamma, '-'), nullptr);
    EXPECT_EQ(find(gamma, 0x2212), nullptr);
    // \limsup: the two words a thin space apart.
    EXPECT_NEAR(lay("\\limsup").width, lay("\\lim").width + lay("\\sup").width + 3 * mu, tolerance);
    // \iff and \implies: a thick space of their own inside the relation's thick spaces.
    EXPECT_NEAR(lay("a\\iff b").width, lay("a\\Longleftrightarrow b").width + 10 * mu, tolerance);
    EXPECT_NEAR(lay("a\\implies b").width, lay("a\\Longrightarrow b").width + 10 * mu, tolerance);
    // Primes run together as one glyph.
    const MathBox primes = lay("f''");
    EXPECT_NE(find(primes, 0x2033), nullptr);
    EXPECT_EQ(find(primes, 0x2032), nullptr);
    // \underset{*}{x}^2: the 2 beside the x and above its baseline, not stacked over it.
    const MathBox under = lay("\\underset{*}{x}^2");
    const LayoutItem* two = find(under, '2');
    ASSERT_TRUE(two);
    EXPECT_GE(two->x, advance(italicX) - tolerance);
    EXPECT_LT(two->y, 0);
    EXPECT_GT(two->y, -em(1));
    // \bmod: five mu each side of the word in every style.
    EXPECT_NEAR(lay("a\\bmod b").width, lay("a\\mathrm{mod}b").width + 10 * mu, tolerance);
}

// ---- depth --------------------------------------------------------------------

TEST(MathDepth, CountsRealNestingNotCommandsAndTheirBraces)
{
    const auto nested = [](const QString& open, int n, const QString& middle, const QString& close) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += open;
        s += middle;
        for (int i = 0; i < n; ++i)
            s += close;
        return s;
    };
    struct Case {
        QString latex;
        bool accepted;
    };
    const Case cases[] = {
        {nested(QStringLiteral("\\frac{1}{"), 21, QStringLiteral("x"), QStringLiteral("}")), true},
        {nested(QStringLiteral("\\frac{1}{"), 39, QStringLiteral("x"), QStringLiteral("}")), true},
        {nested(QStringLiteral("\\frac{1}{"), 41, QStringLiteral("x"), QStringLiteral("}")), false},
        {nested(QStringLiteral("\\sqrt{"), 30, QStringLiteral("x"), QStringLiteral("}")), true},
        {nested(QStringLiteral("{"), 39, QStringLiteral("x"), QStringLiteral("}")), true},
        {nested(QStringLiteral("{"), 41, QStringLiteral("x"), QStringLiteral("}")), false},
        {QStringLiteral("x^") + nested(QStringLiteral("\\sqrt"), 30, QStringLiteral(" x"), QString()), true},
        {QStringLiteral("x^") + nested(QStringLiteral("\\sqrt"), 60, QStringLiteral(" x"), QString()), false},
        {nested(QStringLiteral("\\left("), 30, QStringLiteral("x"), QStringLiteral("\\right)")), true},
        {nested(QStringLiteral("\\text{$"), 15, QStringLiteral("x"), QStringLiteral("$}")), true},
        {nested(QStringLiteral("\\text{$"), 45, QStringLiteral("x"), QStringLiteral("$}")), false},
    };
    auto font = MathFont::shared();
    ASSERT_TRUE(font.has_value());
    for (const Case& c : cases) {
        auto tree = parseMath(c.latex);
        ASSERT_EQ(tree.has_value(), c.accepted) << c.latex.left(60).toStdString();
        if (c.accepted)
            EXPECT_TRUE(layoutMath(**tree, **font, 12, MathLevel::Display, std::nullopt).has_value());
        else
            EXPECT_EQ(tree.error().kind, MathErrorKind::TooDeep);
    }
}

// The math fuzz target's seeds are formulas that typeset: a seed that stops
// typesetting would only exercise the error paths.
TEST_F(MathCoverage, FuzzSeedsTypeset)
{
    const QDir seeds(QStringLiteral(LUMIVARKA_MATH_FUZZ_CORPUS));
    const QStringList files = seeds.entryList(QDir::Files);
    ASSERT_GE(files.size(), 5);
    for (const QString& name : files) {
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString latex = QString::fromUtf8(file.readAll());
        EXPECT_GT(lay(latex, MathLevel::Display).width, 0) << name.toStdString();
    }
}

} // namespace
