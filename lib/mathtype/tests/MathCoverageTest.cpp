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

// Adds the measuring helpers the tests share. Glyph metrics come in font units and layout items in
// the units of the font size, so every helper that reads a metric multiplies by a size and divides
// by unitsPerEm before the two are compared.
class MathCoverage : public lumivarka::mathtype::testing::MathLayoutFixture {
protected:
    double em(double amount) const { return amount * size; }
    // The pen advance of a character at a given size, the fixture's by default. With 1000 units
    // per em, an advance of 500 at size 10 gives 5. Pass the reduced size for a character set as a
    // script.
    double advance(char32_t ch, double at = MathLayoutFixture::size) const
    {
        return font->metrics(glyph(ch)).advance * at / font->unitsPerEm();
    }

    // The vertical ink extent of all glyph items, y down.
    std::pair<double, double> inkSpan(const MathBox& box) const
    {
        // The bounds start inverted so that the first glyph sets both. A box without glyphs
        // returns them unchanged, top far above bottom, so callers need a formula that draws at
        // least one glyph.
        double top = std::numeric_limits<double>::max();
        double bottom = std::numeric_limits<double>::lowest();
        for (const LayoutItem& item : box.items) {
            // Rules such as fraction bars are left out of the extent; only glyph ink counts.
            if (item.kind != LayoutItem::Kind::Glyph)
                continue;
            const GlyphMetrics& m = font->metrics(item.glyph);
            // Scales by the item's own size and not the fixture's, because scripts are set smaller
            // than the letters around them.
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
    // A positive width only shows that the environment is accepted and yields something with an
    // extent. Where the rows, relations and tags end up is checked by the tests that follow.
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
    // The two rows differ on both sides of the relation, "a + b" against "x" and "c" against "yy".
    // Rows that were merely centred or set flush left would therefore put their equals signs at
    // different places, and the check on x would notice.
    const MathBox box
        = lay("\\begin{align} a + b &= c \\tag{1} \\\\ x &= yy \\tag{2} \\end{align}", MathLevel::Display);
    const auto equals = all(box, '=');
    ASSERT_EQ(equals.size(), 2u);
    EXPECT_NEAR(equals[0]->x, equals[1]->x, tolerance);
    // y grows downwards, so the first row has the smaller y. This also fixes which equals sign
    // belongs to which tag in the baseline checks below.
    EXPECT_LT(equals[0]->y, equals[1]->y);
    // Both tags stand right of the rows, on their baselines.
    const auto one = all(box, '1');
    const auto two = all(box, '2');
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_NEAR(one[0]->y, equals[0]->y, tolerance);
    EXPECT_NEAR(two[0]->y, equals[1]->y, tolerance);
    // Two em is more than the single letter after the relation takes up, so the tag has to stand
    // clear of the row and not directly behind its last letter.
    EXPECT_GT(one[0]->x, equals[0]->x + em(2));
}

TEST_F(MathCoverage, TagSetsItsMathInsteadOfTheSource)
{
    // The dollars switch to math inside the tag's text. The asterisk must come out as the operator
    // U+2217, and no dollar may be left as a drawn character.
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
    // More than one em between the baselines means a real new line, not a raised or lowered piece
    // of the same one.
    EXPECT_GT(b->y, a->y + em(1));
    // "a" is narrower than "b + b", so centring moves its start to the right. Lines set flush left
    // would give both letters the same x.
    EXPECT_GT(a->x, b->x);
}

// ---- silent faults and Unicode ---------------------------------------------------

TEST_F(MathCoverage, OperatorNameWithoutBracesSetsItsLetter)
{
    struct Pair {
        const char* bare;
        const char* braced;
    };
    // Without braces the operator name takes just the next token, be it a letter or a command such
    // as \Gamma. What follows, "(z)" or "x", must stay outside the name, exactly as in the braced
    // form.
    const Pair pairs[] = {
        {"\\operatorname g (z)", "\\operatorname{g}(z)"},
        {"\\operatorname*f", "\\operatorname*{f}"},
        {"\\operatorname\\Gamma x", "\\operatorname{\\Gamma} x"},
    };
    for (const Pair& p : pairs) {
        const MathBox bare = lay(p.bare);
        // Guards the comparison below: if both forms lost their letter they would still be equal
        // to each other. The item count then catches a letter that is dropped while its width is
        // kept.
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
    // Typed characters and commands must reach the same atom class, since the class decides the
    // spaces around them. The sum and the integral are compared in display style, where large
    // operators change size and the sum sets its scripts as limits.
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
    // Equal widths alone would also hold if both forms had lost their spacing. A relation brings a
    // thick space of 5 mu on each side, together 10/18 or about 0.56 em, and its own glyph on top,
    // so 0.4 em is a bound it clears easily.
    EXPECT_GT(lay("a≤b").width, lay("ab").width + em(0.4));
}

// ---- commands ------------------------------------------------------------------

TEST_F(MathCoverage, CommandsSet)
{
    // Several entries chain a whole family of commands in one formula, so a failure names the
    // formula and not the command. Split the entry to find the culprit.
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
        // Both levels are tried because fractions, limits and large operators take other paths in
        // display style than in text style.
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
        // those Latin Modern Math lacks, which the math fallback face lends
        "digamma",
        "Finv",
        "Game",
        "blacklozenge",
        "bigstar",
        "diagup",
        "diagdown",
        "circledS",
        "doublebarwedge",
        "subseteqq",
        "supseteqq",
        "subsetneqq",
        "supsetneqq",
        "varsubsetneqq",
        "varsupsetneqq",
        "precapprox",
        "succapprox",
        "precneqq",
        "succneqq",
        "precnapprox",
        "succnapprox",
        "pitchfork",
        "backepsilon",
        "dashrightarrow",
        "dashleftarrow",
        "yen",
        "circledR",
        "maltese",
    };
    // The names are written without their backslash, as findSymbol expects them; it is added only
    // to build the formula.
    for (const char* name : names) {
        // Looking the name up first separates a gap in the symbol table from a glyph missing in
        // the fonts. A name absent from the table ends the test at once, while a glyph that fails
        // to set lets the loop go on to the next name.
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
    // An infix command splits the group it stands in, so everything before it becomes the
    // numerator and everything after it the denominator. The last pair has no braces: there the
    // whole formula is the group. \atop is a fraction with a rule of 0pt, and \choose and \brack
    // add their delimiters to that.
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
            // Width shows a lost delimiter or a wrong numerator size, ascent and descent show
            // wrong shifts or a rule where none belongs. All three are compared in both levels
            // because the shifts of a fraction depend on the style.
            EXPECT_NEAR(infix.width, command.width, tolerance) << p.infix;
            EXPECT_NEAR(infix.ascent, command.ascent, tolerance) << p.infix;
            EXPECT_NEAR(infix.descent, command.descent, tolerance) << p.infix;
        }
}

TEST_F(MathCoverage, PhantomsAndLapsKeepOnlyTheirDimensions)
{
    // The visible formula gives the reference dimensions. The superscript makes its ascent exceed
    // that of a bare x, so a phantom that measured only the base would be found out.
    const MathBox x = lay("x^2");
    const MathBox phantom = lay("\\phantom{x^2}");
    EXPECT_TRUE(phantom.items.empty());
    EXPECT_NEAR(phantom.width, x.width, tolerance);
    EXPECT_NEAR(phantom.ascent, x.ascent, tolerance);
    // Each variant drops one direction: \hphantom keeps the width and has no height, \vphantom
    // keeps the height and has no width.
    EXPECT_NEAR(lay("\\hphantom{x^2}").ascent, 0, tolerance);
    EXPECT_NEAR(lay("\\vphantom{x^2}").width, 0, tolerance);
    EXPECT_NEAR(lay("\\smash{x^2}").ascent, 0, tolerance);
    EXPECT_NEAR(lay("\\rlap{x^2}").width, 0, tolerance);
    // \rlap gives up its width but still draws, unlike the phantoms, so its items must remain.
    EXPECT_FALSE(lay("\\rlap{x^2}").items.empty());
    // \llap puts its content to the left of where it stands.
    const MathBox llap = lay("a\\llap{b}");
    // "a" ends at its x plus its advance, and \llap stands at that point with no width. Its "b"
    // has to start before it, overlapping the "a"; content laid to the right would start there or
    // later.
    EXPECT_LT(find(llap, italicB)->x, find(llap, italicA)->x + advance(italicA));
}

TEST_F(MathCoverage, KernsAndRulesTakeTheirLengths)
{
    // Subtracting the width of "ab" cancels the letters and leaves the kern alone.
    EXPECT_NEAR(lay("a\\kern1em b").width - lay("ab").width, em(1), tolerance);
    // 18 mu make one em, so this kern must equal the one above.
    EXPECT_NEAR(lay("a\\mkern18mu b").width - lay("ab").width, em(1), tolerance);
    // Only the natural length counts. The stretch after "plus" is read and adds nothing, and it
    // must not turn up as text in the formula either.
    EXPECT_NEAR(lay("a\\hskip 2em plus 1fil b").width - lay("ab").width, em(2), tolerance);
    const MathBox rule = lay("\\rule{1em}{5pt}");
    EXPECT_NEAR(rule.width, em(1), tolerance);
    // 5pt is half an em only at a size of 10, so this expectation is tied to the size of the
    // fixture. The rule stands on the baseline, which makes its whole height ascent.
    EXPECT_NEAR(rule.ascent, em(0.5), tolerance);
}

TEST_F(MathCoverage, ColumnSeparatorsReplaceTheGap)
{
    // @{} removes the gap and the outer padding: the columns touch.
    const MathBox tight = lay("\\begin{array}{@{}c@{}c@{}} a & b \\end{array}");
    EXPECT_NEAR(tight.width, lay("ab").width, em(0.1));
    const MathBox equals = lay("\\begin{array}{c@{=}c} a & b \\\\ a & b \\end{array}");
    // The separator is written once in the column description and must be set again in every row:
    // two rows, two equals signs.
    EXPECT_EQ(all(equals, '=').size(), 2u);
}

// ---- visual faults --------------------------------------------------------------

TEST_F(MathCoverage, MatrixEnvironmentsEqualLeftRightAroundAMatrix)
{
    struct Pair {
        const char* environment;
        const char* explicitForm;
    };
    // The explicit forms say what each environment stands for: a plain matrix between \left and
    // \right with the matching pair of delimiters. One, two and three rows are covered, so
    // delimiters of several heights are compared.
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
            // Padding left at the outer columns of the environment would show in the width, and
            // delimiters sized by another rule would show in ascent and descent.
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
    // The factors are total heights in em, ascent and descent together. With the 5 percent allowed
    // below, \Big may measure from 1.71 to 1.89 em.
    const Size sizes[] = {{"\\big", 1.2}, {"\\Big", 1.8}, {"\\bigg", 2.4}, {"\\Bigg", 3.0}};
    for (const char* delimiter : {"(", "[", "\\{", "|", "\\langle"}) {
        // Starts again for each delimiter, as only the four sizes of the same delimiter have to
        // grow from one to the next.
        double previous = 0;
        for (const Size& s : sizes) {
            const QString latex = QString::fromLatin1(s.command) + QString::fromLatin1(delimiter);
            // The formula holds nothing but the delimiter, so the ink span is its height. Ink is
            // measured and not the box, whose ascent and descent could include space around the
            // glyph. A delimiter built from several glyphs is still measured from end to end.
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
    // The same letter stands in both rows, so the distance between the two baselines is the pitch
    // of the rows and owes nothing to the shapes of the letters.
    const MathBox box = lay("\\begin{smallmatrix} a \\\\ a \\end{smallmatrix}");
    const auto rows = all(box, italicA);
    ASSERT_EQ(rows.size(), 2u);
    // The pitch must be 0.6 em within 5 percent, that is between 0.57 and 0.63 em.
    EXPECT_NEAR((rows[1]->y - rows[0]->y) / em(0.6), 1.0, 0.05);
    const MathBox matrix = lay("\\begin{matrix} a \\\\ a \\end{matrix}");
    EXPECT_LT(box.ascent + box.descent, 0.6 * (matrix.ascent + matrix.descent));
}

TEST_F(MathCoverage, AlignedCellsAreInDisplayStyleEvenInline)
{
    // \dfrac forces display style, while the fraction in the environment is a plain \frac. Equal
    // widths therefore mean that the cell itself switched to display style, where numerator and
    // denominator keep their full size.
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
    // The plain formula is the yardstick: it gives the place of "c" and the total width before the
    // switch.
    const MathBox plain = lay("a+b=c");
    const MathBox switched = lay("a+b=c\\scriptstyle x");
    const auto c = all(switched, 0x1D450);
    ASSERT_EQ(c.size(), 1u);
    // Script style drops the spaces around + and =. If the switch reached back, two medium spaces
    // of 4 mu and two thick ones of 5 mu, 18 mu or one whole em, would vanish and "c" would move
    // left by that much.
    EXPECT_NEAR(c.front()->x, find(plain, 0x1D450)->x, tolerance);
    // The small x starts exactly where the plain formula ends, so the switch itself adds no space.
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
    // Unicode keeps script F and L among the letterlike symbols and script A among the
    // mathematical alphanumerics, so the pairs cover both places a letter can be mapped to. One
    // pair leaves out the braces, and the one with two scripts compares its subscript only.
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
        // The base is the same glyph in both formulas, so any difference in x or y comes from
        // treating the command's result as a group instead of a single letter.
        EXPECT_NEAR(command->x, letter->x, tolerance) << p.command;
        EXPECT_NEAR(command->y, letter->y, tolerance) << p.command;
    }
    // The subscript of a letter hangs at the letter's baseline shift, not below its ink.
    const MathBox subscript = lay("\\mathcal{F}_t");
    const LayoutItem* t = find(subscript, 0x1D461);
    ASSERT_TRUE(t);
    // The constant is in font units and is scaled like a glyph metric. It is positive for a shift
    // down, which agrees with y growing downwards.
    EXPECT_NEAR(t->y, font->constant(MathConstant::SubscriptShiftDown) * size / font->unitsPerEm(), em(0.05));
}

TEST_F(MathCoverage, DotsFollowWhatComesNext)
{
    // The atom after the dots decides their height. Before + or = they are centred, U+22EF; before
    // a comma, or with nothing behind them, they sit on the baseline, U+2026.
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
    // The letters are those of "diff" in the italic alphabet, the last one counted twice. Any
    // correction added between them would make the formula wider than this sum.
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
    // Here, as for \iff, the plain arrow already carries the spaces of a relation, so the
    // difference is just the extra 5 mu on each side.
    EXPECT_NEAR(lay("a\\implies b").width, lay("a\\Longrightarrow b").width + 10 * mu, tolerance);
    // Primes run together as one glyph.
    const MathBox primes = lay("f''");
    // Two primes must become the one double prime U+2033. The check for U+2032 rules out two
    // single primes set side by side, which would look much the same to a reader.
    EXPECT_NE(find(primes, 0x2033), nullptr);
    EXPECT_EQ(find(primes, 0x2032), nullptr);
    // \underset{*}{x}^2: the 2 beside the x and above its baseline, not stacked over it.
    const MathBox under = lay("\\underset{*}{x}^2");
    const LayoutItem* two = find(under, '2');
    ASSERT_TRUE(two);
    // Starting at or after the advance of x proves the 2 is beside it. The two bounds on y then
    // place it above the baseline, where y is negative, but less than one em up.
    EXPECT_GE(two->x, advance(italicX) - tolerance);
    EXPECT_LT(two->y, 0);
    EXPECT_GT(two->y, -em(1));
    // \bmod: five mu each side of the word in every style.
    EXPECT_NEAR(lay("a\\bmod b").width, lay("a\\mathrm{mod}b").width + 10 * mu, tolerance);
}

// ---- side scripts and diagrams ----------------------------------------------

TEST_F(MathCoverage, SidesetPutsScriptsAtTheFourCornersAndKeepsTheLimits)
{
    const MathBox box = lay("\\sideset{_a^b}{_c^d}\\sum_{n}^{m}", MathLevel::Display);
    // The display ∑ is a larger variant than the plain glyph; find it as the widest glyph.
    const LayoutItem* sum = nullptr;
    // Rules count as width 0 and the comparison is strict, so the first of the widest glyphs wins.
    // The pointer refers into box.items and stays valid because box is not changed afterwards.
    double sumWidth = 0;
    for (const LayoutItem& item : box.items) {
        const double w = item.kind == LayoutItem::Kind::Glyph
            ? font->metrics(item.glyph).advance * item.size / font->unitsPerEm()
            : 0;
        if (w > sumWidth) {
            sumWidth = w;
            sum = &item;
        }
    }
    ASSERT_NE(sum, nullptr);
    const LayoutItem* a = find(box, italicA);
    const LayoutItem* b = find(box, italicB);
    const LayoutItem* c = find(box, 0x1D450);
    const LayoutItem* d = find(box, 0x1D451);
    const LayoutItem* n = find(box, 0x1D45B);
    const LayoutItem* m = find(box, 0x1D45A);
    ASSERT_TRUE(a && b && c && d && n && m);
    // a and b left of the operator, c and d right of it; the superscripts above
    // the subscripts.
    EXPECT_LT(a->x, sum->x);
    EXPECT_LT(b->x, sum->x);
    // The right scripts have to clear the operator's full advance. The left ones are only required
    // to start before it.
    EXPECT_GE(c->x, sum->x + sumWidth - tolerance);
    EXPECT_GE(d->x, sum->x + sumWidth - tolerance);
    // A smaller y is higher up, so on each side the superscript must come out above its subscript.
    EXPECT_LT(b->y, a->y);
    EXPECT_LT(d->y, c->y);
    // The subscripts of the two sides share one baseline, although each side is given as a
    // separate argument.
    EXPECT_NEAR(a->y, c->y, tolerance);
    // The limits still go below and above the operator in display style.
    EXPECT_GT(n->y, sum->y + font->metrics(sum->glyph).descent * sum->size / font->unitsPerEm());
    // The limits have to clear the ink of the enlarged operator, which is why its descent and
    // ascent are scaled by the item's size here.
    EXPECT_LT(m->y, sum->y - font->metrics(sum->glyph).ascent * sum->size / font->unitsPerEm());
    // Starting within the width of the operator is what distinguishes a limit from a subscript,
    // which would begin to its right.
    EXPECT_GT(n->x, sum->x - tolerance);
    EXPECT_LT(n->x, sum->x + sumWidth);
    // Inline, the limits become scripts to the right of the whole.
    const MathBox inline_ = lay("\\sideset{}{'}\\sum_{n}");
    const LayoutItem* inlineN = find(inline_, 0x1D45B);
    const LayoutItem* prime = find(inline_, 0x2032);
    ASSERT_TRUE(inlineN && prime);
    // The prime belongs to the operator's right side, so a limit that has become a subscript must
    // follow it and not share its place.
    EXPECT_GT(inlineN->x, prime->x);
    // An empty side changes nothing; a side that is not scripts is an error.
    EXPECT_NEAR(lay("\\sideset{}{}\\sum", MathLevel::Display).width, lay("\\sum", MathLevel::Display).width, tolerance);
    // In turn: a side holding a letter without a script mark, a side with a letter in front of its
    // superscript, and a command with its second side missing. All three are refused by the
    // parser, before any layout.
    for (const char* bad : {"\\sideset{x}{}\\sum", "\\sideset{_a}{b^c}\\sum", "\\sideset{_a}"}) {
        auto tree = parseMath(QString::fromUtf8(bad));
        EXPECT_FALSE(tree.has_value()) << bad;
    }
}

TEST_F(MathCoverage, DiagramsSetObjectsInAGridJoinedByArrows)
{
    // The rows are uneven on purpose: two objects in the upper row and three in the lower one. The
    // formula also mixes labelled arrows in all four directions with the double lines of @= and @|
    // and the empty place of @.
    const MathBox box = lay(
        "\\begin{CD} A @>f>> B \\\\ @VgVV @AAhA \\\\ C @<<k< D @= E \\\\ @| @. @VVV \\end{CD}", MathLevel::Display);
    // A missing letter is recorded as a failure and replaced by an empty item, so the comparisons
    // below can still run without a null pointer.
    const auto letter = [&](char32_t ch) {
        const LayoutItem* item = find(box, ch);
        EXPECT_NE(item, nullptr) << static_cast<uint32_t>(ch);
        return item ? *item : LayoutItem{};
    };
    // An item's x is the left edge of its glyph, so half its scaled advance leads to the middle.
    // Letters of different widths line up in a column by their middles and not by x.
    const auto centre = [&](const LayoutItem& item) {
        return item.x + font->metrics(item.glyph).advance * item.size / font->unitsPerEm() / 2;
    };
    const LayoutItem A = letter(0x1D434), B = letter(0x1D435), C = letter(0x1D436), D = letter(0x1D437),
                     E = letter(0x1D438);
    // h has its own code point, U+210E: the italic alphabet leaves a gap where it would stand.
    const LayoutItem f = letter(0x1D453), g = letter(0x1D454), h = letter(0x210E), k = letter(0x1D458);
    // Objects of a row share a baseline; rows stack downwards; columns line up.
    EXPECT_NEAR(A.y, B.y, tolerance);
    EXPECT_NEAR(C.y, D.y, tolerance);
    EXPECT_NEAR(D.y, E.y, tolerance);
    // The rows have to leave room for the vertical arrows, hence more than 1.5 em between their
    // baselines.
    EXPECT_GT(C.y, A.y + em(1.5));
    // (centred by their boxes, which italic corrections widen a little)
    EXPECT_NEAR(centre(A), centre(C), em(0.1));
    EXPECT_NEAR(centre(B), centre(D), em(0.1));
    // Horizontal arrows are at least 2.5pc (3 em at 10 pt) long, labels above or below.
    EXPECT_GE(B.x - (A.x + advance(0x1D434)), em(3) - tolerance);
    // The place of a label in the arrow decides its side. f stands between the first two signs of
    // @>f>> and goes above; k stands between the last two of @<<k< and goes below.
    EXPECT_LT(f.y, A.y);
    EXPECT_GT(f.x, A.x);
    EXPECT_LT(f.x, B.x);
    EXPECT_GT(k.y, C.y);
    // Vertical arrow labels hang left and right of the arrow, between the rows.
    EXPECT_LT(centre(g), centre(A));
    // The same rule turned upright: g in the first place of @VgVV hangs on the left, h in the
    // second place of @AAhA on the right.
    EXPECT_GT(centre(h), centre(B));
    EXPECT_GT(g.y, A.y);
    EXPECT_LT(g.y, C.y);
    // Something is drawn between the rows under A and under B: the vertical arrows.
    for (const LayoutItem* object : {&A, &B}) {
        // The arrow may be any glyph, so it is sought by position: at least half an em away from
        // both baselines, and with its middle within 0.3 em of the middle of the object above.
        const bool drawn = std::any_of(box.items.begin(), box.items.end(), [&](const LayoutItem& item) {
            return item.kind == LayoutItem::Kind::Glyph && item.y > A.y + em(0.5) && item.y < C.y - em(0.5)
                && std::abs(centre(item) - centre(*object)) < em(0.3);
        });
        EXPECT_TRUE(drawn);
    }

    struct Bad {
        const char* latex;
        MathErrorKind kind;
    };
    // In turn: no arrow begins with @x, an arrow lacks its third sign, cells are separated by &
    // although arrows do that here, the environment never ends, and it ends under another name.
    const Bad bad[] = {
        {"\\begin{CD} A @x B \\end{CD}", MathErrorKind::UnexpectedCharacter},
        {"\\begin{CD} A @>f> B \\end{CD}", MathErrorKind::MissingArgument},
        {"\\begin{CD} A & B \\end{CD}", MathErrorKind::MisplacedAlignment},
        {"\\begin{CD} A @>>> B", MathErrorKind::MissingEnd},
        {"\\begin{CD} A \\end{matrix}", MathErrorKind::MismatchedEnd},
    };
    for (const Bad& b : bad) {
        auto tree = parseMath(QString::fromUtf8(b.latex));
        // The error can be read only when there is no tree, so a formula that parses has to stop
        // the test here.
        ASSERT_FALSE(tree.has_value()) << b.latex;
        EXPECT_EQ(tree.error().kind, b.kind) << b.latex << ": " << tree.error().text().toStdString();
    }
    // "@" keeps its meaning outside a diagram and inside a group within one.
    EXPECT_GT(lay("a@b").width, 0);
    // The braces make x@y one object, and its @ must not be taken for the start of an arrow.
    EXPECT_GT(lay("\\begin{CD} {x@y} @>>> B \\end{CD}").width, 0);
}

// ---- glyphs from other faces ---------------------------------------------------

TEST_F(MathCoverage, SymbolsTheFontLacksComeFromTheMathFallbackAndSpaceAsTheirClass)
{
    struct Case {
        const char* command;
        char32_t ch;
        const char* sibling; // a command of the same class in the font itself
    };
    // Each sibling has the atom class of its symbol, so everything but the glyph itself should be
    // spaced alike. The cases cover relations, an arrow, a binary operator and an ordinary symbol.
    const Case cases[] = {
        {"subseteqq", 0x2AC5, "subseteq"},
        {"precnapprox", 0x2AB9, "precsim"},
        {"dashrightarrow", 0x21E2, "rightarrow"},
        {"doublebarwedge", 0x2A5E, "barwedge"},
        {"circledS", 0x24C8, "circledR"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.command);
        // The space after the command ends its name; without it the b would be read as part of the
        // command.
        const MathBox box = lay(QStringLiteral("a\\%1 b").arg(name));
        const LayoutItem* item = find(box, c.ch);
        ASSERT_NE(item, nullptr) << c.command;
        // The glyph number itself tells which face it belongs to, so the same metrics and outline
        // calls serve both faces.
        EXPECT_TRUE(MathFont::isFallback(item->glyph)) << c.command;
        // Metrics come in the main font's units: the symbol is about as tall as
        // its sibling, not scaled by another units-per-em.
        const GlyphMetrics& m = font->metrics(item->glyph);
        const GlyphMetrics& sibling = font->metrics(glyph(findSymbol(c.sibling)->ch));
        // The band from half to twice the sibling's height is wide enough for different designs
        // but not for a mix-up of units: a glyph of equal height from a face with 2048 units per
        // em, read as 1000, would come out 2.05 times as tall.
        EXPECT_GT(m.ascent + m.descent, (sibling.ascent + sibling.descent) / 2) << c.command;
        EXPECT_LT(m.ascent + m.descent, (sibling.ascent + sibling.descent) * 2) << c.command;
        // The same spacing as its sibling: the widths differ only by the glyphs'.
        const MathBox twin = lay(QStringLiteral("a\\%1 b").arg(QString::fromLatin1(c.sibling)));
        // Subtracting the widths cancels a, b and the spaces of the class, leaving the two
        // advances. A relation set as an ordinary symbol would lose its two thick spaces and miss
        // by about 0.56 em.
        EXPECT_NEAR(box.width - twin.width, advance(c.ch) - advance(findSymbol(c.sibling)->ch), tolerance) << c.command;
        // Drawn from the fallback's outline.
        EXPECT_FALSE(font->outline(item->glyph).isEmpty()) << c.command;
    }
    // A character no face has for a formula is still an error, not a blank.
    auto tree = parseMath(u"a+\u4E2D");
    // The parser accepts any such character, since it does not ask the fonts. The refusal has to
    // come from the layout, which is why the two steps are called separately here.
    ASSERT_TRUE(tree.has_value());
    EXPECT_FALSE(layoutMath(**tree, *font, size, MathLevel::Text, std::nullopt).has_value());
}

TEST_F(MathCoverage, TextInOtherScriptsTakesAnInstalledFace)
{
    struct Case {
        const char* latex;
        const char16_t* text;
        double emPerCharacter; // advance of each character in em, or 0 when proportional
    };
    // The text is repeated beside its LaTeX so that the glyphs can be looked up one by one. The
    // ideographs have a fixed advance of one em; letters vary, and 0 turns that check off.
    const Case cases[] = {
        {"\\text{Пример}", u"Пример", 0},
        {"\\text{中文字}", u"中文字", 1.0},
        {"x_{\\text{日本}}", u"日本", 1.0},
        {"\\text{Ελλάδα and Ünïcode}", u"Ελλάδα and Ünïcode", 0},
    };
    for (const Case& c : cases) {
        const MathBox box = lay(c.latex);
        ASSERT_GT(box.width, 0) << c.latex;
        const QString text = QString::fromUtf16(c.text);
        double inked = 0;
        for (const char32_t ch : text.toUcs4()) {
            // A space has no outline, so the checks on ink would fail for it.
            if (ch == ' ')
                continue;
            // 0 means that no face has the character. The assertion stops there, as the metrics of
            // glyph 0 would say nothing about it.
            const uint32_t g = font->textGlyph(ch);
            ASSERT_NE(g, 0u) << c.latex << " U+" << std::hex << static_cast<uint32_t>(ch);
            // Looks the glyph up by number alone, so it is found in the subscript too, where it is
            // set at a smaller size.
            const auto placed = std::find_if(box.items.begin(), box.items.end(),
                [&](const LayoutItem& item) { return item.kind == LayoutItem::Kind::Glyph && item.glyph == g; });
            ASSERT_NE(placed, box.items.end()) << c.latex;
            EXPECT_FALSE(font->outline(g).isEmpty()) << c.latex;
            const GlyphMetrics& m = font->metrics(g);
            // In the main font's units: a letter is less than an em tall.
            EXPECT_GT(m.ascent, 0) << c.latex;
            EXPECT_LT(m.ascent, font->unitsPerEm()) << c.latex;
            if (c.emPerCharacter > 0) {
                // Metrics do not depend on the size an item is set at, so the subscript case is
                // held to the same full em, give or take 5 percent.
                EXPECT_NEAR(m.advance, c.emPerCharacter * font->unitsPerEm(), 0.05 * font->unitsPerEm()) << c.latex;
            }
            inked += m.advance;
        }
        // Makes sure the loop measured something: a text without any visible character would pass
        // all the checks above.
        EXPECT_GT(inked, 0);
    }
}

// ---- depth --------------------------------------------------------------------

TEST(MathDepth, CountsRealNestingNotCommandsAndTheirBraces)
{
    // Wraps the middle in n copies of the opening and closing text: "{", 2, "x" and "}" give
    // "{{x}}". An empty closing text builds chains of commands that take their argument without
    // braces.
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
    // 39 and 41 enclose the limit, and they are the same for \frac as for bare braces. A command
    // and the braces of its argument therefore count once: counted twice, 21 fractions would make
    // 42 levels and be refused. Nesting through arguments without braces and through math inside
    // \text has to reach the limit as well, or it could grow without bound.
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
    // This test does not use the fixture, so it fetches the shared font itself.
    auto font = MathFont::shared();
    ASSERT_TRUE(font.has_value());
    for (const Case& c : cases) {
        auto tree = parseMath(c.latex);
        // Only the first 60 characters are printed, enough to recognise the repeated command.
        ASSERT_EQ(tree.has_value(), c.accepted) << c.latex.left(60).toStdString();
        // An accepted formula is also laid out, because the layout has to cope with every depth
        // the parser lets through. A refused one must name the depth as its reason and not some
        // other fault.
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
    // A missing directory gives an empty list, and the loop would then pass without having tested
    // anything.
    ASSERT_GE(files.size(), 5);
    for (const QString& name : files) {
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString latex = QString::fromUtf8(file.readAll());
        // The file is used as it is, including a line break at its end, so every seed has to
        // typeset with its exact content.
        EXPECT_GT(lay(latex, MathLevel::Display).width, 0) << name.toStdString();
    }
}

} // namespace
