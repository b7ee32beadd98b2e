/*
 * Checks how a text run is cut into text, formula and cross-reference pieces, by two routes. One
 * splits text whose formulas were replaced by payloads before parsing, the other takes a caption
 * as written and finds the formulas itself. Pieces are compared in order, and adjoining plain text
 * has to arrive as a single piece.
 */
#include "manuscript/InlineTokens.h"
#include "manuscript/ProtectedSpans.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using InlineTokens::Kind;
using InlineTokens::Piece;

namespace {

Piece text(const QString& value)
{
    return Piece{Kind::text, value};
}

Piece math(const QString& value)
{
    return Piece{Kind::math, value};
}

} // namespace

// The renderers' text runs come from a document parsed after the pre-pass:
// formulas, cross-references and citations arrive as payloads.
TEST(InlineTokensTest, PiecesOfProtectedText)
{
    const struct {
        const char* name;
        QString markdown; // protected here, as before parsing
        // A line feed becomes a space in text and in formulas alike: "x +" and "y" on two lines
        // give "x + y".
        QList<Piece> pieces;
    } cases[] = {
        {"formula", u"a $x_1$ b"_s, {text(u"a "_s), math(u"x_1"_s), text(u" b"_s)}},
        {"formula over a line break", u"a $x +\ny$ b"_s, {text(u"a "_s), math(u"x + y"_s), text(u" b"_s)}},
        {"cross-reference", u"see [#fig1]."_s, {text(u"see "_s), Piece{Kind::crossReference, u"fig1"_s}, text(u"."_s)}},
        {"citation left as written", u"as [@k] said"_s, {text(u"as [@k] said"_s)}},
        {"escaped dollars are text", u"\\$5 and \\$6"_s, {text(u"\\$5 and \\$6"_s)}},
        {"line feed of a soft break", u"a\nb"_s, {text(u"a b"_s)}},
        {"unclosed payload is text", u"a \uFFF9eA== b"_s, {text(u"a \uFFF9eA== b"_s)}},
    };
    // The rows hold Markdown as written, so the payload encoding stays out of the table except in
    // the row that spells out an unclosed payload.
    for (const auto& c : cases)
        EXPECT_EQ(InlineTokens::split(internal::protectInlineMath(c.markdown)), c.pieces) << c.name;
}

// Caption lines and image descriptions reach the renderers unparsed.
TEST(InlineTokensTest, PiecesOfUnparsedText)
{
    // An escaped dollar loses its backslash on this route, while the route above hands "\$5"
    // through unchanged. Emphasis marks and backticks stay in the text on this route.
    const struct {
        const char* name;
        QString caption;
        QList<Piece> pieces;
    } cases[] = {
        {"formula", u"Energy $E = mc^2$"_s, {text(u"Energy "_s), math(u"E = mc^2"_s)}},
        {"escaped dollar", u"Cost in \\$"_s, {text(u"Cost in $"_s)}},
        {"formula beside emphasis marks", u"*$x$*"_s, {text(u"*"_s), math(u"x"_s), text(u"*"_s)}},
        {"code keeps its dollars", u"`a$b$`"_s, {text(u"`a$b$`"_s)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineTokens::splitUnparsed(c.caption), c.pieces) << c.name;
}
