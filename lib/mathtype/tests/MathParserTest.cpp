// The LaTeX dialect: what the parser accepts and the tree it builds, and the
// exact error (kind, position, message) for each malformed form.

#include "MathTreeDump.h"

#include "mathtype/MathParser.h"

#include <gtest/gtest.h>

using namespace lumivarka::mathtype;
using lumivarka::mathtype::testing::dump;

namespace {

struct Accepted {
    const char* name;
    const char* latex;
    // The exact output of dump() for the parsed formula, compared as a whole string, so spacing
    // counts. A colon and a class name follow a symbol that is not an ordinary atom, as in
    // “+:bin”, and a lone “-” stands for a child that is absent, as in “scripts(x^1_-)”.
    const char* tree;
};

// The fixture holds no state, so rows are independent of each other and can run alone or in
// another order.
class ParserAccepts : public ::testing::TestWithParam<Accepted> { };

TEST_P(ParserAccepts, BuildsTheTree)
{
    const Accepted& c = GetParam();
    // The table's strings are UTF-8, so both the formula and the expected tree go through fromUtf8
    // and are compared as UTF-16 text.
    const auto tree = parseMath(QString::fromUtf8(c.latex));
    // ASSERT leaves the test here on a parse error, because the next line dereferences the tree.
    // The streamed text is evaluated just on failure, when there is an error to read.
    ASSERT_TRUE(tree.has_value()) << tree.error().text().toStdString();
    // dump() borrows the raw pointer; the tree keeps ownership until the test ends.
    EXPECT_EQ(dump(tree->get()), QString::fromUtf8(c.tree));
}

// A braced argument dumps as a list and a bare token as itself: \frac{a}{b} gives frac({a}/{b}),
// \dfrac12 gives frac-d(1/2). Scripts print the superscript first, so x^2_i and x_i^2 expect the
// same text. Primes are merged into larger glyphs: five become ⁗ for four and ′ for one. Spaces
// are in eighteenths of an em, so \quad is 18 and \hspace{2em} is 36. A matrix row with too few
// cells is filled up with empty ones, shown as {}.
const Accepted acceptedForms[] = {
    {"letters_italic_digits_upright", "x2", "{x 2}"},
    {"spaces_ignored", " a  +\tb ", "{a +:bin b}"},
    {"minus_becomes_minus_sign", "a-b", "{a −:bin b}"},
    {"relations_and_punctuation", "x=1,y<2", "{x =:rel 1 ,:punct y <:rel 2}"},
    {"group", "{ab}", "{{a b}}"},
    {"superscript_and_subscript", "x^2_i", "{scripts(x^2_i)}"},
    {"subscript_then_superscript", "x_i^2", "{scripts(x^2_i)}"},
    {"script_argument_is_one_token", "x^12", "{scripts(x^1_-) 2}"},
    {"script_of_command", "e^\\alpha", "{scripts(e^α_-)}"},
    {"script_without_base", "^2x", "{scripts(-^2_-) x}"},
    {"frac_with_command_argument", "x^\\frac12", "{scripts(x^frac(1/2)_-)}"},
    {"primes", "f''(x)", "{scripts(f^{″}_-) (:open x ):close}"},
    {"prime_runs", "f'''''", "{scripts(f^{⁗ ′}_-)}"},
    {"prime_then_superscript", "f'^2", "{scripts(f^{′ 2}_-)}"},
    {"fraction_forms", "\\frac{a}{b}\\dfrac12\\tfrac{x}{y}", "{frac({a}/{b}) frac-d(1/2) frac-t({x}/{y})}"},
    {"binomial", "\\binom{n}{k}", "{frac-norule({n}/{k})}"},
    {"square_root_and_degree", "\\sqrt{x}\\sqrt[3]{y}", "{sqrt[-]({x}) sqrt[{3}]({y})}"},
    {"sum_limits_default", "\\sum_{i=1}^n", "{scripts(∑:op^n_{i =:rel 1})}"},
    {"limits_forced", "\\int\\limits_0^1", "{scripts(∫:op^1_0 limits)}"},
    {"nolimits_after_scripts", "\\sum_i^n\\nolimits", "{scripts(∑:op^n_i nolimits)}"},
    {"named_operator", "\\lim_{x\\to0}\\sin x", "{scripts(op(lim limits)^-_{x →:rel 0}) op(sin) x}"},
    {"operatorname", "\\operatorname{tr}A\\operatorname*{argmax}",
        "{op({rm(t) rm(r)}) A op({rm(a) rm(r) rm(g) rm(m) rm(a) rm(x)} limits)}"},
    {"left_middle_right", "\\left( a \\middle| b \\right.", "{left(( {a} | {b} .)}"},
    {"left_angle_brackets", "\\left\\langle x\\right>", "{left(⟨ {x} ⟩)}"},
    {"big_delimiters", "\\big(\\Bigr]\\biggl\\{\\Biggm|", "{big1.2(():ord big1.8(]):close big2.4({):open big3(|):rel}"},
    {"accents", "\\hat a\\widehat{ab}\\vec{v}\\ddot x", "{accent(̂,a) accent-wide(̂,{a b}) accent(⃗,{v}) accent(̈,x)}"},
    {"bars_and_braces", "\\overline{x}\\underline y\\overbrace{a}^{n}\\underbrace{b}_m",
        "{over({x}) under(y) scripts(overbrace({a})^{n}_-) scripts(underbrace({b})^-_m)}"},
    {"pmatrix", "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}", "{array()[cc]({a} & {b} \\\\ {c} & {d})}"},
    {"ragged_rows_are_padded", "\\begin{matrix}a\\\\b&c\\\\\\end{matrix}", "{array[cc]({a} & {} \\\\ {b} & {c})}"},
    {"cases", "\\begin{cases}1&x>0\\\\0&\\text{else}\\end{cases}",
        "{array{.[ll]({1} & {x >:rel 0} \\\\ {0} & {text\"else\"})}"},
    {"aligned", "\\begin{aligned}a&=b\\\\&=c\\end{aligned}", "{array[rl]({a} & {=:rel b} \\\\ {} & {=:rel c})}"},
    {"array_with_rules", "\\begin{array}{c|l}\\hline 1&2\\end{array}", "{array[cl]({1} & {2})}"},
    {"gathered", "\\begin{gathered}a\\\\b\\end{gathered}", "{array[c]({a} \\\\ {b})}"},
    {"text_keeps_spaces", "\\text{if  x \\$ {y}}", "{text\"if x $ y\"}"},
    {"font_commands", "\\mathbf{x1}\\mathrm{d}\\mathbb R\\mathcal{L}\\mathfrak g", "{{𝐱 𝟏} rm(d) ℝ ℒ 𝔤}"},
    {"boldsymbol", "\\boldsymbol{\\alpha x}", "{{𝜶 𝒙}}"},
    // Plain TeX's declarations hold to the end of their group.
    {"old_font_switches", "{\\rm d}x+{\\bf v\\cal L}y\\it\\sf a\\tt b", "{{rm(d)} x +:bin {𝐯 ℒ} y 𝖺 𝚋}"},
    {"greek", "\\alpha\\Gamma\\varepsilon\\phi\\varphi", "{α Γ ε ϕ φ}"},
    {"symbols", "a\\le b\\to c\\times d\\infty", "{a ≤:rel b →:rel c ×:bin d ∞}"},
    {"spacing", "a\\,b\\quad c\\!d~e\\hspace{2em}", "{a space(3) b space(18) c space(-3) d space(6) e space(36)}"},
    {"not_with_precomposed_form", "a\\not= b\\not\\in C", "{a ≠:rel b ∉:rel C}"},
    {"not_overlay", "\\not\\models", "{not(⊧:rel)}"},
    {"color_switch_and_textcolor", "\\color{red}x\\textcolor{#00ff00}{y}", "{color(ffff0000) x color(ff00ff00,{y})}"},
    {"styles", "\\displaystyle x\\scriptstyle y", "{style(0) x style(2) y}"},
    {"tag_goes_last_label_ignored", "\\tag{1.2}E=mc^2\\label{eq:energy}", "{E =:rel m scripts(c^2_-) tag\"(1.2)\"}"},
    {"overset", "\\overset{!}{=}", "{scripts({=:rel}^{!:close}_- limits)}"},
    {"class_commands", "\\mathrel{x}\\mathop{T}", "{{x}:rel {T}:op}"},
    {"empty", "", "{}"},
};

// Builds names such as Table/ParserAccepts.BuildsTheTree/letters_italic_digits_upright, so that a
// failure names its row instead of a numeric index. The row names must therefore be unique in the
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParserAccepts, ::testing::ValuesIn(acceptedForms),
    [](const auto& row) { return std::string(row.param.name); });

// One malformed formula with the full error it must give. Kind, position and message are checked
// separately, so a row pins down all three.
struct Rejected {
    const char* name;
    const char* latex;
    MathErrorKind kind;
    // Zero-based index into the formula. It points at the construct at fault, not at the place
    // where parsing stopped: in \frac{1}{ it is 8, the brace left open, although the input ends at
    // 9.
    qsizetype position;
    // The bare message, without the position that text() appends.
    const char* message;
};

class ParserRejects : public ::testing::TestWithParam<Rejected> { };

TEST_P(ParserRejects, SaysWhereAndWhy)
{
    const Rejected& c = GetParam();
    const auto tree = parseMath(QString::fromUtf8(c.latex));
    // If the parser accepts the input, the failure shows the tree it built. The dump is evaluated
    // just in that case, when there is a tree to dereference.
    ASSERT_FALSE(tree.has_value()) << dump(tree->get()).toStdString();
    // EXPECT, unlike the ASSERT above, lets one run report a wrong kind, position and message
    // together.
    EXPECT_EQ(tree.error().kind, c.kind);
    EXPECT_EQ(tree.error().position, c.position);
    EXPECT_EQ(tree.error().message, QString::fromUtf8(c.message));
}

// A missing partner is reported at the opener: \left( x gives 0, and \text{for $x} gives 10, the
// dollar. A closing part that does not fit is reported where it stands: \end{bmatrix} after the 15
// characters of \begin{pmatrix} and the letter a is at 16. A faulty argument is reported at its
// opening brace, as {ultraviolet} is at 6 after \color, while a surplus cell is reported at its
// content: the b in \begin{array}{c}a&b is at 18.
const Rejected rejectedForms[] = {
    {"unclosed_brace", "\\frac{1}{", MathErrorKind::MissingClosingBrace, 8, "Missing closing brace “}”"},
    {"stray_closing_brace", "a}b", MathErrorKind::UnexpectedClosingBrace, 1, "Unexpected “}”"},
    {"unknown_command", "x+\\foo", MathErrorKind::UnknownCommand, 2, "Unknown command “\\foo”"},
    {"frac_missing_argument", "\\frac{a}", MathErrorKind::MissingArgument, 0, "“\\frac” needs an argument"},
    {"double_superscript", "x^2^3", MathErrorKind::DoubleSuperscript, 3, "Double superscript"},
    {"double_subscript", "x_1_2", MathErrorKind::DoubleSubscript, 3, "Double subscript"},
    {"superscript_at_end", "x^", MathErrorKind::MissingScript, 1, "“^” needs a script after it"},
    {"subscript_before_brace", "{x_}", MathErrorKind::MissingScript, 2, "“_” needs a script after it"},
    {"limits_after_letter", "x\\limits", MathErrorKind::MisplacedLimits, 1, "“\\limits” must follow a large operator"},
    {"left_without_right", "\\left( x", MathErrorKind::MissingRight, 0, "“\\left” without a matching “\\right”"},
    {"right_without_left", "x\\right)", MathErrorKind::UnexpectedRight, 1, "“\\right” without a matching “\\left”"},
    {"middle_outside", "a\\middle|b", MathErrorKind::UnexpectedMiddle, 1, "“\\middle” outside “\\left” … “\\right”"},
    {"not_a_delimiter", "\\left x\\right)", MathErrorKind::NotADelimiter, 6, "“x” is not a delimiter"},
    {"not_a_delimiter_command", "\\bigl\\alpha", MathErrorKind::NotADelimiter, 5, "“\\alpha” is not a delimiter"},
    {"unknown_environment", "\\begin{tabular}x\\end{tabular}", MathErrorKind::UnknownEnvironment, 0,
        "Unknown environment “tabular”"},
    {"missing_end", "\\begin{matrix}a&b", MathErrorKind::MissingEnd, 0,
        "“\\begin{matrix}” without a matching “\\end{matrix}”"},
    {"mismatched_end", "\\begin{pmatrix}a\\end{bmatrix}", MathErrorKind::MismatchedEnd, 16,
        "“\\begin{pmatrix}” ended by “\\end{bmatrix}”"},
    {"end_without_begin", "a\\end{matrix}", MathErrorKind::UnexpectedEnd, 1, "“\\end” without a matching “\\begin”"},
    {"ampersand_outside", "a&b", MathErrorKind::MisplacedAlignment, 1,
        "“&” is only allowed inside a matrix or an alignment"},
    {"newline_inside_group", "{a\\\\b}", MathErrorKind::MisplacedNewline, 2,
        "“\\\\” is only allowed inside a matrix or an alignment"},
    {"bad_column", "\\begin{array}{cx}a\\end{array}", MathErrorKind::BadColumnSpec, 13,
        "Unknown column type “x” in the array"},
    {"too_many_cells", "\\begin{array}{c}a&b\\end{array}", MathErrorKind::TooManyCells, 18,
        "Row 1 has more cells than the array has columns"},
    {"unknown_colour", "\\color{ultraviolet}x", MathErrorKind::UnknownColor, 6, "Unknown colour “ultraviolet”"},
    {"bad_length", "\\hspace{3 furlongs}", MathErrorKind::BadLength, 7, "Invalid length “3 furlongs”"},
    {"not_at_end", "a\\not", MathErrorKind::NothingToNegate, 1, "“\\not” needs a symbol to negate"},
    {"two_tags", "\\tag{1}x\\tag{2}", MathErrorKind::DuplicateTag, 8, "Only one “\\tag” is allowed per formula"},
    {"dollar_inside", "a$b", MathErrorKind::UnexpectedCharacter, 1, "Unexpected character “$”"},
    {"unclosed_math_inside_text", "\\text{for $x}", MathErrorKind::MissingDollar, 10, "Missing closing “$”"},
    {"command_inside_text", "\\text{a\\frac b}", MathErrorKind::UnknownCommand, 7,
        "“\\frac” is not allowed inside “\\text”"},
    {"lone_backslash", "x\\", MathErrorKind::UnexpectedCharacter, 1, "A lone “\\” at the end"},
    {"sqrt_open_bracket", "\\sqrt[3{x}", MathErrorKind::MissingClosingBrace, 5, "Missing closing bracket “]”"},
};

// The prefix Table can be used again because the suite name ParserRejects keeps the full test
// names apart.
INSTANTIATE_TEST_SUITE_P(Table, ParserRejects, ::testing::ValuesIn(rejectedForms),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MathErrorText, NamesTheCharacterCountingFromOne)
{
    // The characters are x at 0, ^ at 1, 2 at 2 and the second ^ at 3. The stored position stays
    // zero-based, as the double_superscript row expects, and text() adds one for the reader, which
    // gives 4.
    const auto tree = parseMath(u"x^2^3");
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().text(), QStringLiteral("Double superscript (at character 4)"));
}

} // namespace
