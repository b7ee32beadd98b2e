// Hostile and absurd input: every case ends in a result or a clear error,
// within bounded time and without exhausting the stack or memory.

#include "mathtype/MathParser.h"
#include "mathtype/MathTypesetter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <random>

using namespace lumivarka::mathtype;

namespace {

// Returns an empty string when count is zero or less, as QString::repeated does.
QString repeat(const QString& piece, int count)
{
    return piece.repeated(count);
}

// One input, the way to build it and the outcome it must lead to.
struct Case {
    const char* name;
    // A function rather than a string, so an input of thousands of characters is built when its
    // test runs and not while the static table is initialised.
    std::function<QString()> make;
    std::optional<MathErrorKind> expected; // nullopt: typesets
};

class Pathological : public ::testing::TestWithParam<Case> { };

TEST_P(Pathological, EndsInAResultOrAClearError)
{
    const Case& c = GetParam();
    // Built before the timer starts, so generating the input does not count against the time
    // limit.
    const QString latex = c.make();
    QElapsedTimer timer;
    timer.start();
    // A new typesetter for each case starts with empty caches, so the time measured includes real
    // parsing and layout, not a result left by another case.
    MathTypesetter typesetter(8);
    auto display = typesetter.typeset(latex, 12, MathStyle::Display);
    if (c.expected) {
        // Stop here if the input was accepted, since there is no error to read then.
        ASSERT_FALSE(display.has_value());
        EXPECT_EQ(display.error().kind, *c.expected) << display.error().text().toStdString();
        EXPECT_FALSE(display.error().message.isEmpty());
    } else {
        ASSERT_TRUE(display.has_value()) << display.error().text().toStdString();
        // The accepted rows contain visible symbols, so a width of zero would mean that content
        // was lost.
        EXPECT_GT((*display)->width(), 0);
        // Drawing is bounded too: a picture, or a refusal when too large.
        auto image = typesetter.renderImage(latex, 12, MathStyle::Display, Qt::black, 1);
        // A formula that has typeset may still be refused as a picture, but for no other reason
        // than its size.
        if (!image) {
            EXPECT_EQ(image.error().kind, MathErrorKind::TooLarge);
        }
    }
    // Generous: the sanitizer build is slow, but a hang or quadratic blow-up is not.
    EXPECT_LT(timer.elapsed(), 20'000);
}

// An input of 20001 characters is rejected as TooLong, so the nesting rows have to stay shorter to
// reach the depth check. The longest of them, deep_unbraced_superscripts, has 2 + 5 × 3000 + 2 =
// 15004 characters. The row unclosed_braces expects TooDeep and not MissingClosingBrace, because
// the depth limit is met before the end of the input.
const Case cases[] = {
    {"deep_braces",
        [] { return repeat(QStringLiteral("{"), 5000) + QStringLiteral("x") + repeat(QStringLiteral("}"), 5000); },
        MathErrorKind::TooDeep},
    {"deep_fractions",
        [] {
            // Each level nests in the denominator of the one before. Openings and closings
            // balance, so depth is the one thing wrong.
            return repeat(QStringLiteral("\\frac{1}{"), 800) + QStringLiteral("x") + repeat(QStringLiteral("}"), 800);
        },
        MathErrorKind::TooDeep},
    {"deep_radicals",
        [] {
            return repeat(QStringLiteral("\\sqrt{"), 1000) + QStringLiteral("x") + repeat(QStringLiteral("}"), 1000);
        },
        MathErrorKind::TooDeep},
    {"deep_superscripts",
        [] { return repeat(QStringLiteral("x^{"), 2000) + QStringLiteral("x") + repeat(QStringLiteral("}"), 2000); },
        MathErrorKind::TooDeep},
    {"deep_unbraced_superscripts",
        [] { return QStringLiteral("x^") + repeat(QStringLiteral("\\sqrt"), 3000) + QStringLiteral(" x"); },
        MathErrorKind::TooDeep},
    {"deep_left_right",
        [] {
            // Each pair takes 6 + 7 characters, 13001 with the x, so neither the length nor a
            // missing \right can be the error.
            return repeat(QStringLiteral("\\left("), 1000) + QStringLiteral("x")
                + repeat(QStringLiteral("\\right)"), 1000);
        },
        MathErrorKind::TooDeep},
    {"deep_environments",
        [] {
            // The body of each matrix is a single cell that holds the next matrix.
            return repeat(QStringLiteral("\\begin{matrix}"), 500) + QStringLiteral("x")
                + repeat(QStringLiteral("\\end{matrix}"), 500);
        },
        MathErrorKind::TooDeep},
    {"deep_braces_in_text",
        [] {
            // There is one more closing brace than in the repeated openings, because the last one
            // closes \text itself. Braces in text count toward a depth limit just as braces in
            // math do.
            return QStringLiteral("\\text{") + repeat(QStringLiteral("{"), 3000) + repeat(QStringLiteral("}"), 3001);
        },
        MathErrorKind::TooDeep},
    {"unclosed_braces", [] { return repeat(QStringLiteral("{"), 5000); }, MathErrorKind::TooDeep},
    {"moderate_nesting_typesets",
        [] { return repeat(QStringLiteral("\\frac{1}{1+"), 8) + QStringLiteral("x") + repeat(QStringLiteral("}"), 8); },
        std::nullopt},
    {"thousands_of_scripts",
        [] {
            QString s;
            // Wide, not deep: 9 × 1500 = 13500 characters side by side at one level. The remainder
            // keeps each subscript to one digit.
            for (int i = 0; i < 1500; ++i)
                s += QStringLiteral("x_{%1}^{2}").arg(i % 10);
            return s;
        },
        std::nullopt},
    {"thousands_of_left_right", [] { return repeat(QStringLiteral("\\left(\\frac{a}{b}\\right)"), 700); },
        std::nullopt},
    {"huge_matrix",
        [] {
            QString s = QStringLiteral("\\left[\\begin{matrix}");
            // Makes 60 rows of 60 cells, 3600 in total, which must still be accepted. The line
            // break after the last row adds no further row before \end.
            for (int r = 0; r < 60; ++r)
                s += repeat(QStringLiteral("1&"), 59) + QStringLiteral("1\\\\");
            return s + QStringLiteral("\\end{matrix}\\right]");
        },
        std::nullopt},
    {"tall_matrix_stretches_delimiters",
        [] {
            // One column of 3000 rows, so the left brace has to grow with the whole column;
            // \right. supplies an invisible partner.
            return QStringLiteral("\\left\\{\\begin{matrix}") + repeat(QStringLiteral("x\\\\"), 3000)
                + QStringLiteral("\\end{matrix}\\right.");
        },
        std::nullopt},
    {"too_many_cells",
        [] {
            // 12000 ampersands make one row of 12001 empty cells. The text itself is below the
            // length limit, so the refusal comes from the size of the matrix.
            return QStringLiteral("\\begin{matrix}") + repeat(QStringLiteral("&"), 12000)
                + QStringLiteral("\\end{matrix}");
        },
        MathErrorKind::TooLarge},
    {"too_long", [] { return repeat(QStringLiteral("x"), 20001); }, MathErrorKind::TooLong},
    {"long_but_allowed", [] { return repeat(QStringLiteral("a+"), 9000) + QStringLiteral("b"); }, std::nullopt},
    {"unknown_commands", [] { return repeat(QStringLiteral("\\foo "), 3000); }, MathErrorKind::UnknownCommand},
    {"lone_surrogate", [] { return QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"); },
        MathErrorKind::UnexpectedCharacter},
    {"control_character", [] { return QStringLiteral("x") + QChar(0x01); }, MathErrorKind::UnexpectedCharacter},
    {"wide_space", [] { return QStringLiteral("a\\hspace{999em}b"); }, std::nullopt},
    {"many_primes", [] { return QStringLiteral("f") + repeat(QStringLiteral("'"), 5000); }, std::nullopt},
    {"unbalanced_right", [] { return repeat(QStringLiteral("\\right)"), 100); }, MathErrorKind::UnexpectedRight},
    {"huge_array_spec",
        [] {
            // Declares 5000 columns and fills one cell. A row may have fewer cells than the array
            // has columns, whereas one with more is an error.
            return QStringLiteral("\\begin{array}{") + repeat(QStringLiteral("c"), 5000)
                + QStringLiteral("}x\\end{array}");
        },
        std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(
    Table, Pathological, ::testing::ValuesIn(cases), [](const auto& row) { return std::string(row.param.name); });

// Random sequences of the dialect's own tokens reach the odd corners of the
// parser and layout; none may crash, hang or report success with no size.
TEST(PathologicalRandom, TokenSoupNeverCrashes)
{
    // Tokens are joined without separators, so new ones can form: \le followed by x reads \lex.
    // Openers and closers are drawn independently of each other, so unbalanced input comes up as
    // well.
    static const char* const tokens[] = {
        "x",
        "2",
        "+",
        "=",
        "{",
        "}",
        "^",
        "_",
        "'",
        "&",
        "\\\\",
        "\\frac",
        "\\sqrt",
        "[",
        "]",
        "\\left(",
        "\\right)",
        "\\middle|",
        "\\sum",
        "\\int",
        "\\limits",
        "\\nolimits",
        "\\hat",
        "\\widehat",
        "\\overbrace",
        "\\underbrace",
        "\\begin{pmatrix}",
        "\\end{pmatrix}",
        "\\begin{array}{c|l}",
        "\\end{array}",
        "\\hline",
        "\\text{a b}",
        "\\mathbf",
        "\\mathbb",
        "\\not",
        "\\color{red}",
        "\\tag{1}",
        "\\big(",
        "\\Bigr]",
        "\\,",
        "\\quad",
        "\\alpha",
        "\\operatorname{f}",
        "\\binom",
        "\\overline",
        "\\displaystyle",
        "\\scriptstyle",
        " ",
        "\\",
        "$",
        "\\begin{cases}",
        "\\end{cases}",
        "\\overset",
        "\\hspace{1em}",
        "\\lim",
        "\\le",
    };
    // The fixed seed repeats the same formulas on each run. The standard leaves the distributions'
    // algorithm open, so another standard library may produce different ones.
    std::mt19937 random(20261213);
    // Both bounds are inclusive, hence the minus one; the size itself would index past the array.
    std::uniform_int_distribution<size_t> pick(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    // Shared by the whole loop with room for 16 displays, so eviction is exercised as well once
    // more formulas than that have succeeded.
    MathTypesetter typesetter(16);
    int typeset = 0;
    for (int i = 0; i < 3000; ++i) {
        QString latex;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            latex += QString::fromLatin1(tokens[pick(random)]);
        auto display = typesetter.typeset(latex, 11, i % 2 ? MathStyle::Text : MathStyle::Display);
        if (display) {
            ++typeset;
            // A NaN or an infinity in one of the three measures fails the test and prints the
            // formula that caused it.
            EXPECT_TRUE(std::isfinite((*display)->width()) && std::isfinite((*display)->ascent())
                && std::isfinite((*display)->descent()))
                << latex.toStdString();
        } else {
            EXPECT_FALSE(display.error().message.isEmpty());
            EXPECT_GE(display.error().position, 0);
            // A position equal to the length is allowed: it is the end of the input, where
            // something was still expected.
            EXPECT_LE(display.error().position, latex.size());
        }
    }
    // Without this, a parser that rejected everything would pass, as the success branch would
    // never run.
    EXPECT_GT(typeset, 0);
}

} // namespace
