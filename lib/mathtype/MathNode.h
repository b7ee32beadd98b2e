#pragma once
// The parsed form of a formula: a tree of nodes that layout walks. The parser
// bounds its depth and size, so recursive walks over it stay within limits.

#include <QRgb>
#include <QString>

#include <memory>
#include <vector>

namespace lumivarka::mathtype {

// TeX's atom classes; they decide the spacing between neighbours.
enum class Atom : uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

// The four math styles, display (D) to scriptscript (SS).
enum class MathLevel : uint8_t { Display, Text, Script, ScriptScript };

enum class NodeKind : uint8_t {
    Char, // one character, already mapped to its math alphabet
    Text, // \text and friends: upright text with spaces kept
    List, // a group or the whole formula
    Scripts, // nucleus with superscript and/or subscript
    Fraction, // \frac, \dfrac, \tfrac, \binom and friends
    Radical, // \sqrt with optional degree
    Delimited, // \left … \middle … \right
    BigDelim, // \big( and its larger siblings
    Accent, // \hat, \widehat, …
    Bar, // \overline, \underline
    Brace, // \overbrace, \underbrace
    Array, // matrix environments, cases, aligned, array, gathered
    Space, // explicit spacing
    StyleSwitch, // \displaystyle … to the end of the group
    ColorSwitch, // \color{…} to the end of the group; \textcolor wraps a List
    OpName, // \sin, \lim, \operatorname{…}
    Not, // \not before a symbol without a negated form
    Tag, // \tag{…}: set at the right of the formula (nucleus: its text)
    SizeSwitch, // \large … to the end of the group; amount is the factor
    XArrow, // \xrightarrow[below]{above}: nucleus above, sub below
    Enclose, // \boxed, \colorbox, \cancel …: mode is an Enclosure
    Adjust, // \phantom, \smash, \rlap …: mode is an Adjustment
    Rule, // \rule[raise]{width}{height}, in em
};

enum class Enclosure : uint8_t { Box, ColorBox, FrameColorBox, Cancel, BackCancel, CrossCancel };

enum class Adjustment : uint8_t {
    Phantom,
    HorizontalPhantom,
    VerticalPhantom,
    Smash,
    SmashTop,
    SmashBottom,
    RightLap,
    LeftLap,
    CentreLap
};

// Array layouts beyond a plain grid.
enum class ArrayMode : uint8_t {
    Grid,
    Multline, // first row left, last row right, the others centred
    Substack, // cells in the surrounding style, rows packed tightly
    Small, // smallmatrix: rows on a script-sized baseline grid
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

// The grid of an Array node, kept apart so that the many other nodes stay small.
struct ArraySpec {
    int rows = 0;
    int columns = 0;
    QString columnAlign; // 'l', 'c' or 'r' per column
    std::vector<bool> columnRules; // columns + 1 entries: a rule before each column and after the last
    std::vector<bool> rowRules; // rows + 1 entries: \hline above each row and below the last
    std::vector<double> rowGaps; // extra space below each row, in em (\\[…])
    double columnGap = 0; // between columns, in em
    bool alternateAlign = false; // aligned: pairs of right and left columns without a gap inside
    MathLevel cellLevel = MathLevel::Text; // style of the cells
    // What stands between columns instead of the gap (@{…}), columns + 1 entries or
    // empty; null entries keep the gap.
    std::vector<NodePtr> columnSeparators;
    std::vector<bool> dashedColumnRules; // columns + 1 entries or empty: ':' rules
    std::vector<NodePtr> rowTags; // rows entries or empty: each row's \tag
};

struct Node {
    NodeKind kind = NodeKind::List;
    Atom atom = Atom::Ord;
    qsizetype position = 0;
    char32_t ch = 0; // Char, BigDelim, Accent, Brace
    QString text; // Text, OpName, Tag
    std::vector<NodePtr> children; // List items; Delimited segments; Array cells row by row
    NodePtr nucleus; // Scripts nucleus; Fraction numerator; Radical radicand; Accent/Bar/Brace base
    NodePtr sup; // Scripts superscript; Fraction denominator; Radical degree
    NodePtr sub; // Scripts subscript
    // Scripts: -1 \nolimits, 0 as the nucleus decides, 1 \limits.
    // OpName: 1 when it takes limits in display style.
    int limits = 0;
    double amount = 0; // Space: in em; BigDelim: total height in em; SizeSwitch: factor; Rule: width in em; XArrow:
                       // least width in em
    MathLevel level = MathLevel::Display; // StyleSwitch target; Fraction forced style (\\genfrac too)
    bool forcedLevel = false; // Fraction: \dfrac, \tfrac
    bool flag = false; // Fraction: has a rule (or a thickness in height when > 0); Accent: stretchy; Bar: over; Brace:
                       // over; Char: italic letter
    QRgb color = 0;
    QRgb frameColor = 0; // Enclose: the frame of \fcolorbox
    // Enclose: Enclosure; Adjust: Adjustment; Array: ArrayMode. Char: 1 for \dots, which
    // becomes \cdots before an operator or relation. Scripts: 1 for \overset and
    // friends, which a later script wraps instead of joining.
    uint8_t mode = 0;
    double height = 0; // Rule: height in em
    double raise = 0; // Rule: lift above the baseline in em
    // Delimited: left, middles…, right (0 for the null delimiter "."). Fraction: the two
    // delimiters of \binom-like forms. Array: left and right delimiters.
    std::vector<char32_t> delimiters;
    std::unique_ptr<ArraySpec> array; // Array only
};

} // namespace lumivarka::mathtype
